// Room B's sentry at close quarters with the player's soldier, through the
// level frame: a comrade of his killed near him leaves cover round the body,
// and the sentry kneels in it while the corpse lies there; a foe who comes
// closer than 5 m is backed off from, out to 7.5 m.

#include "app/level/LevelStop.h"
#include "routing/CoverPointManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SentryFaceOff.h"
#include "units/AIHandler.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLODoor.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoCloseQuarters = PlayedDemoLevelIn<"democlosequarters">;

// The room-B walker shot down by the player's soldier between him and the
// sentry: the sentry takes the cover beside the body, nearer him than the
// crate stack's, and kneels there; he still kneels there well after the
// corpse has taken the body over, and the cover goes when the corpse does.
TEST_F(DemoCloseQuarters, TheSentryKneelsInTheCoverBesideAFallenComradesBody)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    CHLOGrunt* walker = Soldier(ROOM_B_CROSSING);
    ASSERT_TRUE(rifleman && sentry && walker);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    FaceTheSentryFromTheDoorway(rifleman, sentry, DOOR);
    walker->instance->SetPosition(FVEC3(1550, 0, 500), 1);
    Frames(1);
    walker->ApplyHit(walker->health + 1.0f, rifleman);
    ASSERT_LE(walker->health, 0.0f);

    // The sentry's cover: one of the records round the body.
    const FVEC3 fell = walker->GetPosition();
    const auto besideBody = [&]
    {
        const auto* cover = static_cast<const CCoverPoint*>(sentry->coverPoint);
        return cover && (cover->m_Word2 & COVER_DYNAMIC) &&
               GroundDistance(cover->m_Position, fell) < 200.0f &&
               GroundDistance(sentry->GetPosition(), cover->m_Position) < 40.0f;
    };
    int32_t frame = 0;
    for (; frame < 1500 && !besideBody(); ++frame)
        Frames(1);
    ASSERT_LT(frame, 1500) << "never in cover beside the body; at " << sentry->GetPosition().x << ","
                           << sentry->GetPosition().z;

    // The body lies there as a corpse, and the sentry stays by it, kneeling.
    for (frame = 0; frame < 250; ++frame)
        Frames(1);
    EXPECT_FALSE(walker->IsActive()) << "the corpse has his body";
    CHLOCorpse* corpse = nullptr;
    for (uint32_t i = 0; i < g_pCorpseManager->poolSize; ++i)
        if (g_pCorpseManager->pool[i]->IsActive() && g_pCorpseManager->pool[i]->soldier == walker)
            corpse = g_pCorpseManager->pool[i];
    ASSERT_NE(corpse, nullptr);
    EXPECT_TRUE(besideBody()) << "he holds the cover by the corpse";
    EXPECT_EQ(sentry->stance, STANCE_KNEEL);

    // Once the corpse goes, no cover is left where it lay.
    corpse->SetActive(0);
    for (int32_t i = 0; i < COVER_POINT_COUNT; ++i)
    {
        const CCoverPoint* cover = g_pCoverPointManager->GetCoverPoint(i);
        EXPECT_FALSE(cover->InUse() && (cover->m_Word2 & COVER_DYNAMIC) &&
                     GroundDistance(cover->m_Position, fell) < 200.0f)
            << "record " << i;
    }
}

// Engaged across room B, the sentry lets the player's soldier come: nearer
// than 5 m he backs away from him, out to about 7.5 m; farther off he holds.
TEST_F(DemoCloseQuarters, TheSentryBacksOffAFoeWhoComesCloserThanFiveMetres)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    // He stands his ground: no cover behind the crate stack for him. He
    // holds his fire: engaged in the open, a man who reloads side-steps,
    // and the emptied magazine would move him off his post.
    g_pAIHandler->m_HuntCoverSwitch = 0;
    sentry->flags2 |= GRUNT2_HOLD_FIRE;
    FaceTheSentryFromTheDoorway(rifleman, sentry, DOOR);
    int32_t frame = 0;
    for (; frame < 500 && sentry->engageTarget != rifleman; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->engageTarget, rifleman);

    struct Case
    {
        float distance;
        bool backsOff;
        const char* what;
    };
    const Case table[] = {
        {600.0f, false, "6 m west of him"},
        {350.0f, true, "3.5 m west of him"},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.what);
        const FVEC3 from = sentry->GetPosition();
        rifleman->instance->SetPosition(FVEC3(from.x - c.distance, 0.0f, from.z), 1);
        rifleman->SetRotation(FVEC3(0, 90, 0));
        float farthest = 0.0f;
        bool legged = false;
        FVEC3 backTo(0, 0, 0);
        for (frame = 0; frame < 300; ++frame)
        {
            Frames(1);
            farthest = std::max(farthest, GroundDistance(sentry->GetPosition(), rifleman->GetPosition()));
            if (!legged && sentry->behaviour == BEHAVIOUR_LEGGING_IT)
            {
                legged = true;
                backTo = sentry->routeDestination;
            }
        }
        EXPECT_EQ(legged, c.backsOff);
        if (c.backsOff)
        {
            EXPECT_NEAR(GroundDistance(backTo, rifleman->GetPosition()), 750.0f, 5.0f) << "he backs to 7.5 m";
            EXPECT_GT(backTo.x, from.x) << "east, away from him";
            // His route ends within 2.5 m of its end point.
            EXPECT_GT(farthest, 500.0f) << "he got clear of him";
            EXPECT_LT(farthest, 800.0f) << "and no farther";
            EXPECT_GT(sentry->GetPosition().x, from.x + 150.0f);
        }
        else
        {
            EXPECT_LT(GroundDistance(sentry->GetPosition(), from), 100.0f) << "he held his ground";
        }
    }
}
} // namespace

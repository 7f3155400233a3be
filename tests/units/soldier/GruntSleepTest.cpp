// Which soldiers sleep: an enemy soldier at rest whom nobody has seen, and
// whom no player's soldier is near enough to see, is told to stay, as is one
// far beyond the fog; his update and AI slice rest a second after his
// activation. One near the squad (seen or not: the camera may look away, or
// nothing is drawn at all), one with an enemy in mind, one on the run, a
// soldier of the squad and one whose placement holds him awake keep going.

#include "Tessaro3/Base/Random.h"
#include "support/files/SkyRecords.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

namespace
{
// The sky's far fog: nothing is drawn beyond it.
constexpr float FOG_END = 1000.0f;

class GruntSleep : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(CoreInitTrigLookupTable(4096), 1);
        sky = TrackedNew<CSky>("GruntSleepTest", MEMCAT_DEFAULT, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &clock);
        SkySettings record = DefaultSky(12.0f);
        record.fogStop = FOG_END;
        sky->Apply(record);
        ASSERT_EQ(sky->GetFogEnd(), FOG_END);
        savedSky = g_pSky;
        g_pSky = sky.get();
    }
    void TearDown() override
    {
        g_pSky = savedSky;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    TrackedPtr<CSky> sky;
    CSky* savedSky = nullptr;
};

void NeverSeen(CHLOGrunt* soldier)
{
    soldier->instance->m_LastDrawnFrame = EIFRAME_NEVER_DRAWN;
}
} // namespace

TEST_F(GruntSleep, EnemiesNobodySeesSleep)
{
    // The squad's soldier, at the origin.
    CHLOGrunt* squad = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(squad, nullptr);
    squad->SetActive(1);
    struct Case
    {
        const char* what;
        uint8_t side;
        float away; // from the squad's soldier
        void (*prepare)(CHLOGrunt* soldier, CHLOGrunt* squad);
        int32_t stays;
    };
    const auto nothing = [](CHLOGrunt*, CHLOGrunt*) {};
    const auto unseen = [](CHLOGrunt* s, CHLOGrunt*) { NeverSeen(s); };
    const Case cases[] = {
        {"an enemy nobody has seen, out of the squad's sight", 1, 1500, unseen, 1},
        {"an enemy the player has seen, out of the squad's sight", 1, 1500, nothing, 0},
        {"an enemy nobody has seen, within the squad's sight", 1, 800, unseen, 0},
        {"an enemy nobody has seen, out of sight, after the squad", 1, 1500,
         [](CHLOGrunt* s, CHLOGrunt* q)
         {
             NeverSeen(s);
             s->SetTarget(q);
         },
         0},
        {"a seen enemy far beyond the fog", 1, 2500, nothing, 1},
        {"a seen enemy far beyond the fog, after the squad", 1, 2500,
         [](CHLOGrunt* s, CHLOGrunt* q) { s->SetTarget(q); }, 0},
        {"an enemy on the run", 1, 1500,
         [](CHLOGrunt* s, CHLOGrunt*)
         {
             NeverSeen(s);
             s->behaviour = BEHAVIOUR_LEGGING_IT;
         },
         0},
        {"an enemy on his way back", 1, 1500,
         [](CHLOGrunt* s, CHLOGrunt*)
         {
             NeverSeen(s);
             s->behaviour = BEHAVIOUR_RETURN_TO_WAYPOINTS;
         },
         0},
        {"an enemy placed awake", 1, 1500,
         [](CHLOGrunt* s, CHLOGrunt*)
         {
             NeverSeen(s);
             s->flags |= HLOFLAG_8;
         },
         0},
        {"a soldier of the squad nobody has seen", 0, 2500, unseen, 0},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Place(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, 3);
        ASSERT_NE(soldier, nullptr) << c.what;
        soldier->instance->SetPosition(FVEC3(c.away, 0, 0), 0);
        soldier->SetActive(1);
        c.prepare(soldier, squad);
        Frame();
        Frame();
        EXPECT_EQ(soldier->stayRequested, c.stays) << c.what;
        if (c.stays)
        {
            // His update rests once a second has passed since he came into play.
            clock.m_Time = soldier->activationTime + 1000;
            EXPECT_EQ(soldier->IsUpdateSuspended(), 1) << c.what;
        }
        soldier->SetActive(0);
    }
}

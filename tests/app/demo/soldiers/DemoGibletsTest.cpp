// An anti-tank rocket of the demo pack fired through the weapon's own shot
// and flown by the level frame into the demo level's wounded lookout in room
// C: it
// bursts him into the pack's nine giblet models, which fly and fall as the
// frames run, lays a pool of blood on the floor under him, and switches him
// off.

#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/memory/RingBuffer.h"
#include "records/StatRecords.h"
#include "render/lights/DecalManager.h"
#include "render/text/Locale.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
using namespace demo_ids;

class DemoGiblets : public DemoShotsTestBase
{
protected:
    DemoGiblets() : DemoShotsTestBase("demogiblets") {}
    // The rifleman fires a rocket at the lookout's chest from in front of him.
    static CHLOGrunt* FireRocketAtTheLookout()
    {
        auto* lookout = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(LOOKOUT));
        CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
        EXPECT_TRUE(lookout && rifleman);
        if (!lookout || !rifleman)
            return nullptr;
        auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
        EXPECT_NE(rocket, nullptr);
        if (!rocket)
            return nullptr;
        rocket->SetCount(1);
        // Wounded: the rocket's direct hit does more than his health.
        lookout->health = 20.0f;
        EXPECT_GT(float(rocket->GetWeaponStats()->damage), lookout->health);
        // Flown from the room the lookout stands in.
        rocket->zone = lookout->zone;
        const FVEC3 chest = lookout->GetPosition() + FVEC3(0.0f, 120.0f, 0.0f);
        GivenMuzzle::Fire(rocket, rifleman, chest + FVEC3(-200.0f, 0.0f, 0.0f), chest);
        return lookout;
    }
    static std::vector<const CParticle*> LivePieces()
    {
        std::vector<const CParticle*> pieces;
        for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
        {
            const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
            if (p->GetState() == PF_STATE_LIVE && p->m_Type == PT_GIB)
                pieces.push_back(p);
        }
        return pieces;
    }
};
} // namespace

TEST_F(DemoGiblets, ARocketIntoTheLookoutBurstsHimIntoTheGibletsAndLeavesBlood)
{
    for (CEnvObject* model : g_GibletModels)
        ASSERT_NE(model, nullptr) << "the level start found every giblet model of the pack";
    DemoLevelSession::PlayFrames(2);
    ASSERT_EQ(Decals(), 0);
    CHLOGrunt* lookout = FireRocketAtTheLookout();
    ASSERT_NE(lookout, nullptr);
    const FVEC3 where = lookout->GetPosition();
    for (int32_t i = 0; i < 20 && lookout->IsActive(); i++)
        DemoLevelSession::PlayFrame();
    ASSERT_FALSE(lookout->IsActive()) << "his body is gone";
    EXPECT_LE(lookout->health, 0.0f);

    std::vector<const CParticle*> pieces = LivePieces();
    ASSERT_EQ(pieces.size(), size_t(GIBLET_MODEL_COUNT));
    for (CEnvObject* model : g_GibletModels)
        EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(),
                                [&](const CParticle* p) { return p->m_pObject == model; }),
                  1);
    // The pieces fly from his body and fall back to the floor around him,
    // where they lie for a while.
    float highest = 0.0f;
    for (int32_t i = 0; i < 50; i++)
    {
        DemoLevelSession::PlayFrame();
        for (const CParticle* p : LivePieces())
            highest = std::max(highest, p->m_Position.y - where.y);
    }
    EXPECT_GT(highest, 60.0f) << "thrown up out of his body";
    pieces = LivePieces();
    ASSERT_EQ(pieces.size(), size_t(GIBLET_MODEL_COUNT)) << "lying on the floor";
    for (const CParticle* p : pieces)
    {
        EXPECT_LT(p->m_Position.y - where.y, 30.0f);
        EXPECT_LT(Length(p->m_Position - where), 1000.0f);
    }
    EXPECT_EQ(Decals(), 1) << "the pool of blood under him";
}

TEST_F(DemoGiblets, InTheLanguageWithoutGoreTheRocketKillsHimWithoutPiecesOrBlood)
{
    g_pLocale->m_CurrentLanguage = LANGUAGE_WITHOUT_GORE;
    DemoLevelSession::PlayFrames(2);
    CHLOGrunt* lookout = FireRocketAtTheLookout();
    for (int32_t i = 0; lookout && i < 20 && lookout->IsActive(); i++)
        DemoLevelSession::PlayFrame();
    DemoLevelSession::PlayFrames(3);
    ASSERT_NE(lookout, nullptr);
    EXPECT_FALSE(lookout->IsActive());
    EXPECT_TRUE(LivePieces().empty());
    EXPECT_EQ(Decals(), 0);
}

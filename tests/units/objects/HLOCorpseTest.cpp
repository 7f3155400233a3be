// The corpse pool: round-robin hand-out, the fade and its colour, a hit's
// darkening, the zone search and the removal of the corpses in a region.

#include "units/objects/HLOCorpse.h"
#include "units/HLOTestWorld.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Fills a corpse pool with bare instances and drives it by setting the clock by hand. SetUp
// installs the factory before LoadModels, which needs it to make the corpses. Lay stands in for a
// death: it takes the next corpse of the pool, stamps its time and activates it, after which
// Update ages it against the clock. The tests then read back its flags, alpha and colour.
class HLOCorpsePool : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO* {
                return TrackedNew<CHLOCorpse>("HLOCorpseTest", MEMCAT_DEFAULT, *placement, nullptr, 0u)
                    .release();
            },
            0);
        corpses.LoadModels(CORPSE_POOL_SIZE);
        // A bare placed instance stands for each corpse's holder.
        for (uint32_t i = 0; i < corpses.poolSize; ++i)
        {
            // The corpses only borrow these instances; the fixture owns them, and they outlast the
            // purge in TearDown.
            bodies.push_back(TrackedNew<CEnvInstance>("HLOCorpseTest", MEMCAT_DEFAULT));
            corpses.pool[i]->instance = bodies.back().get();
            // Opaque white as a known start, so a later colour shows exactly what a fade or a hit
            // changed.
            corpses.pool[i]->SetColour(0xFFFFFFFFu);
        }
    }
    void TearDown() override
    {
        // The pool lets go of its corpses while the object manager still exists.
        corpses.Purge();
        HLOTestWorld::TearDown();
    }
    CHLOCorpse* Lay(uint32_t now)
    {
        clock.m_Time = now;
        CHLOCorpse* corpse = corpses.TakeNext();
        corpse->deathTime = now;
        corpse->SetActive(1);
        return corpse;
    }

    CCorpseManager corpses;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
};
} // namespace

TEST_F(HLOCorpsePool, ThePoolIsMadeInactiveAndWrapsAfterSixteen)
{
    EXPECT_EQ(manager->CountHLOs(HLOTYPE_CORPSE, 2, -1, 0), CORPSE_POOL_SIZE);
    CHLOCorpse* first = Lay(100);
    for (int32_t i = 1; i < CORPSE_POOL_SIZE; ++i)
        Lay(100);
    // The pool wraps to the first corpse although it is still active: hand-out goes by turn and
    // doesn't look for a free one.
    EXPECT_EQ(corpses.TakeNext(), first);
}

TEST_F(HLOCorpsePool, ACorpseFadesAfterThirtySecondsAndIsGoneFiveLater)
{
    CHLOCorpse* corpse = Lay(1000);
    // Exactly 30000 ms after death is not enough; the fade starts at the first update beyond that
    // and is timed from that update.
    clock.m_Time = 31000;
    corpses.Update();
    EXPECT_EQ(corpse->fadeStart, 0u);
    clock.m_Time = 31001;
    corpses.Update();
    EXPECT_EQ(corpse->fadeStart, 31001u);
    // 2500 of the 5000 ms are gone, so alpha is 0.5 and 255 x 0.5 is cut down to 0x7F in the top
    // byte.
    clock.m_Time = 33501;
    corpses.Update();
    EXPECT_FLOAT_EQ(corpse->alpha, 0.5f);
    EXPECT_EQ(corpse->GetColour(), 0x7FFFFFFFu) << "its grey kept, half transparent";
    clock.m_Time = 36002;
    corpses.Update();
    EXPECT_FALSE(corpse->flags & HLOFLAG_ACTIVE);
}

TEST_F(HLOCorpsePool, TheZoneSearchSeesOnlyActiveCorpsesAndKillersWhenAsked)
{
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), nullptr);
    CHLOCorpse* corpse = Lay(10);
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), corpse);
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 1), nullptr);
    // Any killer that isn't null will do, so the corpse serves as its own.
    corpse->killer = corpse;
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 1), corpse);
    corpses.DeactivateAll();
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), nullptr);
    EXPECT_EQ(CCorpseManager::ChooseModel(25), 4);
    EXPECT_EQ(CCorpseManager::ChooseModel(134), 5);
    EXPECT_EQ(CCorpseManager::ChooseModel(7), 0);
}

TEST_F(HLOCorpsePool, AHitTurnsTheCorpseDarkGreyAndKeepsItsTransparency)
{
    CHLOCorpse* corpse = Lay(1000);
    corpse->SetColour(0xFFC0C0C0u);
    corpse->TakeDamage(nullptr, 10.0f, 1.0f, nullptr, 0);
    EXPECT_EQ(corpse->GetColour(), 0xFF3F3F3Fu);
    // Fading, the darkened corpse keeps its grey.
    clock.m_Time = 1000 + CORPSE_LIE_MS + 1;
    corpses.Update();
    // A quarter of the fade: 255 x 0.75 = 191.25, which is 0xBF.
    clock.m_Time += 1250;
    corpses.Update();
    EXPECT_EQ(corpse->GetColour(), 0xBF3F3F3Fu);
    corpse->TakeDamage(nullptr, 10.0f, 1.0f, nullptr, 0);
    EXPECT_EQ(corpse->GetColour(), 0xBF3F3F3Fu) << "a hit while fading keeps the alpha";
}

TEST_F(HLOCorpsePool, TheRegionRemovalPutsAwayOnlyTheActiveCorpsesInside)
{
    _REGION region{};
    region.kind = REGION_SPHERE;
    region.centre = FVEC3(1000.0f, 0.0f, 0.0f);
    region.radius = 300.0f;
    CHLOCorpse* inside = Lay(10);
    // About 112 units from the centre, within the radius of 300; the next corpse lies 500 away.
    inside->instance->SetPosition(FVEC3(1100.0f, 0.0f, 50.0f), 0);
    CHLOCorpse* outside = Lay(10);
    outside->instance->SetPosition(FVEC3(1500.0f, 0.0f, 0.0f), 0);
    // A corpse put away before lies in the region too.
    CHLOCorpse* gone = Lay(10);
    gone->instance->SetPosition(FVEC3(1000.0f, 0.0f, 0.0f), 0);
    gone->SetActive(0);

    // A null region removes nothing, whereas a null zone in RandomCorpseInZone sets no bounds.
    EXPECT_EQ(corpses.DeactivateInRegion(nullptr), 0);
    EXPECT_EQ(corpses.DeactivateInRegion(&region), 1);
    EXPECT_FALSE(inside->IsActive());
    EXPECT_TRUE(outside->IsActive());
    // The return value counts corpses put away by this call, so repeating it gives 0.
    EXPECT_EQ(corpses.DeactivateInRegion(&region), 0);
}

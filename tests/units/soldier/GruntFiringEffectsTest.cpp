// A soldier's shot through the weapon's own firing path: the muzzle flash and
// its glow at the muzzle of the weapon's model where it hangs on him, the
// spent cartridge flying from its breech as a group of its own (only for his
// own side and a viewer close by), the back blast of an anti-tank weapon out
// of the back of its tube, and every shot told to his player's sway.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "anim/AnimInstance.h"
#include "engine/EngineRoot.h"
#include "game/HLOFactory.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "support/devices/ParticlePool.h"
#include "support/files/PackObjects.h"
#include "support/world/RagDollSkeleton.h"
#include "support/world/RecordingVehicle.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Each test fires real weapons of pack soldiers into a small particle pool and reads back what
// appeared there. The weapon records and models are members of the fixture, so a test can change
// them without touching the pack's tables.
class GruntFiringEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before anything can replace the links; TearDown puts them back last, after the
        // pack has stopped.
        savedItemLinks = g_ItemLinks;
        savedWeaponLinks = g_WeaponLinks;
        pack.Start("GruntFiringEffectsTest");
        // An optional, so that the particles are installed only once the pack has started and can
        // be taken out again before it stops.
        installed.emplace(pool, groups);
        ASSERT_EQ(installed->Installed(), 1);
        LocalSide = 0;
        // The rows are copied, so the models and numbers set on them stay within this test and the
        // shared tables keep theirs.
        rifle = *findWeaponStats("M16");
        // Slot 3 supplies the muzzle flash and slot 5 the spent cartridge.
        rifle.modelSlots[3].modelSlot = &flashModel;
        rifle.modelSlots[5].modelSlot = &shellModel;
        launcher = *findWeaponStats("LAW");
        // The weapons' models: the muzzle (point 0) and the breech (point 2).
        Points(rifleModel, rifleModelPoints, FVEC3(45.0f, 6.0f, 0.0f), FVEC3(-5.0f, 8.0f, 0.0f));
        // The tube points along z, its muzzle 45 ahead and its breech 45 behind, which gives the
        // back blast a clear direction to check.
        Points(tubeModel, tubeModelPoints, FVEC3(0.0f, 4.0f, 45.0f), FVEC3(0.0f, 4.0f, -45.0f));
        rifle.model = &rifleModel;
        launcher.model = &tubeModel;
        // His right hand's finger stands in as the connector the weapons name.
        CEnvObject* hand = skeleton.nodes[size_t(skeleton.Joint("BIP01 R FINGER1"))].get();
        hand->m_NodeHash = rifle.connectorKey;
        hand->m_Flags |= EOFLAG_CONNECTOR;
        // One hand node stands in for both weapons, which works only while both records name the
        // same connector.
        ASSERT_EQ(launcher.connectorKey, rifle.connectorKey);
    }
    static void Points(CEnvObject& model, FVEC3* points, const FVEC3& muzzle, const FVEC3& breech)
    {
        // Maps a connector point's number to its index in the points array, with -1 for one the
        // model lacks: point 0 is index 0, the muzzle, and point 2 is index 1, the breech. It is
        // static because the models keep a pointer to it after the call.
        static int32_t five[5] = {0, -1, 1, -1, -1};
        points[0] = muzzle;
        points[1] = breech;
        model.m_pPoints = points;
        model.m_PointCount = 2;
        model.m_pFiveValues = five;
    }
    void TearDown() override
    {
        // The bodies belong to this fixture and not to the soldiers, so no soldier may still hold
        // one when the pack stops.
        for (CHLO* soldier : soldiers)
            soldier->instance = nullptr;
        // The point arrays are members and a static, not blocks of the models' own, so the models
        // let go of them before they are destroyed.
        for (CEnvObject* model : {&rifleModel, &tubeModel})
        {
            model->m_pPoints = nullptr;
            model->m_pFiveValues = nullptr;
            model->m_PointCount = 0;
        }
        installed.reset();
        pack.Stop();
        g_ItemLinks = savedItemLinks;
        g_WeaponLinks = savedWeaponLinks;
    }
    CHLOGrunt* Soldier(uint8_t side, float viewer)
    {
        CHLOGrunt* soldier = MakePackSoldier(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side);
        // He stands facing +z with the skeleton's body.
        auto body = std::make_unique<CAnimInstance>();
        EXPECT_EQ(body->Create(0, skeleton.Root(), nullptr, nullptr, FVEC3(100.0f, 0.0f, 200.0f),
                               FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        // The pose is worked out now because the muzzle and breech are found through the body's
        // connector matrices, which the tests read without any frame having run.
        body->Invalidate();
        body->UpdatePose(1, 0);
        soldier->instance = body.get();
        // Moving the unique_ptr does not move the body itself, so the pointer given to the soldier
        // above stays good.
        bodies.push_back(std::move(body));
        soldier->nearestViewerDistance = viewer;
        soldiers.push_back(soldier);
        return soldier;
    }
    // A weapon of the record; in the soldier's hand when one is given (its
    // model hung at its connector, shown).
    CHLOWeapon* Weapon(const WeaponStats& record, CHLOGrunt* holder = nullptr)
    {
        auto* weapon = static_cast<CHLOWeapon*>(MakePackItem(record.name, STAT_WEAPON));
        // The item is made from the pack's row of that name, then pointed at the record passed in.
        // Without this the changes made to the fixture's copies would have no effect on the shot.
        weapon->stat = &record;
        weapon->SetCount(30);
        // With no holder the weapon is made but hangs on nobody, which is how the tests fire one
        // whose model has no place on the soldier.
        if (holder)
            holder->EquipItem(weapon);
        return weapon;
    }
    // The live particles by type.
    std::map<int32_t, int32_t> Particles()
    {
        std::map<int32_t, int32_t> counts;
        for (int32_t i = 0;; ++i)
        {
            CParticle* p = pool.system.GetParticle(i);
            // A null marks the end of the pool, whereas a particle that is not live is only
            // skipped.
            if (!p)
                break;
            if (p->GetState() == PF_STATE_LIVE)
                ++counts[p->m_Type];
        }
        // Types with no live particle are not in the map; looking one up with [] yields 0, so the
        // tests can compare with 0 directly.
        return counts;
    }

    // Members are destroyed in reverse order, so the order here matters: the pool and groups
    // outlast what is installed from them, the records outlast the pack whose weapons point at
    // them, and the skeleton outlasts the bodies built on it.
    ParticlePool pool{7};
    CParticleGroupManager groups{40, 980.0f};
    CEnvObject flashModel, shellModel;
    WeaponStats rifle{}, launcher{};
    PackObjects pack;
    RagDollSkeleton skeleton;
    CEnvObject rifleModel, tubeModel;
    FVEC3 rifleModelPoints[2], tubeModelPoints[2];
    std::vector<std::unique_ptr<CAnimInstance>> bodies;
    std::vector<CHLO*> soldiers;
    std::optional<InstalledParticles> installed;
    ItemLinks savedItemLinks{};
    WeaponLinks savedWeaponLinks{};
};
} // namespace

TEST_F(GruntFiringEffects, AShotShowsTheFlashAtTheMuzzleAndEjectsACartridge)
{
    CHLOGrunt* soldier = Soldier(0, 300.0f);
    CHLOWeapon* weapon = Weapon(rifle, soldier);
    ASSERT_EQ(weapon->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    auto counts = Particles();
    EXPECT_EQ(counts[PT_MUZZLEFLASH], 1);
    EXPECT_EQ(counts[PT_FLASH], 1) << "the flash's glow";
    EXPECT_EQ(counts[PT_SPENTCARTRIDGE], 1);
    FVEC3 muzzle;
    ASSERT_EQ(GruntMuzzlePoint(soldier, nullptr, muzzle), 1);
    // Both stay 0 if the loops find no matching particle or group, so a missing flash or cartridge
    // fails the checks as a wrong one does.
    int32_t flashAtMuzzle = 0, shellFlies = 0;
    // The flash must lie at his muzzle and be drawn with the model from the record's slot 3;
    // flashModel is a bare object that only its address identifies.
    for (int32_t i = 0; CParticle* p = pool.system.GetParticle(i); ++i)
        if (p->m_Type == PT_MUZZLEFLASH && p->GetState() == PF_STATE_LIVE)
            flashAtMuzzle = Length(p->m_Position - muzzle) < 0.01f && p->m_pObject == &flashModel;
    // Finds the group by the particle it carries, since the shot's own round is a group in the
    // same list.
    for (int32_t i = 0; CParticleGroup* g = groups.GetGroup(i); ++i)
        if (g->m_State == PGSTATE_LIVE && g->m_pParticle && g->m_pParticle->m_Type == PT_SPENTCARTRIDGE)
            shellFlies = g->m_Kind == PGKIND_LAUNCH && g->m_Lifetime == 1500u && g->m_Speed >= 250.0f &&
                         g->m_Speed <= 300.0f;
    EXPECT_EQ(flashAtMuzzle, 1);
    EXPECT_EQ(shellFlies, 1) << "the cartridge flies as a group of its own for 1500 ms";
    EXPECT_GT(muzzle.y, 100.0f) << "a standing soldier fires from chest height";
}

TEST_F(GruntFiringEffects, CartridgesNeedTheOwnSideAndAViewerCloseBy)
{
    struct Case
    {
        uint8_t side;
        float viewer;
        int32_t shells;
    } cases[] = {{0, 599.0f, 1}, {0, 600.0f, 0}, {1, 100.0f, 0}};
    // The limit is a distance below 600: 599 still ejects and 600 does not. The enemy at 100 is
    // well inside it, so only his side can be what stops the cartridge.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << int(c.side) << " viewer " << c.viewer);
        // The pool is shared by the cases, so both lists are emptied or the earlier shots would be
        // counted again.
        pool.system.Clear();
        groups.Clear();
        CHLOGrunt* soldier = Soldier(c.side, c.viewer);
        ASSERT_EQ(Weapon(rifle, soldier)->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
        auto counts = Particles();
        EXPECT_EQ(counts[PT_SPENTCARTRIDGE], c.shells);
        EXPECT_EQ(counts[PT_MUZZLEFLASH], 1) << "every side's shots flash";
    }
}

TEST_F(GruntFiringEffects, AnAntiTankShotBlastsBackwards)
{
    CHLOGrunt* soldier = Soldier(0, 300.0f);
    ASSERT_EQ(Weapon(launcher, soldier)->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    auto counts = Particles();
    // The number of flames varies between 3 and 7 from shot to shot, so a range is checked; each
    // flame comes with one puff of smoke.
    EXPECT_GE(counts[PT_EXPLOSION], 3);
    EXPECT_LE(counts[PT_EXPLOSION], 7);
    EXPECT_EQ(counts[PT_ALPHA_SMOKE], counts[PT_EXPLOSION]);
    EXPECT_EQ(counts[PT_MUZZLEFLASH], 0) << "the launcher's record names no flash model";
    FVEC3 muzzle;
    GruntMuzzlePoint(soldier, nullptr, muzzle);
    for (int32_t i = 0; CParticle* p = pool.system.GetParticle(i); ++i)
    {
        if (p->m_Type == PT_EXPLOSION && p->GetState() == PF_STATE_LIVE)
        {
            EXPECT_LT(p->m_Position.z, muzzle.z) << "the blast leaves the back of the tube (he faces +z)";
        }
    }
}

TEST_F(GruntFiringEffects, AShotLeavesRecoilAndItsTimesOnTheSoldier)
{
    // The kick's size is his skill's share of the record's recoil: half of it
    // for a rifle, all of it for a grenade launcher.
    rifle.column67 = 3.0f;
    rifle.recoilDirection = 20;
    // Above the 800 at which a shot counts as loud; the grenade launcher below gets 500 to fall
    // under it.
    rifle.noiseRadius = 900.0f;
    CHLOGrunt* soldier = Soldier(1, 1000.0f);
    const auto kick = [&](const WeaponStats& record, const FVEC3* point, int32_t targeted)
    {
        // The rate is cleared first, so its length afterwards is the kick of this one shot and not
        // a sum of several.
        soldier->aimErrorRate = FVEC3(0.0f, 0.0f, 0.0f);
        EXPECT_EQ(Weapon(record)->FireShot(soldier, point, targeted, nullptr, -1), 1);
        return Length(soldier->aimErrorRate);
    };
    pool.clock.m_Time = 12345;
    // Half the record's recoil of 3 is 1.5, then scaled by his skill. The expected value asks the
    // same skill function, so the test does not depend on what his skill is.
    EXPECT_NEAR(kick(rifle, nullptr, 0), soldier->GetSkillFactor(5, 1.5f), 1e-3f);
    EXPECT_EQ(soldier->lastShotTime, 12345u);
    EXPECT_EQ(soldier->lastLoudShotTime, 12345u) << "a shot heard beyond 800";
    EXPECT_EQ(soldier->counters[0], 1u);

    WeaponStats grenadeLauncher = *findWeaponStats("M203");
    grenadeLauncher.column67 = 3.0f;
    grenadeLauncher.noiseRadius = 500.0f;
    pool.clock.m_Time = 20000;
    // The launcher has the same recoil of 3 but passes it on whole, hence 3 where the rifle gave
    // 1.5.
    EXPECT_NEAR(kick(grenadeLauncher, nullptr, 0), soldier->GetSkillFactor(5, 3.0f), 1e-3f);
    EXPECT_EQ(soldier->lastShotTime, 20000u);
    EXPECT_EQ(soldier->lastLoudShotTime, 12345u) << "a quiet shot leaves the loud one's time";

    pool.clock.m_Time = 30000;
    // FireShot still returns 1 in this case, so success alone does not mean that a round left. The
    // unchanged time of 20000, with the clock at 30000, shows that nothing was recorded.
    EXPECT_EQ(kick(rifle, nullptr, 1), 0.0f)
        << "a targeted shot without a point launches nothing, kicks nothing";
    EXPECT_EQ(soldier->lastShotTime, 20000u);
}

TEST_F(GruntFiringEffects, TheShotLeavesTheMuzzleOfTheWeaponsModelAndTheCartridgeItsBreech)
{
    CHLOGrunt* soldier = Soldier(0, 300.0f);
    CHLOWeapon* weapon = Weapon(rifle, soldier);
    auto* body = static_cast<CAnimInstance*>(soldier->instance);
    // The expected points are worked out here from the hand's matrix and the model's local points,
    // independently of the functions being tested.
    const _MATRIX* hand = body->GetConnectorMatrix(body->FindConnector(rifle.connectorKey));
    ASSERT_NE(hand, nullptr);
    FVEC3 muzzle, breech;
    hand->TransformPoint(rifleModelPoints[0], muzzle);
    hand->TransformPoint(rifleModelPoints[1], breech);

    FVEC3 point;
    // The very matrix of the hand is returned, not an equal copy, so the pointers are compared.
    EXPECT_EQ(soldier->GetWeaponConnectorPoint(0, weapon, &point), hand);
    EXPECT_LT(Length(point - muzzle), 0.01f);
    ASSERT_EQ(GruntMuzzlePoint(soldier, weapon, point), 1);
    EXPECT_LT(Length(point - muzzle), 0.01f) << "the muzzle the rounds start from";

    ASSERT_EQ(weapon->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    int32_t rounds = 0, shells = 0;
    for (int32_t i = 0; CParticleGroup* g = groups.GetGroup(i); ++i)
    {
        // Only live groups owned by this weapon are looked at; the cartridge is owned by it too
        // and is told apart by its particle type.
        if (g->m_State != PGSTATE_LIVE || g->m_pOwner != weapon)
            continue;
        const bool shell = g->m_pParticle && g->m_pParticle->m_Type == PT_SPENTCARTRIDGE;
        // m_Start is where the group set out, so the check holds however far it has flown since.
        EXPECT_LT(Length(g->m_Start - (shell ? breech : muzzle)), 0.01f) << (shell ? "cartridge" : "round");
        (shell ? shells : rounds)++;
    }
    EXPECT_GE(rounds, 1);
    EXPECT_EQ(shells, 1);
}

TEST_F(GruntFiringEffects, WithoutTheModelAtItsConnectorTheRoundsFlyFromHisHandAndNothingShows)
{
    // The weapon is not in his hand: its model hangs nowhere on him.
    CHLOGrunt* soldier = Soldier(0, 300.0f);
    CHLOWeapon* weapon = Weapon(rifle);
    // Zeroed so that a point written in spite of the failure would show.
    FVEC3 point(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(soldier->GetWeaponConnectorPoint(0, weapon, &point), nullptr);
    EXPECT_EQ(Length(point), 0.0f) << "the point is left alone";
    // His weapon hand (joint 6) where his skeleton names it, else his position.
    FVEC3 hand = soldier->GetPosition();
    soldier->GetBonePosition(6, &hand);
    ASSERT_EQ(GruntMuzzlePoint(soldier, weapon, point), 1);
    EXPECT_LT(Length(point - hand), 0.01f);

    // The shot succeeds without a model on him, because the round needs only a starting point,
    // while the flash and the cartridge need the model's own points.
    ASSERT_EQ(weapon->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    auto counts = Particles();
    EXPECT_EQ(counts[PT_MUZZLEFLASH], 0);
    EXPECT_EQ(counts[PT_SPENTCARTRIDGE], 0);
    int32_t rounds = 0;
    for (int32_t i = 0; CParticleGroup* g = groups.GetGroup(i); ++i)
        rounds += g->m_State == PGSTATE_LIVE && g->m_pOwner == weapon;
    EXPECT_GE(rounds, 1) << "the shot itself flies";
}

TEST_F(GruntFiringEffects, EveryShotOfASoldierIsHeardByHisPlayersSway)
{
    // Static so that the lambda below, which captures nothing, can reach it. The hook itself is
    // undone in TearDown with the other weapon links.
    static std::vector<CHLO*> heard;
    heard.clear();
    g_WeaponLinks.playerFired = [](CHLO* shooter) { heard.push_back(shooter); };
    CHLOGrunt* soldier = Soldier(0, 300.0f);
    CHLOWeapon* weapon = Weapon(rifle, soldier);
    ASSERT_EQ(weapon->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], soldier);
    pool.clock.m_Time += 1000;
    // Targeted, but with no point to aim at: it returns 1 like the first shot, so only the hook's
    // silence tells them apart.
    ASSERT_EQ(weapon->FireShot(soldier, nullptr, 1, nullptr, -1), 1);
    EXPECT_EQ(heard.size(), 1u) << "a targeted shot without a point launches nothing and is not heard";
}

TEST_F(GruntFiringEffects, ARocketFiredFromATanksHatchBlastsAboutTheTank)
{
    CExplosionManager explosions{8};
    explosions.SetClock(&pool.clock);
    ASSERT_EQ(explosions.Allocate(&pool.buffer), 1);
    CExplosionManager* saved = g_pExplosionManager;
    // The global manager is swapped for a local one, and must be put back before that local goes
    // out of scope at the end of the test.
    g_pExplosionManager = &explosions;
    // The launcher's own record names no flash model, so one is lent to it for this test.
    launcher.modelSlots[3].modelSlot = &flashModel;
    struct Case
    {
        int32_t propulsion;
        int32_t blasts;
    } cases[] = {{PROPULSION_TRACKS, 1}, {PROPULSION_WHEELS, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "propulsion " << c.propulsion);
        explosions.Clear();
        RecordingVehicle vehicle(c.propulsion);
        CHLOGrunt* soldier = Soldier(0, 300.0f);
        CHLOWeapon* weapon = Weapon(launcher, soldier);
        soldier->vehicle = &vehicle;
        soldier->action = 64;
        // The effects are called directly and no shot is fired, so a blast found below cannot come
        // from a rocket hitting something.
        weapon->ShowFireEffects(soldier, 0);
        // The vehicle lives only for this pass of the loop, while the soldier lives until the pack
        // stops, so he must not keep the pointer.
        soldier->vehicle = nullptr;
        int32_t blasts = 0;
        FVEC3 muzzle;
        soldier->GetWeaponConnectorPoint(0, weapon, &muzzle);
        for (int32_t i = 0; const Explosion* e = explosions.GetExplosion(i); ++i)
            if (e->flags & EXPFLAG_LIVE)
            {
                ++blasts;
                EXPECT_LT(Length(e->centre - muzzle), 0.01f) << "at his muzzle";
                // The blast reaches 1000 but carries no damage and no owner. The tank is handed
                // along in data, which ties the blast to the vehicle it was fired from.
                EXPECT_EQ(e->radius, 1000.0f);
                EXPECT_EQ(e->damage, 0.0f);
                EXPECT_EQ(e->owner, nullptr);
                EXPECT_EQ(e->data, &vehicle);
            }
        // The wheeled vehicle goes through the same steps and gives none, so it is the tracks that
        // bring the blast and not riding as such.
        EXPECT_EQ(blasts, c.blasts);
    }
    g_pExplosionManager = saved;
}

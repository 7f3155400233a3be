#pragma once
// Mission 5 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The squad
// starts in the jeep's yard beside the leader's post behind the wall by the
// yard's gate, out of the road's sight; the leader meets the road in's first
// men there as they come out of their barrack, then takes the spare charges
// and their detonator from the yard. He wakes the road with a step out
// through the gate and meets its wave from the same post, and leaves the
// squad in the yard to keep the jeep; he goes up the road, a short stride at
// a time, fighting whom he meets (a man he has left be a while is no one to
// turn toward; with no round left he fights no one), takes up the medical
// kit and magazines left behind each blast wall, wakes the checkpoint from
// behind its blast wall and meets its men there as they come round its end,
// and the radar site's in the nook of the blast wall before it; he sets a
// charge by each dish and fires it with the detonator from behind the
// nook's wall, saves by the radar site and loads again, blows the
// generator, wakes the guards' yard from its nook, goes up the walled lane
// to the depot, sets a charge by each of its tanks, and fires the three from
// the lane, where he meets the last wave; he comes back down the road to the
// jeep; he treats himself with his medical kit after each fight.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerFights.h"
#include "support/play/PlayerHeals.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/PlayerCamera.h"
#include "records/StatRecords.h"
#include "script/ScriptFunctionTable.h"
#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tarvel05_play
{
using player_fights::Apart;
using player_fights::Living;
using player_sees::Carries;

constexpr int32_t ENEMY_SIDE = 1;
constexpr HLOID LEADER = 0;
constexpr HLOID JEEP = 371;
constexpr HLOID CHARGES[] = {500, 501, 502, 503, 504, 505};
constexpr HLOID DETONATOR = 506;
// The medical kits behind the checkpoint's blast wall, in the radar site's
// nook and in the guards' yard's.
constexpr HLOID CHECKPOINT_KIT = 510;
constexpr HLOID RADAR_KIT = 511;
constexpr HLOID YARD_KIT = 512;
// The boxes of rifle magazines beside each of those kits.
constexpr HLOID CHECKPOINT_AMMO[] = {513, 514, 515};
constexpr HLOID RADAR_AMMO[] = {516, 517, 518};
constexpr HLOID YARD_AMMO[] = {519, 520, 521, 522, 523, 524};
// A place in the jeep's region (39) on its gate side, clear of the jeep.
const FVEC3 AT_THE_JEEP(1350.0f, 0.0f, 0.0f);
// The six targets in the order he meets them up the road, each with the
// place south of it where he sets its charge down (inside its region).
struct Target
{
    HLOID id;
    FVEC3 charge;
    // Behind a fence or a wall: the way in he walks through there and
    // back, and where he fires the charge from.
    bool fenced = false;
    FVEC3 through = FVEC3(0.0f, 0.0f, 0.0f);
    FVEC3 firing = FVEC3(0.0f, 0.0f, 0.0f);
};
// The west dish's charge is fired from behind the nook's wall, out of the
// west barracks' sight; the east dish is reached round the nook's east wing.
const Target DISHES[] = {{464, FVEC3(-1500, 0, 5300), true, FVEC3(-700, 0, 5100), FVEC3(-300, 0, 5050)},
                         {465, FVEC3(1500, 0, 5300), true, FVEC3(100, 0, 4600), FVEC3(1500, 0, 4100)}};
// How far back from a charge he fires it.
constexpr float CLEAR_OF_THE_BLAST = 1200.0f;
// Up the road from the gate to the radar site, and on past the generator
// and the guards' yard to the depot's gate; the way back down.
const FVEC3 UP_THE_ROAD[] = {FVEC3(0, 0, 1500), FVEC3(-600, 0, 2600)};
const FVEC3 PAST_THE_CHECKPOINT[] = {FVEC3(0, 0, 3250), FVEC3(0, 0, 3500), FVEC3(-600, 0, 4100)};
// His post in the nook of the radar site's blast wall, a step into the
// ground before the radar site (which wakes its wave), looking out of the
// nook's open south side; the way out round its east wing.
const FVEC3 RADAR_POST(-600.0f, 0.0f, 4840.0f);
constexpr float OUT_OF_THE_NOOK = 180.0f;
const FVEC3 ON_TO_THE_RADARS[] = {FVEC3(-600, 0, 4600), FVEC3(0, 0, 4600), FVEC3(0, 0, 5050),
                                  FVEC3(-600, 0, 5050)};
// His post behind the checkpoint's blast wall, a step into the checkpoint
// (which wakes its men), looking north.
const FVEC3 CHECKPOINT_POST(-600.0f, 0.0f, 3260.0f);
const FVEC3 ON_TO_THE_GENERATOR[] = {FVEC3(0, 0, 4500), FVEC3(0, 0, 5000), FVEC3(-600, 0, 7000)};
const Target GENERATOR = {396, FVEC3(0, 0, 7700)};
// His post in the nook of the guards' yard's blast wall, a step into the
// yard (which wakes its guards), looking out of the nook's open south side;
// the way in from the generator and out round its east wing to the depot.
const FVEC3 TO_THE_YARD[] = {FVEC3(0, 0, 7900), FVEC3(-600, 0, 8300)};
const FVEC3 YARD_POST(-600.0f, 0.0f, 8540.0f);
const FVEC3 ON_TO_THE_DEPOT[] = {FVEC3(-600, 0, 8300), FVEC3(0, 0, 8300), FVEC3(0, 0, 8800),
                                 FVEC3(0, 0, 9700)};
// The depot's tanks behind its wall: in through its gate at the lane's
// end, a charge set by each, and back out through it into the lane, to
// fire the three from out of the blast there (the last brings the waves)
// and meet the waves where the lane's walls let them come at him only up
// it, looking down it.
const FVEC3 DEPOT_GATE(0.0f, 0.0f, 10150.0f);
const FVEC3 IN_THE_LANE(100.0f, 0.0f, 9100.0f);
constexpr float DOWN_THE_LANE = 180.0f;
const Target TANKS[] = {
    {318, FVEC3(-1200, 0, 10300)}, {319, FVEC3(0, 0, 10300)}, {320, FVEC3(1200, 0, 10300)}};
// From the lane, where he meets the last wave, down the
// road.
const FVEC3 DOWN_THE_ROAD[] = {
    FVEC3(100, 0, 8300), FVEC3(-600, 0, 8200), FVEC3(-600, 0, 7000), FVEC3(0, 0, 4800), FVEC3(0, 0, 4200),
    FVEC3(0, 0, 3500),   FVEC3(0, 0, 3250),    FVEC3(-600, 0, 2000), FVEC3(0, 0, 1100), FVEC3(0, 0, 700)};
// How far he hears a man about him, and how long he walks between looks
// about him.
constexpr float HEARING = 2500.0f;
constexpr uint32_t STRIDE_MS = 1000;
constexpr uint32_t HELD_UP_MS = 3000;
constexpr int32_t HELD_STRIDES = 3;
// Below this health he treats himself once no enemy is in his view.
constexpr float WELL = 70.0f;
// Held this many times the quiet time at a post with none in view, he goes
// on though a man he hears still keeps near.
constexpr uint32_t LONG_QUIET = 3;
// A mark missed this many times in a row is left be for a while.
constexpr int32_t MISSES = 8;
constexpr uint32_t LEFT_BE_MS = 10000;
// A mark is under cover when the sights' range reads this much short of him.
constexpr float COVER_SHORTFALL = 300.0f;
// How far he sees a man well enough to shoot at him (the mist hides him
// farther off).
constexpr float SIGHT = 2500.0f;
// His post inside the yard behind its wall, west of the gate and off the
// road's line, and the way he looks out through the gate from it.
const FVEC3 GATE_POST(-900.0f, 0.0f, 750.0f);
constexpr float THROUGH_THE_GATE = 60.0f;
// He holds it until he hears no one this near (the road in's sentry at his
// post is farther).
constexpr float ABOUT_THE_GATE = 1200.0f;
// Back in through the gate, off the road.
const FVEC3 IN_THE_GATE(0.0f, 0.0f, 700.0f);
// Where he stands to shoot the squad's jeep.
const FVEC3 BESIDE_THE_JEEP(1400.0f, 0.0f, 500.0f);
// A step out through the gate into the road in, which wakes the road.
const FVEC3 WAKE_THE_ROAD(0.0f, 0.0f, 1700.0f);

// The demolition target still stands, as the level's script asks.
inline bool Standing(HLOID id)
{
    return g_ScriptFunctionTable.UnitIsDead(id) == 0;
}

// The nearest living enemy within the distance, heard about him or only
// one he can see whichever way he faces; none: -1. A man the game puts on
// his very spot (he cannot turn toward him) is no one to turn toward.
constexpr float ON_HIS_SPOT = 60.0f;
inline HLOID Nearest(float within, bool seen, const std::map<HLOID, uint32_t>* leftBe = nullptr, uint32_t now = 0)
{
    return player_fights::Nearest(ENEMY_SIDE, within, seen,
                                  [&](HLOID id, float apart)
                                  {
                                      if (apart <= ON_HIS_SPOT)
                                          return true;
                                      if (!leftBe)
                                          return false;
                                      const auto left = leftBe->find(id);
                                      return left != leftBe->end() && now < left->second;
                                  });
}

inline HLOID NearestEnemy(float within)
{
    return Nearest(within, false);
}

inline HLOID NearestInSight(float within)
{
    return Nearest(within, true);
}

class CTarvel05Win
{
public:
    explicit CTarvel05Win(CPlayer& player) : player(player) {}

    // Where he is and what the game shows, for a failure's message.
    std::string Here() const { return mission.Here(); }

    void Sights(bool down) { player_fights::Sights(player, down); }
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // The enemies in his view fought from a knee, nearest first, until none
    // is left in it; a mark his rounds do not reach (none of a run of shots
    // takes anything off him) is left be a while and he keeps his place;
    // whether a round of his struck home.
    bool Fight(uint32_t ms = 60000, float sight = SIGHT)
    {
        bool fought = false;
        bool hit = false;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            HLOID mark = -1;
            for (HLOID id : player_fights::EnemiesInView(ENEMY_SIDE, sight))
                if (player.Time() >= m_leftBe[id])
                {
                    mark = id;
                    break;
                }
            if (mark < 0)
                break;
            if (!fought)
            {
                Stance(STANCE_KNEEL);
                Sights(true);
            }
            fought = true;
            // With no round left he has nothing to fight with.
            if (!player_fights::ReloadIfEmpty(player))
                break;
            auto* foe = static_cast<CHLOUnit*>(CPlayer::Object(mark));
            const float before = foe->health;
            player.ShootAt(mark, 3000);
            // The sights' range readout: the crosshair on something well short
            // of him (a vehicle he stands behind) says he is under cover.
            const float range = ReadPlayerUnitView(CPlayer::Local()).sightDistance;
            const bool covered = range < Apart(CPlayer::Where(), foe->GetPosition()) - COVER_SHORTFALL;
            player.Wait(200);
            if (foe->health < before || !foe->IsAlive())
            {
                hit = true;
                m_misses = 0;
            }
            else if (covered || ++m_misses >= MISSES)
            {
                m_leftBe[mark] = player.Time() + LEFT_BE_MS;
                m_misses = 0;
            }
        }
        return hit;
    }

    // Turned toward the nearest enemy within the distance whom nothing
    // hides from him, and the enemies in his view fought; whether he fought.
    bool FaceAndFight(float within)
    {
        const HLOID enemy = Nearest(within, true, &m_leftBe, player.Time());
        if (enemy >= 0 && Armed())
            player_fights::FaceToward(player, enemy);
        const bool fought = Fight();
        OnHisFeet();
        return fought;
    }

    // Whether his rifle has a round left to fire.
    static bool Armed()
    {
        CHLOUnit* soldier = CPlayer::Soldier();
        CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
        return item && item->GetCount() > 0;
    }

    // Up from the knee and out of the sights to walk.
    void OnHisFeet()
    {
        Sights(false);
        Stance(STANCE_WALK);
    }

    // The post held from a knee: the enemies that come into view fought,
    // the look turned to the nearest heard within the reach or else the
    // given way, until he has had none in view for the quiet time; whether
    // it went quiet.
    bool HoldPost(const FVEC3& post, float facing, float reach, uint32_t quietMs, uint32_t ms,
                  float clear = 0.0f, float sight = SIGHT)
    {
        OnHisFeet();
        player.WalkTo(post, 30000, 60.0f);
        Stance(STANCE_KNEEL);
        uint32_t quietSince = player.Time();
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            if (Fight(60000, sight))
            {
                Heal();
                quietSince = player.Time();
                continue;
            }
            // Quiet a good while longer, a man who keeps behind a wall near
            // him is sought on the way on.
            const uint32_t quiet = player.Time() - quietSince;
            if (quiet >= quietMs && (clear <= 0.0f || quiet >= LONG_QUIET * quietMs || NearestEnemy(clear) < 0))
                return true;
            if (Health() < WELL)
                Heal();
            HLOID heard = NearestInSight(reach);
            if (heard < 0)
                heard = NearestEnemy(reach);
            CHLO* object = heard >= 0 ? CPlayer::Object(heard) : nullptr;
            const float look = object ? CPlayer::Bearing(CPlayer::Where(), object->GetPosition()) : facing;
            player.Until([&] { return std::fabs(player.SteerMouse(look)) < 3.0f; }, 600);
            player.Wait(200);
        }
        return false;
    }

    // The item walked up to and taken with the action key once the prompt
    // at it offers it.
    void PickUp(HLOID item)
    {
        CHLO* object = CPlayer::Object(item);
        ASSERT_NE(object, nullptr) << item;
        player.WalkTo(object->GetPosition(), 20000, 40.0f);
        player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
        player.Press("ACTION", 120);
        EXPECT_TRUE(player.Until([item, object] { return Carries(item) || !object->IsActive(); }, 2000))
            << item << "; " << Here();
    }

    // From the main menu's mission list through the briefing into the yard
    // (the level starts with the squad there).
    void Start() { FromMissionList(); }
    void FromMissionList()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.StartMission(5)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel05.dll");
        ASSERT_EQ(getCheatOption1(), 0);
    }

    // The road in's first men met at the gate; the spare charges and their
    // detonator taken.
    void TheYard()
    {
        ASSERT_TRUE(HoldPost(GATE_POST, THROUGH_THE_GATE, 2500.0f, 15000, 120000, ABOUT_THE_GATE)) << Here();
        OnHisFeet();
        for (HLOID charge : CHARGES)
            PickUp(charge);
        PickUp(DETONATOR);
    }

    // On foot to the place a short stride at a time (a man coming into
    // view is met within a second), turning on whom he hears near and
    // fighting whom he sees, his wounds treated after a fight; whether he
    // got there in the time.
    bool Stride(const FVEC3& to, uint32_t ms, float reach)
    {
        const uint32_t until = player.Time() + ms;
        FVEC3 last(1e9f, 0.0f, 1e9f);
        int32_t held = 0;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            if (Apart(CPlayer::Where(), to) <= reach)
                return true;
            if (FaceAndFight(HEARING))
                Heal();
            // Held up where he stood for strides on end (a vehicle or a man
            // in the way), a longer walk lets him try a door or a step aside.
            const FVEC3 from = CPlayer::Where();
            held = Apart(from, last) < 20.0f ? held + 1 : 0;
            last = from;
            player.WalkTo(to, held >= HELD_STRIDES ? HELD_UP_MS : STRIDE_MS, reach);
        }
        return Apart(CPlayer::Where(), to) <= reach;
    }

    // On foot through the places, fighting whom he meets on the way.
    void Advance(const FVEC3* places, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(Stride(places[i], 240000, 150.0f))
                << mission.Here() << " soldier " << (CPlayer::Soldier() ? CPlayer::Soldier()->id : -1);
    }

    // The item chosen on the weapon screen (out of the head's view), and in
    // his hands after.
    void ChooseAndHold(HLOID item)
    {
        EXPECT_TRUE(player_heals::ChooseAndHold(player, item)) << item << "; " << Here();
    }

    // The target: a charge set down at its place by the fire key, he goes
    // back down the road out of the blast, fights off whom he meets there,
    // and fires the charge with the detonator; the blast destroys it.
    void Demolish(const Target& target)
    {
        SCOPED_TRACE(target.id);
        if (!Standing(target.id))
            return;
        if (target.fenced)
        {
            ASSERT_TRUE(Stride(target.through, 240000, 100.0f)) << Here();
        }
        SetCharge(target);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (target.fenced)
        {
            ASSERT_TRUE(Stride(target.through, 60000, 100.0f)) << Here();
        }
        const FVEC3 back = target.fenced ? target.firing
                                         : FVEC3(target.charge.x, 0.0f, target.charge.z - CLEAR_OF_THE_BLAST);
        ASSERT_TRUE(Stride(back, 60000, 150.0f)) << Here();
        FireCharges({target});
    }

    // A charge set down by the target with the fire key.
    void SetCharge(const Target& target)
    {
        ASSERT_TRUE(Stride(target.charge, 240000, 60.0f)) << Here();
        FaceAndFight(2000.0f);
        ASSERT_TRUE(Stride(target.charge, 60000, 60.0f)) << Here();
        const HLOID charge = player_sees::CarriedItem(
            [](const CHLOItem& item)
            {
                return item.type == HLOTYPE_WEAPON &&
                       static_cast<const CHLOWeapon&>(item).WeaponClass() == WEAPON_C4_CHARGE;
            });
        ASSERT_NE(charge, HLOID_NONE) << Here();
        const int32_t before = CarriedCharges();
        ChooseAndHold(charge);
        player.Press("FIRE");
        ASSERT_TRUE(player.Until([&] { return CarriedCharges() < before; }, 4000))
            << "the charge set down; " << Here();
    }

    // Where he stands, once he has fought off whom he meets there, the
    // charges set by the targets fired one by one with the detonator (each
    // press sets off the charge set first); the blasts destroy them.
    void FireCharges(std::initializer_list<Target> targets)
    {
        for (int32_t fights = 0; fights < 10 && CPlayer::Soldier() && FaceAndFight(2000.0f); ++fights)
        {
        }
        Heal();
        for (const Target& target : targets)
        {
            ChooseAndHold(DETONATOR);
            player.Press("FIRE");
            EXPECT_TRUE(player.Until([&] { return !Standing(target.id); }, 5000))
                << "the blast of " << target.id << "; " << Here();
        }
        TakeUpTheRifle();
    }

    static float Health() { return player_heals::Health(); }
    // Wounded, the medical kit used on himself until he is well again.
    void Heal() { player_heals::Heal(player, WELL); }
    void TakeUpTheRifle() { player_heals::TakeUpTheRifle(player); }

    // How many charges he carries, as the weapon screen counts them.
    static int32_t CarriedCharges()
    {
        CHLOGrunt* soldier = player_sees::SoldierGrunt();
        int32_t count = 0;
        for (int32_t i = 0; soldier && i < GRUNT_INVENTORY_SLOTS; ++i)
            if (CHLOItem* item = soldier->inventory[i];
                item && item->type == HLOTYPE_WEAPON &&
                static_cast<CHLOWeapon*>(item)->WeaponClass() == WEAPON_C4_CHARGE)
                count += item->GetCount();
        return count;
    }

    // From the level's start to the success screen: the road in's first men
    // met at the gate and the charges taken; the road's wave woken by a step
    // out through the gate and met back in the yard with the squad, which
    // stays there to keep the jeep; the checkpoint held from behind its blast
    // wall, the dishes blown, a game saved by the radar site and loaded again
    // a little further down the road (he is back where he saved and plays on
    // from there), the generator and the depot's tanks blown, the last wave
    // met from the lane, looking down it as far as he sees, back to the jeep.
    void Won()
    {
        TheYard();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Heal();
        // The road's wave woken by a step out through the gate, and met back in
        // the yard with the squad, which stays there to keep the jeep.
        ASSERT_TRUE(player.WalkTo(WAKE_THE_ROAD, 30000, 100.0f)) << Here();
        ASSERT_TRUE(player.WalkTo(IN_THE_GATE, 30000, 100.0f)) << Here();
        ASSERT_TRUE(HoldPost(GATE_POST, THROUGH_THE_GATE, 3000.0f, 25000, 300000, ABOUT_THE_GATE)) << Here();
        OnHisFeet();
        Heal();
        Advance(UP_THE_ROAD, std::size(UP_THE_ROAD));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        PickUp(CHECKPOINT_KIT);
        for (HLOID box : CHECKPOINT_AMMO)
            PickUp(box);
        ASSERT_TRUE(HoldPost(CHECKPOINT_POST, 0.0f, 3000.0f, 20000, 300000)) << Here();
        OnHisFeet();
        Heal();
        Advance(PAST_THE_CHECKPOINT, std::size(PAST_THE_CHECKPOINT));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        PickUp(RADAR_KIT);
        for (HLOID box : RADAR_AMMO)
            PickUp(box);
        ASSERT_TRUE(HoldPost(RADAR_POST, OUT_OF_THE_NOOK, 3000.0f, 20000, 300000, 2000.0f)) << Here();
        OnHisFeet();
        Heal();
        Advance(ON_TO_THE_RADARS, std::size(ON_TO_THE_RADARS));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (const Target& target : DISHES)
        {
            Demolish(target);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }

        player.SaveWalkOnAndLoad([&]
                                 { ASSERT_TRUE(player.WalkTo(FVEC3(-600, 0, 4200), 60000, 150.0f)) << Here(); },
                                 [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_FALSE(Standing(464));
        EXPECT_FALSE(Standing(465));

        Advance(ON_TO_THE_GENERATOR, std::size(ON_TO_THE_GENERATOR));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Demolish(GENERATOR);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Advance(TO_THE_YARD, std::size(TO_THE_YARD));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        PickUp(YARD_KIT);
        for (HLOID box : YARD_AMMO)
            PickUp(box);
        ASSERT_TRUE(HoldPost(YARD_POST, OUT_OF_THE_NOOK, 3000.0f, 20000, 300000)) << Here();
        OnHisFeet();
        Heal();
        Advance(ON_TO_THE_DEPOT, std::size(ON_TO_THE_DEPOT));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(Stride(DEPOT_GATE, 240000, 100.0f)) << Here();
        for (const Target& target : TANKS)
        {
            SetCharge(target);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        ASSERT_TRUE(Stride(DEPOT_GATE, 60000, 100.0f)) << Here();
        ASSERT_TRUE(Stride(IN_THE_LANE, 60000, 60.0f)) << Here();
        FireCharges({TANKS[0], TANKS[1], TANKS[2]});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(HoldPost(IN_THE_LANE, DOWN_THE_LANE, 3000.0f, 25000, 600000, 900.0f))
            << mission.Here();
        OnHisFeet();
        Heal();
        Advance(DOWN_THE_ROAD, std::size(DOWN_THE_ROAD));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // The mission is over once he is in the jeep's region.
        Stride(AT_THE_JEEP, 120000, 100.0f);
        ASSERT_TRUE(player.Until([] { return CPlayer::MissionState() == MISSION_STATE_COMPLETED; }, 10000))
            << mission.Here();
        EXPECT_TRUE(Living(JEEP));
        ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    CMissionPlay mission{player, ENEMY_SIDE, SIGHT};
    // Shots in a row that took nothing off their mark; the marks left be
    // until a time.
    int32_t m_misses = 0;
    std::map<HLOID, uint32_t> m_leftBe;
};
} // namespace tarvel05_play

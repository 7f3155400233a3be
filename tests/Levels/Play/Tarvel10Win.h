#pragma once
// Mission 10, the campaign's last, won by the test player
// (support/play/Player.h), by the keys and the mouse alone: the steps from
// the level's start to its success screen, played the same in the mission's
// own play and in the campaign's. The squad lands behind the bank north of
// its landing place, out of the valley's sight; the player takes the leader,
// who carries the laser designator and marks the first armour from the
// bank's west end and the second from up the valley's east side, within the
// afternoon's haze. He holds his fire while one of his own stands in the
// line to his mark, and steps aside for a clear shot.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "records/StatRecords.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel10_play
{
using player_fights::Apart;
using player_fights::Living;
constexpr HLOID SQUAD[] = {120, 1, 103, 101};
constexpr HLOID LEADER = 120;
constexpr HLOID FIRST_ARMOUR[] = {104, 124};
constexpr HLOID SECOND_ARMOUR[] = {105, 121};
constexpr int32_t OBJ_FIRST_ARMOUR = 1;
constexpr int32_t OBJ_SECOND_ARMOUR = 2;
constexpr int32_t OBJ_DEPOT = 3;
constexpr int32_t OBJ_VALLEY = 4;
constexpr HLOID EXTRACTION = 127;
// The fuel depot's four tanks, which burn together.
constexpr HLOID FUEL_TANKS[] = {114, 115, 116, 117};
// The bank north of the landing place, and the way round its west end.
constexpr float BANK_Z = 1200.0f;
const FVEC3 ROUND_THE_BANK[] = {FVEC3(-3000, 0, 500), FVEC3(-3750, 0, 900), FVEC3(-3750, 0, 1800)};
// Its two ends, south of it, from which he sees past it.
const FVEC3 WEST_END(-3750, 0, 1000);
const FVEC3 EAST_END(3750, 0, 1000);
// Up the valley's east side by the hillside, past the village's gate, from
// where the second armour's truck is seen past the east hut.
const FVEC3 SECOND_MARK(3920, 0, 8600);
// The nook between the east bank's north end and the east hut, out of the
// bunker's sight.
const FVEC3 NOOK(3520, 0, 9750);
// How far he fights whom he sees: as far as the valley's haze lets the enemy
// see him.
constexpr float REACH = 4800.0f;
// Up the road into the valley's fire.
const FVEC3 UP_THE_ROAD(0, 0, 9000);

// The soldier's item of the kind he carries (HLOID_NONE when none).
inline HLOID CarriedOfKind(int32_t statType)
{
    return player_sees::CarriedItem([statType](CHLOItem& item) { return item.StatType() == statType; });
}

inline bool Dead(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return !object || !object->IsUnit() || !static_cast<CHLOUnit*>(object)->IsAlive();
}

inline bool Completed(int32_t objective)
{
    return level_walk::StatusOf(objective) == OBJECTIVE_STATUS_COMPLETED;
}

class CTarvel10Win
{
public:
    explicit CTarvel10Win(CPlayer& player) : player(player), play(player, 1, REACH)
    {
        play.HoldFireForFriends();
    }

    // From the mission list through the briefing to the landing place, and
    // the level's start.
    void Start()
    {
        play.StartFromMissionList(10, "Tarvel10.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    // The level's start: the squad stands a while unharmed where it landed
    // (nobody north of the bank sees it), and the player takes the leader by
    // his soldier key.
    void Opening()
    {
        player.Wait(20000);
        for (HLOID id : SQUAD)
            ASSERT_EQ(static_cast<CHLOUnit*>(CPlayer::Object(id))->health,
                      static_cast<CHLOUnit*>(CPlayer::Object(id))->GetMaxHealth())
                << id << " hurt where the squad landed; " << Here();
        ASSERT_TRUE(TakeTheLeader()) << Here();
        rifle = player_sees::Holds();
    }

    // The soldier keys tried in turn until the leader is his.
    bool TakeTheLeader()
    {
        for (const char* key : {"GRUNT_1", "GRUNT_2", "GRUNT_3", "GRUNT_4"})
        {
            if (CPlayer::Soldier() && CPlayer::Soldier()->id == LEADER)
                return true;
            player.Press(key, 80);
            player.Wait(600);
        }
        return CPlayer::Soldier() && CPlayer::Soldier()->id == LEADER;
    }

    // Round the bank's west end with the squad following.
    void RoundTheBank()
    {
        play.SquadFollows();
        for (const FVEC3& place : ROUND_THE_BANK)
            ASSERT_TRUE(play.Advance(place, 120000)) << Here();
        EXPECT_GT(CPlayer::Where().z, BANK_Z);
    }

    // The designator taken in hand from the weapon screen, the head view up,
    // the vehicle held in its sight until it marks, and the action key: the
    // strike is called. Whether the vehicle was struck within the time.
    bool MarkForTheStrike(HLOID vehicle, uint32_t ms = 120000, bool waitForIt = true, HLOID other = HLOID_NONE,
                          const FVEC3* from = nullptr)
    {
        const HLOID designator = CarriedOfKind(STAT_LASER_DESIGNATOR);
        if (designator == HLOID_NONE)
        {
            ADD_FAILURE() << "no designator in the leader's kit";
            return false;
        }
        if (!TakeInHand(designator))
        {
            ADD_FAILURE() << "the designator not taken in hand; " << Here();
            return false;
        }
        bool called = false;
        int32_t aim = 0;
        uint32_t since = player.Time();
        const bool marked = player.Until(
            [&]
            {
                if (Dead(vehicle))
                    return true;
                if (!CPlayer::InHeadView())
                {
                    player.Press("HEAD_TOGGLE");
                    player.Wait(300);
                }
                // Each round of its parts, the strike's other vehicle in turn.
                CHLO* object = CPlayer::Object(other != HLOID_NONE && aim / AIM_PARTS % 2 ? other : vehicle);
                const FVEC3 eye = CPlayer::Eye();
                const FVEC3 at = AimPoint(object, eye, aim);
                const float pitch = CPlayer::PitchTo(eye, at);
                player.SteerMouse(CPlayer::Bearing(eye, at), &pitch);
                // The sight held on one part of it some seconds without catching
                // it (something stands in that line): on to another part,
                // and after each round of them (on both vehicles when there
                // are two) a step aside.
                if (CPlayer::Local()->m_pSightedObject == object)
                    since = player.Time();
                else if (player.Time() - since > 6000)
                {
                    since = player.Time();
                    const int32_t round = other != HLOID_NONE ? 2 * AIM_PARTS : AIM_PARTS;
                    if (++aim % round != 0)
                        return false;
                    // A fight that moved him off the place he sees them from:
                    // back to it.
                    if (from && Apart(CPlayer::Where(), *from) > 100.0f)
                    {
                        player.Press("HEAD_TOGGLE");
                        player.Wait(300);
                        const int32_t stance = play.Stance();
                        player_fights::Stance(player, STANCE_WALK);
                        player.WalkTo(*from, 20000, 40.0f);
                        player_fights::Stance(player, stance);
                    }
                    else
                        player.Press(aim / round % 2 ? "STRAFE_RIGHT" : "STRAFE_LEFT", 300);
                    return false;
                }
                if (CPlayer::Local()->m_ContextAction == CONTEXT_VIEW_ITEM &&
                    CPlayer::Local()->m_pSightedObject == object)
                {
                    player.Press("ACTION", 120);
                    called = true;
                }
                return called;
            },
            60000);
        if (CPlayer::InHeadView())
        {
            player.Press("HEAD_TOGGLE");
            player.Wait(300);
        }
        if (!marked)
        {
            ADD_FAILURE() << vehicle << " never marked; " << Here();
            return false;
        }
        if (!waitForIt)
            return true;
        // The strike called, he fights whom he sees while it comes.
        return player.Until(
            [&]
            {
                if (!Dead(vehicle))
                    FightOn(REACH);
                return Dead(vehicle);
            },
            ms);
    }

    // The parts of a vehicle he aims at in turn: its middle, either side of
    // it across his line, and its top.
    static constexpr int32_t AIM_PARTS = 4;
    static FVEC3 AimPoint(CHLO* object, const FVEC3& eye, int32_t part)
    {
        const FVEC3 middle = CPlayer::Middle(object);
        const float reach = 0.4f * object->instance->m_Sphere.radius;
        const float dx = middle.x - eye.x, dz = middle.z - eye.z;
        const float length = std::max(1.0f, std::sqrt(dx * dx + dz * dz));
        const FVEC3 across(dz / length * reach, 0.0f, -dx / length * reach);
        switch (part % AIM_PARTS)
        {
        case 1:
            return middle + across;
        case 2:
            return middle - across;
        case 3:
            return middle + FVEC3(0.0f, reach, 0.0f);
        default:
            return middle;
        }
    }

    // The item taken in hand from the weapon screen; while he is busy (a
    // reload, a stance or a weapon changing in his hands) the screen does not
    // open, so the key is tried again a moment later, as a person would.
    // Whether it is in his hand.
    bool TakeInHand(HLOID item, uint32_t ms = 8000)
    {
        const uint32_t until = player.Time() + ms;
        while (player_sees::Holds() != item && !player.ChooseOnWeaponScreen(item))
        {
            if (player.Time() >= until)
                return false;
            player.Wait(500);
        }
        return true;
    }

    // The rifle he started with, back in hand from the weapon screen.
    void RifleInHand()
    {
        ASSERT_TRUE(TakeInHand(rifle)) << Here();
    }

    // The rifle reloaded when its magazine is spent, then turned on the
    // nearest enemy he sees about him within the distance (else the nearest
    // he hears) and fought; whether one was near (and, when asked, whether
    // he fought one he sees: a mark his rounds do not reach is left be a
    // while).
    bool FightOn(float within, bool* fought = nullptr)
    {
        player_fights::ReloadIfEmpty(player);
        const std::vector<HLOID> seen = player_fights::EnemiesInView(1, within, 180.0f);
        if (seen.empty())
            return play.FaceAndFight(within);
        // One in sight about him comes before one he only hears behind a
        // wall.
        CHLO* foe = CPlayer::Object(seen.front());
        player.Until(
            [&]
            {
                return !Living(seen.front()) ||
                       std::fabs(player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), foe->GetPosition()))) < 5.0f;
            },
            2000);
        const bool shot = play.Fight();
        if (fought)
            *fought = shot;
        return true;
    }

    // The first of the depot's fuel tanks that nothing stands between him
    // and (HLOID_NONE when none).
    static HLOID TankInSight()
    {
        for (HLOID tank : FUEL_TANKS)
            if (CPlayer::InView(CPlayer::Object(tank), 180.0f))
                return tank;
        return HLOID_NONE;
    }

    // A shot at the mark when none of his own stands in the line to it;
    // else he holds his fire a moment; whether he fired.
    bool FireAt(HLOID mark)
    {
        if (player_fights::FriendInLine(mark))
        {
            player.Wait(300);
            return false;
        }
        return player.ShootAt(mark, 3000, [mark] { return player_fights::FriendInLine(mark); });
    }

    // On foot to the place a few steps at a time, fighting whom he hears
    // near on the way; whether he got there in the time.
    bool AdvanceTo(const FVEC3& to, uint32_t ms, float reach)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            if (Apart(CPlayer::Where(), to) <= reach)
                return true;
            FightOn(REACH);
            player.WalkTo(to, 4000, reach);
        }
        return Apart(CPlayer::Where(), to) <= reach;
    }

    // Held where he kneels, fighting whom he hears within the distance,
    // until none has stood in sight about him for the quiet time (or the
    // time is up).
    void HoldUntilQuiet(float within, uint32_t quietMs, uint32_t ms)
    {
        const uint32_t until = player.Time() + ms;
        uint32_t quietSince = player.Time();
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            FightOn(within);
            if (!player_fights::EnemiesInView(1, within, 180.0f).empty())
                quietSince = player.Time();
            else if (player.Time() - quietSince >= quietMs)
                return;
            player.Wait(200);
        }
    }

    // Up a way in short bounds: at each, the squad told to follow and
    // waited for, kneeling (or lying) and fighting whom he hears, before
    // the next.
    void Bound(std::initializer_list<FVEC3> places, int32_t holdStance = STANCE_KNEEL, float step = 1500.0f)
    {
        for (const FVEC3& place : places)
            while (Apart(CPlayer::Where(), place) > 200.0f)
            {
                const FVEC3 here = CPlayer::Where();
                const float apart = Apart(here, place);
                const float share = std::min(1.0f, step / apart);
                const FVEC3 next(here.x + (place.x - here.x) * share, 0.0f, here.z + (place.z - here.z) * share);
                player_fights::Stance(player, STANCE_WALK);
                ASSERT_TRUE(AdvanceTo(next, 120000, 200.0f)) << Here();
                player_fights::Stance(player, holdStance);
                play.SquadFollows();
                player.Until(
                    [&]
                    {
                        FightOn(REACH);
                        for (HLOID id : SQUAD)
                            if (Living(id) && Apart(CPlayer::Object(id)->GetPosition(), CPlayer::Where()) > 700.0f)
                                return false;
                        return true;
                    },
                    20000);
                HoldUntilQuiet(REACH, 3000, 60000);
            }
    }

    // Through the places, fighting whom he sees on the way; the squad told
    // to follow at each.
    void AdvanceThrough(std::initializer_list<FVEC3> places, uint32_t ms = 240000)
    {
        for (const FVEC3& place : places)
        {
            ASSERT_TRUE(AdvanceTo(place, ms, 200.0f)) << Here();
            play.SquadFollows();
        }
    }

    // The enemies he hears about him turned on and fought until none near
    // is left in his view (one behind the bank is left be).
    void ClearAbout(float within, uint32_t ms = 60000)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && FightOn(within) &&
               !play.EnemiesInView().empty())
            player.Wait(200);
    }

    // Where he is and what the game shows, and how the squad stands.
    std::string Here() const
    {
        std::string squad = play.Here() + ", squad";
        for (HLOID id : SQUAD)
            squad += " " + std::to_string(int(static_cast<CHLOUnit*>(CPlayer::Object(id))->health));
        return squad;
    }

    // From the level's start to the success screen: the squad following the
    // leader south of the bank, the first armour marked from the bank's west
    // end and struck, a game saved there and loaded a walk away, the fuel
    // depot burnt from the bank's east end with rounds into its tanks and
    // the men it brings fought there; up the valley's east side behind its
    // banks in short bounds, the squad gathered and the way about cleared at
    // each; the second armour's truck marked from the first bank's north end
    // by the hillside and the strike awaited in the nook between that bank
    // and the east hut; on up to the field, held until the helicopter has
    // landed and the squad gathered round it.
    void Won()
    {
        Opening();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        play.SquadFollows();
        // The first armour from the bank's west end.
        ASSERT_TRUE(player.WalkThrough({FVEC3(-3000, 0, 700), WEST_END})) << Here();
        player_fights::Stance(player, STANCE_KNEEL);
        ClearAbout(REACH);
        ASSERT_TRUE(MarkForTheStrike(FIRST_ARMOUR[0])) << Here();
        EXPECT_TRUE(player.Until([] { return Completed(OBJ_FIRST_ARMOUR); }, 10000)) << Here();
        RifleInHand();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // A game saved at the bank's west end and loaded a walk away.
        player_fights::Stance(player, STANCE_WALK);
        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(player.WalkThrough({FVEC3(-3000, 0, 700), FVEC3(-2000, 0, 700)})); },
                                 [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_TRUE(Completed(OBJ_FIRST_ARMOUR));

        // The depot from the bank's east end.
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_TRUE(player.WalkThrough({FVEC3(-3000, 0, 700), FVEC3(3000, 0, 700), EAST_END})) << Here();
        player_fights::Stance(player, STANCE_KNEEL);
        ClearAbout(REACH);
        uint32_t seen = player.Time();
        ASSERT_TRUE(player.Until(
            [&]
            {
                if (Completed(OBJ_DEPOT))
                    return true;
                FightOn(REACH);
                player_fights::ReloadIfEmpty(player);
                // No tank of the depot in his sight for some seconds (his
                // fight has moved him behind the east bank): back to the
                // bank's end.
                if (TankInSight() != HLOID_NONE)
                    seen = player.Time();
                else if (player.Time() - seen > 5000)
                {
                    player_fights::Sights(player, false);
                    player_fights::Stance(player, STANCE_WALK);
                    player.WalkTo(EAST_END, 10000, 40.0f);
                    player_fights::Stance(player, STANCE_KNEEL);
                    seen = player.Time();
                    return false;
                }
                player_fights::Sights(player, true);
                FireAt(FUEL_TANKS[0]);
                player.Wait(300);
                return false;
            },
            60000))
            << "the depot burns; " << Here();
        ClearAbout(REACH);

        // Up the valley's east side with the squad, fighting whom he meets, to
        // where the haze lets him see the second armour by the bunker; marked
        // from a knee.
        RifleInHand();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        player_fights::Stance(player, STANCE_KNEEL);
        HoldUntilQuiet(REACH, 45000, 240000);
        Bound({FVEC3(3750, 0, 4000), FVEC3(3750, 0, 6500), SECOND_MARK});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_TRUE(player.WalkTo(SECOND_MARK, 20000, 40.0f)) << Here();
        player_fights::Stance(player, STANCE_KNEEL);
        ClearAbout(REACH);
        ASSERT_TRUE(MarkForTheStrike(SECOND_ARMOUR[1], 180000, false, SECOND_ARMOUR[0], &SECOND_MARK)) << Here();
        RifleInHand();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // While it comes, into the nook between the bank's north end and the
        // east hut, out of sight of the bunker, the squad with him.
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_TRUE(player.WalkTo(NOOK, 20000, 60.0f)) << Here();
        player_fights::Stance(player, STANCE_CRAWL);
        play.SquadFollows();
        ASSERT_TRUE(player.Until(
            [&]
            {
                FightOn(REACH);
                return Completed(OBJ_SECOND_ARMOUR);
            },
            180000))
            << Here();

        // The valley's work done, the helicopter called: on up the east side
        // with the squad to the field's east way in, which brings the last
        // wave; the field held until the helicopter has landed, and the squad
        // gathered round it.
        ASSERT_TRUE(player.Until([] { return Completed(OBJ_VALLEY); }, 10000)) << Here();
        player_fights::Stance(player, STANCE_CRAWL);
        HoldUntilQuiet(REACH, 20000, 180000);
        Bound({FVEC3(3750, 0, 11000), FVEC3(3500, 0, 14000)}, STANCE_CRAWL);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.Until(
            [&]
            {
                FightOn(REACH);
                return CPlayer::Object(EXTRACTION)->IsActive();
            },
            200000))
            << "the helicopter comes; " << Here();
        player_fights::Stance(player, STANCE_WALK);
        AdvanceThrough({FVEC3(3000, 0, 16300)});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const bool ended = player.Until(
            [&]
            {
                if (g_CurrentScreenId == SCREEN_COMPLETED || CPlayer::MissionState() != MISSION_RUNNING)
                    return true;
                // One he sees but cannot reach does not keep him from the
                // helicopter.
                bool fought = true;
                if (FightOn(REACH, &fought) && fought)
                    return false;
                CHLO* helicopter = CPlayer::Object(EXTRACTION);
                const FVEC3 landed = helicopter->GetPosition();
                if (landed.y < 600.0f && Apart(CPlayer::Where(), landed) > 900.0f)
                {
                    player.WalkTo(landed, 3000, 800.0f);
                    play.SquadFollows();
                }
                else
                    player.Wait(500);
                return false;
            },
            600000);
        ASSERT_TRUE(ended) << Here();
        ASSERT_EQ(player.UntilMissionEnd(30000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    CMissionPlay play;
    HLOID rifle = HLOID_NONE;
};
} // namespace tarvel10_play

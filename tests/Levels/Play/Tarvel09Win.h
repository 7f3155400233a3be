#pragma once
// Mission 9 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. His rifle
// set to single shots, the squad told to follow through the motor yard's
// gate into the depot's lane, the patrol at the gate fought from a knee and
// the sentries through the first wall's doorway; down the lane from hold to
// hold, the squad left in cover at each stretch that wakes men while he
// steps into it and back; a game saved by the tank before the garage and
// loaded a walk back; through the garage and the loading strip to the
// contact in the lobby, and the store cleared and held.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerHeals.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "records/StatRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>

namespace tarvel09_play
{
using player_fights::Living;

constexpr HLOID SQUAD[] = {0, 1, 2, 3};
const FVEC3 YARD_GATE(0.0f, 0.0f, 1800.0f);
const FVEC3 GARAGE_FRONT(0, 0, 6500);
const FVEC3 BLOCK_EAST_END(650, 0, 5850);
// West of the tank in front of the garage, out of the line of its doors.
const FVEC3 BEHIND_THE_TANK(-900, 0, 6050);
// Through the garage and the loading strip to the lobby, and into the store.
const FVEC3 TO_THE_LOBBY[] = {FVEC3(-100, 0, 6900), FVEC3(-100, 0, 7250), FVEC3(-100, 0, 7700),
                              FVEC3(0, 0, 7900)};
constexpr HLOID LOBBY_DOOR = 382;
// The lever that opens it, on the loading strip by its west end, and where
// he stands to throw it.
const FVEC3 LOBBY_LEVER(-700, 0, 7985);
const FVEC3 BY_THE_LOBBY_LEVER(-700, 0, 7880);
const FVEC3 INTO_THE_LOBBY[] = {FVEC3(-500, 0, 7700), FVEC3(0, 0, 7700), FVEC3(0, 0, 7900), FVEC3(0, 0, 8400)};
// In the lobby's west end by the store's wall: away from the straight line
// through either door and out of sight of the store's depth, in sight of
// each door.
const FVEC3 LOBBY_CORNER(-700, 0, 8700);
const FVEC3 LOBBY_DOOR_INSIDE(0, 0, 8100);
// To the store's door, and on into the store. Its leaf, open, stands 2 m
// into the lobby along the doorway's west jamb (x -100, z 8810 to 9010): a
// man west of it goes back round its end to stand in front of the doorway
// square on, and just through it.
const FVEC3 BEFORE_THE_STORE_DOOR(10, 0, 8680);
const FVEC3 THROUGH_THE_STORE_DOOR(10, 0, 9250);
constexpr float STORE_DOOR_LEAF_X = -60.0f;
constexpr float STORE_DOOR_LEAF_END_Z = 8740.0f;
const FVEC3 TO_THE_STORE_DOOR[] = {FVEC3(0, 0, 8900)};
// Just inside, behind the goods stacked across the doorway.
const FVEC3 INTO_THE_STORE[] = {FVEC3(-200, 0, 9300)};
constexpr int32_t OBJ_GARAGE = 1;
constexpr int32_t OBJ_STORE = 4;
constexpr HLOID STORE_GUARDS[] = {342, 343};
// Below this health he treats his wound when no enemy is near.
constexpr float HEAL_BELOW = 60.0f;
// Past the first wall the guard pairs keep coming back while the squad is in
// the lane: it holds at each place until no enemy has come near for a short
// while (and for a bounded time) rather than for a quiet that never comes.
constexpr uint32_t LANE_QUIET_MS = 4000;
constexpr uint32_t LANE_HOLD_MS = 60000;
constexpr uint32_t LANE_STEP_MS = 45000;
// Those the garage's front brings out come for a while longer.
constexpr uint32_t GARAGE_QUIET_MS = 6000;
constexpr uint32_t GARAGE_HOLD_MS = 150000;
// Beside the climbing block before he steps out to the garage's front, a
// longer quiet: those about it come on in a stream.
constexpr uint32_t PEEK_QUIET_MS = 15000;
// In the lobby's corner before the store.
constexpr uint32_t STORE_QUIET_MS = 10000;
constexpr uint32_t STORE_HOLD_MS = 90000;
// The boxes of rifle rounds, each lot with a medical kit, in the corner by
// the first wall and behind the climbing block.
constexpr HLOID ROUNDS_AT_THE_WALL[] = {600, 601, 602, 603, 608};
constexpr HLOID ROUNDS_AT_THE_BLOCK[] = {604, 605, 606, 607, 609};
// The kits beside those behind the climbing block for the others of the
// squad.
constexpr HLOID KITS_AT_THE_BLOCK[] = {613, 614, 615};
// The way out of the shelter behind the climbing block to its west end,
// round the south of its wing of crates, and on to the tank's south end
// beside the garage's front, out of the line of the garage's doors.
const FVEC3 ROUND_THE_WEST_WING[] = {FVEC3(-150, 0, 5150), FVEC3(-550, 0, 5150), FVEC3(-550, 0, 5500),
                                     FVEC3(-550, 0, 6100)};

class CTarvel09Win
{
public:
    // He holds his fire while one of his own stands in the line.
    explicit CTarvel09Win(CPlayer& player) : player(player), play(player, 1, 2500.0f)
    {
        play.HoldFireForFriends();
    }

    // Where he is and what the game shows, for a failure's message.
    std::string Here() const { return play.Here(); }

    // From the main menu's mission list through the briefing to the start;
    // the leader's opening word heard out.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    void FromMissionList()
    {
        play.StartFromMissionList(9, "Tarvel09.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the leader's opening word heard out.
    void Opening() { player.Wait(3000); }
    // The squad told to follow him to the yard's gate.
    void ToTheYardGate()
    {
        play.SquadFollows();
        ASSERT_TRUE(play.Advance(YARD_GATE, 120000)) << Here();
    }

    // From the level's start to the success screen, his rifle set to single
    // shots: the patrol fought at the yard's gate and the sentries through
    // the first wall's doorway while the squad holds in the yard behind its
    // wall. At each stretch that wakes men (the sentries', the convoy's end,
    // the climbing block's, the garage's front) the squad is left holding in
    // cover (in the yard, west of the parked convoy, behind the climbing
    // block) while he steps into the stretch and back, and fights those it
    // wakes as they come; between them down the lane with the squad from
    // hold to hold, on a knee at each until no enemy has come near for a
    // while (past the first wall, where the guard pairs keep coming back, a
    // short while) and the followers have closed up (hurt, he treats himself
    // when none is in sight; out of rounds, he takes over the next man); the
    // rounds and the kits by the first wall and behind the climbing block
    // taken (there each of the others taken over in turn to take a kit, and
    // the hurt treated with theirs); on to the tank's south end beside the
    // garage's front; a game saved there and loaded again after a walk back;
    // on through the garage and the loading strip without a halt to the
    // contact in the lobby; the squad held in the lobby's west corner while
    // the store's door brings its guards and two men of the strip; into the
    // store behind its stack of goods, the store cleared and held by the
    // squad, the end cut-scene and the success screen.
    void Won()
    {
        Opening();
        ToTheYardGate();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        SingleShots();
        // Inside the gate he takes on whom he hears within 30 m: a man down
        // the lane shoots through the first wall's doorway at the gate.
        HoldAndFight(FVEC3(0, 0, 1900), 3000.0f);
        CloseUp();
        HoldAndFight(FVEC3(0, 0, 2500), 3000.0f);
        CloseUp();
        play.Advance(FVEC3(-700, 0, 1750), 30000, 80.0f, 1300.0f);
        CloseUp();
        SquadHolds();
        player.WalkTo(FVEC3(0, 0, 2930), 30000, 60.0f);
        ShootThroughTheDoorway(FVEC3(0, 0, 2930), {114, 115, 116, 247, 126});
        // His wound treated before he steps out past the wall.
        if (player_heals::Health() < 80.0f)
            player_heals::Heal(player, 95.0f);
        player.WalkThrough({FVEC3(0, 0, 2800), FVEC3(0, 0, 3480)}, 30000, 80.0f);
        player.WalkTo(FVEC3(0, 0, 2930), 30000, 60.0f);
        HoldAt(FVEC3(0, 0, 2930), FVEC3(0, 0, 3100), 10000, 150000);
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << "at the first wall;" << Squad();
        TakeUp(ROUNDS_AT_THE_WALL);
        for (const FVEC3& at : {FVEC3(0, 0, 3500), FVEC3(0, 0, 4400)})
        {
            HoldAndFight(at, 3000.0f, LANE_QUIET_MS, LANE_STEP_MS);
            CloseUp();
        }
        // The squad held west of the parked convoy, clear of its blast when it
        // goes up, while he steps into the convoy's end and back.
        play.Advance(FVEC3(150, 0, 4400), 30000, 80.0f, 1300.0f);
        CloseUp();
        SquadHolds();
        player.WalkThrough({FVEC3(150, 0, 4525), FVEC3(0, 0, 5080)}, 30000, 80.0f);
        player.WalkTo(FVEC3(0, 0, 4400), 30000, 60.0f);
        HoldAt(FVEC3(0, 0, 4400), FVEC3(0, 0, 5500), LANE_QUIET_MS, LANE_HOLD_MS);
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << "at the convoy;" << Squad();
        HoldAndFight(FVEC3(0, 0, 5450), 3000.0f, LANE_QUIET_MS, LANE_STEP_MS);
        CloseUp();
        // The squad held behind the climbing block while he steps round its
        // east end into its stretch and back.
        SquadHolds();
        player.WalkThrough({FVEC3(550, 0, 5500), FVEC3(600, 0, 5880)}, 30000, 80.0f);
        player.WalkThrough({FVEC3(550, 0, 5500), FVEC3(150, 0, 5480)}, 30000, 60.0f);
        HoldAt(FVEC3(150, 0, 5480), FVEC3(600, 0, 6000), LANE_QUIET_MS, LANE_HOLD_MS);
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << "at the climbing block;" << Squad();
        TakeUp(ROUNDS_AT_THE_BLOCK);
        // Each of the others takes a kit there too, and the hurt are treated.
        KitsForTheSquad(KITS_AT_THE_BLOCK);
        TreatTheSquad(90.0f);
        // The squad held behind the climbing block again while he, his wound
        // treated first, steps round its east end out to the garage's front and
        // straight back, and fights those it brings out of the garage and the
        // loading strip as they come.
        play.Advance(FVEC3(-250, 0, 5450), 30000, 80.0f, 1300.0f);
        CloseUp();
        SquadHolds();
        if (player_heals::Health() < 80.0f)
            player_heals::Heal(player, 95.0f);
        // From a knee beside the block's east face he fights those the block's
        // stretch left about the garage's front until none has shown for a
        // while, before he steps out there.
        player.WalkThrough({FVEC3(500, 0, 5500), BLOCK_EAST_END}, 30000, 60.0f);
        FightUntilQuiet(1500.0f, PEEK_QUIET_MS, GARAGE_HOLD_MS, &BLOCK_EAST_END, &GARAGE_FRONT);
        if (player_heals::Health() < 80.0f)
            player_heals::Heal(player, 95.0f);
        // On his feet for the dash, at a run rather than crouched: into the
        // garage's front (from z 6200) until it counts, and straight back.
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_TRUE(player.Until(
            [&]
            {
                if (level_walk::StatusOf(OBJ_GARAGE) == OBJECTIVE_STATUS_COMPLETED)
                    return true;
                if (!player.WalkTo(FVEC3(650, 0, 6290), 1000, 40.0f))
                    return false;
                play.FaceAndFight(1500.0f);
                return false;
            },
            8000))
            << play.Here();
        player.WalkThrough({BLOCK_EAST_END, FVEC3(500, 0, 5500), FVEC3(150, 0, 5480)}, 30000, 60.0f);
        player_fights::Stance(player, STANCE_KNEEL);
        HoldAt(FVEC3(150, 0, 5480), FVEC3(0, 0, 6500), GARAGE_QUIET_MS, GARAGE_HOLD_MS);
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << "at the garage's front;" << Squad();
        // The hurt treated again; round the block's west end to the garage's
        // front.
        TreatTheSquad(90.0f);
        ASSERT_TRUE(AlongTheRoute(ROUND_THE_WEST_WING, std::size(ROUND_THE_WEST_WING))) << play.Here() << Squad();

        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(player.WalkTo(FVEC3(-550, 0, 5250), 60000, 100.0f)) << play.Here(); },
                                 [&] { return play.Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // The squad held behind the tank while those the garage's front woke
        // come out of the garage's doors, fought as they come.
        play.SquadFollows();
        play.Advance(BEHIND_THE_TANK, 60000, 80.0f, 1500.0f);
        CloseUp();
        SquadHolds();
        HoldAt(BEHIND_THE_TANK, FVEC3(0, 0, 7000), GARAGE_QUIET_MS, GARAGE_HOLD_MS);
        // West of the tank in front of the garage, round its south end first.
        if (CPlayer::Where().x < -750.0f && CPlayer::Where().z > 5950.0f)
            player.WalkThrough({FVEC3(-900, 0, 5950), FVEC3(-300, 0, 5950)}, 30000, 80.0f);
        // Through the garage and across the loading strip without a halt, the
        // squad closed up only by the lobby's door: a halt in the garage
        // stands in the line of its doors and of the strip's.
        ASSERT_TRUE(AdvanceThrough(TO_THE_LOBBY, std::size(TO_THE_LOBBY), false)) << play.Here() << Squad();
        // The lobby's door opened by its lever on the loading strip, the squad
        // left holding by the lobby's door meanwhile rather than crowding him
        // into the strip's corner by the lever; and in.
        SquadHolds();
        ASSERT_TRUE(ThrowTheLobbyLever()) << play.Here() << Squad();
        ASSERT_TRUE(AdvanceThrough(INTO_THE_LOBBY, std::size(INTO_THE_LOBBY))) << play.Here() << Squad();
        ASSERT_TRUE(player.Until([] { return level_walk::StatusOf(OBJ_STORE) == OBJECTIVE_STATUS_ACTIVE; }, 60000))
            << play.Here();
        // The store's door open, its guards awake and two more sent from the
        // loading strip: the squad led to the lobby's west corner and held
        // there, facing the lobby's door, until none has come for a while.
        play.SquadFollows();
        play.Advance(LOBBY_CORNER, 60000, 80.0f, 1500.0f);
        CloseUp();
        SquadHolds();
        HoldAt(LOBBY_CORNER, LOBBY_DOOR_INSIDE, STORE_QUIET_MS, STORE_HOLD_MS);
        // Into the store, behind the goods stacked across its doorway (the
        // end's cut-scene may take the squad over on the way, once its guards
        // are down and the squad stands in it), round its door's open leaf
        // when he comes to stand west of it.
        AdvanceThrough(TO_THE_STORE_DOOR, std::size(TO_THE_STORE_DOOR));
        if (BesideTheStoreDoorLeaf())
            ThroughTheStoreDoor();
        AdvanceThrough(INTO_THE_STORE, std::size(INTO_THE_STORE));
        EXPECT_TRUE(player.Until(
            [&]
            {
                play.FaceAndFight(3500.0f);
                return !Living(STORE_GUARDS[0]) && !Living(STORE_GUARDS[1]);
            },
            120000))
            << play.Here();
        play.SquadFollows();
        ASSERT_EQ(player.UntilMissionEnd(180000), CPlayer::MissionEnd::SUCCESS) << Here() << Squad();
    }

    // On through the places, the squad told to follow at each, fighting
    // whom he meets; waiting there for the followers at each place, or only
    // at the last where a halt on the way would stand in an enemy's line;
    // whether he got to the last.
    bool AdvanceThrough(const FVEC3* places, size_t count, bool closeUpAtEach = true)
    {
        for (size_t i = 0; i < count; ++i)
        {
            play.SquadFollows();
            if (!play.Advance(places[i]))
                return false;
            if (closeUpAtEach || i + 1 == count)
                CloseUp();
        }
        return true;
    }
    // Through the store's door from in front of it, fighting whom he meets:
    // from beside its open leaf (west of it, in the corner it makes with the
    // wall) back out past its end first, then square on to the doorway and
    // through. Whether he is through in the time.
    bool ThroughTheStoreDoor(uint32_t ms = 240000)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            if (!CPlayer::Soldier())
            {
                player.Wait(200);
                continue;
            }
            const FVEC3 here = CPlayer::Where();
            if (here.z >= THROUGH_THE_STORE_DOOR.z - 100.0f)
                return true;
            play.SquadFollows();
            play.FaceAndFight(2500.0f);
            if (BesideTheStoreDoorLeaf())
                player.WalkTo(FVEC3(here.x, 0, BEFORE_THE_STORE_DOOR.z), 6000, 40.0f);
            else if (here.z < BEFORE_THE_STORE_DOOR.z - 60.0f || here.x < STORE_DOOR_LEAF_X + 10.0f ||
                     here.x > BEFORE_THE_STORE_DOOR.x + 80.0f)
                player.WalkTo(BEFORE_THE_STORE_DOOR, 6000, 40.0f);
            else
                player.WalkTo(THROUGH_THE_STORE_DOOR, 6000, 60.0f);
        }
        return false;
    }
    // West of the store door's open leaf, in the corner it makes with the
    // wall: walking for the doorway from there runs into it.
    static bool BesideTheStoreDoorLeaf()
    {
        const FVEC3 here = CPlayer::Where();
        return here.x < STORE_DOOR_LEAF_X && here.z > STORE_DOOR_LEAF_END_Z && here.z < THROUGH_THE_STORE_DOOR.z;
    }
    // Along the route corner by corner, fighting whom he meets, each corner
    // reached before he walks for the next (a fight on the way may outlast a
    // step's time); in another man of the squad (his own down), from its
    // first corner again. Whether he got to the last in the time.
    bool AlongTheRoute(const FVEC3* route, size_t count, uint32_t ms = 240000)
    {
        const uint32_t until = player.Time() + ms;
        CHLOUnit* soldier = CPlayer::Soldier();
        size_t i = 0;
        while (i < count && player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            if (!CPlayer::Soldier())
            {
                player.Wait(200);
                continue;
            }
            if (CPlayer::Soldier() != soldier)
            {
                soldier = CPlayer::Soldier();
                i = 0;
            }
            if (play.Advance(route[i], std::min<uint32_t>(20000, until - player.Time())))
                ++i;
        }
        return i == count;
    }
    // Held where he is, fighting whom he meets, until the living followers
    // are near him again (or the time is up).
    void CloseUp(uint32_t ms = 40000)
    {
        uint32_t told = 0;
        player.Until(
            [&]
            {
                KeepUp();
                if (player.Time() - told > 4000)
                {
                    play.SquadFollows();
                    told = player.Time();
                }
                play.FaceAndFight(2500.0f);
                for (HLOID id : SQUAD)
                    if (Living(id) && player_fights::Apart(CPlayer::Object(id)->GetPosition(), CPlayer::Where()) > 500.0f)
                        return false;
                return true;
            },
            ms);
    }
    // At the place, on a knee, fighting whom he hears and sees about him
    // until none has come within the distance for the quiet time (or the
    // time is up).
    void HoldAndFight(const FVEC3& at, float within = 3000.0f, uint32_t quietMs = 8000, uint32_t ms = 120000)
    {
        play.SquadFollows();
        play.Advance(at, 60000, 100.0f, 1500.0f);
        FightUntilQuiet(within, quietMs, ms);
    }
    // Fighting whom he hears and sees about him until none has come within
    // the distance for the quiet time (or the time is up, or the mission is
    // lost); held at a place (when one is given) and, while none is near,
    // facing the way they come.
    void FightUntilQuiet(float within, uint32_t quietMs, uint32_t ms, const FVEC3* at = nullptr,
                         const FVEC3* facing = nullptr)
    {
        uint32_t quietSince = player.Time();
        player.Until(
            [&]
            {
                KeepUp();
                if (at && player_fights::Apart(CPlayer::Where(), *at) > 150.0f)
                    player.WalkTo(*at, 4000, 100.0f);
                if (play.FaceAndFight(within))
                    quietSince = player.Time();
                else
                {
                    if (facing)
                        player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), *facing));
                    player.Wait(200);
                }
                return CPlayer::MissionState() != MISSION_RUNNING || player.Time() - quietSince > quietMs;
            },
            ms);
    }
    // The squad told to hold where it stands: the order key held and "all
    // hold".
    void SquadHolds()
    {
        player.Order("ORDER_ALL_HOLD");
    }
    // At the place, facing the way they come, fighting those who come
    // within 25 m until none has for the quiet time.
    void HoldAt(const FVEC3& at, const FVEC3& facing, uint32_t quietMs, uint32_t ms)
    {
        FightUntilQuiet(2500.0f, quietMs, ms, &at, &facing);
    }
    // From a knee in the first wall's doorway, each of the men in turn
    // looked for and shot while he lives (a while each); back into the
    // doorway whenever he has left it (the wall beside it hides the lane).
    void ShootThroughTheDoorway(const FVEC3& doorway, std::initializer_list<HLOID> men)
    {
        player_fights::Stance(player, STANCE_KNEEL);
        for (HLOID id : men)
        {
            player.Until(
                [&]
                {
                    if (!Living(id) || !CPlayer::Soldier())
                        return true;
                    if (player_fights::Apart(CPlayer::Where(), doorway) > 80.0f)
                    {
                        player.WalkTo(doorway, 10000, 50.0f);
                        player_fights::Stance(player, STANCE_KNEEL);
                    }
                    player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), CPlayer::Object(id)->GetPosition()));
                    play.Fight(4000);
                    return false;
                },
                20000);
        }
    }
    // The boxes of rounds (and the kit beside them) walked up to and taken,
    // one by one (the action key where the prompt offers to pick one up).
    template <size_t N> void TakeUp(const HLOID (&boxes)[N])
    {
        for (HLOID box : boxes)
        {
            CHLO* object = CPlayer::Object(box);
            if (!object || !object->IsActive() || !CPlayer::Soldier())
                continue;
            player.WalkTo(object->GetPosition(), 20000, 50.0f);
            for (int32_t tries = 0; tries < 3 && object->IsActive(); ++tries)
            {
                player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 2000);
                player.Press("ACTION", 120);
                player.Until([object] { return !object->IsActive(); }, 1500);
            }
        }
    }
    // Hurt, he treats himself with his medical kit while no enemy is near;
    // out of rounds, he takes over the next man.
    void KeepUp()
    {
        if (player_heals::Health() < HEAL_BELOW && player_fights::NearestInSight(1, 1500.0f) < 0)
            player_heals::Heal(player, 90.0f);
        NextManWhenDry();
    }
    // Out of rounds, he takes over the next man of the squad (the key for
    // the next soldier) until he holds a weapon with rounds.
    void NextManWhenDry()
    {
        for (int32_t tries = 0; tries < 3; ++tries)
        {
            CHLOUnit* soldier = CPlayer::Soldier();
            CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
            if (!soldier || (item && item->GetCount() > 0))
                return;
            player.Press("NEXT_GRUNT");
            player.Wait(800);
            SingleShots();
            play.SquadFollows();
        }
    }
    // Each other living man of the squad taken over in turn (the key for
    // the next soldier) to walk up to one of the kits and take it; then
    // back to the man he led with.
    template <size_t N> void KitsForTheSquad(const HLOID (&kits)[N])
    {
        CHLOUnit* leader = CPlayer::Soldier();
        if (!leader)
            return;
        const HLOID leaderId = leader->id;
        size_t next = 0;
        for (HLOID id : SQUAD)
        {
            if (!Living(id) || id == leaderId || next == N)
                continue;
            if (TakeOver(id))
            {
                const HLOID kit[] = {kits[next++]};
                TakeUp(kit);
            }
        }
        TakeOver(leaderId);
        play.SquadFollows();
    }
    // The man taken over by the key for the next soldier; whether he is.
    bool TakeOver(HLOID id)
    {
        for (int32_t tries = 0; tries < 4 && Living(id) && CPlayer::Soldier() && CPlayer::Soldier()->id != id; ++tries)
        {
            player.Press("NEXT_GRUNT");
            player.Wait(800);
        }
        return CPlayer::Soldier() && CPlayer::Soldier()->id == id;
    }
    // Each man of the squad hurt below the health taken over in turn (the
    // key for the next soldier), his own medical kit used on him when he
    // carries one; then back to the man he led with.
    void TreatTheSquad(float below = 70.0f)
    {
        CHLOUnit* leader = CPlayer::Soldier();
        if (!leader)
            return;
        const HLOID leaderId = leader->id;
        for (HLOID id : SQUAD)
        {
            auto* unit = static_cast<CHLOUnit*>(CPlayer::Object(id));
            if (!Living(id) || unit->health >= below)
                continue;
            if (TakeOver(id))
            {
                SingleShots();
                player_heals::Heal(player, 90.0f);
            }
        }
        TakeOver(leaderId);
    }
    // The weapon in his hands set to single shots on the weapon screen (its
    // key held, the use key steps the fire mode on) when it fires bursts: a
    // round a pull goes further and strikes nearer the crosshair.
    void SingleShots()
    {
        const auto bursts = []
        {
            auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
            CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
            return weapon && weapon->fireMode == FIREMODE_BURST;
        };
        for (int32_t i = 0; i < 3 && bursts(); ++i)
        {
            player.Hold("INVENTORY");
            player.Wait(200);
            player.Press("INVENTORY_USE");
            player.Release("INVENTORY");
            player.Wait(400);
        }
    }
    // To the lever by the lobby's door, facing it, the action key where the
    // prompt offers to throw it, until the door swings open; whether it did.
    bool ThrowTheLobbyLever()
    {
        player.WalkTo(BY_THE_LOBBY_LEVER, 20000, 40.0f);
        // On his feet: a lever is not thrown from a knee.
        player_fights::Stance(player, STANCE_WALK);
        for (int32_t tries = 0; tries < 4 && !player_sees::DoorOpen(LOBBY_DOOR); ++tries)
        {
            player.TurnToFace(LOBBY_LEVER, 2000, 3.0f);
            player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_SWITCH; }, 2000);
            player.Press("ACTION", 120);
            player.Until([] { return player_sees::DoorOpen(LOBBY_DOOR); }, 3000);
        }
        return player_sees::DoorOpen(LOBBY_DOOR);
    }
    // The squad's soldiers: living or not, health and place, for a
    // failure's message.
    static std::string Squad()
    {
        std::string out;
        for (HLOID id : SQUAD)
        {
            auto* unit = static_cast<CHLOUnit*>(CPlayer::Object(id));
            out += " " + std::to_string(id) + (Living(id) ? "+" : "-") +
                   (unit ? std::to_string(int(unit->health)) + "@" + std::to_string(int(unit->GetPosition().x)) + "," +
                               std::to_string(int(unit->GetPosition().z))
                         : "");
        }
        return out;
    }

    CPlayer& player;
    CMissionPlay play;
};
} // namespace tarvel09_play

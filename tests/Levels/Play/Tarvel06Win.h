#pragma once
// Mission 6 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The
// wounded leader wakes crawling in his cell, stands, kicks his door open
// and, while the two guards still talk in their room, goes down the corridor
// to the store and takes his men's rifle. Standing before the guard room
// holds them in; from the store's dark he shoots them as they come out into
// the corridor, waits a while for the guardhouse's two the shots may bring,
// and kicks his three men's doors open. He takes the store's kit and weapons
// and hands a use of the kit to his engineer, who treats him. His rifle
// handed to 66 and the sniper's rifle to 52, out across the yard (by the
// shed, whose men then stay in) and through the camp, holding at each
// opening, to the road, whose machine-gun posts give him rounds, the village
// and the truck; he treats his own wound with his kit when it runs low.

#include "support/play/MissionPlay.h"
#include "support/play/PlayerFights.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "records/StatRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace tarvel06_play
{
using player_fights::Living;
using player_sees::Carries;
using player_sees::DoorOpen;

constexpr HLOID LEADER = 0;
// The two guards of the talk in the guard room.
constexpr HLOID GUARDS[] = {30, 31};
// The guardhouse's two, who come when the guards are shot.
constexpr HLOID GUARDHOUSE[] = {32, 33};
// The leader's door, the store's, and 66's rifle in the store.
constexpr HLOID LEADERS_DOOR = 8;
constexpr HLOID STORE_DOOR = 11;
constexpr HLOID RIFLE = 114;
// The three men and the doors they wait behind, and a place in the
// corridor before each door.
constexpr HLOID MEMBERS[] = {66, 61, 52};
constexpr HLOID CELL_DOORS[] = {256, 250, 251};
const FVEC3 CORRIDOR_BEFORE[] = {FVEC3(100, 0, 700), FVEC3(100, 0, 700), FVEC3(-1300, 0, 700)};
constexpr int32_t ENEMY_SIDE = 1;
// The store's doorway, and how far into the store he backs off to wait for
// the guards.
const FVEC3 STORE_DOORWAY(1200, 0, 950);
constexpr float AMBUSH_BACK_Z = 1250.0f;
// The objective of the squad's weapons.
constexpr int32_t OBJECTIVE_WEAPONS = 2;
// The corridor before his cell, and its east end before the store.
const FVEC3 BEFORE_HIS_CELL(-1200, 0, 700);
const FVEC3 CORRIDOR_EAST(1100, 0, 700);
// The store's medical kit.
constexpr HLOID MEDICAL_KIT = 513;
// The medical kit at the camp's north gateway post.
constexpr HLOID GATEWAY_KIT = 516;
// The second rifle in the store.
constexpr HLOID SECOND_RIFLE = 510;
// The store's light machine gun, and the weapons he takes in hand in turn
// as each runs dry.
constexpr HLOID MACHINE_GUN = 512;
constexpr HLOID STORE_WEAPONS[] = {511, MACHINE_GUN};
constexpr HLOID WEAPONS[] = {MACHINE_GUN, RIFLE, 511, 176};
// Objectives: out of the camp to the village, and the truck.
constexpr int32_t OBJECTIVE_VILLAGE = 1;
constexpr int32_t OBJECTIVE_TRUCK = 3;
constexpr HLOID BLOCKS_DOOR = 9;
// Up the road to the village's square, and round the chapel to the truck's
// yard.
// Up the road to the village's square: a hold at each machine-gun post (the
// huts' men come out to him while he waits) and before the village.
struct RoadLeg
{
    FVEC3 to;
    float watch;
    uint32_t least;
};
const RoadLeg UP_THE_ROAD[] = {{FVEC3(0, 0, 8500), 0.0f, 0},        {FVEC3(0, 0, 10000), 0.0f, 25000},
                               {FVEC3(0, 0, 10800), -30.0f, 15000}, {FVEC3(0, 0, 11150), 0.0f, 15000},
                               {FVEC3(0, 0, 11700), 0.0f, 0},
                               {FVEC3(0, 0, 12400), 0.0f, 0},       {FVEC3(0, 0, 13400), 0.0f, 0},
                               {FVEC3(0, 0, 14600), 0.0f, 0}};
const FVEC3 TO_THE_TRUCK[] = {FVEC3(1000, 0, 15600), FVEC3(1000, 0, 16900), FVEC3(0, 0, 17200),
                              FVEC3(0, 0, 18200)};
// How far he sees a man well enough to fight him (as the mission's play).
constexpr float SIGHT = 3500.0f;
// Below this health he treats his wound with his own kit when no enemy is
// about.
constexpr float HEAL_BELOW = 60.0f;
// No hold at the end of a leg.
constexpr float NO_WATCH = 1000.0f;
// How long the level's opening fades in.
constexpr uint32_t OPENING_MS = 9000;

// A guard has left the guard room for the corridor.
inline bool GuardOut()
{
    for (HLOID id : GUARDS)
        if (CHLO* guard = CPlayer::Object(id); guard && guard->IsActive() && guard->GetPosition().z > 500.0f)
            return true;
    return false;
}

// Within the cell block's walls.
inline bool InTheBlock(const FVEC3& at)
{
    return std::fabs(at.x) < 1500.0f && at.z > 0.0f && at.z < 1400.0f;
}

class CTarvel06Win
{
public:
    explicit CTarvel06Win(CPlayer& player) : player(player) {}

    // Where he is and what the game shows, and how the squad stands, for a
    // failure's message.
    std::string Here() const
    {
        std::string squad = mission.Here() + ", squad";
        for (HLOID id : {LEADER, MEMBERS[0], MEMBERS[1], MEMBERS[2]})
            squad += " " + std::to_string(int(static_cast<CHLOUnit*>(CPlayer::Object(id))->health));
        return squad;
    }


    // From the mission list through the briefing into the cell.
    void Start()
    {
        mission.StartFromMissionList(6, "Tarvel06.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }

    // To the door's use point, facing its leaf, the action key until it
    // swings open; whether it did.
    bool Kick(HLOID id)
    {
        auto* door = static_cast<CHLODoor*>(CPlayer::Object(id));
        if (!door)
            return false;
        player.WalkTo(FVEC3(door->usePoint.x, 0.0f, door->usePoint.z), 20000, 30.0f);
        for (int32_t tries = 0; tries < 4 && !DoorOpen(id); ++tries)
        {
            const FVEC3 leaf = CPlayer::Middle(door);
            player.TurnToFace(leaf, 2000, 3.0f);
            player.Press("ACTION", 120);
            player.Until([id] { return DoorOpen(id); }, 2000);
        }
        return DoorOpen(id);
    }

    // Walked up to the item and picked up by the action key.
    bool PickUp(HLOID item) { return player_sees::PickUp(player, item); }

    // Down the corridor to the store, kicked open, and the rifle taken
    // while the guards talk.
    void ToTheStore()
    {
        ASSERT_TRUE(player.WalkThrough({BEFORE_HIS_CELL, CORRIDOR_EAST}, 30000, 60.0f)) << Here();
        EXPECT_FALSE(GuardOut()) << "the guards still talk in their room";
        ASSERT_TRUE(Kick(STORE_DOOR)) << Here();
        ASSERT_TRUE(PickUp(RIFLE)) << Here();
    }

    // In the store's doorway, before the guard room (they do not come out
    // while he stands there), the rifle taken in hand; then backed off into
    // the store facing its doorway, and each guard shot as he comes out
    // into the corridor before it. Whether both fell and he lives.
    bool AmbushTheGuards()
    {
        player.WalkTo(STORE_DOORWAY, 10000, 30.0f);
        EXPECT_TRUE(player.ChooseOnWeaponScreen(RIFLE)) << Here();
        player.Wait(3000);
        EXPECT_FALSE(GuardOut()) << "the guards stay in while he stands before their room";
        // Facing out of the store down the sights (still held in), then
        // backing off into the store's dark, his eyes on the doorway.
        player.Until([&] { return std::fabs(player.SteerMouse(180.0f)) < 2.0f; }, 3000);
        player_fights::Sights(player, true);
        player.Hold("BACKWARD");
        player.Until([] { return CPlayer::Where().z > AMBUSH_BACK_Z; }, 4000);
        player.Release("BACKWARD");
        const bool beaten = FightOff({GUARDS[0], GUARDS[1]});
        player_fights::Sights(player, false);
        return beaten;
    }

    // The enemies fought down the sights until none of them lives: each
    // shot as he comes into view; the one he hears turned toward, and, out
    // of sight a while (or a shot that does not tell, a door in the way), a
    // few steps after him. Whether they fell and he lives.
    bool FightOff(std::vector<HLOID> enemies, bool chase = true, uint32_t ms = 120000)
    {
        for (HLOID id : enemies)
            player.Watch({id});
        const auto living = [&]
        {
            for (HLOID id : enemies)
                if (Living(id))
                    return id;
            return HLOID(HLOID_NONE);
        };
        uint32_t unseen = 0;
        player.Until(
            [&]
            {
                const HLOID enemy = living();
                if (!Living(LEADER) || enemy == HLOID_NONE)
                    return true;
                const std::vector<HLOID> seen = player_fights::EnemiesInView(ENEMY_SIDE, 3000.0f, 60.0f);
                if (!seen.empty())
                {
                    const auto* mark = static_cast<CHLOUnit*>(CPlayer::Object(seen.front()));
                    const float before = mark->health;
                    if (player.ShootAt(seen.front(), 2000))
                    {
                        player.Wait(200);
                        unseen = mark->health < before ? 0 : unseen + 700;
                    }
                }
                const FVEC3 at = CPlayer::Object(enemy)->GetPosition();
                if (!chase && !InTheBlock(at))
                    return false;
                player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), at));
                if ((unseen += CPlayer::FRAME_MS) >= 2000)
                {
                    player_fights::Sights(player, false);
                    player.WalkTo(at, 800, 200.0f);
                    player_fights::Sights(player, true);
                    unseen = 0;
                }
                return false;
            },
            ms);
        return Living(LEADER) && living() == HLOID_NONE;
    }

    // The guards' shots may bring the two of the guardhouse in by the
    // block's east door: he waits a while in the store's doorway, facing
    // down the corridor to that door, and shoots whoever of them comes into
    // the block. Whether he lives.
    bool HoldTheCorridor()
    {
        player_fights::Sights(player, false);
        player.WalkTo(STORE_DOORWAY, 10000, 30.0f);
        player.Until([&] { return std::fabs(player.SteerMouse(90.0f)) < 2.0f; }, 3000);
        player_fights::Sights(player, true);
        FightOff({GUARDHOUSE[0], GUARDHOUSE[1]}, false, 20000);
        player_fights::Sights(player, false);
        return Living(LEADER);
    }

    // Each man's door kicked open from the corridor; each joins the squad.
    void FreeTheSquad()
    {
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(player.WalkTo(CORRIDOR_BEFORE[i], 20000, 60.0f)) << Here();
            EXPECT_TRUE(Kick(CELL_DOORS[i])) << CELL_DOORS[i] << " " << Here();
            const HLOID member = MEMBERS[i];
            EXPECT_TRUE(
                player.Until([member] { return g_ScriptFunctionTable.UnitGetSide(member) == 0; }, 20000))
                << member << " joins the squad";
        }
    }

    // Started and out of the cell.
    void StartAndLeaveTheCell()
    {
        Start();
        if (!::testing::Test::HasFatalFailure())
            OutOfTheCell();
    }

    // Once the opening has faded in: up from the floor by the stance key and
    // out through his door.
    void OutOfTheCell()
    {
        ASSERT_EQ(CPlayer::Soldier()->id, LEADER);
        EXPECT_EQ(player_sees::SoldierGrunt()->stance, STANCE_CRAWL) << "he wakes on the floor";
        player.Wait(OPENING_MS);
        player_fights::Stance(player, STANCE_WALK);
        ASSERT_EQ(player_sees::SoldierGrunt()->stance, STANCE_WALK) << Here();
        ASSERT_TRUE(Kick(LEADERS_DOOR)) << Here();
    }

    // Out of the cell, the squad freed as the middle play does it; the store's medical kit
    // and weapons taken, his wound treated by his engineer, the machine gun
    // in hand and the squad told to follow.
    void FreedAndFollowed()
    {
        OutOfTheCell();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ToTheStore();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(AmbushTheGuards()) << Here();
        ASSERT_TRUE(HoldTheCorridor()) << Here();
        FreeTheSquad();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.WalkThrough({CORRIDOR_EAST, STORE_DOORWAY}, 30000, 60.0f)) << Here();
        // The kit he picked up joins the emptied kit of his own kind he
        // carries, which has uses again.
        EXPECT_EQ(KitUses(), 0) << "his own kit was emptied";
        player_sees::PickUp(player, MEDICAL_KIT);
        EXPECT_GT(KitUses(), 0) << "the store's medical kit; " << Here();
        EXPECT_FALSE(CPlayer::Object(MEDICAL_KIT)->IsActive()) << "taken from the store's floor";
        // The rest of the squad's weapons: the second rifle's rounds join
        // his own rifle's, the sniper's rifle and the light machine gun.
        player_sees::PickUp(player, SECOND_RIFLE);
        EXPECT_TRUE(PickUp(STORE_WEAPONS[0])) << Here();
        EXPECT_TRUE(PickUp(STORE_WEAPONS[1])) << Here();
        // His wound treated by 61 (the engineer, who has a kit of his own,
        // emptied) with a use of the kit, in the corridor (away from what
        // lies on the store's floor), once his men have come up behind him.
        mission.SquadFollows();
        player.WalkThrough({STORE_DOORWAY, FVEC3(400, 0, 700)}, 20000, 60.0f);
        player.Wait(3000);
        // The squad told to hold where they stand.
        player.Order("ORDER_ALL_HOLD", 1500);
        EXPECT_TRUE(TreatTheLeader(MEMBERS[1])) << Here();
        // The light machine gun's long belt in hand for the way out.
        EXPECT_TRUE(player.ChooseOnWeaponScreen(MACHINE_GUN)) << Here();
        mission.SquadFollows();
    }

    // One use of his medical kit given to the squad member; whether a use
    // went across.
    bool GiveKit(HLOID to)
    {
        CHLOItem* kit = player_sees::SoldierGrunt()->FindMediKit();
        return kit && kit->GetCount() > 0 && Give(to, kit);
    }

    // The item (a use of it, when it has uses) given to the squad member:
    // walked up to, the action key held (his give list opens), the list
    // stepped on to the item with the screen's scroll keys, the give key
    // pressed; whether it (or a use of it) went across.
    bool Give(HLOID to, CHLOItem* item)
    {
        CHLO* member = CPlayer::Object(to);
        CLocalPlayer* local = CPlayer::Local();
        // Turned square on him, not only until the prompt first shows: at
        // its edge a last step of the turn takes it away again; and he, not
        // another of his men beside him, the one the give list would open on.
        const auto facesHim = [&]
        {
            CHLOGrunt* soldier = player_sees::SoldierGrunt();
            return local->m_ContextAction == CONTEXT_GIVE_ITEMS && soldier &&
                   soldier->FindTransferPartner() == member &&
                   std::fabs(CPlayer::Wrap(CPlayer::Bearing(CPlayer::Where(), member->GetPosition()) -
                                           CPlayer::Facing())) < 4.0f;
        };
        // A man still finding his place in the squad walks on while he is
        // come up to: walked up to where he stands now, a few times over.
        for (int32_t tries = 0; tries < 4 && (tries == 0 || !facesHim()); ++tries)
        {
            player.WalkTo(member->GetPosition(), 20000, 90.0f);
            player.AimAt(to, 3000, facesHim);
        }
        // Another of his men in the way of the give: a step round to stand
        // beside him, out of that man's line, and turned on him. A door's
        // use point where he stands offers the door rather than the give: a
        // step round him to his side away from that door.
        for (int32_t tries = 0; tries < 4 && !facesHim(); ++tries)
        {
            CHLOGrunt* soldier = player_sees::SoldierGrunt();
            CHLOGrunt* other = soldier ? soldier->FindTransferPartner() : nullptr;
            const FVEC3 him = member->GetPosition();
            FVEC3 to = him;
            if (local->m_ContextAction == CONTEXT_USE_POINT)
                to = AwayFromTheDoor(him);
            else if (other && other != member)
            {
                const FVEC3 away = other->GetPosition() - him;
                const float apart = std::max(1.0f, std::sqrt(away.x * away.x + away.z * away.z));
                FVEC3 side(-away.z / apart * 110.0f, 0.0f, away.x / apart * 110.0f);
                const FVEC3 here = CPlayer::Where();
                if (side.x * (here.x - him.x) + side.z * (here.z - him.z) < 0.0f)
                    side = FVEC3(-side.x, 0.0f, -side.z);
                to = FVEC3(him.x + side.x, 0.0f, him.z + side.z);
            }
            else
                break;
            player.WalkTo(to, 5000, 30.0f);
            player.Until(
                [&]
                {
                    player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), member->GetPosition()));
                    return facesHim();
                },
                2000);
        }
        if (local->m_ContextAction != CONTEXT_GIVE_ITEMS || !player.Hold("ACTION"))
            return false;
        const CHLO* owner = item->owner;
        const uint32_t uses = item->GetCount();
        player.Until([local] { return local->m_TransferScreenOpen != 0; }, 2000);
        player.Wait(400);
        bool down = true;
        for (int32_t i = 0; i < 16 && local->m_TransferScreenOpen && local->SelectedScreenItem() != item; ++i)
        {
            CHLOItem* selected = local->SelectedScreenItem();
            player.Press(down ? "INVENTORY_DOWN" : "INVENTORY_UP");
            player.Wait(200);
            if (local->SelectedScreenItem() == selected)
                down = !down;
        }
        player.Press("GIVE_TAKE_WEAPON_AMMO");
        const bool given = item->owner != owner || item->GetCount() < uses;
        player.Release("ACTION");
        player.Wait(200);
        return given;
    }

    // A place beside the man (along the block's corridor, within it), on
    // the side of him farthest from the use point of the door nearest the
    // leader.
    static FVEC3 AwayFromTheDoor(const FVEC3& him)
    {
        const FVEC3 door = NearestUsePoint();
        FVEC3 best = him;
        float farthest = -1.0f;
        for (int32_t step = 0; step < 8; ++step)
        {
            const float angle = float(step) * 0.785398f;
            FVEC3 spot(him.x + 130.0f * std::cos(angle), 0.0f, him.z + 130.0f * std::sin(angle));
            if (InTheBlock(him))
                spot.z = CORRIDOR_EAST.z;
            if (const float apart = player_fights::Apart(spot, door); apart > farthest)
            {
                farthest = apart;
                best = spot;
            }
        }
        return best;
    }

    // His men told to follow him and waited for where he holds, looking
    // along the bearing and fighting whom he sees, until each living man of
    // them is near him (or the time is up): none is left behind in the camp
    // for the men who come out of it after him.
    void GatherTheSquad(float bearing, uint32_t ms)
    {
        mission.SquadFollows();
        const uint32_t until = player.Time() + ms;
        const auto gathered = []
        {
            for (HLOID id : MEMBERS)
                if (Living(id) && player_fights::Apart(CPlayer::Object(id)->GetPosition(), CPlayer::Where()) > 800.0f)
                    return false;
            return true;
        };
        while (player.Time() < until && Living(LEADER) && CPlayer::MissionState() == MISSION_RUNNING && !gathered())
            Hold(bearing, 3000.0f, 4000);
    }

    // Along the block's corridor to the place past his men, who crowd about
    // him after a give: held up by one of them, a step back and round him by
    // the corridor's other side. Whether he got there.
    bool PastHisMenTo(const FVEC3& to)
    {
        for (int32_t tries = 0; tries < 3; ++tries)
        {
            if (player.WalkTo(to, tries == 0 ? 20000 : 8000, 60.0f))
                return true;
            HLOID nearest = HLOID_NONE;
            for (HLOID id : MEMBERS)
                if (Living(id) && (nearest == HLOID_NONE ||
                                   player_fights::Apart(CPlayer::Where(), CPlayer::Object(id)->GetPosition()) <
                                       player_fights::Apart(CPlayer::Where(), CPlayer::Object(nearest)->GetPosition())))
                    nearest = id;
            if (nearest == HLOID_NONE)
                continue;
            const FVEC3 him = CPlayer::Object(nearest)->GetPosition();
            const float side = him.z < CORRIDOR_EAST.z ? CORRIDOR_EAST.z + 140.0f : CORRIDOR_EAST.z - 140.0f;
            player.Press("BACKWARD", 400);
            player.WalkTo(FVEC3(CPlayer::Where().x, 0.0f, side), 4000, 40.0f);
            player.WalkTo(FVEC3(him.x + 150.0f * (to.x > him.x ? 1.0f : -1.0f), 0.0f, side), 6000, 60.0f);
        }
        return player.WalkTo(to, 8000, 60.0f);
    }

    // The use point of the door nearest him.
    static FVEC3 NearestUsePoint()
    {
        FVEC3 nearest(1e9f, 0.0f, 1e9f);
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_DOOR,
                                           [&](CHLO* object)
                                           {
                                               const FVEC3& use = static_cast<CHLODoor*>(object)->usePoint;
                                               if (player_fights::Apart(CPlayer::Where(), use) <
                                                   player_fights::Apart(CPlayer::Where(), nearest))
                                                   nearest = use;
                                           });
        return nearest;
    }

    // The next soldier of the squad taken (the key pressed until he is the
    // one); whether he is.
    bool TakeSoldier(HLOID id)
    {
        for (int32_t i = 0; i < 6 && CPlayer::Soldier() && CPlayer::Soldier()->id != id; ++i)
        {
            player.Press("NEXT_GRUNT");
            player.Wait(600);
        }
        return CPlayer::Soldier() && CPlayer::Soldier()->id == id;
    }

    // The wounded leader treated by the squad member he gave a use of the
    // kit to: that man taken, his kit in hand, walked up to the leader and
    // the fire key held on him until he is treated; the leader taken back.
    // Whether the leader's health rose.
    bool TreatTheLeader(HLOID medic)
    {
        const float before = static_cast<CHLOUnit*>(CPlayer::Object(LEADER))->health;
        if (!GiveKit(medic) || !TakeSoldier(medic))
            return false;
        const HLOID kit = player_sees::SoldierGrunt()->FindMediKit()->id;
        player.ChooseOnWeaponScreen(kit);
        CHLO* leader = CPlayer::Object(LEADER);
        player.Until(
            [&]
            {
                if (static_cast<CHLOUnit*>(leader)->health > before)
                    return true;
                player.WalkTo(leader->GetPosition(), 3000, 90.0f);
                player.AimAt(LEADER, 1500, [] { return CPlayer::Local()->m_ContextAction == CONTEXT_HEAL; });
                if (CPlayer::Local()->m_ContextAction == CONTEXT_HEAL)
                    player.Press("FIRE", 1500);
                return false;
            },
            30000);
        TakeSoldier(LEADER);
        return static_cast<CHLOUnit*>(leader)->health > before;
    }

    // The weapon in his hand reloaded when its magazine is empty.
    void ReloadIfEmpty()
    {
        if (player_fights::ReloadIfEmpty(player))
            return;
        // None to reload with: the next weapon that has rounds taken in hand
        // (his own in turn, else a gun he took from the fallen).
        HLOID next = HLOID_NONE;
        for (HLOID id : WEAPONS)
            if (next == HLOID_NONE && Carries(id) && static_cast<CHLOItem*>(CPlayer::Object(id))->GetCount() > 0)
                next = id;
        if (next == HLOID_NONE)
            next = player_sees::CarriedItem([](const CHLOItem& item) { return IsGun(item); });
        if (next == HLOID_NONE)
            return;
        const bool sights = CPlayer::InHeadView();
        player_fights::Sights(player, false);
        player.ChooseOnWeaponScreen(next);
        player_fights::Sights(player, sights);
    }

    // A weapon that fires rounds at a man.
    static bool IsGun(const CHLOItem& item)
    {
        switch (item.WeaponClass())
        {
        case WEAPON_ASSAULT_RIFLE:
        case WEAPON_SUB_MACHINE_GUN:
        case WEAPON_SNIPER_RIFLE:
        case WEAPON_PISTOL:
        case WEAPON_MACHINE_GUN:
        case WEAPON_SHOTGUN:
        case WEAPON_AUTOMATIC_SHOTGUN:
            return item.IsWeapon();
        default:
            return false;
        }
    }

    // Rounds left in none of the guns he carries.
    static bool Dry()
    {
        return player_sees::CarriedItem([](const CHLOItem& item) { return IsGun(item); }) == HLOID_NONE;
    }

    // His health.
    static float Health() { return static_cast<CHLOUnit*>(CPlayer::Object(LEADER))->health; }

    // His wound treated with his own kit: the kit taken in hand, the fire
    // key held (no one of his men before him) until his health rises, and
    // the weapon he held taken back; whether it rose.
    bool HealHimself()
    {
        const HLOID kit =
            player_sees::CarriedItem([](const CHLOItem& item) { return item.StatType() == STAT_MEDI_KIT; });
        if (kit == HLOID_NONE || KitUses() == 0)
            return false;
        const HLOID hand = player_sees::Holds();
        const float before = Health();
        player.ChooseOnWeaponScreen(kit);
        player.Hold("FIRE");
        player.Until([&] { return Health() > before; }, 4000);
        player.Release("FIRE");
        if (hand != HLOID_NONE)
            player.ChooseOnWeaponScreen(hand);
        return Health() > before;
    }

    // The uses left in the medical kit he carries.
    static int32_t KitUses()
    {
        const HLOID kit =
            player_sees::CarriedItem([](const CHLOItem& item) { return item.StatType() == STAT_MEDI_KIT; });
        return kit == HLOID_NONE ? 0 : static_cast<CHLOItem*>(CPlayer::Object(kit))->GetCount();
    }

    // The nearest living enemy within the distance who stands in the open
    // about him (his steps and shots are heard; he glimpses them), passing
    // over a mark he leaves be; none: HLOID_NONE.
    HLOID OpenEnemy(float within) const
    {
        HLOID open = HLOID_NONE;
        float best = within;
        g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         const float apart = player_fights::Apart(CPlayer::Where(), object->GetPosition());
                                         if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < best &&
                                             !LeftBe(object->id) && CPlayer::InView(object, 180.0f))
                                         {
                                             best = apart;
                                             open = object->id;
                                         }
                                     });
        return open;
    }

    // Walked up to the item lying there and, once the prompt offers it (not
    // one of his men standing before him), picked up by the action key;
    // whether he took it.
    bool TakeLying(CHLOItem* item)
    {
        player.WalkTo(item->GetPosition(), 20000, 50.0f);
        if (!player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 2000))
            return false;
        player.Press("ACTION", 120);
        player.Wait(400);
        return item->owner != nullptr || !item->IsActive();
    }

    // The weapons lying near him of the kinds he carries, picked up for
    // their rounds (which join his own); his guns all dry, any gun lying
    // there with rounds.
    void Resupply(float within = 800.0f)
    {
        for (int32_t taken = 0; taken < 4 && Living(LEADER); ++taken)
        {
            auto* soldier = player_sees::SoldierGrunt();
            CHLOItem* nearest = nullptr;
            float best = within;
            for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
                g_pHLOManager->ForEachActive(side, HLOTYPE_WEAPON,
                                             [&](CHLO* object)
                                             {
                                                 auto* item = static_cast<CHLOItem*>(object);
                                                 const float apart =
                                                     player_fights::Apart(CPlayer::Where(), object->GetPosition());
                                                 if (!item->owner && item->GetCount() > 0 && apart < best &&
                                                     (soldier->FindSameWeapon(item) || (Dry() && IsGun(*item))))
                                                 {
                                                     best = apart;
                                                     nearest = item;
                                                 }
                                             });
            if (!nearest)
                return;
            const uint32_t rounds = nearest->GetCount();
            if (!TakeLying(nearest) && nearest->IsActive() && nearest->GetCount() == rounds)
                return;
        }
    }

    // On foot to the place a few steps at a time; his wound treated when it
    // runs low and no enemy is about; whoever stands in the open about him
    // fought from a knee first, and the rounds lying near taken; then, when
    // a bearing is given, a hold there looking along it (at least the time
    // given). Whether he got there alive.
    bool Go(const FVEC3& to, float watch = NO_WATCH, uint32_t least = 0)
    {
        const uint32_t until = player.Time() + 240000;
        while (player.Time() < until && Living(LEADER) && CPlayer::MissionState() == MISSION_RUNNING &&
               player_fights::Apart(CPlayer::Where(), to) > 150.0f)
        {
            if (Health() < HEAL_BELOW && OpenEnemy(SIGHT) == HLOID_NONE)
                HealHimself();
            if (const HLOID enemy = OpenEnemy(SIGHT); enemy != HLOID_NONE)
            {
                Hold(CPlayer::Bearing(CPlayer::Where(), CPlayer::Object(enemy)->GetPosition()));
                Resupply(1200.0f);
            }
            player.WalkTo(to, 1000, 150.0f);
        }
        const bool reached = player_fights::Apart(CPlayer::Where(), to) <= 150.0f;
        if (watch != NO_WATCH && Living(LEADER))
        {
            Hold(watch, 3000.0f, 90000, least);
            Resupply();
        }
        return Living(LEADER) && reached;
    }
    struct Leg
    {
        FVEC3 to;
        float watch;
    };
    bool Through(std::initializer_list<Leg> legs)
    {
        for (const Leg& leg : legs)
            if (!Go(leg.to, leg.watch))
                return false;
        return true;
    }

    // Kneeling where he stands, down the sights, his eyes along the bearing:
    // whoever comes into view is shot, the nearest he hears close by turned
    // toward; until none is within the distance a while, or the time is up.
    // Whether he lives.
    bool Hold(float bearing, float clear = 3000.0f, uint32_t ms = 90000, uint32_t least = 0)
    {
        const uint32_t from = player.Time();
        player_fights::Stance(player, STANCE_KNEEL);
        player_fights::Sights(player, true);
        uint32_t quiet = 0;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && Living(LEADER) && CPlayer::MissionState() == MISSION_RUNNING)
        {
            std::vector<HLOID> seen = mission.EnemiesInView(30.0f);
            std::erase_if(seen, [&](HLOID id) { return LeftBe(id); });
            ReloadIfEmpty();
            if (!seen.empty())
            {
                const float before = static_cast<CHLOUnit*>(CPlayer::Object(seen.front()))->health;
                player.ShootAt(seen.front(), 2000);
                player.Wait(200);
                Judge(seen.front(), before);
                quiet = 0;
                continue;
            }
            const HLOID near = OpenEnemy(clear);
            if (near == HLOID_NONE && (quiet += CPlayer::FRAME_MS) >= 4000 && player.Time() - from >= least)
                break;
            if (near != HLOID_NONE)
                quiet = 0;
            // The nearest in the open about him turned toward; else his eyes
            // along the bearing.
            player.SteerMouse(near != HLOID_NONE ? CPlayer::Bearing(CPlayer::Where(), CPlayer::Object(near)->GetPosition()) : bearing);
            player.Frame();
        }
        player_fights::Sights(player, false);
        player_fights::Stance(player, STANCE_WALK);
        return Living(LEADER);
    }

    // A mark he shoots at: his bursts leaving him unharmed (he sees them
    // strike the crate he kneels behind, or what stands between), he rises
    // to fire over it, then steps aside for another line; still unharmed a
    // few bursts on, one far off he leaves be a while rather than spend his
    // belt on him (one near, who would meet him on his way, he steps aside
    // from again).
    void Judge(HLOID id, float before)
    {
        constexpr int32_t RISE = 4;
        constexpr int32_t STEP_ASIDE = 7;
        constexpr int32_t LEAVE_BE = 10;
        constexpr float FAR_OFF = 1500.0f;
        constexpr uint32_t LEAVE_BE_MS = 30000;
        CHLO* mark = CPlayer::Object(id);
        int32_t& bursts = unharmed[id];
        if (static_cast<CHLOUnit*>(mark)->health < before)
            bursts = 0;
        else if (++bursts == RISE)
        {
            player_fights::Stance(player, STANCE_WALK);
            player_fights::Sights(player, true);
        }
        else if (bursts == STEP_ASIDE)
            player.Press(sideStep++ % 2 ? "STRAFE_RIGHT" : "STRAFE_LEFT", 600);
        else if (bursts >= LEAVE_BE)
        {
            if (player_fights::Apart(CPlayer::Where(), mark->GetPosition()) > FAR_OFF)
            {
                leftBe[id] = player.Time() + LEAVE_BE_MS;
                bursts = 0;
            }
            else
                bursts = RISE;
        }
    }
    bool LeftBe(HLOID id) const
    {
        const auto left = leftBe.find(id);
        return left != leftBe.end() && player.Time() < left->second;
    }

    // From the level's start to the success screen (the middle play's way to
    // the squad freed, then out of the block and the camp, a game saved at
    // its north gateway and loaded a walk back, and up the road to the
    // truck).
    void Won()
    {
        FreedAndFollowed();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // 66's rifle to him, the sniper's rifle to 52.
        EXPECT_TRUE(Give(MEMBERS[0], static_cast<CHLOItem*>(CPlayer::Object(RIFLE)))) << Here();
        EXPECT_TRUE(Give(MEMBERS[2], static_cast<CHLOItem*>(CPlayer::Object(STORE_WEAPONS[0])))) << Here();
        mission.SquadFollows();
        ASSERT_TRUE(PastHisMenTo(STORE_DOORWAY)) << Here();
        ASSERT_TRUE(Kick(BLOCKS_DOOR)) << Here();
        // Out of the block, a look round the yard and a step by the shed (whose
        // men then stay in); across the yard to the camp's gate, a hold before
        // it and in it (his eyes west, whence the camp's guards come), and past
        // the open gate's leaves; along the inside of the camp's fence to its
        // east side, up the east side (out of the towers' sight) and across to
        // the north gateway.
        ASSERT_TRUE(Through({{FVEC3(1810, 0, 700), 0.0f},
                             {FVEC3(2400, 0, 700), 90.0f},
                             {FVEC3(1900, 0, 1800), -45.0f},
                             {FVEC3(0, 0, 2300), 0.0f},
                             {FVEC3(100, 0, 2800), 0.0f},
                             {FVEC3(100, 0, 3150), -90.0f},
                             {FVEC3(100, 0, 3450), 90.0f},
                             {FVEC3(2880, 0, 3450), 0.0f},
                             {FVEC3(2880, 0, 5000), 0.0f},
                             {FVEC3(2880, 0, 6900), -90.0f},
                             {FVEC3(0, 0, 6900), NO_WATCH},
                             {FVEC3(0, 0, 6400), 0.0f}}))
            << Here();
        // The road's men come at the gateway: he holds inside the fence and
        // takes them as they come through its gap.
        ASSERT_TRUE(Hold(0.0f, 3000.0f, 90000, 40000)) << Here();
        Resupply(1500.0f);
        // The post's medical kit: its uses join his kit's.
        const int32_t before = KitUses();
        TakeLying(static_cast<CHLOItem*>(CPlayer::Object(GATEWAY_KIT)));
        EXPECT_GT(KitUses(), before) << Here();
        const int32_t uses = KitUses();
        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(Through({{FVEC3(0, 0, 5700), NO_WATCH}})) << Here(); },
                                 [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(KitUses(), uses) << "his kit's uses come back with the game";
        // The game loaded, his men told to follow again and waited for.
        GatherTheSquad(0.0f, 60000);
        for (const RoadLeg& leg : UP_THE_ROAD)
            ASSERT_TRUE(Go(leg.to, leg.watch, leg.least)) << Here();
        EXPECT_TRUE(player.Until(
            [] { return level_walk::StatusOf(OBJECTIVE_VILLAGE) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
        EXPECT_EQ(level_walk::StatusOf(OBJECTIVE_TRUCK), OBJECTIVE_STATUS_ACTIVE);
        // The truck's yard reached, the closing takes him out of his hands.
        for (const FVEC3& place : TO_THE_TRUCK)
            ASSERT_TRUE(Go(place, 0.0f) || CPlayer::MissionState() == MISSION_STATE_COMPLETED) << Here();
        ASSERT_EQ(player.UntilMissionEnd(180000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    CMissionPlay mission{player};
    // The marks he leaves be until a time, and the bursts each has taken
    // unharmed since his last hit.
    std::map<HLOID, uint32_t> leftBe;
    std::map<HLOID, int32_t> unharmed;
    // The side of his next step aside.
    int32_t sideStep = 0;
};
} // namespace tarvel06_play

#pragma once
// Mission 3 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The
// opening watched, the squad told to follow, held back at the street's south
// end while the shells of the street fall and left holding there while he
// meets the street's wave alone, then with the squad after the leader up the
// street, short of the lane while the leader crosses it, and up the road
// between its garden walls, the enemies in his view fought from a knee down
// the sights, never with one of his own or the leader in the line, and a
// step aside only where there is room for it; the street's last men sought
// out round the houses and the garden walls until he sees them; the two hurt
// demolition men found on the road; the squad brought behind the wall across
// the road's end and left holding there in its cover while he holds the far
// square before the demolition men's posts and the leader goes on to the
// yard; the men who come round the walls into the ground between the far
// square and the yard waited for behind that wall and fought there, and when
// the way out opens the vehicles reached up the yard's west side, behind the
// yard's wall, and the finale completes the mission. All the way he treats
// his wounds with his medical kit when no enemy is in sight near him, and
// his rifle spent he takes over the man of the squad nearest him with
// rounds (failing one near, his pistol).

#include "support/play/MissionPlay.h"
#include "support/play/PlayerHeals.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarvel03_play
{
constexpr HLOID LEADER = 33;
constexpr HLOID DEMOLITION_68 = 68;
constexpr int32_t ENEMY_SIDE = 1;
// The last shell of the street's chain falls on this crate.
constexpr HLOID LAST_CHAIN_CRATE = 109;
// The objectives he reads on his objectives screen: the far square, the way
// out.
constexpr int32_t OBJECTIVE_STREET = 1;
constexpr int32_t OBJECTIVE_SQUARE = 9;
constexpr int32_t OBJECTIVE_WAY_OUT = 17;
// The way to the vehicles when the way out opens: up the yard's west side,
// between the wall west of the far square and the yard's wall, which stands
// between him and the convoy's guard.
const FVEC3 WEST_OF_THE_YARD(2650.0f, 0.0f, 700.0f);
const FVEC3 AT_THE_VEHICLES(2650.0f, 0.0f, 3400.0f);
// The far square (the level's region).
constexpr int32_t FAR_SQUARE = 3;
// The two hurt demolition men found (their places by the road entered),
// and where he stands on the road to find each.
constexpr int32_t OBJECTIVE_HURT_61 = 6;
constexpr int32_t OBJECTIVE_HURT_68 = 8;
const FVEC3 HURT_61_PLACE(2750.0f, 0.0f, -1900.0f);
const FVEC3 HURT_68_PLACE(3350.0f, 0.0f, -2000.0f);
// Through the leader's doors, round the east end of the wall across the
// road's end, and the place before the demolition men's posts in the far
// square, the wall at his back.
const FVEC3 THROUGH_THE_DOORS(3000.0f, 0.0f, -1000.0f);
const FVEC3 ROUND_THE_WALL(3550.0f, 0.0f, -750.0f);
const FVEC3 COVER_THE_POSTS(3350.0f, 0.0f, -350.0f);
// Below this health he treats himself with his medical kit (to the second),
// when no enemy he can see stands within the distance.
constexpr float HEAL_BELOW = 60.0f;
constexpr float HEALED = 90.0f;
constexpr float HEAL_CLEAR = 1500.0f;
// The squad, and how near him a man of it stands for him to take that man
// over when his own gun is spent.
constexpr HLOID SQUAD[] = {0, 3, 31, 32};
constexpr float SQUAD_NEAR = 2000.0f;
// How far he sees a man well enough to shoot at him.
constexpr float SIGHT = 3500.0f;
// How far one of his own must stand from his line of fire for him to shoot.
constexpr float FRIEND_CLEARANCE = 100.0f;
// How near he hears a man he cannot see, behind the houses.
constexpr float HEARING = 1500.0f;
// How near he comes to the leader to shoot him (near enough to see him in
// the alley where he waits, past the corner of the house beside it).
constexpr float CLOSE_ENOUGH = 300.0f;
// How far ahead of the leader he keeps, up the street and the road (north),
// to meet those who come at him.
constexpr float AHEAD_OF_LEADER = 600.0f;
// The street between its houses, clear of their walls (where he stands
// when the leader waits in an alley's mouth).
constexpr float STREET_WEST = 1300.0f;
constexpr float STREET_EAST = 2700.0f;
// The leader's door into the lane, and the lane's end, where the street's
// houses end and the road begins.
constexpr float LEADERS_DOOR = -4800.0f;
constexpr float LANE_END = -4300.0f;
// How far north he goes while the leader crosses the lane: between the last
// houses, where the lane's two men come at him one at a time round their
// corners, not out at its end in the fire of both.
constexpr float SHORT_OF_THE_LANE = -4500.0f;
// The far corner of the last east house, round which the lane's east man
// comes at the leader.
const FVEC3 LANE_EAST_CORNER(3300.0f, 0.0f, -4100.0f);
// The road north between its garden walls, to the wall across its end.
constexpr float ROAD_WEST = 2900.0f;
constexpr float ROAD_EAST = 3500.0f;
constexpr float ROAD_END = -1150.0f;
// The garden walls' inner faces and their south ends, and the road's mouth
// south of them.
constexpr float ROAD_WALL_WEST = 2450.0f;
constexpr float ROAD_WALL_EAST = 3700.0f;
constexpr float ROAD_WALLS_SOUTH = -3700.0f;
const FVEC3 ROAD_MOUTH(3000.0f, 0.0f, -3900.0f);
// The wall across the road's end, short of the far square.
constexpr float SQUARE_WALL = -600.0f;
// The ground between the far square and the vehicles, inside the walls
// that flank it: from the far square's north edge to the yard wall's north
// end, between the wall west of the far square and the east wall; but for
// the yard east of the yard's wall, where the convoy's guard stands at his
// post (he counts once he comes out south of it).
constexpr float SQUARE_NORTH = 500.0f;
constexpr float YARD_NORTH = 3100.0f;
constexpr float SQUARE_WALL_EAST = 3800.0f;
constexpr float YARD_WALL_WEST = 3150.0f;
constexpr float YARD_WALL_SOUTH = 1700.0f;
// Where he waits behind the wall across the road's end while men stand on
// that ground, the way round its west end (its east end: ROUND_THE_WALL),
// and how long at most.
const FVEC3 BEHIND_THE_WALL(3025.0f, 0.0f, -850.0f);
const FVEC3 WEST_OF_THE_WALL(2550.0f, 0.0f, -750.0f);
// The wall's two ends, and how far either side of its line he passes them
// (clear of its corners).
constexpr float SQUARE_WALL_WEST_END = 2650.0f;
constexpr float SQUARE_WALL_EAST_END = 3400.0f;
constexpr float PAST_THE_WALL_SOUTH = -750.0f;
constexpr float PAST_THE_WALL_NORTH = -430.0f;
constexpr uint32_t WAIT_FOR_THE_GUARDS = 180000;
// Behind the east houses, clear of their backs.
constexpr float BEHIND_EAST = 4150.0f;
// The east houses' fronts on the street and their backs, the last one's far
// wall, and the street's side of its far corner (the alleys between the
// houses run west at z -9000, -8000 ... -5000).
constexpr float EAST_HOUSES_FRONT = 3300.0f;
constexpr float EAST_HOUSES_BACK = 3900.0f;
constexpr float LAST_EAST_HOUSE_NORTH = -4100.0f;
const FVEC3 PAST_THE_LAST_EAST_HOUSE(3150.0f, 0.0f, -3950.0f);
// The street's wave has come and gone: the leader has waited this long in
// the alley's mouth and no enemy is this near.
constexpr uint32_t WAVE_MS = 45000;
constexpr float QUIET = 2200.0f;
// The street beside the square, whence he meets the street's wave.
const FVEC3 BESIDE_THE_SQUARE(1350.0f, 0.0f, -6550.0f);
// Where the leader waits for the street to be cleared.
constexpr float LEADER_WAITS_X = 550.0f;
constexpr float LEADER_WAITS_Z = -7000.0f;

using player_fights::Apart;
using player_fights::Living;

inline int32_t Status(int32_t objective)
{
    return level_walk::StatusOf(objective);
}

// The crate lies wrecked (or is gone).
inline bool Wrecked(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    if (!object || !object->IsActive())
        return true;
    if (object->type == HLOTYPE_FEATURE)
        return static_cast<CHLOFeature*>(object)->health <= 0.0f;
    if (object->type == HLOTYPE_DESTRUCTIBLE)
        return static_cast<CHLODestructible*>(object)->health <= 0.0f;
    return false;
}

class CTarvel03Win
{
public:
    explicit CTarvel03Win(CPlayer& player) : player(player), play(player, ENEMY_SIDE, SIGHT) {}

    CPlayer& player;
    CMissionPlay play;

    // Where he is and what the game shows, for a failure's message.
    std::string Here() const { return play.Here(); }
    std::string Where() const
    {
        return Here() + ", mission " + std::to_string(CPlayer::MissionState()) + ", screen " +
               std::to_string(g_CurrentScreenId) + ", the leader " + (Living(LEADER) ? "alive" : "dead");
    }

    // The nearest living enemy within the distance that he can see from
    // where he stands, whichever way he faces (none: -1).
    static HLOID NearestInSight(float within)
    {
        HLOID nearest = -1;
        float best = within;
        const FVEC3 here = CPlayer::Where();
        g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         const float apart = Apart(here, object->GetPosition());
                                         if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < best &&
                                             CPlayer::InView(object, 180.0f))
                                         {
                                             best = apart;
                                             nearest = object->id;
                                         }
                                     });
        return nearest;
    }

    // Turned toward the nearest enemy he can see about him as he glances
    // round, or else toward the nearest he hears close by behind the houses,
    // and fought.
    // His man down, the game hands him the next of the squad: a moment
    // waited for it; whether he waited.
    bool WaitingForTheNextMan()
    {
        if (Playing())
            return false;
        player.Wait(200);
        return true;
    }

    // Whether there was anyone to face.
    bool FaceAndFight(float within)
    {
        HLOID enemy = NearestInSight(within);
        if (enemy < 0)
            enemy = play.NearestEnemy(HEARING);
        if (enemy < 0)
            return false;
        player_fights::FaceToward(player, enemy);
        // He holds his fire while one of his own stands in its way, and
        // steps aside for a clear shot.
        const std::vector<HLOID> seen = play.EnemiesInView();
        if (!seen.empty() && player_fights::FriendInLine(seen.front(), FRIEND_CLEARANCE, 0.0f))
        {
            player_fights::StepAside(player, sideStep);
            return true;
        }
        play.Fight();
        return true;
    }

    // Which way he last stepped aside.
    int32_t sideStep = 0;
    // He has told the squad to hold where it stands.
    bool squadHolds = false;

    // From the main menu's mission list through the briefing to the street's
    // south end; the opening watched until the leader sets off up the street.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    void FromMissionList()
    {
        play.HoldFireForFriends();
        play.LookBeforeSteppingAside();
        play.StartFromMissionList(3, "Tarvel03.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the opening watched until the leader sets off up
    // the street, the squad told to follow.
    void Opening()
    {
        ASSERT_TRUE(player.Until([] { return CPlayer::Object(LEADER)->GetPosition().z > -9700.0f; }, 120000))
            << "the leader sets off; " << Where();
        play.SquadFollows();
    }

    // A rifle or the machine gun, not a pistol.
    static bool IsGun(const CHLOItem& item)
    {
        if (item.type != HLOTYPE_WEAPON)
            return false;
        switch (static_cast<const CHLOWeapon&>(item).WeaponClass())
        {
        case WEAPON_ASSAULT_RIFLE:
        case WEAPON_SUB_MACHINE_GUN:
        case WEAPON_SNIPER_RIFLE:
        case WEAPON_MACHINE_GUN:
        case WEAPON_GRENADE_LAUNCH_RIFLE:
            return true;
        default:
            return false;
        }
    }

    // The man's gun with rounds in it, as his squad screen shows what each
    // man carries (none: HLOID_NONE).
    static HLOID GunOf(HLOID man)
    {
        auto* grunt = dynamic_cast<CHLOGrunt*>(CPlayer::Object(man));
        for (int32_t i = 0; grunt && grunt->IsAlive() && i < GRUNT_INVENTORY_SLOTS; ++i)
            if (CHLOItem* item = grunt->inventory[i]; item && item->GetCount() > 0 && IsGun(*item))
                return item->id;
        return HLOID_NONE;
    }

    // The man of the squad taken over by the soldier keys tried in turn;
    // whether he is his.
    bool TakeOver(HLOID man)
    {
        for (const char* key : {"GRUNT_1", "GRUNT_2", "GRUNT_3", "GRUNT_4"})
        {
            if (!CPlayer::Soldier() || CPlayer::Soldier()->id == man || !Living(man))
                break;
            player.Press(key, 80);
            player.Wait(600);
        }
        return CPlayer::Soldier() && CPlayer::Soldier()->id == man;
    }

    // Hurt, he treats himself with his medical kit while no enemy is in
    // sight near him; his gun spent, he takes up another he carries with
    // rounds, or else takes over the man of the squad nearest him whose gun
    // has rounds, or failing any near him his own pistol.
    void KeepUp()
    {
        const HLOID kit = player_sees::CarriedItem([](const CHLOItem& item)
                                                   { return item.StatType() == STAT_MEDI_KIT && item.GetCount() > 0; });
        if (player_heals::Health() > 0.0f && player_heals::Health() < HEAL_BELOW && kit != HLOID_NONE &&
            NearestInSight(HEAL_CLEAR) < 0)
            player_heals::Heal(player, HEALED);
        for (int32_t tries = 0; tries < 3 && CPlayer::Soldier(); ++tries)
        {
            CHLOItem* held = CPlayer::Soldier()->GetCurrentItem();
            if (held && held->GetCount() > 0 && IsGun(*held))
                return;
            const HLOID gun = GunOf(CPlayer::Soldier()->id);
            if (gun != HLOID_NONE)
            {
                player_heals::ChooseAndHold(player, gun);
                continue;
            }
            HLOID man = HLOID_NONE;
            float nearest = SQUAD_NEAR;
            for (HLOID other : SQUAD)
                if (other != CPlayer::Soldier()->id && GunOf(other) != HLOID_NONE &&
                    Apart(CPlayer::Where(), CPlayer::Object(other)->GetPosition()) < nearest)
                {
                    nearest = Apart(CPlayer::Where(), CPlayer::Object(other)->GetPosition());
                    man = other;
                }
            if (man != HLOID_NONE && TakeOver(man))
            {
                if (!squadHolds)
                    play.SquadFollows();
                continue;
            }
            // No man near with a loaded gun: his pistol, while it has rounds.
            const HLOID pistol = player_sees::CarriedItem(
                [](const CHLOItem& item)
                {
                    return item.type == HLOTYPE_WEAPON &&
                           static_cast<const CHLOWeapon&>(item).WeaponClass() == WEAPON_PISTOL;
                });
            if (pistol == HLOID_NONE || (held && held->id == pistol))
                return;
            player_heals::ChooseAndHold(player, pistol);
        }
    }

    // Held back at the street's south end while the shells of the street
    // fall ahead of him on the leader's way.
    void WaitForTheStreetShells()
    {
        ASSERT_TRUE(player.Until([] { return Wrecked(LAST_CHAIN_CRATE); }, 120000)) << Where();
        player.Wait(1500);
    }

    // The mission runs and his soldier lives.
    static bool Playing()
    {
        return CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier() && CPlayer::Soldier()->IsAlive();
    }

    // On the road between its garden walls.
    static bool OnTheRoad(const FVEC3& at)
    {
        return at.x > ROAD_WALL_WEST && at.x < ROAD_WALL_EAST && at.z > ROAD_WALLS_SOUTH;
    }

    // Toward the place; a place on the road he makes for by the road's mouth
    // south of the garden walls when he is outside them, never along the
    // walls' far sides.
    void WalkUpTheRoad(const FVEC3& at, uint32_t ms)
    {
        const FVEC3 here = CPlayer::Where();
        if (here.x > EAST_HOUSES_FRONT - 50.0f && at.x < EAST_HOUSES_FRONT)
        {
            // Behind the east houses, back to the street round the last
            // house's far corner or through the nearest alley between them
            // (the straight way runs into a house).
            if (here.z > LAST_EAST_HOUSE_NORTH - 50.0f)
            {
                player.WalkTo(PAST_THE_LAST_EAST_HOUSE, ms, 100.0f);
                return;
            }
            const float alley = std::clamp(std::round((here.z + 9000.0f) / 1000.0f) * 1000.0f - 9000.0f, -9000.0f,
                                           -5000.0f);
            if (std::fabs(here.z - alley) > 60.0f && here.x > EAST_HOUSES_BACK - 50.0f)
            {
                player.WalkTo(FVEC3(here.x, 0.0f, alley), ms, 50.0f);
                return;
            }
            player.WalkTo(FVEC3(EAST_HOUSES_FRONT - 150.0f, 0.0f, alley), ms, 80.0f);
            return;
        }
        // A place beside the road, behind one of its garden walls: out of
        // the road by its mouth and round the wall's south end.
        const bool besideWest = at.x < ROAD_WALL_WEST - 100.0f && at.z > ROAD_WALLS_SOUTH;
        const bool besideEast = at.x > ROAD_WALL_EAST + 100.0f && at.z > ROAD_WALLS_SOUTH;
        if ((besideWest && here.x > ROAD_WALL_WEST - 150.0f) || (besideEast && here.x < ROAD_WALL_EAST + 150.0f))
        {
            if (OnTheRoad(here))
                player.WalkTo(ROAD_MOUTH, ms, 120.0f);
            else
                player.WalkTo(FVEC3(besideWest ? ROAD_WALL_WEST - 250.0f : ROAD_WALL_EAST + 250.0f, 0.0f, ROAD_MOUTH.z),
                              ms, 120.0f);
            return;
        }
        if (OnTheRoad(at) && (here.x <= ROAD_WALL_WEST || here.x >= ROAD_WALL_EAST))
        {
            if (here.z > ROAD_WALLS_SOUTH - 150.0f)
            {
                const float aside = here.x <= ROAD_WALL_WEST ? std::min(here.x, ROAD_WALL_WEST - 250.0f)
                                                              : std::max(here.x, ROAD_WALL_EAST + 250.0f);
                player.WalkTo(FVEC3(aside, 0.0f, ROAD_MOUTH.z), ms, 120.0f);
            }
            player.WalkTo(ROAD_MOUTH, ms, 120.0f);
            return;
        }
        player.WalkTo(at, ms, 150.0f);
    }

    // On the ground he crosses to the vehicles.
    static bool OnTheWayOut(const FVEC3& at)
    {
        const bool inTheYard = at.x > YARD_WALL_WEST && at.z > YARD_WALL_SOUTH;
        return at.x > ROAD_WALL_WEST && at.x < SQUARE_WALL_EAST && at.z > SQUARE_NORTH && at.z < YARD_NORTH &&
               !inTheYard;
    }

    // The next place on his way to the place: round the nearer end of the
    // wall across the road's end when it stands between, each end passed
    // through the gap beside it, clear of its corners; else the place.
    static FVEC3 RoundTheWall(const FVEC3& to)
    {
        const FVEC3 here = CPlayer::Where();
        const bool southOfIt = here.z < SQUARE_WALL;
        if (southOfIt == (to.z < SQUARE_WALL))
            return to;
        const float across = here.x + (to.x - here.x) * (SQUARE_WALL - here.z) / (to.z - here.z);
        if (across < SQUARE_WALL_WEST_END - 150.0f || across > SQUARE_WALL_EAST_END + 150.0f)
            return to;
        const float end = across < 0.5f * (SQUARE_WALL_WEST_END + SQUARE_WALL_EAST_END) ? WEST_OF_THE_WALL.x
                                                                                       : ROUND_THE_WALL.x;
        const FVEC3 nearSide(end, 0.0f, southOfIt ? PAST_THE_WALL_SOUTH : PAST_THE_WALL_NORTH);
        const FVEC3 farSide(end, 0.0f, southOfIt ? PAST_THE_WALL_NORTH : PAST_THE_WALL_SOUTH);
        const bool inTheGap = Apart(here, nearSide) < 200.0f ||
                              (std::fabs(here.x - end) < 120.0f && here.z > PAST_THE_WALL_SOUTH &&
                               here.z < PAST_THE_WALL_NORTH);
        return inTheGap ? farSide : nearSide;
    }

    // Every living man of the squad but his own stands near the place.
    static bool SquadNear(const FVEC3& at)
    {
        for (HLOID man : SQUAD)
            if (Living(man) && (!CPlayer::Soldier() || CPlayer::Soldier()->id != man) &&
                Apart(CPlayer::Object(man)->GetPosition(), at) > 500.0f)
                return false;
        return true;
    }

    // The nearest living enemy on the ground between the far square and the
    // yard (none: -1).
    static HLOID NearestOnTheWayOut()
    {
        return player_fights::Nearest(ENEMY_SIDE, std::numeric_limits<float>::max(), false,
                                      [](HLOID id, float) { return !OnTheWayOut(CPlayer::Object(id)->GetPosition()); });
    }

    // The squad told to follow again when it was last told a while ago
    // (never while he has left it holding).
    void RemindTheSquad(uint32_t& told)
    {
        if (!squadHolds && player.Time() - told > 15000)
        {
            play.SquadFollows();
            told = player.Time();
        }
    }

    // After the leader, a little behind him, fighting whom he sees and
    // turning on whom he hears near, until the test holds.
    bool FollowTheLeader(const std::function<bool()>& done, uint32_t ms)
    {
        uint32_t told = player.Time();
        return player.Until(
            [&]
            {
                if (done() || CPlayer::MissionState() != MISSION_RUNNING)
                    return true;
                if (WaitingForTheNextMan())
                    return false;
                KeepUp();
                const bool fought = FaceAndFight(SIGHT);
                CHLO* leader = CPlayer::Object(LEADER);
                FVEC3 at = leader->GetPosition() + FVEC3(0.0f, 0.0f, AHEAD_OF_LEADER);
                if (leader->GetPosition().z < LEADERS_DOOR)
                {
                    // By the leader at his door until he has it open.
                    at.x = std::clamp(at.x, STREET_WEST, STREET_EAST);
                    at.z = std::min(at.z, LEADERS_DOOR);
                }
                else if (leader->GetPosition().z < LANE_END)
                {
                    at.x = std::clamp(at.x, STREET_WEST, STREET_EAST);
                    at.z = std::min(at.z, SHORT_OF_THE_LANE);
                }
                else if (leader->GetPosition().z < SQUARE_WALL)
                {
                    // Up the road between its garden walls, no further
                    // than the wall across its end.
                    at.x = std::clamp(at.x, ROAD_WEST, ROAD_EAST);
                    at.z = std::min(at.z, ROAD_END);
                }
                const float leaderZ = leader->GetPosition().z;
                if (Apart(CPlayer::Where(), at) > 200.0f)
                    WalkUpTheRoad(at, 3000);
                else if (!fought && leaderZ > LEADERS_DOOR && leaderZ < LANE_END)
                {
                    // While the leader crosses the lane, his eyes on the
                    // corner the lane's east man comes round.
                    player.TurnToFace(LANE_EAST_CORNER, 1000);
                    player.Wait(300);
                }
                else
                    player.Wait(500);
                RemindTheSquad(told);
                return false;
            },
            ms);
    }

    // The street cleared while the leader waits in the alley's mouth: the
    // squad left holding at the street's south end, out of the wave's way
    // (men of it who come round the west houses' backs and down the street
    // would fall on it in the open square), the wave met by him alone from
    // the street beside the square; once the leader has waited
    // a while and no one is near, any men still holding the street (its
    // crawler by the east houses' last alley, the three at its north end)
    // are sought out from behind the east houses, through their alley off
    // the square; then he waits, fighting whom he sees, until the street's
    // objective is done and the leader sets off again, and calls the squad
    // in.
    void ClearTheStreet()
    {
        uint32_t waiting = 0;
        player.Order("ORDER_ALL_HOLD");
        squadHolds = true;
        ASSERT_TRUE(FollowTheLeader(
            [&]
            {
                if (Apart(CPlayer::Object(LEADER)->GetPosition(),
                          FVEC3(LEADER_WAITS_X, 0.0f, LEADER_WAITS_Z)) > 200.0f)
                    waiting = player.Time();
                return Status(OBJECTIVE_STREET) == OBJECTIVE_STATUS_COMPLETED ||
                       (player.Time() - waiting > WAVE_MS && play.NearestEnemy(QUIET) < 0);
            },
            600000))
            << Where();
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << Where();
        for (const FVEC3& place : {FVEC3(2900.0f, 0.0f, -7000.0f), FVEC3(BEHIND_EAST, 0.0f, -7000.0f),
                                   FVEC3(BEHIND_EAST, 0.0f, -5000.0f), FVEC3(BEHIND_EAST, 0.0f, -4250.0f),
                                   FVEC3(4000.0f, 0.0f, -3950.0f)})
        {
            KeepUp();
            if (Status(OBJECTIVE_STREET) == OBJECTIVE_STATUS_COMPLETED || play.NearestEnemy(SIGHT) < 0)
                break;
            play.Advance(place, 60000, 120.0f, HEARING);
        }
        ASSERT_TRUE(player.Until(
            [&]
            {
                if (Status(OBJECTIVE_STREET) == OBJECTIVE_STATUS_COMPLETED ||
                    CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                KeepUp();
                FaceAndFight(SIGHT);
                // The nearest he knows of sought out until he sees him,
                // round the houses and the garden walls.
                const HLOID enemy = play.NearestEnemy(SIGHT);
                if (enemy >= 0 && NearestInSight(SIGHT) < 0 &&
                    Apart(CPlayer::Where(), CPlayer::Object(enemy)->GetPosition()) > 300.0f)
                    WalkUpTheRoad(CPlayer::Object(enemy)->GetPosition(), 3000);
                else if (enemy >= 0)
                    player.Wait(300);
                else if (Apart(CPlayer::Where(), BESIDE_THE_SQUARE) > 300.0f)
                    WalkUpTheRoad(BESIDE_THE_SQUARE, 3000);
                else
                    player.Wait(500);
                return false;
            },
            300000))
            << Where();
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << Where();
        squadHolds = false;
        play.SquadFollows();
        // Back to the street round the last east house's far corner,
        // fighting whom he meets there.
        if (Apart(CPlayer::Where(), FVEC3(BEHIND_EAST, 0.0f, -4250.0f)) < 600.0f)
            play.Advance(FVEC3(3000.0f, 0.0f, -3950.0f), 20000, 150.0f, HEARING);
    }

    // The first half: up the street behind the leader to the lane.
    void UpTheStreet()
    {
        WaitForTheStreetShells();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ClearTheStreet();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(
            FollowTheLeader([] { return CPlayer::Object(LEADER)->GetPosition().z > -4300.0f; }, 900000))
            << Where();
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << Where();
    }

    // The second half: behind the leader up the road until he has gone to
    // the yard, the far square taken, the vehicles reached when the way out
    // opens, until the mission ends.
    void ToTheVehicles()
    {
        ASSERT_TRUE(FollowTheLeader([] { return CPlayer::Object(LEADER)->GetPosition().z > -2800.0f; }, 600000))
            << Where();
        ASSERT_EQ(CPlayer::MissionState(), MISSION_RUNNING) << Where();
        // The hurt demolition men found by the road, between its walls.
        for (const auto& [objective, place] : {std::pair{OBJECTIVE_HURT_61, HURT_61_PLACE},
                                               std::pair{OBJECTIVE_HURT_68, HURT_68_PLACE}})
        {
            ASSERT_TRUE(player.Until(
                [&]
                {
                    if (Status(objective) == OBJECTIVE_STATUS_COMPLETED || !Playing())
                        return true;
                    KeepUp();
                    FaceAndFight(SIGHT);
                    WalkUpTheRoad(place, 3000);
                    return false;
                },
                120000))
                << "hurt man " << objective << "; " << Where();
            ASSERT_TRUE(Playing()) << Where();
        }
        play.SquadFollows();
        // Through the leader's doors and round the wall across the road's
        // end to the far square, where he holds before the demolition men's
        // posts, fighting whom he sees, until the last of them has set his
        // charge down and the leader has gone on to the yard.
        ASSERT_TRUE(play.Advance(THROUGH_THE_DOORS, 60000, 150.0f, HEARING)) << Where();
        // The squad brought behind the wall across the road's end and left
        // holding there together, in its cover from the far square and the
        // ground beyond, while he covers the posts.
        play.Advance(BEHIND_THE_WALL, 30000, 150.0f, HEARING);
        player.Until([] { return !Playing() || SquadNear(BEHIND_THE_WALL); }, 20000);
        player.Order("ORDER_ALL_HOLD");
        squadHolds = true;
        ASSERT_TRUE(play.Advance(ROUND_THE_WALL, 60000, 150.0f, HEARING)) << Where();
        uint32_t told = player.Time();
        ASSERT_TRUE(player.Until(
            [&]
            {
                if (!CPlayer::Object(LEADER)->IsActive() || !Playing())
                    return true;
                KeepUp();
                FaceAndFight(SIGHT);
                if (Apart(CPlayer::Where(), COVER_THE_POSTS) > 200.0f)
                    play.Advance(RoundTheWall(COVER_THE_POSTS), 3000, 100.0f, HEARING);
                else
                    player.Wait(500);
                RemindTheSquad(told);
                return false;
            },
            900000))
            << Where();
        ASSERT_TRUE(Playing()) << Where();
        const uint32_t waitFrom = player.Time();
        const bool ended = player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING)
                    return true;
                if (WaitingForTheNextMan())
                    return false;
                KeepUp();
                FaceAndFight(SIGHT);
                // While men who came round the walls' ends, or the
                // convoy's guard come down from his post, stand on the
                // ground he would cross, he waits for them behind the wall
                // across the road's end, out of their sight, round its
                // nearer end, and fights them as they come round it (a
                // while at most: then he goes).
                if (NearestOnTheWayOut() >= 0 && player.Time() - waitFrom < WAIT_FOR_THE_GUARDS)
                {
                    if (Apart(CPlayer::Where(), BEHIND_THE_WALL) > 200.0f)
                        player.WalkTo(RoundTheWall(BEHIND_THE_WALL), 3000, 100.0f);
                    else
                        player.Wait(500);
                    return false;
                }
                if (Status(OBJECTIVE_WAY_OUT) == OBJECTIVE_STATUS_ACTIVE)
                {
                    // To the vehicles west of the yard's wall, out of the
                    // convoy's guard's sight, fighting whom he meets.
                    if (CPlayer::Where().z < WEST_OF_THE_YARD.z - 200.0f)
                        player.WalkTo(WEST_OF_THE_YARD, 3000, 150.0f);
                    else
                        player.WalkTo(AT_THE_VEHICLES, 3000, 100.0f);
                    return false;
                }
                if (Status(OBJECTIVE_SQUARE) != OBJECTIVE_STATUS_COMPLETED)
                    play.Advance(RoundTheWall(CPlayer::RegionPlace(FAR_SQUARE)), 4000, 100.0f);
                else
                    player.Wait(1000);
                return false;
            },
            600000);
        ASSERT_TRUE(ended) << Where();
    }

    // From the level's start to the success screen: up the street behind
    // the leader to the lane, a game saved there from the pause menu and
    // loaded again a little further on (he is back where he saved and plays
    // on from there), up the road, the far square held, the vehicles
    // reached when the way out opens.
    void Won()
    {
        Opening();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        UpTheStreet();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        const FVEC3 saved = CPlayer::Where();
        player.SaveWalkOnAndLoad(
            [&] { FollowTheLeader([&] { return Apart(CPlayer::Where(), saved) > 600.0f; }, 60000); },
            [&] { return Where(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        play.SquadFollows();

        ToTheVehicles();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(player.UntilMissionEnd(300000), CPlayer::MissionEnd::SUCCESS) << Where();
    }
};
} // namespace tarvel03_play

#pragma once
// Mission 7 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The
// opening watched (the squad keeps its health through it and the fade after
// it), the squad held on the landing, down on its faces, and he on a knee
// beside it while the yard's and the gate's men come at them round the
// crates before the gate, through the gate alone to the crates in the
// gate's yard, a step past them
// and a step into the hall's doorway to wake the men beyond, each time
// fought from a knee back in cover, the squad called up into the hall, each
// charge defused with the action key facing its lamp (the squad held back
// while he works) until the lamp is green, a game saved from the pause menu
// with two charges defused and loaded again, the hall's end woken from the
// way past its crates and fought with the squad from beside the way's
// mouth, the store blown from its front before anyone crosses it, the
// magazines in the store's back room taken and the squad left lying in its
// east end, the lever of the control rooms pulled for the fifth, the
// loading yard's
// reinforcements fought from the fifth charge's bay, out of the works by
// the bay's north end, the road to the extraction taken and the squad
// gathered at the extraction point until the mission ends.

#include "Levels/Tarvel07/Tarvel07Charges.h"
#include "support/play/MissionPlay.h"
#include "support/play/PlayerFights.h"
#include "support/play/PlayerHeals.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/ContextActionCodes.h"
#include "render/lights/Lights.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarvel07_play
{
constexpr HLOID SQUAD[] = {0, 17, 19, 18};
constexpr int32_t ENEMY_SIDE = 1;
// How far he shoots at a man down the sights: farther, his rounds scatter
// wide of him.
constexpr float SIGHT = 2500.0f;
// The level's places: the gate, the lever's place, the way out of the works,
// the loading yard, the road and the extraction point (the charges' places
// are TARVEL07_CHARGES).
constexpr int32_t GATE = 1;
constexpr int32_t LEVER_PLACE = 55;
constexpr int32_t HALL_END = 10;
constexpr int32_t WORKS_EXIT = 6;
constexpr int32_t LOADING_WEST = 49;
constexpr int32_t EXTRACTION_ROAD = 48;
constexpr int32_t EXTRACTION = 21;
// The objectives he reads on the objectives screen: the gate and the charges.
constexpr int32_t OBJ_GATE = 1;
constexpr int32_t OBJ_CHARGES = 2;
// The ammunition store's thirteen drums, which go up one after another once
// one is set off.
constexpr HLOID STORE_DRUMS[] = {113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125};
// The boxes of rifle magazines in the store's back room.
constexpr HLOID BACK_ROOM_AMMO[] = {150, 151, 152};
// Below this health he treats himself once a fight is over.
constexpr float WELL = 70.0f;

using player_fights::Apart;
using player_fights::Living;

inline float Health(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->IsUnit() ? static_cast<CHLOUnit*>(object)->health : 0.0f;
}

inline int32_t StatusOfObjective(int32_t index)
{
    const auto* objective = g_pLevelInformation ? g_pLevelInformation->GetObjective(index) : nullptr;
    return objective ? objective->status : -1;
}

// The lamp of a charge shows green once it is defused.
inline bool LampGreen(int32_t lamp)
{
    const LightRecord* record = g_pLights ? g_pLights->GetLight(lamp) : nullptr;
    return record && record->requestedDiffuse.r < 0.1f && record->requestedDiffuse.g > 0.9f;
}

class CTarvel07Win
{
public:
    explicit CTarvel07Win(CPlayer& player) : player(player), play(player, ENEMY_SIDE, SIGHT) {}

    // Where he is, the squad's health and what the game shows, for a
    // failure's message.
    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        std::string squad;
        for (HLOID id : SQUAD)
        {
            squad += " " + std::to_string(int(Health(id)));
            if (CHLO* man = CPlayer::Object(id))
                squad += " (" + std::to_string(int(man->GetPosition().x)) + " " +
                         std::to_string(int(man->GetPosition().z)) + ")";
        }
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.z)) + ", squad" + squad +
               ", screen " + std::to_string(g_CurrentScreenId) + ", mission " +
               std::to_string(CPlayer::MissionState()) + ", prompt \"" + player.PromptText() + "\"";
    }

    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }
    bool FaceAndFight(float within) { return play.FaceAndFight(within); }
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 150.0f)
    {
        return play.Advance(to, ms, reach);
    }
    void SquadFollows() { play.SquadFollows(); }

    // From the main menu's mission list through the briefing to the level's
    // start, and the opening watched.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    void FromMissionList()
    {
        play.StartFromMissionList(7, "Tarvel07.dll");
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the opening watched to its end and the fade after
    // it; the squad stands as it stood, none of it hurt.
    void Opening()
    {
        float before[4];
        for (size_t i = 0; i < 4; ++i)
            before[i] = Health(SQUAD[i]);
        ASSERT_TRUE(player.Until([] { return missionCutSceneRuns() != 0; }, 5000)) << Here();
        ASSERT_TRUE(player.Until([] { return missionCutSceneRuns() == 0 && CPlayer::Soldier(); }, 60000))
            << Here();
        player.Wait(2000);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Health(SQUAD[i]), before[i]) << "soldier " << SQUAD[i] << " hurt in the opening";
    }

    // The squad told to hold where it stands.
    void SquadHolds() { player.Order("ORDER_ALL_HOLD"); }

    // Whether the living squad lies (or, for false, none of it lies).
    static bool SquadLies(bool lying)
    {
        for (HLOID id : SQUAD)
        {
            auto* man = dynamic_cast<CHLOGrunt*>(CPlayer::Object(id));
            if (man && man->IsAlive() && man != CPlayer::Soldier() &&
                (man->stance == STANCE_CRAWL) != lying)
                return false;
        }
        return true;
    }

    // The squad told down on its faces, or up again: the key turns the
    // squad up only while he and all of it lie, so he lies down first, and
    // tells it again until it is as he wants it.
    void SquadDown(bool down)
    {
        for (int32_t tries = 0; tries < 4 && !SquadLies(down); ++tries)
        {
            if (!down)
                Stance(STANCE_CRAWL);
            player.Order("ORDER_ALL_PRONE", 1500);
        }
    }

    // He waits a while for the living squad to come within the distance of
    // the place.
    void SquadGathersAt(const FVEC3& place, float within)
    {
        player.Until(
            [&]
            {
                for (HLOID id : SQUAD)
                    if (Living(id) && Apart(CPlayer::Object(id)->GetPosition(), place) > within)
                        return false;
                return true;
            },
            30000);
    }

    // The living enemy soldiers south of the hall's wall (the yard and the
    // gate), as he hears them.
    static int32_t EnemiesBeforeTheHall()
    {
        int32_t count = 0;
        g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (static_cast<CHLOUnit*>(object)->IsAlive() &&
                                             object->GetPosition().z < 3000.0f)
                                             ++count;
                                     });
        return count;
    }

    // The squad held on the landing and told down on its faces (the landing
    // is open ground), he on a knee beside it facing the gate: the men of
    // the yard and the gate come at them through the gate one at a time and
    // are fought there, until none is left before the hall; then the squad
    // up again.
    void HoldTheLanding()
    {
        SquadHolds();
        SquadDown(true);
        Stance(STANCE_KNEEL);
        player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                if (!FaceAndFight(1500.0f))
                {
                    player.Until([&] { return std::fabs(player.SteerMouse(0.0f)) < 5.0f; }, 1000);
                    play.Fight();
                }
                player.Wait(500);
                return EnemiesBeforeTheHall() == 0;
            },
            240000);
        SquadDown(false);
        Stance(STANCE_WALK);
    }

    // Whether he hears a living enemy soldier within the distance of the
    // place.
    static bool HeardNear(const FVEC3& place, float within)
    {
        bool heard = false;
        g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (static_cast<CHLOUnit*>(object)->IsAlive() &&
                                             Apart(place, object->GetPosition()) < within)
                                             heard = true;
                                     });
        return heard;
    }

    // The living enemy soldiers within the distance, nearest first, as he
    // hears and glimpses them about him.
    static std::vector<HLOID> EnemiesNear(float within)
    {
        std::vector<std::pair<float, HLOID>> near;
        const FVEC3 here = CPlayer::Where();
        g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         const float apart = Apart(here, object->GetPosition());
                                         if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < within)
                                             near.emplace_back(apart, object->id);
                                     });
        std::sort(near.begin(), near.end());
        std::vector<HLOID> ids;
        for (const auto& [apart, id] : near)
            ids.push_back(id);
        return ids;
    }

    // He turns on the nearest enemy in his sight within the distance, or
    // else looks toward the nearest few he hears within it in turn, and
    // fights those he sees; whether he fought.
    bool LookAroundAndFight(float within)
    {
        const HLOID seen = player_fights::NearestInSight(ENEMY_SIDE, within);
        if (seen >= 0)
        {
            player_fights::FaceToward(player, seen, 1500);
            if (play.Fight())
                return true;
        }
        const std::vector<HLOID> near = EnemiesNear(within);
        for (size_t i = 0; i < near.size() && i < 3; ++i)
        {
            player_fights::FaceToward(player, near[i], 1500);
            if (play.Fight())
                return true;
        }
        return false;
    }

    // On a knee where he stands, looking toward the enemies he hears within
    // the distance and fighting whom he sees, until he has seen none for
    // the quiet time.
    void HoldAndFight(float within, uint32_t quiet = 6000, uint32_t ms = 120000)
    {
        HoldWhile([&] { return LookAroundAndFight(within); }, quiet, ms);
    }

    // On a knee where he stands, looking along the bearing and fighting
    // whom he sees (the nearest in his sight first), until he has seen none
    // for the quiet time.
    // Hurt below the health, he treats himself whenever he sees nobody.
    void HoldFacing(float bearing, float within, uint32_t quiet, uint32_t ms, float healBelow = 0.0f)
    {
        HoldWhile(
            [&]
            {
                const HLOID seen = player_fights::NearestInSight(ENEMY_SIDE, within);
                if (seen >= 0)
                    player_fights::FaceToward(player, seen, 1500);
                else
                    player.Until([&] { return std::fabs(player.SteerMouse(bearing)) < 5.0f; }, 1000);
                if (play.Fight())
                    return true;
                if (player_heals::Health() < healBelow)
                {
                    player_heals::Heal(player, healBelow);
                    Stance(STANCE_KNEEL);
                }
                return false;
            },
            quiet, ms);
    }

    // On a knee, the look-and-fight step again and again until it has
    // fought nobody for the quiet time.
    template <typename LookAndFight>
    void HoldWhile(LookAndFight&& lookAndFight, uint32_t quiet, uint32_t ms)
    {
        Stance(STANCE_KNEEL);
        uint32_t still = 0;
        player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                const uint32_t before = player.Time();
                still = lookAndFight() ? 0 : still + (player.Time() - before) + 500;
                player_fights::ReloadIfEmpty(player);
                player.Wait(500);
                return still >= quiet;
            },
            ms);
        Stance(STANCE_WALK);
    }

    // The squad left on the landing, through the gate alone to the crates
    // in the middle of the gate's yard, fought from a knee behind them; a
    // few steps past them to wake the yard's far men and back behind them to
    // fight them; treated after each fight; on to the hall's doorway, a step through it to wake its
    // posts and back before it to fight them; then the squad called up.
    void ThroughTheGate()
    {
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATE))) << Here();
        ASSERT_TRUE(Advance(FVEC3(0, 0, 2350), 240000, 80.0f)) << Here();
        HoldAndFight(1500.0f);
        player_heals::Heal(player, WELL);
        ASSERT_TRUE(Advance(FVEC3(0, 0, 2650), 240000, 80.0f)) << Here();
        ASSERT_TRUE(Advance(FVEC3(0, 0, 2350), 240000, 80.0f)) << Here();
        HoldAndFight(1500.0f);
        player_heals::Heal(player, WELL);
        ASSERT_TRUE(Advance(FVEC3(0, 0, 2850), 240000, 80.0f)) << Here();
        HoldAndFight(1500.0f);
        player_heals::Heal(player, WELL);
        // The step into the doorway only while he hears nobody waiting just
        // inside it: a man there is awake already and comes out to him.
        if (!HeardNear(FVEC3(-300, 0, 3350), 500.0f))
        {
            ASSERT_TRUE(Advance(FVEC3(0, 0, 3060), 240000, 40.0f)) << Here();
        }
        ASSERT_TRUE(Advance(FVEC3(400, 0, 2300), 240000, 80.0f)) << Here();
        HoldAndFight(2500.0f, 10000);
        SquadFollows();
        ASSERT_TRUE(Advance(FVEC3(0, 0, 3300))) << Here();
        HoldAndFight(2500.0f, 10000);
        EXPECT_TRUE(
            player.Until([] { return StatusOfObjective(OBJ_GATE) == OBJECTIVE_STATUS_COMPLETED; }, 3000))
            << Here();
    }

    // He turns his body to the bearing and leaves the mouse still (while
    // he turns, the screen offers nothing) until the screen offers the
    // action, a few seconds at most.
    template <typename Bearing>
    void UntilOffered(Bearing&& bearing, uint32_t action)
    {
        player.Until(
            [&]
            {
                float yaw = 0.0f, pitch = 0.0f;
                CPlayer::LookLine(yaw, pitch);
                if (std::fabs(CPlayer::Wrap(bearing() - yaw)) > 10.0f)
                    player.SteerMouse(bearing());
                return CPlayer::Local() && CPlayer::Local()->m_ContextAction == action;
            },
            4000);
    }

    // A charge defused as a player does it: at its place, facing its mark
    // (the objective's marker on the wall), the action key, and he waits,
    // fighting whom he sees, until its lamp turns green.
    bool Defuse(const Tarvel07Charge& charge, const FVEC3* approach = nullptr, bool thenFollow = true)
    {
        const FVEC3 place = CPlayer::RegionPlace(charge.region);
        // The squad held on the way, out of his reach: the action key at
        // the charge would tend to a wounded man beside him first.
        if (!Advance(approach ? *approach : FVEC3(0, 0, place.z)))
            return false;
        SquadHolds();
        if (!Advance(place, 240000, 120.0f))
            return false;
        for (int32_t tries = 0; tries < 6 && !LampGreen(charge.light); ++tries)
        {
            const FVEC3 mark = g_pWaypointManager->GetPosition(charge.waypoint);
            player.TurnToFace(mark, 3000);
            // The action key once the screen offers the charge.
            UntilOffered([&] { return CPlayer::Bearing(CPlayer::Where(), mark); }, CONTEXT_DEFUSE);
            player.Press("ACTION", 120);
            player.Until([&] { return LampGreen(charge.light); }, 15000);
            if (!LampGreen(charge.light))
            {
                FaceAndFight(1500.0f);
                player.WalkTo(CPlayer::RegionPlace(charge.region), 8000, 80.0f);
            }
        }
        if (thenFollow)
            SquadFollows();
        return LampGreen(charge.light);
    }

    // The store's drums that stand (the store's main stack among them).
    static std::vector<HLOID> DrumsStanding()
    {
        std::vector<HLOID> standing;
        for (HLOID id : STORE_DRUMS)
        {
            auto* drum = dynamic_cast<CHLOFeature*>(CPlayer::Object(id));
            if (drum && drum->IsActive() && drum->health > 0.0f)
                standing.push_back(id);
        }
        return standing;
    }

    // From before the store: a step onto the east edge of its floor (the
    // drums come into play), back to its front, and rounds from a knee down
    // the sights into the nearest drum until the store goes up; he waits
    // there until the last drum has gone and the fires are out; whether
    // the store is gone.
    bool BlowTheStore()
    {
        if (!Advance(FVEC3(900, 0, 6450), 240000, 80.0f) || !Advance(FVEC3(900, 0, 6850), 240000, 40.0f))
            return false;
        if (!Advance(FVEC3(0, 0, 6350), 240000, 80.0f))
            return false;
        Stance(STANCE_KNEEL);
        player_fights::Sights(player, true);
        for (int32_t shots = 0; shots < 30 && !DrumsStanding().empty(); ++shots)
        {
            HLOID nearest = -1;
            float best = 1e9f;
            for (HLOID id : DrumsStanding())
            {
                const float apart = Apart(CPlayer::Where(), CPlayer::Object(id)->GetPosition());
                if (apart < best)
                {
                    best = apart;
                    nearest = id;
                }
            }
            if (best > 1200.0f || best < 450.0f)
                break;
            player.ShootAt(nearest, 3000);
            player_fights::ReloadIfEmpty(player);
            player.Wait(300);
        }
        player_fights::Sights(player, false);
        player.Until([] { return DrumsStanding().empty(); }, 20000);
        player.Wait(8000);
        Stance(STANCE_WALK);
        return DrumsStanding().empty();
    }

    // From the level's start to the success screen: the gate and the hall's
    // doorway taken with the squad held on the landing, the squad called up
    // and the hall's first two charges defused; a game saved there and
    // loaded a walk on (he is back where he saved and plays on from there);
    // the hall's other two charges, the hall's end fought from beside the
    // mouth of the way past its crates with the squad held there, the store
    // blown from its front, its back room fought from behind its wall and
    // its doorway, the squad held in its east end and its magazines taken
    // while he pulls the lever, defuses
    // the fifth charge in its bay and fights the control rooms' guards from
    // its south end looking up it, the loading yard's reinforcements fought
    // from there too, and the squad
    // out by the way past the yard's crates to the extraction point.
    void Won()
    {
        Opening();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldTheLanding();
        ThroughTheGate();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (int32_t i = 0; i < 2; ++i)
            ASSERT_TRUE(Defuse(TARVEL07_CHARGES[i])) << "charge " << i << "; " << Here();

        player.SaveWalkOnAndLoad(
            [&] { ASSERT_TRUE(Advance(CPlayer::RegionPlace(TARVEL07_CHARGES[2].region))) << Here(); },
            [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_TRUE(LampGreen(TARVEL07_CHARGES[0].light) && LampGreen(TARVEL07_CHARGES[1].light))
            << "the defused charges stay so";
        SquadFollows();

        ASSERT_TRUE(Defuse(TARVEL07_CHARGES[2])) << "charge 2; " << Here();
        // The fourth by the south side of the climbing block.
        const FVEC3 southOfTheBlock(500, 0, 5400);
        ASSERT_TRUE(Defuse(TARVEL07_CHARGES[3], &southOfTheBlock)) << "charge 3; " << Here();
        // The hall's end: the squad brought along and held at the foot of the
        // way by the west wall, south of its mouth and looking up it; he up
        // the way to wake the hall's end and back beside the squad, where
        // they fight its men from a knee as they come down the way.
        HoldAndFight(2500.0f);
        const FVEC3 belowTheWay(-880, 0, 4800);
        const FVEC3 wayMouth(-900, 0, 5150);
        for (const FVEC3& place : {southOfTheBlock, FVEC3(-450, 0, 4950), belowTheWay})
            ASSERT_TRUE(Advance(place)) << Here();
        SquadGathersAt(belowTheWay, 400.0f);
        SquadHolds();
        HoldAndFight(2500.0f);
        ASSERT_TRUE(Advance(wayMouth, 240000, 80.0f)) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(HALL_END), 240000, 60.0f)) << Here();
        for (const FVEC3& place : {wayMouth, belowTheWay})
            ASSERT_TRUE(play.Advance(place, 240000, 60.0f, 400.0f)) << Here();
        const FVEC3 upTheWay(-900, 0, 5600);
        player.TurnToFace(upTheWay, 2000);
        HoldAndFight(3000.0f, 12000, 240000);
        player_heals::Heal(player, WELL);
        // Up the way with the squad, gathered at its north end to fight
        // whoever stands before the store, the second runner at his post
        // among them; the squad held there, he goes on alone out of the way
        // (the squad behind him, out of his path), on a knee at its mouth
        // looking east across the store's front, where the runner stands
        // in the open, until he sees nobody there, and on to the store's
        // front. The store's drums brought into play from the east edge of
        // its floor, well wide of them, and the store blown from its front
        // with a round into the nearest drum before anyone crosses it. Once
        // the drums have gone up the squad is called on.
        SquadFollows();
        const FVEC3 wayNorth(-900, 0, 6000);
        for (const FVEC3& place : {wayMouth, FVEC3(-900, 0, 5400), wayNorth})
            ASSERT_TRUE(Advance(place)) << Here();
        SquadGathersAt(wayNorth, 500.0f);
        HoldAndFight(2500.0f, 8000);
        SquadHolds();
        player_heals::Heal(player, WELL);
        for (const FVEC3& place : {FVEC3(-900, 0, 6100), FVEC3(-900, 0, 6350)})
            ASSERT_TRUE(Advance(place)) << Here();
        HoldFacing(90.0f, SIGHT, 8000, 120000);
        ASSERT_TRUE(Advance(FVEC3(0, 0, 6400))) << Here();
        ASSERT_TRUE(BlowTheStore()) << Here();
        // Through the store's middle wall to the east end of its back, the
        // squad still held: there, behind the back room's wall, he wakes the
        // men of the back room and fights them from a knee as they come
        // through its doorway; then again from the doorway, where he sees
        // into it; treated again, the squad called up, on to the control
        // rooms. The fifth charge is locked until the lever on the north wall
        // of its place is pulled.
        for (const FVEC3& place : {FVEC3(0, 0, 6900), FVEC3(0, 0, 7200), FVEC3(500, 0, 7300)})
            ASSERT_TRUE(Advance(place, 240000, 80.0f)) << Here();
        ASSERT_TRUE(Advance(FVEC3(500, 0, 7430), 240000, 30.0f)) << Here();
        HoldAndFight(2500.0f, 30000);
        player_heals::Heal(player, WELL);
        ASSERT_TRUE(Advance(FVEC3(0, 0, 7460), 240000, 60.0f)) << Here();
        HoldAndFight(2500.0f, 10000);
        player_heals::Heal(player, WELL);
        ASSERT_TRUE(Advance(FVEC3(0, 0, 7750), 240000, 60.0f)) << Here();
        HoldAndFight(2500.0f, 10000);
        player_heals::Heal(player, WELL);
        SquadFollows();
        HoldAndFight(2500.0f, 10000);
        const FVEC3 backRoomEast(450, 0, 7780);
        ASSERT_TRUE(Advance(backRoomEast, 240000, 80.0f)) << Here();
        SquadGathersAt(backRoomEast, 350.0f);
        SquadHolds();
        SquadDown(true);
        Stance(STANCE_WALK);
        // The boxes of magazines by the back room's north wall taken.
        for (HLOID box : BACK_ROOM_AMMO)
            player_sees::PickUp(player, box);
        // The squad held in the east end of the back room, out of the
        // control rooms' fight and out of the line of the store's back door
        // (the guards come at it through the door once the charges are
        // done), down on its faces; he goes on alone through the door,
        // narrow (a squad man in his way there he goes round, a step back
        // to the east and on again).
        for (const FVEC3& place : {FVEC3(0, 0, 7900), FVEC3(0, 0, 8150)})
        {
            for (int32_t tries = 0; tries < 4 && !Advance(place, 30000, 50.0f); ++tries)
                Advance(FVEC3(150, 0, 7800), 10000, 60.0f);
            ASSERT_LE(Apart(CPlayer::Where(), place), 50.0f) << Here();
        }
        ASSERT_TRUE(Advance(FVEC3(-350, 0, 8400), 240000, 100.0f)) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(LEVER_PLACE), 240000, 60.0f)) << Here();
        player.Until([&] { return std::fabs(player.SteerMouse(0.0f)) < 3.0f; }, 3000);
        // The action key once the screen offers the lever.
        UntilOffered([] { return 0.0f; }, CONTEXT_SWITCH);
        player.Press("ACTION", 120);
        player.Wait(7000);
        // He goes back to the doorway, through it and round the north end
        // of the crates before the fifth charge's bay to the fifth, and
        // fights the control rooms' guards, who wake with it, from a knee
        // there as they come round the crates.
        const FVEC3 intoTheBay(-650, 0, 9850);
        for (const FVEC3& place :
             {FVEC3(0, 0, 8850), FVEC3(0, 0, 9150), FVEC3(-150, 0, 10280), FVEC3(-650, 0, 10250), intoTheBay})
            ASSERT_TRUE(Advance(place, 240000, 60.0f)) << Here();
        ASSERT_TRUE(Defuse(TARVEL07_CHARGES[4], &intoTheBay, false)) << Here();
        EXPECT_TRUE(
            player.Until([] { return StatusOfObjective(OBJ_CHARGES) == OBJECTIVE_STATUS_COMPLETED; }, 3000));
        // He stays in the bay a good while, on a knee in its south-west
        // corner, well off the crates, looking up it to its way in: the
        // guards and the men the alarm sends up the works after the squad
        // come round the crates' north end into his sight; hurt, he treats
        // himself whenever he sees nobody. Treated until he is near whole
        // again.
        ASSERT_TRUE(Advance(FVEC3(-850, 0, 9150), 240000, 60.0f)) << Here();
        HoldFacing(0.0f, 3000.0f, 40000, 240000, WELL);
        player_heals::Heal(player, 95.0f);
        SquadDown(false);
        Stance(STANCE_WALK);
        SquadFollows();
        HoldAndFight(2500.0f, 8000);

        // The squad held in the bay; he steps out of the works into the loading
        // yard behind the crates across it, back to the bay's south-west
        // corner, and fights the reinforcements from a knee there as they come
        // round its crates;
        // treated, the squad called up, through the way by the yard's east wall
        // onto the road.
        SquadHolds();
        for (const FVEC3& place : {FVEC3(-650, 0, 9850), FVEC3(-500, 0, 10150)})
            ASSERT_TRUE(Advance(place, 240000, 80.0f)) << Here();
        for (const FVEC3& place : {FVEC3(-650, 0, 9850), FVEC3(-850, 0, 9150)})
            ASSERT_TRUE(Advance(place, 240000, 80.0f)) << Here();
        HoldFacing(0.0f, 3000.0f, 25000, 240000, WELL);
        player_heals::Heal(player, WELL);
        SquadFollows();
        for (const FVEC3& place :
             {FVEC3(-650, 0, 10250), FVEC3(-150, 0, 10280), FVEC3(900, 0, 10300), FVEC3(900, 0, 10650)})
            ASSERT_TRUE(Advance(place, 240000, 80.0f)) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(EXTRACTION_ROAD))) << Here();
        uint32_t told = player.Time();
        const bool ended = player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                FaceAndFight(2500.0f);
                // To the extraction point's far edge, so that the squad
                // trailing him stands in it too.
                const FVEC3 extraction = CPlayer::RegionPlace(EXTRACTION);
                Advance(FVEC3(extraction.x, extraction.y, extraction.z + 260.0f), 10000, 40.0f);
                if (player.Time() - told > 10000)
                {
                    SquadFollows();
                    told = player.Time();
                }
                player.Wait(1000);
                return false;
            },
            600000);
        ASSERT_TRUE(ended) << Here();
        ASSERT_EQ(player.UntilMissionEnd(300000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    CMissionPlay play;
};
} // namespace tarvel07_play

// Mission 1 played by the test player (support/play/Player.h), by the keys
// and the mouse alone: the campaign started from the front end's "New
// Campaign", the briefing read, the ride up the valley sat out in the truck,
// out of it at the stop, the squad told to follow, and on foot up the road
// through the village, the enemies in his view fought from a knee down the
// sights; the jeep at the narrows shot with the rifle's launcher, the hill's
// sniper sought out and shot, the men left behind walked in by the convoy,
// to the success screen and "continue" into mission 2. A game saved from the
// pause menu half way (the jeep burnt) and loaded again plays on to the same
// end. He holds his fire while a friend stands in his line of fire. Lost:
// he walks the squad up the road into the enemies' fire without a shot until
// all of it falls, and the mission fails with its failure screen.

#include "support/play/PlayerSkirmish.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr HLOID TRUCK = 195;
constexpr HLOID HILL_SNIPER = 81;
constexpr HLOID NARROWS_JEEP = 48;
constexpr HLOID CONVOY_MAN = 86;
constexpr HLOID CONVOY_VEHICLE = 266;
constexpr HLOID SQUAD[] = {0, 6, 7, 8};
constexpr int32_t ENEMY_SIDE = 1;
// The places on his way (the level's regions): past the truck's stop, the
// village's edge, its middle, past it, the hill's foot, the gate's line, the
// meeting place and where the squad gathers by the convoy.
constexpr int32_t PAST_THE_STOP = 21;
constexpr int32_t VILLAGE_GATE = 2;
constexpr int32_t VILLAGE_MIDDLE = 4;
constexpr int32_t PAST_THE_VILLAGE = 3;
constexpr int32_t HILL_FOOT = 5;
constexpr int32_t GATE_LINE = 20;
constexpr int32_t GATHER_POINT = 6;
// On the road at the narrows, where the jeep east of it is in sight.
const FVEC3 NARROWS_VIEW(700.0f, 0.0f, 13500.0f);
// How far he sees a man well enough to shoot at him.
constexpr float SIGHT = 3500.0f;
// How far off he takes on a man with the rifle from a knee.
constexpr float FIGHT_RANGE = 2000.0f;
// How near his line of fire a friend may stand before he holds his fire.
constexpr float FRIEND_CLEARANCE = 120.0f;

using player_fights::Apart;
using player_fights::Living;

bool InTheTruck()
{
    CHLOGrunt* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
    return soldier && soldier->vehicle;
}

// The enemy soldiers standing in his view within the range, nearest first.
std::vector<HLOID> EnemiesInView(float halfAngle = 45.0f, float range = FIGHT_RANGE)
{
    return player_fights::EnemiesInView(ENEMY_SIDE, range, halfAngle);
}

// A living friend (his squad, or the friendly side's men and villagers)
// stands on or near the line from his eye to the mark, short of it.
bool FriendInLine(HLOID mark)
{
    CHLO* target = CPlayer::Object(mark);
    CHLOUnit* self = CPlayer::Soldier();
    if (!target || !self || !g_pHLOManager)
        return false;
    const FVEC3 eye = CPlayer::Eye();
    const FVEC3 to = CPlayer::Middle(target);
    const FVEC3 line(to.x - eye.x, 0.0f, to.z - eye.z);
    const float length = std::sqrt(line.x * line.x + line.z * line.z);
    if (length < 1.0f)
        return false;
    bool blocked = false;
    for (const int32_t side : {0, 2})
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (object == self || !static_cast<CHLOUnit*>(object)->IsAlive())
                                             return;
                                         const FVEC3 at = object->GetPosition();
                                         const float dx = at.x - eye.x, dz = at.z - eye.z;
                                         const float along = (dx * line.x + dz * line.z) / length;
                                         const float across = std::fabs(dx * line.z - dz * line.x) / length;
                                         if (along > -50.0f && along < length - 50.0f &&
                                             across < FRIEND_CLEARANCE)
                                             blocked = true;
                                     });
    return blocked;
}

class Tarvel01Play : public ::testing::Test
{
protected:
    Tarvel01Play() : player("play-t01") {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }

    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.z)) + ", state " +
               std::to_string(AppState) + ", screen " + std::to_string(g_CurrentScreenId) + ", prompt \"" +
               player.PromptText() + "\"";
    }

    // Down the sights (the head view) to shoot, or back out of them to walk.
    void Sights(bool down) { player_fights::Sights(player, down); }

    // The stance key tapped until he holds the stance.
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // A shot at the mark when no friend stands in his line of fire; else
    // he holds his fire a moment (the friend moves on); whether he fired.
    bool Fire(HLOID mark, uint32_t ms = 3000)
    {
        if (FriendInLine(mark))
        {
            player.AimAt(mark, 400, [] { return false; });
            return false;
        }
        return player.ShootAt(mark, ms);
    }

    // The enemies in his view fought from a knee, nearest first, until none
    // is left in it; whether he fought.
    bool Fight(uint32_t ms = 60000)
    {
        bool fought = false;
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING && CPlayer::Soldier())
        {
            const std::vector<HLOID> enemies = EnemiesInView();
            if (enemies.empty())
                break;
            if (!fought)
            {
                Stance(STANCE_KNEEL);
                Sights(true);
            }
            fought = true;
            const HLOID enemy = enemies.front();
            player.Watch({enemy});
            Fire(enemy);
            player.Wait(200);
        }
        if (fought)
        {
            Sights(false);
            Stance(STANCE_WALK);
        }
        return fought;
    }

    // On foot to the place, a few steps at a time, fighting whom he sees on
    // the way; whether he got there in the time.
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 150.0f)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            if (Apart(CPlayer::Where(), to) <= reach)
                return true;
            Fight();
            player.WalkTo(to, 4000, reach);
        }
        return Apart(CPlayer::Where(), to) <= reach;
    }

    // The enemy sought where he is until he is seen, and shot at until he
    // falls; whether he fell.
    bool Hunt(HLOID enemy, uint32_t ms = 300000)
    {
        player.Watch({enemy});
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && Living(enemy) && CPlayer::MissionState() == MISSION_RUNNING)
        {
            CHLO* object = CPlayer::Object(enemy);
            const float apart = Apart(CPlayer::Where(), object->GetPosition());
            if (apart < SIGHT && CPlayer::InView(object, 60.0f))
            {
                Stance(STANCE_KNEEL);
                Sights(true);
                Fire(enemy);
                continue;
            }
            Sights(false);
            Fight();
            if (apart > 1200.0f)
                player.WalkTo(object->GetPosition(), 3000, 1200.0f);
            else
                player.Until(
                    [&] {
                        return std::fabs(player.SteerMouse(
                                   CPlayer::Bearing(CPlayer::Where(), object->GetPosition()))) < 5.0f;
                    },
                    2000);
        }
        Sights(false);
        Stance(STANCE_WALK);
        return !Living(enemy);
    }

    // From the main menu's "New Campaign" through the briefing to the truck.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartCampaign()) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel01.dll");
        ASSERT_TRUE(InTheTruck()) << "the squad rides in its truck";
    }

    // The ride sat out in the truck to its stop, and out of it by the action
    // key once the prompt says he may.
    void Ride()
    {
        FVEC3 last = CPlayer::Object(TRUCK)->GetPosition();
        uint32_t still = 0;
        const bool stopped = player.Until(
            [&]
            {
                const FVEC3 now = CPlayer::Object(TRUCK)->GetPosition();
                still = Apart(now, last) < 1.0f && now.z > 5000.0f ? still + CPlayer::FRAME_MS : 0;
                last = now;
                return still >= 2000;
            },
            240000);
        ASSERT_TRUE(stopped) << Here();
        const bool out = player.Until(
            [&]
            {
                if (!InTheTruck())
                    return true;
                if (CPlayer::Local()->m_ContextAction == CONTEXT_LEAVE_VEHICLE)
                {
                    player.Press("ACTION", 120);
                    player.Wait(1000);
                }
                return false;
            },
            60000);
        ASSERT_TRUE(out) << Here();
        // Round the truck's side and on up the road.
        const FVEC3 truck = CPlayer::Object(TRUCK)->GetPosition();
        const float side = CPlayer::Where().x < truck.x ? -450.0f : 450.0f;
        ASSERT_TRUE(player.WalkThrough(
            {FVEC3(truck.x + side, 0.0f, CPlayer::Where().z), FVEC3(truck.x + side, 0.0f, truck.z + 500.0f)},
            20000))
            << Here();
    }

    // The fire mode stepped on the weapon screen until the weapon in his
    // hands is of the class (the rifle's launcher or the rifle again);
    // whether it came.
    bool FireMode(int32_t weaponClass) { return player_skirmish::FireMode(player, weaponClass); }

    // The rounds in the weapon in his hands, as its panel shows them.
    static uint32_t HeldCount()
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
        return weapon ? weapon->GetCount() : 0u;
    }

    // The squad told to follow him: the order key held and "all follow".
    void SquadFollows()
    {
        player.Order("ORDER_ALL_FOLLOW");
    }

    // The first half: up the road past the truck's stop, through the village
    // and past it.
    void ThroughTheVillage()
    {
        for (const int32_t place : {PAST_THE_STOP, VILLAGE_GATE, VILLAGE_MIDDLE, PAST_THE_VILLAGE})
            ASSERT_TRUE(Advance(CPlayer::RegionPlace(place))) << "region " << place << "; " << Here();
    }

    // To the hill's foot and the jeep at the narrows shot from the road.
    void AtTheNarrows()
    {
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(HILL_FOOT))) << Here();
        ASSERT_TRUE(Advance(NARROWS_VIEW)) << Here();
        ASSERT_TRUE(FireMode(WEAPON_GRENADE_LAUNCHER)) << "the rifle's launcher";
        // The launcher's rounds while it has them, then the rifle, a
        // round at a time, until the jeep burns.
        const uint32_t until = player.Time() + 90000;
        while (player.Time() < until && Living(NARROWS_JEEP) && CPlayer::MissionState() == MISSION_RUNNING)
        {
            Fight();
            if (HeldCount() == 0)
                FireMode(WEAPON_GRENADE_LAUNCH_RIFLE);
            Stance(STANCE_KNEEL);
            Sights(true);
            const bool fired = Fire(NARROWS_JEEP, 2000);
            player.Wait(fired ? 600 : 200);
        }
        Sights(false);
        ASSERT_FALSE(Living(NARROWS_JEEP)) << Here();
        EXPECT_TRUE(FireMode(WEAPON_GRENADE_LAUNCH_RIFLE)) << "the rifle again";
    }

    // The second half: on to the meeting place, the hill's sniper sought
    // out and shot, and the squad gathered by the convoy until the mission
    // ends.
    void ToTheConvoy()
    {
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATE_LINE))) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATHER_POINT))) << Here();
        ASSERT_TRUE(Hunt(HILL_SNIPER)) << Here();
        // By the convoy until the squad is about him: a man left behind is
        // taken over (the squad keys, as his panel names him) and walked in.
        uint32_t told = player.Time();
        const bool ended = player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::Soldier())
                    return true;
                if (player.Time() - told > 10000)
                {
                    told = player.Time();
                    const FVEC3 middle = CPlayer::RegionPlace(GATHER_POINT);
                    for (const HLOID man : SQUAD)
                    {
                        const FVEC3 at = CPlayer::Object(man)->GetPosition();
                        if (!Living(man) ||
                            (std::fabs(at.x - middle.x) < 600.0f && std::fabs(at.z - middle.z) < 300.0f))
                            continue;
                        for (const char* key : {"GRUNT_1", "GRUNT_2", "GRUNT_3", "GRUNT_4"})
                            if (CPlayer::Soldier() && CPlayer::Soldier()->id != man)
                            {
                                player.Press(key);
                                player.Wait(600);
                            }
                        if (CPlayer::Soldier() && CPlayer::Soldier()->id == man)
                            Advance(middle, 30000, 100.0f);
                    }
                }
                player.Wait(1000);
                return false;
            },
            300000);
        ASSERT_TRUE(ended) << Here();
    }

    CPlayer player;
};
} // namespace

// From "New Campaign" the whole mission, a game saved from the pause menu
// at the narrows and loaded again a little further on (he is back where he
// saved and plays on from there), to the success screen and "continue" into
// mission 2.
TEST_F(Tarvel01Play, WonFromNewCampaign)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Ride();
    ASSERT_FALSE(HasFatalFailure());
    SquadFollows();
    ThroughTheVillage();
    ASSERT_FALSE(HasFatalFailure());

    AtTheNarrows();
    ASSERT_FALSE(HasFatalFailure());

    player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(Advance(CPlayer::RegionPlace(GATE_LINE))) << Here(); },
                             [&] { return Here(); });
    ASSERT_FALSE(HasFatalFailure());
    SquadFollows();

    ToTheConvoy();
    ASSERT_FALSE(HasFatalFailure());
    player.WonAndContinuedTo("Tarvel02.dll", 300000, [&] { return Here(); });
}

// The first minutes (the sanitizer build plays these): from "New Campaign"
// the ride to the truck's stop, out of it, the squad told to follow, and up
// the road to the village.
TEST_F(Tarvel01Play, FirstMinutesFromNewCampaign)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Ride();
    ASSERT_FALSE(HasFatalFailure());
    SquadFollows();
    ASSERT_TRUE(Advance(CPlayer::RegionPlace(PAST_THE_STOP))) << Here();
    ASSERT_TRUE(Advance(CPlayer::RegionPlace(VILLAGE_GATE))) << Here();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    // He waits at the village's edge for his men to come up from the stop.
    player.Until(
        []
        {
            for (const HLOID man : {SQUAD[1], SQUAD[2], SQUAD[3]})
                if (CPlayer::Object(man)->GetPosition().z <= 7000.0f)
                    return false;
            return true;
        },
        30000);
    // The squad came on behind him from the stop.
    for (const HLOID man : {SQUAD[1], SQUAD[2], SQUAD[3]})
        EXPECT_GT(CPlayer::Object(man)->GetPosition().z, 7000.0f) << man;
}

// Out of the truck, the squad told to follow, he walks up the road through
// the village and on past the narrows without a shot and stands in the
// enemies' sight; the squad falls about him, and so does he (and each man
// he is given after him, who walks in the same way), and the mission fails
// with its failure screen.
TEST_F(Tarvel01Play, LostByWalkingIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's middle runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Ride();
    ASSERT_FALSE(HasFatalFailure());
    SquadFollows();
    const auto failed = [] { return g_CurrentScreenId == SCREEN_FAILED; };
    for (int32_t man = 0; man < 4 && !failed() && CPlayer::Soldier(); ++man)
    {
        const HLOID soldier = CPlayer::Soldier()->id;
        const auto his = [soldier] { return CPlayer::Soldier() && CPlayer::Soldier()->id == soldier; };
        for (const FVEC3& place : {CPlayer::RegionPlace(PAST_THE_STOP), CPlayer::RegionPlace(VILLAGE_GATE),
                                   CPlayer::RegionPlace(VILLAGE_MIDDLE), CPlayer::RegionPlace(PAST_THE_VILLAGE),
                                   CPlayer::RegionPlace(HILL_FOOT), NARROWS_VIEW,
                                   NARROWS_VIEW + FVEC3(0.0f, 0.0f, 1500.0f)})
            if (his() && !failed())
                player.WalkTo(place, 60000, 150.0f);
        player.Until([&] { return failed() || !his(); }, 900000);
    }
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << Here();
}

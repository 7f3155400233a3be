#pragma once
// Mission 8 won by the test player (support/play/Player.h), by the keys and
// the mouse alone: the steps from the level's start to its success screen,
// played the same in the mission's own play and in the campaign's. The
// opening watched at the drop behind the gate's wall, where nobody shoots at
// the squad; he goes in alone through the gateway, defuses the forecourt's
// charge and falls back to the squad, where whoever it wakes must come
// through the gateway; then up the west side and down it again, and up the
// east side, each side of a court held at its gateway's half and at the gap
// in the wall across its middle and its posts shot at from there, the
// other five charges (his kit used on himself when hurt past half, and
// before he goes into a side), the truck's men where their truck waits, the
// vehicle shot with the rifle's launcher and then the rifle, and through
// the gap in the kerb to the pick-up, where the end cut-scene completes
// the mission. A game saved from the pause menu half way and loaded again
// plays on to the same end.

#include "support/play/PlayerSkirmish.h"

#include "support/levels/LevelWalker.h"

#include "game/GameOptions.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "script/CutSceneControl.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>
namespace tarvel08_play
{
constexpr HLOID SQUAD[] = {0, 3, 4, 5};
constexpr HLOID VEHICLE = 71;
constexpr int32_t ENEMY_SIDE = 1;
// The charges in the order he meets them, and the place (the level's
// region) each is defused from.
constexpr HLOID CHARGES[] = {161, 170, 171, 172, 173, 174};
constexpr int32_t CHARGE_PLACES[] = {22, 23, 24, 25, 26, 27};
// The red lamp that burns by each charge until it is defused.
constexpr int32_t CHARGE_LAMPS[] = {5, 6, 4, 7, 8, 9};
constexpr int32_t TRUCK_YARD = 7;
// The soldier's action while he is at work on a charge.
constexpr int32_t DEFUSING = 113;
constexpr int32_t EXTRACTION = 28;
// The forecourt inside the gateway, and its passages west and east round
// the screen wall into the yard.
const FVEC3 GATEWAY(0.0f, 0.0f, -4600.0f);
const FVEC3 BY_THE_SQUAD(-700.0f, 0.0f, -5900.0f);
const FVEC3 FORECOURT_WEST(-1000.0f, 0.0f, -4150.0f);
const FVEC3 FORECOURT_EAST(1000.0f, 0.0f, -4150.0f);
const FVEC3 WEST_PASSAGE(-2200.0f, 0.0f, -4100.0f);
const FVEC3 EAST_PASSAGE(2200.0f, 0.0f, -4100.0f);
// The north end of the wall between the truck's yard and the road, on the
// yard's side.
const FVEC3 YARD_CORNER(1150.0f, 0.0f, 3300.0f);
// South of the extraction place's kerb, in sight of where the truck waits.
const FVEC3 TOWARD_THE_TRUCK(1900.0f, 0.0f, 3900.0f);
// The screen wall's north face (it spans x -1500 to 1500).
constexpr float SCREEN_WALL_Z = -3810.0f;
// How far he sees a man well enough to shoot at him.
constexpr float SIGHT = 4500.0f;
// How near a man must come for him to spend rounds on him on the way.
constexpr float FIGHT_RANGE = 2500.0f;
// How near a man must come in the north, where the pair walks about far
// off, for him to spend rounds on him (he closes in on them instead).
constexpr float NORTH_RANGE = 1500.0f;
// How near a man must come for him to shoot from where he holds.
constexpr float HOLD_RANGE = 2000.0f;
// How near he hears a man move and fight about him.
constexpr float HEARING = 3000.0f;

using player_fights::Apart;
using player_fights::Living;

// The object is in sight of his soldier's head, nothing between (what he
// can shoot at, not what the camera over him shows past a wall).
inline bool InSightOfHead(CHLO* object)
{
    if (!object || !CPlayer::Soldier() || !g_pEnvironment)
        return false;
    const FVEC3 head = CPlayer::Where() + FVEC3(0.0f, 150.0f, 0.0f);
    CollisionResult hit;
    if (!g_pEnvironment->LineTestAllZones(head, CPlayer::Middle(object), &hit, 0))
        return true;
    return hit.owner == object || (object->instance && hit.instance == object->instance);
}

// The nearest living enemy soldier within the distance that he sees or
// hears about him, in his sight all round (none: -1); with anyone, the
// nearest whether in sight or not.
inline HLOID NearestEnemy(float within, bool anyone = false)
{
    HLOID nearest = -1;
    float best = within;
    const FVEC3 here = CPlayer::Where();
    if (!g_pHLOManager)
        return nearest;
    g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     const float apart = Apart(here, object->GetPosition());
                                     if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < best &&
                                         (anyone || InSightOfHead(object)))
                                     {
                                         best = apart;
                                         nearest = object->id;
                                     }
                                 });
    return nearest;
}

// Whether he hears an enemy soldier on the move within his hearing: one
// who has stepped from where he stood when last listened for (the places
// kept between calls).
inline bool Heard(std::map<HLOID, FVEC3>& places)
{
    bool heard = false;
    const FVEC3 here = CPlayer::Where();
    if (!g_pHLOManager)
        return heard;
    g_pHLOManager->ForEachActive(ENEMY_SIDE, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     const FVEC3 at = object->GetPosition();
                                     const auto was = places.find(object->id);
                                     const bool moved = was == places.end() || Apart(was->second, at) > 40.0f;
                                     places[object->id] = at;
                                     if (static_cast<CHLOUnit*>(object)->IsAlive() && moved &&
                                         Apart(here, at) < HEARING)
                                         heard = true;
                                 });
    return heard;
}

// One of the squad (other than his own soldier) stands near his line of
// fire to the man, short of him.
inline bool SquadInLine(HLOID enemy)
{
    CHLO* mark = CPlayer::Object(enemy);
    CHLO* own = CPlayer::Soldier();
    if (!mark || !own)
        return false;
    const FVEC3 from = CPlayer::Where();
    const FVEC3 line = mark->GetPosition() - from;
    const float length2 = line.x * line.x + line.z * line.z;
    if (length2 < 1.0f)
        return false;
    for (HLOID man : SQUAD)
    {
        auto* unit = dynamic_cast<CHLOUnit*>(CPlayer::Object(man));
        if (!unit || unit == own || !unit->IsAlive())
            continue;
        const FVEC3 to = unit->GetPosition() - from;
        const float along = (to.x * line.x + to.z * line.z) / length2;
        if (along <= 0.0f || along >= 1.0f)
            continue;
        const float dx = to.x - line.x * along, dz = to.z - line.z * along;
        if (dx * dx + dz * dz < 90.0f * 90.0f)
            return true;
    }
    return false;
}

// The message the level shows across the screen holds the words.
inline bool ScreenSays(const char16_t* words)
{
    return g_pScreenEffects && g_pScreenEffects->IsMessageActive() && g_pScreenEffects->GetMessage() &&
           std::u16string(g_pScreenEffects->GetMessage()).find(words) != std::u16string::npos;
}

class CTarvel08Win
{
public:
    explicit CTarvel08Win(CPlayer& player) : player(player) {}

    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        std::string squad;
        for (HLOID man : SQUAD)
            if (auto* unit = dynamic_cast<CHLOUnit*>(CPlayer::Object(man)))
                squad += " " + std::to_string(int(unit->health));
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOItem* held = soldier ? soldier->GetHeldWeapon() : nullptr;
        CHLOItem* kit = soldier ? soldier->FindMediKit() : nullptr;
        return "kit " + std::to_string(kit ? int(kit->GetCount()) : -1) + ", at " + std::to_string(int(at.x)) + " " +
               std::to_string(int(at.z)) + ", t " +
               std::to_string(player.Time()) + ", rounds " + std::to_string(held ? int(held->GetCount()) : -1) +
               ", screen " + std::to_string(g_CurrentScreenId) +
               ", mission " + std::to_string(CPlayer::MissionState()) + ", squad" + squad + ", prompt \"" +
               player.PromptText() + "\"";
    }
    bool Heard() { return tarvel08_play::Heard(m_places); }
    void Sights(bool down) { player_fights::Sights(player, down); }
    void Stance(int32_t wanted) { player_fights::Stance(player, wanted); }

    // The enemies near enough and in his sight fought from a knee where he
    // is, nearest first, until none is left; whether he fought.
    bool Fight()
    {
        if (NearestEnemy(m_fightRange) < 0)
            return false;
        // Held where he is, the way he looks, until nobody near is in sight
        // a short while.
        float bearing = 0.0f, pitch = 0.0f;
        CPlayer::LookLine(bearing, pitch);
        HoldAndFight(bearing, 1200, 60000, false, m_fightRange);
        return true;
    }

    // Turned toward the nearest enemy about him (so that he comes into view),
    // and fought; whether one was near.
    bool FaceAndFight(float within)
    {
        const HLOID enemy = NearestEnemy(within);
        if (enemy < 0)
            return false;
        player_fights::FaceToward(player, enemy);
        Fight();
        return true;
    }

    // On foot to the place, a few steps at a time, fighting whom he sees on
    // the way (low: on a knee, where he steps into the sight of posts he
    // knows); whether he got there in the time.
    bool Advance(const FVEC3& to, uint32_t ms = 240000, float reach = 120.0f, bool low = false)
    {
        const uint32_t until = player.Time() + ms;
        while (player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING &&
               Apart(CPlayer::Where(), to) > reach)
        {
            FaceAndFight(m_fightRange);
            if (low)
                Stance(STANCE_KNEEL);
            player.WalkTo(to, 2000, reach);
        }
        if (low)
            Stance(STANCE_WALK);
        return Apart(CPlayer::Where(), to) <= reach;
    }

    // The weapon screen held open and stepped with its scroll keys until
    // the item is the one it shows; whether it came.
    bool ScreenTo(CHLOItem* item)
    {
        CLocalPlayer* local = CPlayer::Local();
        const char* step = "INVENTORY_DOWN";
        for (int32_t i = 0; i < 12 && local->SelectedScreenItem() != item; ++i)
        {
            CHLOItem* selected = local->SelectedScreenItem();
            player.Press(step);
            player.Wait(160);
            if (local->SelectedScreenItem() == selected)
                step = step[10] == 'D' ? "INVENTORY_UP" : "INVENTORY_DOWN";
        }
        return local->SelectedScreenItem() == item;
    }

    // Hurt past half and with nobody about, his medical kit used on himself
    // from the weapon screen (a use a second, while it lasts and he is
    // short), and the screen stepped back to his rifle before it closes.
    void Heal(float below = 0.5f)
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOItem* kit = soldier ? soldier->FindMediKit() : nullptr;
        CHLOItem* rifle = soldier ? soldier->GetHeldWeapon() : nullptr;
        if (!kit || !rifle || kit->GetCount() == 0 || soldier->health > below * soldier->startHealth)
            return;
        player.Hold("INVENTORY");
        player.Until([] { return CPlayer::Local()->m_WeaponScreenOpen != 0; }, 1000);
        if (ScreenTo(kit))
            for (int32_t use = 0; use < 3 && kit->GetCount() > 0 && soldier->health < 0.8f * soldier->startHealth;
                 ++use)
            {
                player.Press("INVENTORY_USE");
                player.Wait(1100);
            }
        ScreenTo(rifle);
        player.Release("INVENTORY");
        player.Wait(400);
    }

    // Kneeling where he is, down his sights, looking the way given, he
    // turns on whoever comes into sight about him and shoots, until nobody
    // has for the quiet time (and, listening, nobody is heard near).
    void HoldAndFight(float bearing, uint32_t quietMs, uint32_t ms = 180000, bool listening = true,
                      float range = HOLD_RANGE)
    {
        uint32_t quiet = 0;
        const uint32_t until = player.Time() + ms;
        Stance(STANCE_KNEEL);
        Sights(true);
        while (player.Time() < until && quiet < quietMs && CPlayer::MissionState() == MISSION_RUNNING &&
               CPlayer::Soldier())
        {
            // His rounds kept for men near enough to hit (those further off
            // are the squad's and its friends').
            const HLOID enemy = NearestEnemy(range);
            if (enemy >= 0)
            {
                quiet = 0;
                // Too close to bring the sights onto: a step back first.
                if (Apart(CPlayer::Where(), CPlayer::Object(enemy)->GetPosition()) < 300.0f)
                {
                    player.Until(
                        [&]
                        {
                            return std::fabs(player.SteerMouse(CPlayer::Bearing(
                                       CPlayer::Where(), CPlayer::Object(enemy)->GetPosition()))) < 10.0f;
                        },
                        1000);
                    player.Press("BACKWARD", 600);
                }
                // One of his own between him and the man: a step aside
                // first, not a round into his back.
                if (SquadInLine(enemy))
                {
                    player.Press(m_sideStep++ % 2 ? "STRAFE_RIGHT" : "STRAFE_LEFT", 400);
                    continue;
                }
                player.ShootAt(enemy, 2000);
                player.Wait(120);
                continue;
            }
            Heal();
            player.Until([&] { return std::fabs(player.SteerMouse(bearing)) < 5.0f; }, 400);
            player.Wait(200);
            // Quiet once nobody is heard on the move near either (a man
            // standing at his post makes no sound).
            quiet = listening && Heard() ? 0 : quiet + 400;
        }
        Sights(false);
        Stance(STANCE_WALK);
    }

    // The charge's red lamp is out (he sees it from where he is).
    static bool LampOut(size_t i) { return g_pLights && !g_pLights->IsEnabled(CHARGE_LAMPS[i]); }

    // At the charge's place, facing the charge, the use key pressed when the
    // prompt asks for it, until the charge is defused; whether it was.
    bool Defuse(size_t i)
    {
        CHLO* charge = CPlayer::Object(CHARGES[i]);
        // Close before the charge, on its south side (its place's middle is
        // a little further off than the prompt's reach).
        const FVEC3 before = charge->GetPosition() - FVEC3(0.0f, 0.0f, 130.0f);
        if (!Advance(before))
            return false;
        bool started = false;
        for (int32_t tries = 0; tries < 12 && CPlayer::MissionState() == MISSION_RUNNING; ++tries)
        {
            // Set to work and left for a fight, it may have been finished
            // meanwhile: its lamp has gone out.
            if (started && (ScreenSays(u"defused") || LampOut(i)))
                return true;
            // Nobody in sight about him first: whoever can see him kneeling
            // there is fought, however far.
            if (NearestEnemy(SIGHT) >= 0)
                HoldAndFight(0.0f, 2000, 60000, false, SIGHT);
            player.WalkTo(before, 10000, 40.0f);
            player.Until(
                [&] {
                    return std::fabs(player.SteerMouse(
                               CPlayer::Bearing(CPlayer::Where(), charge->GetPosition()))) < 3.0f;
                },
                2000);
            if (!player.Until([] { return ScreenSays(u"to defuse"); }, 4000))
                continue;
            player.Press("ACTION", 120);
            started = true;
            // At work on it until it is defused, or someone comes into sight.
            bool seen = false;
            const bool defused = player.Until(
                [&]
                {
                    seen = NearestEnemy(SIGHT) >= 0;
                    return seen || ScreenSays(u"defused");
                },
                20000);
            if (defused && !seen)
                return true;
            // Someone in sight while he is at work: the use key again stops
            // it (the work done is kept) and frees his hands to fight.
            if (seen && AtWork())
            {
                player.Press("ACTION", 120);
                player.Until([] { return !AtWork(); }, 2000);
            }
        }
        return false;
    }

    // His soldier is at work on a charge.
    static bool AtWork()
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        return soldier && soldier->action == DEFUSING;
    }

    bool FireMode(int32_t weaponClass) { return player_skirmish::FireMode(player, weaponClass); }



    // Into the forecourt and its charge defused; back out to the squad
    // behind the wall, where whoever the charge wakes must come through the
    // gateway, and the gateway held until nobody has come for a while.
    void TheForecourt()
    {
        ASSERT_TRUE(Advance(GATEWAY)) << Here();
        ASSERT_TRUE(Defuse(0)) << Here();
        ASSERT_TRUE(Advance(BY_THE_SQUAD)) << Here();
        HoldAndFight(0.0f, 30000);
    }

    // On to the place and held there, kneeling, until nobody has come into
    // sight for the quiet time.
    void HoldAt(const FVEC3& place, uint32_t quietMs = 8000, float range = HOLD_RANGE)
    {
        ASSERT_TRUE(Advance(place)) << Here();
        HoldAndFight(0.0f, quietMs, 180000, true, range);
    }

    // A charge defused and the men it wakes fought.
    void DefuseAndHold(size_t i)
    {
        ASSERT_TRUE(Defuse(i)) << CHARGES[i] << " " << Here();
        HoldAndFight(0.0f, 20000);
    }

    // Up to a court's gateway from the south on the side given (-1 west,
    // 1 east), held behind the wall across its approach until its men that
    // come round it are down, round that wall's end and through the half of
    // the gateway on that side.
    void ThroughGateway(float z, float side)
    {
        ASSERT_TRUE(Advance(FVEC3(side * 1300.0f, 0.0f, z - 500.0f))) << Here();
        HoldAt(FVEC3(side * 500.0f, 0.0f, z - 500.0f));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        BeforeGateway(z, side);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // Inside, the posts along that half's wall shot at from the gateway
        // before he crosses it, however far.
        HoldAt(FVEC3(side * 260.0f, 0.0f, z + 300.0f), 8000, SIGHT);
    }

    // From the court south of the gateway round the end of the wall across
    // its approach to the gateway's half on the side given.
    void BeforeGateway(float z, float side)
    {
        for (const FVEC3& place : {FVEC3(side * 1300.0f, 0.0f, z - 500.0f), FVEC3(side * 1300.0f, 0.0f, z - 190.0f)})
            ASSERT_TRUE(Advance(place)) << Here();
        // Along the wall into the gateway's sight on a knee.
        ASSERT_TRUE(Advance(FVEC3(side * 260.0f, 0.0f, z - 190.0f), 240000, 120.0f, true)) << Here();
    }

    // Back out of a court's half by the gateway's half he came in by, and in
    // by the other half.
    void OtherHalf(float z, float side)
    {
        // Whole before he goes in.
        Heal(0.7f);
        for (const FVEC3& place : {FVEC3(side * 260.0f, 0.0f, z + 300.0f), FVEC3(side * 260.0f, 0.0f, z - 190.0f),
                                   FVEC3(-side * 260.0f, 0.0f, z - 190.0f)})
            ASSERT_TRUE(Advance(place)) << Here();
        HoldAt(FVEC3(-side * 260.0f, 0.0f, z + 300.0f), 8000, SIGHT);
    }

    // Back out through the gateway to the squad behind the wall, and held
    // there until nobody has come for a while.
    void FallBack()
    {
        const FVEC3 here = CPlayer::Where();
        const bool west = here.x < 0.0f;
        // North of the screen wall: round its end by the passage first.
        if (here.z > SCREEN_WALL_Z)
        {
            ASSERT_TRUE(Advance(FVEC3(west ? -2200.0f : 2200.0f, 0.0f, SCREEN_WALL_Z + 250.0f))) << Here();
            ASSERT_TRUE(Advance(west ? WEST_PASSAGE : EAST_PASSAGE)) << Here();
        }
        if (CPlayer::Where().z > GATEWAY.z + 200.0f)
        {
            ASSERT_TRUE(Advance(west ? FORECOURT_WEST : FORECOURT_EAST)) << Here();
        }
        ASSERT_TRUE(Advance(GATEWAY)) << Here();
        ASSERT_TRUE(Advance(BY_THE_SQUAD)) << Here();
        HoldAndFight(0.0f, 20000);
    }

    // Round the screen wall into the first court, each of its two bands
    // stepped into and the men they wake met back at the gateway with the
    // squad; the court's charge defused.
    void TheFirstCourt()
    {
        for (const FVEC3& band : {FVEC3(-2200.0f, 0.0f, -3400.0f), FVEC3(-2200.0f, 0.0f, -2800.0f)})
        {
            ToTheWestPassage();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            HoldAt(band, 2000);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            FallBack();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        ToTheWestPassage();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        DefuseAndHold(1);
    }

    // Through the gateway and across the forecourt, and round the screen
    // wall's west end, where the first court's west posts look on, on a
    // knee.
    void ToTheWestPassage()
    {
        ASSERT_TRUE(Advance(GATEWAY)) << Here();
        ASSERT_TRUE(Advance(FORECOURT_WEST)) << Here();
        ASSERT_TRUE(Advance(WEST_PASSAGE, 240000, 120.0f, true)) << Here();
    }

    // Walked back the way given, held a while at each place (the men the
    // courts woke behind him come that way).
    void WalkBack(std::initializer_list<FVEC3> places)
    {
        for (const FVEC3& place : places)
        {
            HoldAt(place, 4000);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }

    // Up the west side: through the second court's gateway, its west half
    // crossed (its posts met from the gateway, then from the gap in the wall
    // across its middle) and its charge defused; on through the third
    // court's gateway, its west half crossed the same way and its charge
    // defused; back down the west side and across to the east side, where
    // the second court's east half is crossed and its charge defused.
    void TheSecondCourt()
    {
        ThroughGateway(-2150.0f, -1.0f);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(-500.0f, 0.0f, -1300.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(-500.0f, 0.0f, -850.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        DefuseAndHold(3);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ThroughGateway(-200.0f, -1.0f);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(-500.0f, 0.0f, 800.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(-500.0f, 0.0f, 1250.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        DefuseAndHold(5);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        WalkBack({FVEC3(-1300.0f, 0.0f, 1600.0f), FVEC3(-1300.0f, 0.0f, 1300.0f), FVEC3(-500.0f, 0.0f, 1250.0f), FVEC3(-500.0f, 0.0f, 800.0f), FVEC3(-260.0f, 0.0f, 100.0f),
                  FVEC3(-260.0f, 0.0f, -390.0f), FVEC3(-1300.0f, 0.0f, -390.0f), FVEC3(-1300.0f, 0.0f, -700.0f),
                  FVEC3(-500.0f, 0.0f, -850.0f), FVEC3(-500.0f, 0.0f, -1300.0f), FVEC3(-260.0f, 0.0f, -1850.0f)});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        OtherHalf(-2150.0f, -1.0f);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        DefuseAndHold(2);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(500.0f, 0.0f, -1300.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(500.0f, 0.0f, -850.0f), 8000, SIGHT);
    }

    // Up the east side through the third court's gateway, its east half
    // crossed and its charge defused, and up through its gap.
    void TheThirdCourt()
    {
        ThroughGateway(-200.0f, 1.0f);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        DefuseAndHold(4);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(500.0f, 0.0f, 800.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(500.0f, 0.0f, 1250.0f), 8000, SIGHT);
    }

    // Through the last cross wall's gateway into the north: the truck's
    // yard held, then up toward the truck where it waits and its men fought
    // until the vehicle comes out (the first of them down sends it), the
    // vehicle shot with the rifle's launcher, and the pick-up reached, where
    // the end plays.
    void TheNorth()
    {
        ASSERT_TRUE(Advance(FVEC3(1300.0f, 0.0f, 1400.0f))) << Here();
        HoldAt(FVEC3(500.0f, 0.0f, 1400.0f));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // Whole before he goes north.
        Heal(0.7f);
        BeforeGateway(1900.0f, 1.0f);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // Through the gateway into the lane behind the screen wall north of
        // it, along the lane to its east end, and round it.
        HoldAt(FVEC3(260.0f, 0.0f, 2040.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        HoldAt(FVEC3(1550.0f, 0.0f, 2040.0f), 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Heal(0.7f);
        // (the truck's men, and the pair they send for, are left until he
        // is near enough to hit them: his rounds spent on them far off are
        // gone when they come near)
        m_fightRange = NORTH_RANGE;
        HoldAt(CPlayer::RegionPlace(TRUCK_YARD), 20000, NORTH_RANGE);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const uint32_t until = player.Time() + 240000;
        while (!Living(VEHICLE) && player.Time() < until && CPlayer::MissionState() == MISSION_RUNNING)
        {
            // Up toward the truck where it waits, and its men fought; whole
            // before each step up.
            Heal(0.7f);
            Advance(TOWARD_THE_TRUCK, 30000);
            HoldAndFight(0.0f, 2000, 30000, true, NORTH_RANGE);
        }
        ASSERT_TRUE(Living(VEHICLE)) << "the vehicle comes out; " << Here();
        ASSERT_TRUE(FireMode(WEAPON_GRENADE_LAUNCHER)) << "the rifle's launcher";
        // The launcher's rounds while it has them, then the rifle, until the
        // vehicle burns.
        for (int32_t i = 0; i < 200 && Living(VEHICLE) && CPlayer::MissionState() == MISSION_RUNNING; ++i)
        {
            Fight();
            auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
            CHLOWeapon* weapon = soldier ? soldier->GetHeldWeapon() : nullptr;
            if (weapon && weapon->WeaponClass() == WEAPON_GRENADE_LAUNCHER && weapon->GetCount() == 0)
                FireMode(WEAPON_GRENADE_LAUNCH_RIFLE);
            Stance(STANCE_KNEEL);
            Sights(true);
            player.ShootAt(VEHICLE, 2000);
        }
        Sights(false);
        ASSERT_FALSE(Living(VEHICLE)) << Here();
        EXPECT_TRUE(FireMode(WEAPON_GRENADE_LAUNCH_RIFLE)) << "the rifle again";
        // Whoever the vehicle's end brings out met where he is (his rounds
        // no longer kept: the vehicle was what they were kept for), and
        // whole again; then on to the north end of the wall between the
        // yard and the road, and whoever he sees on the road from its corner
        // fought however far, before he steps out for the pick-up.
        m_fightRange = FIGHT_RANGE;
        HoldAndFight(0.0f, 8000, 60000, true, FIGHT_RANGE);
        Heal(0.7f);
        HoldAt(YARD_CORNER, 8000, SIGHT);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Heal(0.7f);
        // Through the gap in the extraction place's kerb; there the end
        // cut-scene takes him (and the mission ends).
        ASSERT_TRUE(Advance(FVEC3(0.0f, 0.0f, 4100.0f)) || CPlayer::MissionState() != MISSION_RUNNING) << Here();
        ASSERT_TRUE(Advance(CPlayer::RegionPlace(EXTRACTION), 240000, 100.0f) ||
                    CPlayer::MissionState() != MISSION_RUNNING)
            << Here();
    }

    // From the main menu's mission list through the briefing to the drop,
    // the opening watched to its end.
    void Start()
    {
        FromMissionList();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Opening();
    }
    // From the main menu's mission list through the briefing.
    void FromMissionList()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(player.StartMission(8)) << Here();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Tarvel08.dll");
        ASSERT_EQ(getCheatOption1(), 0);
    }
    // The level's start: the opening watched at the drop to its end.
    void Opening()
    {
        ASSERT_TRUE(player.Until([] { return CutSceneFlagSet() != 0; }, 5000)) << "the opening plays";
        ASSERT_TRUE(player.Until([] { return CutSceneFlagSet() == 0 && CPlayer::LevelRuns(); }, 30000))
            << Here();
        player.Wait(1000);
    }

    // From the level's start to the success screen: the forecourt and the
    // first court, up the west side and down it, the second court's east
    // half; a game saved there and loaded a walk on (he is back where he
    // saved and plays on from there); the third court's east half and the
    // north, to the pick-up, where the end cut-scene plays and the success
    // screen follows.
    void Won()
    {
        Opening();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TheForecourt();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TheFirstCourt();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TheSecondCourt();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        player.SaveWalkOnAndLoad([&] { ASSERT_TRUE(Advance(FVEC3(1300.0f, 0.0f, -700.0f))) << Here(); },
                                 [&] { return Here(); });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        TheThirdCourt();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        TheNorth();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(player.UntilMissionEnd(300000), CPlayer::MissionEnd::SUCCESS) << Here();
    }

    CPlayer& player;
    // Where each enemy stood when he last listened.
    std::map<HLOID, FVEC3> m_places;
    // The side of his next step aside.
    int32_t m_sideStep = 0;
    // How near a man must come for him to spend rounds on him on the way.
    float m_fightRange = FIGHT_RANGE;
};
} // namespace tarvel08_play

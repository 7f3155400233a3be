#pragma once
// How the test player (support/play/Player.h) fights on a mission: the
// enemies he sees, down the sights from a knee, and the stance key tapped to
// the stance he wants. Reads the game to decide; acts by keys and mouse only.

#include "support/play/Player.h"

#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace player_fights
{
// How far apart two places are on the ground.
inline float Apart(const FVEC3& a, const FVEC3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// The unit is in play and alive.
inline bool Living(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->IsActive() && object->IsUnit() && static_cast<CHLOUnit*>(object)->IsAlive();
}

// The side's soldiers standing in his view within his sight, nearest first.
inline std::vector<HLOID> EnemiesInView(int32_t side, float sight, float halfAngle = 45.0f)
{
    std::vector<std::pair<float, HLOID>> seen;
    if (!g_pHLOManager || !CPlayer::Soldier())
        return {};
    const FVEC3 here = CPlayer::Where();
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     const float apart = Apart(here, object->GetPosition());
                                     if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < sight &&
                                         CPlayer::InView(object, halfAngle))
                                         seen.emplace_back(apart, object->id);
                                 });
    std::sort(seen.begin(), seen.end());
    std::vector<HLOID> ids;
    for (const auto& [apart, id] : seen)
        ids.push_back(id);
    return ids;
}

// The nearest living soldier of the side within the distance, only of
// those he can see from where he stands whichever way he faces when
// `seen`, passing over those `skip(id, apart)` names (none: -1).
template <class Skip> HLOID Nearest(int32_t side, float within, bool seen, Skip skip)
{
    HLOID nearest = -1;
    float best = within;
    const FVEC3 here = CPlayer::Where();
    if (!g_pHLOManager)
        return nearest;
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     const float apart = Apart(here, object->GetPosition());
                                     if (static_cast<CHLOUnit*>(object)->IsAlive() && apart < best &&
                                         (!seen || CPlayer::InView(object, 180.0f)) && !skip(object->id, apart))
                                     {
                                         best = apart;
                                         nearest = object->id;
                                     }
                                 });
    return nearest;
}

inline HLOID Nearest(int32_t side, float within, bool seen)
{
    return Nearest(side, within, seen, [](HLOID, float) { return false; });
}

// The nearest living soldier of the side within the distance, as he hears
// and glimpses them about him (none: -1).
inline HLOID NearestEnemy(int32_t side, float within)
{
    return Nearest(side, within, false);
}

// The nearest living soldier of the side within the distance that he can
// see from where he stands, whichever way he faces (none: -1).
inline HLOID NearestInSight(int32_t side, float within)
{
    return Nearest(side, within, true);
}

// A living man of his own side or a friendly one (sides 0 and 2) stands
// near the ground line from him to the mark, between them: within the
// clearance at his side, and wider the farther off he stands, as the
// rounds spread. A careful man holds his fire. Reads positions only.
inline bool FriendInLine(HLOID mark, float clearance = 60.0f, float spread = 0.05f)
{
    CHLO* target = CPlayer::Object(mark);
    CHLOUnit* self = CPlayer::Soldier();
    if (!target || !self || !g_pHLOManager)
        return false;
    const FVEC3 from = CPlayer::Where();
    const FVEC3 to = target->GetPosition();
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length < 1.0f)
        return false;
    bool inLine = false;
    for (const int32_t side : {0, 2})
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (object == self || !static_cast<CHLOUnit*>(object)->IsAlive())
                                             return;
                                         const FVEC3 at = object->GetPosition();
                                         const float ax = at.x - from.x, az = at.z - from.z;
                                         const float along = (ax * dx + az * dz) / length;
                                         const float across = std::fabs(ax * dz - az * dx) / length;
                                         inLine = inLine || (along > 0.0f && along < length && across < clearance + spread * along);
                                     });
    return inLine;
}

// Room beside him on that side to step aside into, as he sees it: nothing
// of the world or of the men about him within the distance at his hips.
inline bool RoomBeside(bool right, float room = 250.0f)
{
    if (!g_pEnvironment || !CPlayer::Soldier())
        return true;
    const float side = (CPlayer::Facing() + (right ? 90.0f : -90.0f)) * 3.14159265f / 180.0f;
    const FVEC3 along(std::sin(side), 0.0f, std::cos(side));
    // From clear of his own body out to the distance.
    const FVEC3 from = CPlayer::Where() + FVEC3(0.0f, 55.0f, 0.0f) + along * 40.0f;
    CollisionResult hit;
    return !g_pEnvironment->LineTestAllZones(from, from + along * (room - 40.0f), &hit, 0);
}

// A step aside by the strafe key, to the next side in turn (`side` counts
// his steps) where there is room, else to the other; none when neither side
// has room. Whether he stepped.
inline bool StepAside(CPlayer& player, int32_t& side, uint32_t ms = 600)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        const bool right = side++ % 2 != 0;
        if (RoomBeside(right))
        {
            player.Press(right ? "STRAFE_RIGHT" : "STRAFE_LEFT", ms);
            return true;
        }
    }
    return false;
}

// Turned toward the unit by the mouse (bounded turn) until he faces it or
// it falls, within the time.
inline void FaceToward(CPlayer& player, HLOID id, uint32_t ms = 2000)
{
    CHLO* object = CPlayer::Object(id);
    if (!object)
        return;
    player.Until(
        [&]
        {
            return !Living(id) ||
                   std::fabs(player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), object->GetPosition()))) <
                       5.0f;
        },
        ms);
}

// Down the sights (the head view) to shoot, or back out of them to walk.
inline void Sights(CPlayer& player, bool down)
{
    if (CPlayer::InHeadView() != down)
    {
        player.Press("HEAD_TOGGLE");
        player.Until([down] { return CPlayer::InHeadView() == down; }, 1000);
    }
}

// The weapon in his hand reloaded (the action key) when its magazine is
// empty, as the ammunition count shows him; whether it has rounds (none
// in hand: false).
inline bool ReloadIfEmpty(CPlayer& player)
{
    CHLOUnit* soldier = CPlayer::Soldier();
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    if (!item)
        return false;
    // A weapon's count holds its spare magazines too: its loaded one is
    // empty once all of its rounds are spent.
    auto* weapon = item->IsWeapon() ? static_cast<CHLOWeapon*>(item) : nullptr;
    if (weapon && weapon->spentRounds >= weapon->Capacity() && weapon->GetCount() > 0)
    {
        player.Wait(200);
        player.Press("ACTION");
        player.Until([&] { return !CPlayer::Soldier() || weapon->spentRounds == 0; }, 5000);
    }
    return item->GetCount() > 0;
}

// The stance key tapped (held to lie down) until he holds the stance.
inline void Stance(CPlayer& player, int32_t wanted)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        if (!soldier || soldier->stance == wanted)
            return;
        player.Press("STANCE", wanted == STANCE_CRAWL ? 800 : CPlayer::FRAME_MS);
        player.Wait(600);
    }
}
} // namespace player_fights

#pragma once
// The soldiers' test world: soldiers made by the game's factory from the demo
// pack's stat tables, with the pack's state rule tables, a game clock the test
// moves, named fake animations in the anim slots, the level events recorded
// and a flat floor in place of the world mover. The fixture sits on any test
// base: a plain test, or a world to walk about in (whose mover a test may put
// back in the flat floor's place).

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameOptions.h"
#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "rules/RuleSet.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PackObjects.h"
#include "support/world/SoldierActions.h"
#include "units/AIHandler.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kPack = SourceDir() + "/data/tree";

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The anim slots as a name list: each name asked for gets the next index;
// an index stands for a fake animation pointer that is never played (the
// soldiers of these tests have no model).
inline std::vector<std::string>& SlotNames()
{
    static std::vector<std::string> names;
    return names;
}
inline const CAnim* FakeAnim(int32_t slot)
{
    return reinterpret_cast<const CAnim*>(uintptr_t(0x1000 + 16 * slot));
}
inline std::string SlotOf(const CAnim* anim)
{
    const auto slot = (reinterpret_cast<uintptr_t>(anim) - 0x1000) / 16;
    return anim && slot < SlotNames().size() ? SlotNames()[slot] : std::string("(none)");
}

// The slot names the pack's animation script gives an animation.
inline std::set<std::string> PackAnimatedSlots()
{
    std::set<std::string> animated;
    std::istringstream script(ReadText(kPack + "/data/Characters/Anims/animations.loa"));
    for (std::string line; std::getline(script, line);)
    {
        std::istringstream words(line);
        std::string word, slot;
        if (words >> word >> slot && word == "ANIM")
            animated.insert(slot);
    }
    return animated;
}

inline std::vector<std::vector<int32_t>>& Events()
{
    static std::vector<std::vector<int32_t>> events;
    return events;
}

inline std::vector<GruntUpdateStep>& Steps()
{
    static std::vector<GruntUpdateStep> steps;
    return steps;
}

// A stand-in for a player: the soldiers' tests only look at the pointer. What
// a soldier reads of its player's view through the players' link is
// s_StandInView once a test installs ReadStandInView there.
alignas(16) unsigned char s_PlayerStandIn[16];
CLocalPlayer* const STAND_IN_PLAYER = reinterpret_cast<CLocalPlayer*>(s_PlayerStandIn);
PlayerUnitView s_StandInView;
inline void ReadStandInView(const CLocalPlayer*, PlayerUnitView* out)
{
    *out = s_StandInView;
}

// The world mover's double: a flat floor at height 0 and nothing else. The
// mover walks at the wanted direction and speed, falls under its gravity from
// anywhere above the floor and calls the landing back with the height fallen.
inline int32_t MoverDouble(CHLOGrunt* soldier, uint32_t, float*)
{
    CWorldMover& m = soldier->mover;
    const float dt = g_pGameClock->GetFrameDelta();
    const FVEC3 from = m.m_Position;
    FVEC3 to(from.x + m.m_WantedDirection.x * m.m_WantedSpeed * dt, from.y,
             from.z + m.m_WantedDirection.z * m.m_WantedSpeed * dt);
    int32_t result = MOVER_MOVED;
    if (to.y > 5.0f && m.m_FallSpeed == 0.0f)
    {
        m.m_OnFloor = 0;
        m.m_FallStartHeight = from.y;
    }
    if (to.y > 5.0f || m.m_FallSpeed != 0.0f)
    {
        m.m_FallSpeed -= m.m_Gravity * 100.0f * dt;
        to.y += m.m_FallSpeed * dt;
        if (to.y <= 5.0f)
        {
            to.y = 0.0f;
            m.m_FallSpeed = 0.0f;
            m.m_LastFallHeight = m.m_FallStartHeight;
            result = MOVER_LANDED;
            GruntFallImpactCallback(soldier, m.m_LastFallHeight);
        }
    }
    m.m_OnFloor = to.y <= 5.0f;
    m.m_HeightAboveFloor = to.y;
    m.m_LastDisplacement = FVEC3(to.x - from.x, to.y - from.y, to.z - from.z);
    if (m.m_OnFloor && LengthSquared(m.m_LastDisplacement) == 0.0f)
        m.m_Flags &= ~MOVER_NOT_RESTING;
    else
        m.m_Flags |= MOVER_NOT_RESTING;
    m.m_Position = to;
    return result;
}

template <class Base> class GruntWorldOn : public Base
{
protected:
    void SetUp() override
    {
        pack.Start("HLOGruntTest");
        movement = TrackedNew<CRuleSet>("HLOGruntTest", MEMCAT_DEFAULT);
        upperBody = TrackedNew<CRuleSet>("HLOGruntTest", MEMCAT_DEFAULT);
        const std::string moves = ReadText(kPack + "/MovementStateRules.txt");
        const std::string upper = ReadText(kPack + "/UpperBodyStateRules.txt");
        ASSERT_EQ(movement->Parse("MovementStateRules.txt", moves.data(), uint32_t(moves.size())), 1);
        ASSERT_EQ(upperBody->Parse("UpperBodyStateRules.txt", upper.data(), uint32_t(upper.size())), 1);
        g_pMovementRules = movement.get();
        g_pUpperBodyRules = upperBody.get();
        waypoints = TrackedNew<CWaypointManager>("HLOGruntTest", MEMCAT_DEFAULT);
        g_pWaypointManager = waypoints.get();
        char list[] = "ENDWAYPTS";
        char* cursor = list;
        ASSERT_EQ(waypoints->Read(&cursor, 0, 0), 1);
        savedClock = g_pGameClock;
        clock.m_Time = 1000;
        clock.m_FrameDelta = 0.04f;
        g_pGameClock = &clock;
        SlotNames().clear();
        savedSlots = g_GruntAnimSlots;
        g_GruntAnimSlots = {[](const char* name)
                            {
                                // Each name has one slot, as in the real table.
                                auto& names = SlotNames();
                                for (size_t i = 0; i < names.size(); ++i)
                                    if (names[i] == name)
                                        return int32_t(i);
                                names.push_back(name);
                                return int32_t(names.size() - 1);
                            },
                            FakeAnim};
        ResetGruntAnimSlots();
        savedSender = g_pfnHLOLevelEvent;
        Events().clear();
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            Events().push_back({code, args[0]});
            return 0;
        };
        savedStep = g_pfnGruntMoverStep;
        g_pfnGruntMoverStep = MoverDouble;
        savedRuleLinks = g_GruntRuleLinks;
        LocalSide = 0;
    }
    void TearDown() override
    {
        g_GruntRuleLinks = savedRuleLinks;
        g_pfnGruntMoverStep = savedStep;
        g_pfnHLOLevelEvent = savedSender;
        g_GruntAnimSlots = savedSlots;
        ResetGruntAnimSlots();
        g_pGameClock = savedClock;
        g_pWaypointManager = nullptr;
        g_pMovementRules = g_pUpperBodyRules = nullptr;
        pack.Stop();
    }
    CHLOGrunt* Place(const char* stat, uint8_t side, int32_t placedStance, int32_t waypoint = -1,
                     int32_t placedAlertness = 0)
    {
        CHLOGrunt* made = MakePackSoldier(stat, side, placedStance, 0, waypoint, placedAlertness);
        if (!made)
            return nullptr;
        // A bare placed instance stands for his model, which the player has
        // seen (an enemy nobody has ever seen sleeps while he stands).
        bodies.push_back(TrackedNew<CEnvInstance>("HLOGruntTest", MEMCAT_DEFAULT));
        made->instance = bodies.back().get();
        made->instance->SetPosition(FVEC3(0, 0, 0), 0);
        made->instance->m_LastDrawnFrame = g_RenderFrame;
        return made;
    }
    // An item or weapon of the pack, made by the factory.
    CHLOItem* Item(const char* stat, int32_t statType) { return MakePackItem(stat, statType); }
    // A weapon of the pack with its record copied and its class changed (the
    // world keeps the copy).
    CHLOItem* WeaponOfClass(const char* stat, int32_t weaponClass)
    {
        CHLOItem* item = Item(stat, STAT_WEAPON);
        if (!item)
            return nullptr;
        records.push_back(std::make_unique<WeaponStats>(*static_cast<const WeaponStats*>(item->stat)));
        records.back()->weaponClass = weaponClass;
        item->stat = records.back().get();
        return item;
    }
    // One frame of the level: the clock moves on by the frame step and every
    // active object is updated.
    void Frame()
    {
        clock.m_Time += 40;
        pack.manager->UpdateAll();
        // The level frame's AI slice, here for every soldier each frame.
        CAIHandler handler;
        handler.UpdateGrunts(AI_SLICES_PER_FRAME);
    }
    static constexpr uint32_t AI_SLICES_PER_FRAME = 64;

    PackObjects pack;
    TrackedPtr<CRuleSet> movement, upperBody;
    TrackedPtr<CWaypointManager> waypoints;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    GruntAnimSlotLinks savedSlots{};
    HLOLevelEventSender savedSender = nullptr;
    GruntMoverStep savedStep = nullptr;
    GruntRuleLinks savedRuleLinks{};
    std::vector<std::unique_ptr<WeaponStats>> records;
};

using GruntWorld = GruntWorldOn<::testing::Test>;
} // namespace

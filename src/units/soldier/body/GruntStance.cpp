// The soldier's checked stance changes: the player's controls and the scripts
// ask for a stance at once, which needs room to lie down or headroom to rise.

#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"
#include "world/space/SphereTriangles.h"

#include <cmath>

namespace
{
// The headroom ray runs this far straight up from his position: a ceiling 140 above it stops him
// from rising, one at 160 does not.
constexpr float HEADROOM = 150.0f;
// With a radius of 4, the test ball spans heights 51 to 59 above his position, so ground or steps
// lower than that do not count as a lack of room.
constexpr float CRAWL_TEST_HEIGHT = 55.0f;
constexpr float CRAWL_TEST_AHEAD = 60.0f;
constexpr float CRAWL_TEST_RADIUS = 4.0f;
constexpr uint32_t ROOM_TEST_FLAGS = QFLAG_ZONE_CALLER;

// The count goes out through request.user, which must point at an int32_t that lives until the
// visit ends.
int32_t CountTouchedPolygons(SphereTriangleRequest& request, const FBSPPOLY&, const FPLANE&)
{
    ++*static_cast<int32_t*>(request.user);
    return 1;
}

// His own body is left out of the room tests.
class HiddenWhileTesting
{
public:
    // What SetCollidable returns is kept and handed back by the destructor, so each early return
    // in a room test still restores it. A null instance makes both ends do nothing.
    explicit HiddenWhileTesting(CEnvInstance* instance)
        : m_pInstance(instance), m_Was(instance ? instance->SetCollidable(0, 1) : 0)
    {
    }
    ~HiddenWhileTesting()
    {
        if (m_pInstance)
            m_pInstance->SetCollidable(m_Was, 1);
    }
    // A copy would restore the instance a second time, and too early.
    HiddenWhileTesting(const HiddenWhileTesting&) = delete;
    HiddenWhileTesting& operator=(const HiddenWhileTesting&) = delete;

private:
    CEnvInstance* m_pInstance;
    int32_t m_Was;
};
} // namespace

int32_t CHLOGrunt::HasHeadroom()
{
    if (!g_pEnvironment)
        return 1;
    HiddenWhileTesting hidden(instance);
    const FVEC3 from = GetPosition();
    const FVEC3 to(from.x, from.y + HEADROOM, from.z);
    CollisionResult hit;
    hit.Clear();
    return g_pEnvironment->LineTest(zone, from, to, &hit, ROOM_TEST_FLAGS, nullptr) && hit.hit ? 0 : 1;
}

// Returns 1 when he has the stance afterwards, also when he had it already. The move block is
// lifted even if the change is then refused.
int32_t CHLOGrunt::TrySetStance(int32_t newStance, int32_t test)
{
    unitFlags &= ~UNIT_MOVE_BLOCKED;
    if (newStance == stance)
        return 1;
    if (newStance >= STANCE_WALK && !g_UnitStandingSwitch)
        return 0;
    if (newStance == STANCE_CRAWL)
    {
        if (!g_UnitOptions.crawlingAllowed)
            return 0;
        if (g_pEnvironment)
        {
            HiddenWhileTesting hidden(instance);
            FVEC3 rotation;
            GetRotation(rotation);
            const float yaw = rotation.y * (3.14159265f / 180.0f);
            const FVEC3 at = GetPosition();
            // Yaw 0 puts the ball 60 along +z, yaw 90 puts it 60 along +x.
            const FVEC3 centre(at.x + std::sin(yaw) * CRAWL_TEST_AHEAD, at.y + CRAWL_TEST_HEIGHT,
                               at.z + std::cos(yaw) * CRAWL_TEST_AHEAD);
            int32_t touched = 0;
            SphereTriangleRequest request;
            request.user = &touched;
            g_pEnvironment->VisitSphereTriangles(zone, centre, CRAWL_TEST_RADIUS, CountTouchedPolygons,
                                                 request, 0.0f);
            if (touched > 0)
                return 0;
        }
    }
    else if (newStance >= STANCE_KNEEL && newStance <= STANCE_RUN)
    {
        // Walking and running swap without a headroom test.
        const bool walkRun = (stance == STANCE_WALK || stance == STANCE_RUN) &&
                             (newStance == STANCE_WALK || newStance == STANCE_RUN);
        if (!walkRun && test == 1 && !HasHeadroom())
            return 0;
    }
    else
        return 0;
    stance = newStance;
    stanceChangeTime = HLOGameTime();
    return 1;
}

// Any stance but kneeling, crawling included, leads to kneeling; kneeling leads to running.
void CHLOGrunt::ToggleCrouch()
{
    if (stance != STANCE_KNEEL)
    {
        TrySetStance(STANCE_KNEEL, 1);
        return;
    }
    unitFlags &= ~UNIT_MOVE_BLOCKED;
    if (!HasHeadroom())
        return;
    stance = STANCE_RUN;
    stanceChangeTime = HLOGameTime();
}

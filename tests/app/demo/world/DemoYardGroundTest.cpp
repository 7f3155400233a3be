// The demo level's yard ground as a player meets it: looked at from room B's
// south doorway, the grass of either ground tile shows green and lit in the
// afternoon and at the dusk the level's script stops the sky at, the first
// tile's detail map roughening its grass without darkening it; and the verge
// between the yard's ground and the rooms' south walls is ground that holds
// what comes down on it and is drawn as grass; and the rock on the first tile
// is drawn where it stands.

#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoLevelSession.h"
#include "world/Sky.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// Head high in room B's south doorway, looking south and down into the yard.
const FVEC3 DOORWAY_EYE(1200.0f, 200.0f, -60.0f);
const FVEC3 LOOKING(20.0f, 135.0f, 0.0f);
// Open ground on either tile (the first ends at x 2000), clear of the
// level's objects.
const FVEC3 ON_TILE_A(1500.0f, 0.0f, -550.0f);
const FVEC3 ON_TILE_B(2300.0f, 0.0f, -500.0f);

struct Colour
{
    int32_t r, g, b;
    int32_t Sum() const { return r + g + b; }
};

// The mean colour of the 9 x 9 pixels round the ground point as the view
// shows it.
Colour GroundColour(const std::vector<uint32_t>& picture, const FVEC3& ground)
{
    FVEC3 screen;
    g_pCamera->ProjectPoints(&ground, &screen, 1, nullptr);
    const int32_t w = int32_t(g_pRenderDevice->GetWidth()), h = int32_t(g_pRenderDevice->GetHeight());
    const int32_t cx = int32_t(screen.x), cy = int32_t(screen.y);
    EXPECT_TRUE(cx >= 4 && cx < w - 4 && cy >= 4 && cy < h - 4)
        << "the ground point is in view: " << cx << " " << cy;
    Colour sum = {0, 0, 0};
    int32_t n = 0;
    for (int32_t y = cy - 4; y <= cy + 4; ++y)
        for (int32_t x = cx - 4; x <= cx + 4; ++x)
            if (x >= 0 && x < w && y >= 0 && y < h)
            {
                const uint32_t p = picture[size_t(y) * size_t(w) + size_t(x)];
                sum.r += int32_t((p >> 16) & 0xFF);
                sum.g += int32_t((p >> 8) & 0xFF);
                sum.b += int32_t(p & 0xFF);
                ++n;
            }
    return n ? Colour{sum.r / n, sum.g / n, sum.b / n} : sum;
}

class DemoYardGround : public DemoLevelTestBase
{
protected:
    DemoYardGround() : DemoLevelTestBase("demoyardground", "Demo.env", DemoDisplay::Full, DemoPixels::Filled)
    {
    }
};

// The verge: from the yard's ground (its north edge at z -100) to the rooms'
// south walls (z -20), from the yard's west edge to room C's east end.
constexpr float VERGE_Z = -60.0f;
const float VERGE_X[] = {20.0f, 600.0f, 1200.0f, 1990.0f, 2010.0f, 2600.0f, 2980.0f};
} // namespace

TEST_F(DemoYardGround, TheYardsGrassShowsLitOnBothTilesInTheAfternoonAndAtDusk)
{
    struct Case
    {
        const char* when;
        float hour;
        int32_t least; // the least brightness (red + green + blue) of the grass
    };
    // 19.5 is the hour the level's script stops the sky's clock at.
    const Case cases[] = {{"afternoon", 14.5f, 200}, {"dusk", 19.5f, 110}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        ASSERT_NE(g_pSky, nullptr);
        g_pSky->SetTimeOfDay(c.hour);
        g_pSky->SetTimeRate(0.0f);
        DemoLevelSession::PlayFrames(2);
        const std::vector<uint32_t> picture = DemoLevelSession::ViewFrom(DOORWAY_EYE, LOOKING);
        const Colour a = GroundColour(picture, ON_TILE_A);
        const Colour b = GroundColour(picture, ON_TILE_B);
        for (const Colour& grass : {a, b})
        {
            EXPECT_GE(grass.Sum(), c.least) << grass.r << " " << grass.g << " " << grass.b;
            EXPECT_GT(grass.g, grass.r) << "green grass";
            EXPECT_GT(grass.g, grass.b) << "green grass";
        }
        // The detail map keeps the first tile's grass about as bright as the
        // second's.
        EXPECT_GT(a.Sum() * 10, b.Sum() * 7) << a.Sum() << " against " << b.Sum();
    }
}

TEST_F(DemoYardGround, TheVergeBetweenTheYardAndTheRoomsIsGroundAndDrawnAsGrass)
{
    DemoLevelSession::PlayFrames(1);
    for (float x : VERGE_X)
    {
        CollisionResult ground;
        ASSERT_EQ(g_pEnvironment->ProbeVertical(FVEC3(x, 0.0f, VERGE_Z), 300.0f, &ground, 0), 1)
            << "ground under x " << x;
        EXPECT_NEAR(ground.hitPoint.y, 0.0f, 1.0f) << "level with the yard at x " << x;
    }
    // Seen from the yard, looking north at the rooms' south walls: grass up
    // to the walls' feet.
    g_pSky->SetTimeOfDay(14.5f);
    g_pSky->SetTimeRate(0.0f);
    DemoLevelSession::PlayFrames(1);
    const std::vector<uint32_t> picture =
        DemoLevelSession::ViewFrom(FVEC3(1500.0f, 300.0f, -700.0f), FVEC3(25.0f, 0.0f, 0.0f));
    for (float x : {1250.0f, 1500.0f, 1750.0f})
    {
        const Colour grass = GroundColour(picture, FVEC3(x, 0.0f, VERGE_Z));
        EXPECT_GE(grass.Sum(), 150) << x << ": " << grass.r << " " << grass.g << " " << grass.b;
        EXPECT_GT(grass.g, grass.r) << "green grass at x " << x;
        EXPECT_GT(grass.g, grass.b) << "green grass at x " << x;
    }
}

// The rock on the first tile (x 800 to 1100, z -1200 to -950, 250 high), seen
// from above its north side: its top and its north face show the grey stone,
// where the grass beside it shows green.
TEST_F(DemoYardGround, TheRockOnTheWestTileIsDrawnWhereItStands)
{
    g_pSky->SetTimeOfDay(14.5f);
    g_pSky->SetTimeRate(0.0f);
    DemoLevelSession::PlayFrames(2);
    const std::vector<uint32_t> picture =
        DemoLevelSession::ViewFrom(FVEC3(950.0f, 600.0f, -450.0f), FVEC3(30.0f, 180.0f, 0.0f));
    const Colour grass = GroundColour(picture, FVEC3(1350.0f, 0.0f, -1000.0f));
    EXPECT_GT(grass.g, grass.r) << "green grass beside the rock";
    struct Spot
    {
        const char* where;
        FVEC3 at;
    };
    const Spot spots[] = {{"top", FVEC3(870.0f, 250.0f, -1120.0f)},
                          {"north face", FVEC3(870.0f, 150.0f, -950.0f)}};
    for (const Spot& spot : spots)
    {
        const Colour rock = GroundColour(picture, spot.at);
        EXPECT_GE(rock.r, rock.g) << spot.where << ": " << rock.r << " " << rock.g << " " << rock.b;
        EXPECT_GT(rock.r, rock.b) << spot.where << ": " << rock.r << " " << rock.g << " " << rock.b;
        EXPECT_GE(rock.Sum(), 60) << spot.where << ": lit";
    }
}

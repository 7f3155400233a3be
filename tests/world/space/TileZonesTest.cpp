// Two landscape tiles of the demo pack side by side, each a zone of its own
// with no portal between them, as the demo's yard lays them out: a body moved
// by the dynamics across the seam is handed to the tile under it, and while
// it stands on the edge of one tile it still reaches the ground of the other;
// from either tile the other's ground is drawn beyond its edge.

#include "world/space/ThreeZoneWorld.h"

namespace
{
using namespace three_zones;

class TileZonesTest : public PackWorld
{
protected:
    TileZonesTest()
    {
        CEnvObject* ground = LoadEvoObjectFile(5, (kData + "Objects/tile_b.pi2").c_str(), &m_Context, 7, 0);
        EXPECT_NE(ground, nullptr);
        if (ground)
        {
            m_World->AddObject(ground);
            for (int i = 0; i < 2; i++)
                m_Tile[i] = m_World->CreateInstance(i ? "TileEast" : "TileWest", ground, nullptr,
                                                    FVEC3(2000.0f * float(i), 0, 0), FVEC3(0, 0, 0), 0, 0);
        }
        MakeZones();
        FinishZones();
        m_Crate.SetDefaults(&m_Context);
        m_Crate.SetName("crate");
        m_Crate.m_BoxA.Set(FVEC3(-50, 0, -50), FVEC3(50, 100, 50));
        m_Crate.m_SphereB.Set(FVEC3(0, 50, 0), 90.0f);
        m_Crate.m_Flags |= EOFLAG_KEEP;
    }

    // A body's instance standing on the west tile at the point.
    CEnvInstance* PlaceBody(const FVEC3& at)
    {
        CEnvInstance* body = m_World->CreateInstance("Body", &m_Crate, nullptr, at, FVEC3(0, 0, 0), 0, 0);
        body->m_State |= EISTATE_MOVABLE;
        m_Tile[0]->AttachChild(body);
        return body;
    }
    // The body moved from one point to the other, as the dynamics move it;
    // the zone whose ground its collision also takes.
    CEnvInstance* Move(CEnvInstance* body, const FVEC3& from, const FVEC3& to)
    {
        body->SetPosition(to, 0);
        return m_World->RehomeDynamicInstance(body, from, to);
    }

    CEnvInstance* m_Tile[2] = {};
    CEnvObject m_Crate;
};
} // namespace

TEST_F(TileZonesTest, ABodyDrivenAcrossTheSeamGoesOverToTheTileUnderIt)
{
    ASSERT_NE(m_Tile[0], nullptr);
    ASSERT_NE(m_Tile[0]->m_pZone, nullptr);
    ASSERT_NE(m_Tile[1]->m_pZone, nullptr);
    ASSERT_EQ(m_Tile[0]->m_pZone->GetPortals(), nullptr) << "outdoors no portal joins the tiles";
    CEnvInstance* body = PlaceBody(FVEC3(1500, 0, 1000));
    struct Step
    {
        float fromX, toX;
        int root;    // the tile the body belongs to after the move
        int reached; // the other tile its edge reaches over, -1 none
    };
    const Step steps[] = {
        {1500, 1850, 0, -1}, // well inside the west tile
        {1850, 1950, 0, 1},  // on the west tile's edge, over the east one
        {1950, 2050, 1, 0},  // across the seam: on the east tile, over the west
        {2050, 2500, 1, -1}, // well inside the east tile
        {2500, 1800, 0, -1}, // and back again in one move
    };
    for (const Step& step : steps)
    {
        CEnvInstance* second = Move(body, FVEC3(step.fromX, 0, 1000), FVEC3(step.toX, 0, 1000));
        EXPECT_EQ(body->GetRoot(), m_Tile[step.root]) << "at " << step.toX;
        EXPECT_EQ(second, step.reached < 0 ? nullptr : m_Tile[step.reached]) << "at " << step.toX;
    }
}

TEST_F(TileZonesTest, ABodyOffEveryTileStaysWithItsOwn)
{
    ASSERT_NE(m_Tile[0], nullptr);
    CEnvInstance* body = PlaceBody(FVEC3(1500, 0, 1000));
    EXPECT_EQ(Move(body, FVEC3(1500, 0, 1000), FVEC3(1500, 0, 2600)), nullptr);
    EXPECT_EQ(body->GetRoot(), m_Tile[0]);
}

// Seen from one tile toward the other, the ground beyond the seam is drawn
// (without it, vehicles and soldiers out on the far tile hang in empty air);
// looking away from it, it is left out as everything behind the camera is.
TEST_F(TileZonesTest, FromEitherTileTheOtherIsDrawnBeyondItsEdge)
{
    ASSERT_NE(m_Tile[0], nullptr);
    ASSERT_NE(m_Tile[1], nullptr);
    struct View
    {
        int from;
        float x, heading;
        bool otherDrawn;
    };
    const View views[] = {
        {0, 1500, 90, true},   // on the west tile looking east over the seam
        {1, 2500, 270, true},  // on the east tile looking west
        {0, 1500, 270, false}, // on the west tile looking away from the east one
    };
    for (const View& view : views)
    {
        const std::set<CEnvInstance*> drawn =
            DrawnFrom(m_Tile[view.from], FVEC3(view.x, 170, 1000), view.heading);
        EXPECT_TRUE(drawn.count(m_Tile[view.from])) << "from tile " << view.from << " at " << view.heading;
        EXPECT_EQ(drawn.count(m_Tile[1 - view.from]) == 1, view.otherDrawn)
            << "from tile " << view.from << " at " << view.heading;
    }
}

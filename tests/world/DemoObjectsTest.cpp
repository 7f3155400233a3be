// The object files of the demo data pack, as the build writes them, read by
// the game's object-file reader.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "anim/Anim.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "support/files/CheckoutPaths.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Reads object files without a render device: the context holds only a texture and a material
// manager. Load keeps each object it reads, and the destructor frees them, so a test never frees
// one itself.
class DemoObjectsTest : public ::testing::Test
{
protected:
    DemoObjectsTest()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
        InitialiseFileCachesMode(0);
        // This switch is global to the process, so the destructor turns it on again for the tests
        // that follow.
        SetUseSearchPaths(0);
    }
    ~DemoObjectsTest() override
    {
        // The destructor's body runs before the members are destroyed, so the managers and the
        // context the objects were loaded with still exist here.
        for (CEnvObject* object : m_Loaded)
        {
            object->Free();
            // Delete is given the address of the loop's own copy, so the pointers in m_Loaded stay
            // as they are.
            g_EnvObjectPool.Delete(&object);
        }
        SetUseSearchPaths(1);
    }

    CEnvObject* Load(const char* name, int32_t type)
    {
        CEnvObject* object =
            LoadEvoObjectFile(type, (BuiltObjectsDir() + name + ".pi2").c_str(), &m_Context, 7, 0);
        // A failed load is not kept, so the destructor meets no null pointer; the caller has to
        // check the result.
        if (object)
            m_Loaded.push_back(object);
        return object;
    }

    static int32_t Levels(const CEnvObject* object)
    {
        // CountLevels fills two counts, and the connectors are not wanted here.
        int32_t count = 0, connectors = 0;
        object->CountLevels(&count, &connectors);
        return count;
    }

    // Walks the flat chain of next levels from the given one and compares name hashes. Returns the
    // first match, or null if there is none.
    static const CEnvObject* Node(const CEnvObject* object, const char* name)
    {
        for (const CEnvObject* level = object; level; level = level->m_pNextLevel)
            if (level->m_NodeHash == HashName(name))
                return level;
        return nullptr;
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    std::vector<CEnvObject*> m_Loaded;
};

TEST_F(DemoObjectsTest, LandscapeTilesHaveCollisionTrees)
{
    // The first entry spells out std::pair so that the bare braces of the second can take its
    // type.
    for (auto [name, levels] : {std::pair{"tile_a", 1}, {"tile_b", 1}})
    {
        CEnvObject* tile = Load(name, OTYPE_LANDSCAPE);
        ASSERT_NE(tile, nullptr) << name;
        EXPECT_EQ(Levels(tile), levels);
        ASSERT_NE(tile->m_pTree, nullptr);
        // The segment runs straight down from 100 to -100 at x = 500, z = 500, so a hit means the
        // tile has a surface there that crosses it.
        EXPECT_NE(QueryFBSPTreeSegment(tile->m_pTree, FVEC3(500, 100, 500), FVEC3(500, -100, 500), 0),
                  nullptr);
        // A further level is not required, but one that exists must point back to the tile and
        // have a collision tree of its own.
        if (tile->m_pNextLevel)
        {
            EXPECT_EQ(tile->m_pNextLevel->m_pParentLevel, tile);
            EXPECT_NE(tile->m_pNextLevel->m_pTree, nullptr);
        }
    }
}

TEST_F(DemoObjectsTest, PropsCollideAndTheFenceCastsAShadow)
{
    for (const char* name : {"crate", "barrel", "fence"})
    {
        CEnvObject* prop = Load(name, OTYPE_ENV);
        ASSERT_NE(prop, nullptr) << name;
        EXPECT_EQ(prop->HasCollisionTree(), 1);
    }
    // The fence comes last in the loop above and Load appends, so it is the last object kept.
    const CEnvObject* fence = m_Loaded.back();
    EXPECT_EQ(fence->m_pShadowLevel, fence->m_pNextLevel);
    EXPECT_EQ(fence->FindShadowCaster(), fence->m_pNextLevel);
}

TEST_F(DemoObjectsTest, VehicleHasHitRegionsAndConnectors)
{
    CEnvObject* jeep = Load("jeep", OTYPE_TRANSFORMANIM);
    ASSERT_NE(jeep, nullptr);
    // A fatal check, because the loop and the fixed index 7 below rely on the table having this
    // size.
    ASSERT_EQ(jeep->m_HitRegionCount, 8);
    for (int32_t i = 0; i < jeep->m_HitRegionCount; i++)
        EXPECT_NE(jeep->m_pHitRegions[i].level, nullptr);
    // The region number is not the place in the table: entry 7 holds region 12.
    EXPECT_EQ(jeep->m_pHitRegions[7].region, 12);
    // Four seats, four exits beside them, the weapon's mount and the exhaust.
    EXPECT_EQ(jeep->CountConnectorNodes(), 10);
    EXPECT_NE(Node(jeep, "CONNECTOR_EXHAUST")->m_Flags & EOFLAG_CONNECTOR, 0u);
    EXPECT_NE(Node(jeep, "SEAT_G")->m_Flags & EOFLAG_CONNECTOR, 0u);
    EXPECT_NE(Node(jeep, "EXIT_D")->m_Flags & EOFLAG_CONNECTOR, 0u);
    _MATRIX nodes[NODE_MATRIX_SCRATCH];
    // Fatal on failure, since the matrices read below would not have been filled in.
    ASSERT_EQ(jeep->ComputeNodeMatrices(nodes, NODE_MATRIX_SCRATCH), 1);
    // Matrices are looked up by the level's node index, not by its place in the chain.
    EXPECT_EQ(nodes[Node(jeep, "SEAT_D")->m_NodeIndex].GetTranslation(), FVEC3(-40, 90, 20));
    EXPECT_NE(jeep->m_pTree, nullptr);
}

TEST_F(DemoObjectsTest, SoldierHasTheSkeletonJointsAndConnectors)
{
    CEnvObject* soldier = Load("soldier", OTYPE_TRANSFORMANIM);
    ASSERT_NE(soldier, nullptr);
    // The place in this list is the joint number the model must use: "BIP01 L HAND" has to be node
    // 5 and "BIP01 HEAD" node 21. Reordering the names breaks the test.
    const char* const joints[22] = {"BIP01",         "BIP01 L TOE0",     "BIP01 R TOE0",     "BIP01 L FOOT",
                                    "BIP01 R FOOT",  "BIP01 L HAND",     "BIP01 R HAND",     "BIP01 L CALF",
                                    "BIP01 R CALF",  "BIP01 L FOREARM",  "BIP01 R FOREARM",  "BIP01 L THIGH",
                                    "BIP01 R THIGH", "BIP01 L CLAVICLE", "BIP01 R CLAVICLE", "BIP01 PELVIS",
                                    "BIP01 SPINE",   "BIP01 SPINE1",     "BIP01 SPINE2",     "BIP01 SPINE3",
                                    "BIP01 NECK",    "BIP01 HEAD"};
    for (int32_t joint = 0; joint < 22; joint++)
    {
        const CEnvObject* node = Node(soldier, joints[joint]);
        ASSERT_NE(node, nullptr) << joints[joint];
        EXPECT_EQ(node->m_NodeIndex, joint) << joints[joint];
        // The mask stored in the loaded node has to agree with a fresh lookup from its name hash.
        EXPECT_EQ(node->m_BodyPartMask, FindBodyPartMask(node->m_NodeHash)) << joints[joint];
    }
    EXPECT_NE(Node(soldier, "RIFLE CONNECTOR"), nullptr);
    _MATRIX nodes[NODE_MATRIX_SCRATCH];
    ASSERT_EQ(soldier->ComputeNodeMatrices(nodes, NODE_MATRIX_SCRATCH), 1);
    // The fixed indices 0 and 21 rest on the loop above, which has shown that they are the hips
    // and the head.
    EXPECT_EQ(nodes[0].GetTranslation(), FVEC3(0, 95, 0)) << "BIP01, the hips, in the rest pose";
    EXPECT_EQ(nodes[21].GetTranslation(), FVEC3(0, 165, 0)) << "the head in the rest pose";
    // The jeep has a table of eight hit regions, the soldier none: its collision trees sit on
    // nodes of their own.
    EXPECT_EQ(soldier->m_HitRegionCount, 0);
}

// Every node has a joint number, so the 40 nodes make the 40-joint skeleton a
// rag doll takes over: the game's joints and the upper arms are joints (mesh
// kind 3), the rag doll's sixteen bones are connectors among them, one node
// is the skinned body and seven carry the collision trees rounds hit (not
// solid to the movers' sweeps).
TEST_F(DemoObjectsTest, SoldiersSkeletonFitsTheRagDollAndCarriesCollisionTrees)
{
    CEnvObject* soldier = Load("soldier", OTYPE_TRANSFORMANIM);
    ASSERT_NE(soldier, nullptr);
    // The parts checked below add up to this: 24 joints with the upper arms, 8 further connectors,
    // 1 skinned body and 7 collision levels make 40.
    EXPECT_EQ(Levels(soldier), 40);
    ASSERT_NE(soldier->m_pTransform, nullptr);
    EXPECT_EQ(soldier->m_pTransform->count, 40);
    // Fourteen of these are among the game's 22 joints; the two upper arms are the additions.
    const char* const bones[16] = {"BIP01",         "BIP01 L THIGH",    "BIP01 L CALF",     "BIP01 L FOOT",
                                   "BIP01 R THIGH", "BIP01 R CALF",     "BIP01 R FOOT",     "BIP01 SPINE3",
                                   "BIP01 NECK",    "BIP01 HEAD",       "BIP01 L UPPERARM", "BIP01 L FOREARM",
                                   "BIP01 L HAND",  "BIP01 R UPPERARM", "BIP01 R FOREARM",  "BIP01 R HAND"};
    for (const char* bone : bones)
    {
        const CEnvObject* node = Node(soldier, bone);
        ASSERT_NE(node, nullptr) << bone;
        EXPECT_EQ(node->m_MeshKind, MESHKIND_STATIC_ANIMATED) << bone;
        EXPECT_NE(node->m_Flags & EOFLAG_CONNECTOR, 0u) << bone;
    }
    // Four of the eight joints that are no rag doll bones: the same mesh kind, but without the
    // connector flag.
    for (const char* joint : {"BIP01 PELVIS", "BIP01 SPINE1", "BIP01 L CLAVICLE", "BIP01 R TOE0"})
    {
        const CEnvObject* node = Node(soldier, joint);
        ASSERT_NE(node, nullptr) << joint;
        EXPECT_EQ(node->m_MeshKind, MESHKIND_STATIC_ANIMATED) << joint;
        EXPECT_EQ(node->m_Flags & EOFLAG_CONNECTOR, 0u) << joint;
    }
    EXPECT_EQ(soldier->CountConnectorNodes(), 16 + 8) << "the bones and the weapon, kit and head connectors";
    int32_t skins = 0, trees = 0;
    for (const CEnvObject* level = soldier; level; level = level->m_pNextLevel)
    {
        if (level->m_MeshKind == MESHKIND_SKINNED && level->m_pSkin)
            skins++;
        // A collision level is told from the joints and the body by its negative mesh kind, so a
        // tree on one of those would not be counted.
        if (level->m_pTree && !(level->m_Flags & EOFLAG_CONNECTOR) && level->m_MeshKind < 0)
        {
            trees++;
            EXPECT_EQ(level->m_SolidTypes[0], 0) << "line tests hit it, sphere sweeps pass it";
        }
    }
    EXPECT_EQ(skins, 1);
    EXPECT_EQ(trees, 7);
    ASSERT_NE(Node(soldier, "HEAD HIT"), nullptr);
    // Being a child of the head joint, the head's collision level is placed relative to it.
    EXPECT_EQ(Node(soldier, "HEAD HIT")->m_pParentLevel, Node(soldier, "BIP01 HEAD"));
}

// The animations are made for the model's skeleton: in the first frame of
// the idle every joint the model has stands where the model's rest pose puts
// it relative to its parent.
TEST_F(DemoObjectsTest, TheIdleStartsFromTheSoldiersRestPose)
{
    CEnvObject* soldier = Load("soldier", OTYPE_TRANSFORMANIM);
    ASSERT_NE(soldier, nullptr);
    const EvoTransformData* rest = soldier->m_pTransform;
    ASSERT_NE(rest, nullptr);
    const std::string path = BinaryDir() + "/gamedata/data/Characters/Anims/Idle.prs";
    CAnim idle;
    ASSERT_EQ(idle.Read(path.c_str()), 1);
    int32_t matched = 0;
    // Tracks and levels are paired by name hash. Tracks without a level, levels without a track
    // and tracks without keys are passed over, so the count at the end is what catches names that
    // no longer match.
    for (const CPRSAnim& track : idle.m_Tracks)
        for (const CEnvObject* level = soldier; level; level = level->m_pNextLevel)
            if (level->m_NodeHash == track.m_NameHash && !track.m_Keys.empty())
            {
                matched++;
                // Both positions are relative to the parent and are compared exactly, with no
                // tolerance. Only the position of the first key is checked, not its rotation.
                EXPECT_EQ(track.m_Keys[0].position, rest->nodes[level->m_NodeIndex].position)
                    << "joint " << level->m_NodeIndex;
            }
    EXPECT_EQ(matched, 24) << "the game's 22 joints and the upper arms";
}
TEST_F(DemoObjectsTest, TheCubeGroundAndFigureCarryTheirMeshes)
{
    CEnvObject* cube = Load("meshcube", OTYPE_ENV);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->m_pVBuffer, nullptr);
    ASSERT_EQ(cube->m_pVBuffer->GetBufferCount(), 1);
    const CVertexBuffer* box = cube->m_pVBuffer->GetFirstBuffer();
    // Six faces of two triangles make 12. The faces share no corners, so there are 6 x 4 = 24
    // vertices instead of 8.
    EXPECT_EQ(box->GetPrimitiveCount(), 12);
    EXPECT_EQ(box->GetVertexCount(), 24);
    EXPECT_STRCASEEQ(box->GetPage()->GetName(), "crate");

    CEnvObject* ground = Load("ground", OTYPE_ENV);
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->m_pVBuffer, nullptr);
    EXPECT_EQ(ground->m_pVBuffer->GetFirstBuffer()->GetPrimitiveCount(), 2);

    CEnvObject* figure = Load("figure", OTYPE_TRANSFORMANIM);
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->m_pSkin, nullptr);
    // These are the numbers of three boxes like the cube: 3 x 24 = 72 vertices and 3 x 36 = 108
    // indices. The highest joint, 2, allows for three joints, counted from 0.
    EXPECT_EQ(figure->m_pSkin->GetVertexCount(), 72);
    EXPECT_EQ(figure->m_pSkin->GetHighestJoint(), 2);
    EXPECT_EQ(figure->m_pSkin->GetListIndexCount(), 108);
}

} // namespace

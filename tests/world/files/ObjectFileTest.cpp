/*
 * Tests mainly the loader that turns an .evo file into a chain of CEnvObject levels, by building
 * the file bytes in memory, varying or damaging one part, and inspecting what comes back. The
 * fixture writes the bytes to its own folder, loads them by the .pi2 path beside them and passes
 * the result to Release. Levels hang together through m_pNextLevel in file order, while parent and
 * shadow links are further pointers into the same chain. Refusals are judged by a null result, by
 * the log text and by a live allocation count that must not grow.
 */
#include "world/files/ObjectFile.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "render/RenderContext.h"
#include "render/mesh/SkinObject.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/files/LooseFileFolder.h"
#include "tools/common/EvoWriter.h"
#include "tools/common/MeshWriter.h"
#include "world/env/EnvObject.h"
#include "world/files/LoadingProgress.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{
// The context carries only the texture and material managers. Its other sources are null, so these
// tests cover loads that need no camera, lights or late renderers.
class ObjectFileTest : public ::testing::Test
{
protected:
    ObjectFileTest()
        : m_Folder("evo"), m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr})
    {
    }

    // The bytes go into the .evo file but the .pi2 path is returned, because the loader is asked
    // for the .pi2 name and must read the .evo beside it. A second write under the same title
    // replaces the first.
    std::string Write(const std::string& title, const std::string& bytes)
    {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is handed out. Binary mode keeps line feed bytes in the data from being
        // widened on Windows.
        std::ofstream(m_Folder.Path() + "/" + title + ".evo", std::ios::binary) << bytes;
        return m_Folder.Path() + "/" + title + ".pi2";
    }

    // With the default of -1 both landscape and environment files load; another value must match
    // the type in the file. The caller owns the returned chain and gives it to Release.
    CEnvObject* Load(const std::string& title, const std::string& bytes, int32_t expectedType = -1)
    {
        // The string made by Write lives until the whole statement ends, so the pointer from
        // c_str() stays valid while the loader runs.
        return LoadEvoObjectFile(expectedType, Write(title, bytes).c_str(), &m_Context, 0, 0);
    }

    // Null is accepted so that a test can pass on the result of a load that may be refused. Free
    // must come first, while the object still has its pool slot. The pointer is a copy, so the
    // caller's own one is left unchanged and is dead afterwards.
    static void Release(CEnvObject* object)
    {
        if (object)
        {
            object->Free();
            g_EnvObjectPool.Delete(&object);
        }
    }

    // The box is 20 units a side and centred at (0, 10, 0), with an equal subtree box; tests
    // change just the fields they are about. With the default type, the parent name ROOT links to
    // no level, so the result is a top level.
    static EvoLevelSpec Level(const char* node, const char* parent = "ROOT", int32_t type = OTYPE_ENV)
    {
        EvoLevelSpec level;
        level.objectName = "crate";
        level.nodeName = node;
        level.parentName = parent;
        level.type = type;
        level.boxMin = FVEC3(-10, 0, -10);
        level.boxMax = FVEC3(10, 20, 10);
        level.subtreeMin = level.boxMin;
        level.subtreeMax = level.boxMax;
        return level;
    }

    // The triangles enclose the same box that Level gives, so a level's tree and bounds agree. The
    // detail value is what the loader weighs when it decides whether to keep the tree.
    static EvoCollisionEntry Tree(int32_t detail)
    {
        std::vector<FBSPBUILDTRIANGLE> triangles;
        AppendBoxTriangles(triangles, FVEC3(-10, 0, -10), FVEC3(10, 20, 10), 1);
        return MakeEvoTreeEntry(triangles, detail);
    }

    // Members are destroyed from the last to the first, so the context goes before the managers it
    // points at.
    LooseFileFolder m_Folder;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
};

// Both numbers have to fit together: minor 53 does not admit major 1, and major 3 does not admit
// minor 54. A refused version gives null rather than a partly read object.
TEST_F(ObjectFileTest, AcceptsVersionsZeroAndThreeOfMinor53Only)
{
    struct Case
    {
        uint16_t major, minor;
        bool accepted;
    } cases[] = {{0, 53, true}, {3, 53, true}, {1, 53, false}, {0, 52, false}, {3, 54, false}};
    for (const Case& c : cases)
    {
        EvoLevelSpec level = Level("ROOT_OBJECT");
        level.major = c.major;
        level.minor = c.minor;
        CEnvObject* object = Load("crate", WriteEvoFile({level}));
        EXPECT_EQ(object != nullptr, c.accepted) << c.major << "." << c.minor;
        Release(object);
    }
}

// Each level names the one before it as its parent, so file order and hierarchy can both be
// checked on one chain of three.
TEST_F(ObjectFileTest, ReadsAChainRootFirstWithParentsAndBounds)
{
    EvoLevelSpec root = Level("ROOT_OBJECT");
    root.points = {FVEC3(1, 2, 3), FVEC3(4, 5, 6)};
    // The last of the five values is the one set, so a block read one place off or cut short would
    // not give 77 at index 4.
    root.fiveValues[4] = 77;
    root.textures = {"crate.png", "Default"};
    root.materials = {EvoMaterialEntry{{1, 1, 1, 1}, {0, 0, 0, 1}, 8, {0, 0, 0, 1}}};
    EvoLevelSpec lid = Level("LID", "ROOT_OBJECT");
    lid.boxMin = FVEC3(-10, 20, -10);
    lid.boxMax = FVEC3(10, 22, 10);
    EvoLevelSpec handle = Level("HANDLE", "LID");
    handle.shadowName = "handle_shadow";
    // Counting has to be on before the load, because the steps are added while the levels are
    // read, and the figure is taken before the count is closed.
    BeginLoadingProgress(nullptr, -1);
    CEnvObject* object = Load("crate", WriteEvoFile({root, lid, handle}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(GetLoadingProgressSteps(), 3) << "one loading step per level";
    EndLoadingProgress();
    ASSERT_NE(object->m_pNextLevel, nullptr);
    CEnvObject* second = object->m_pNextLevel;
    ASSERT_NE(second->m_pNextLevel, nullptr);
    CEnvObject* third = second->m_pNextLevel;
    EXPECT_EQ(third->m_pNextLevel, nullptr);
    EXPECT_EQ(object->m_pParentLevel, nullptr);
    EXPECT_EQ(second->m_pParentLevel, object);
    EXPECT_EQ(third->m_pParentLevel, second);
    // The object was written as "crate" and is compared with the key of "CRATE", so the case of
    // the letters must not affect the key.
    EXPECT_EQ(object->m_NameHash, GetNameKey("CRATE"));
    EXPECT_EQ(second->m_NodeHash, HashName("LID"));
    EXPECT_EQ(object->m_PointCount, 2);
    EXPECT_EQ(object->m_pPoints[1], FVEC3(4, 5, 6));
    EXPECT_EQ(object->m_pFiveValues[4], 77);
    EXPECT_EQ(second->m_BoxA.max, FVEC3(10, 22, 10));
    // The centre is derived from the corners: the lid spans 20 to 22 in height, which gives 21.
    // The root's box has half sides of 10, so its sphere reaches the corners at the square root of
    // 300, about 17.32.
    EXPECT_EQ(second->m_BoxA.centre, FVEC3(0, 21, 0));
    EXPECT_FLOAT_EQ(object->m_SphereA.radius, Length(FVEC3(10, 10, 10)));
    // A level without a shadow name holds null here, not an empty string, so a reader has to test
    // the pointer first.
    EXPECT_EQ(object->m_pShadowName, nullptr);
    ASSERT_NE(third->m_pShadowName, nullptr);
    EXPECT_STREQ(third->m_pShadowName, "handle_shadow");
    // LID names the root as its parent, so the first question is true; nothing names HANDLE, so
    // the second is false.
    EXPECT_TRUE(object->HasChildOf(object));
    EXPECT_FALSE(object->HasChildOf(third));
    Release(object);
}

// The same two levels are loaded under both types. In the landscape file, B is put under the first
// level although no node is called ROOT; in the other it stays a top level and is reached through
// m_pNextLevel alone.
TEST_F(ObjectFileTest, RootParentHangsUnderTheRootOnlyInLandscapeFiles)
{
    for (int32_t type : {OTYPE_LANDSCAPE, OTYPE_ENV})
    {
        CEnvObject* object = Load("tile", WriteEvoFile({Level("A", "ROOT", type), Level("B", "ROOT", type)}));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_pParentLevel, nullptr);
        EXPECT_EQ(object->m_pNextLevel->m_pParentLevel, type == OTYPE_LANDSCAPE ? object : nullptr);
        Release(object);
    }
}

// A parent is looked up among the levels already read, so SELF does not find itself and EARLY does
// not find LATE, which follows it. The load goes on and leaves the parent null. As links point
// only to earlier levels, a walk up the parents must end.
TEST_F(ObjectFileTest, ALevelCannotBeItsOwnParentOrALaterLevelsChild)
{
    LogCapture log;
    CEnvObject* object = Load("crate", WriteEvoFile({Level("ROOT_OBJECT"), Level("SELF", "SELF"),
                                                     Level("EARLY", "LATE"), Level("LATE", "ROOT_OBJECT")}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_pNextLevel->m_pParentLevel, nullptr);
    EXPECT_EQ(object->m_pNextLevel->m_pNextLevel->m_pParentLevel, nullptr);
    EXPECT_TRUE(log.Contains("Failed to find parent for EVO node\nObject crate\nNode SELF\n,Parent SELF"));
    Release(object);
}

// A tree of detail 0 is kept and one of detail 1 is dropped, except on an object named BIRD_STATIC
// in either letter case. A node named Hand_Connector loses its tree even at detail 0.
TEST_F(ObjectFileTest, KeepsOrSkipsCollisionTreesByFlagsDetailAndName)
{
    struct Case
    {
        const char* objectName;
        const char* nodeName;
        int32_t detail;
        int32_t meshKind;
        bool kept;
    } cases[] = {
        {"crate", "BODY", 0, -1, true},
        {"crate", "BODY", 1, -1, false},
        {"crate", "Hand_Connector", 0, -1, false},
        {"BIRD_STATIC", "BODY", 1, -1, true},
        {"bird_static", "BODY", 1, -1, true},
    };
    for (const Case& c : cases)
    {
        EvoLevelSpec level = Level(c.nodeName);
        level.objectName = c.objectName;
        level.meshKind = c.meshKind;
        // The first entry carries no tree, so the loader has to go on to the second to find one.
        level.collision = {EvoCollisionEntry{}, Tree(c.detail)};
        CEnvObject* object = Load("tree", WriteEvoFile({level}));
        ASSERT_NE(object, nullptr) << c.nodeName;
        EXPECT_EQ(object->m_pTree != nullptr, c.kept) << c.objectName << " " << c.nodeName << " " << c.detail;
        // The tree in use starts as the loaded one, null included. The entry count stays 2 even
        // when the tree is dropped, so it does not tell whether the level has a tree;
        // HasCollisionTree does.
        EXPECT_EQ(object->m_pTreeInUse, object->m_pTree);
        EXPECT_EQ(object->HasCollisionTree(), c.kept ? 1 : 0);
        EXPECT_EQ(object->m_CollisionCount, 2);
        Release(object);
    }
}

TEST_F(ObjectFileTest, LevelValueBeyondAThousandEitherWayIsStoredAsOne)
{
    // Both limits are included in the kept range. INT_MIN is listed because it has no positive
    // counterpart in 32 bits, so a limit tested through its absolute value would misjudge it.
    for (auto [stored, read] : {std::pair{1000, 1000}, {1001, 1}, {-1000, -1000}, {-1001, 1}, {INT_MIN, 1}})
    {
        EvoLevelSpec level = Level("ROOT_OBJECT");
        level.levelValue = stored;
        CEnvObject* object = Load("crate", WriteEvoFile({level}));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_LevelValue, read) << stored;
        Release(object);
    }
}

TEST_F(ObjectFileTest, NodeIndexMustAddressTheNodeMatrixScratch)
{
    // The indices 0 to 127 address a matrix and -1 is let through as well. With 128 the matrix
    // walk would reach one past the last entry, so the load itself has to refuse it.
    for (auto [index, accepted] : {std::pair{-1, true}, {0, true}, {127, true}, {128, false}, {-2, false}})
    {
        EvoLevelSpec level = Level("ROOT_OBJECT");
        level.nodeIndex = index;
        CEnvObject* object = Load("crate", WriteEvoFile({level}));
        EXPECT_EQ(object != nullptr, accepted) << index;
        Release(object);
    }
}

TEST_F(ObjectFileTest, ShadowLevelIsNeverTheRootItself)
{
    EvoLevelSpec root = Level("ROOT_OBJECT");
    root.flags = EOFLAG_SHADOW_VOLUME;
    CEnvObject* object = Load("crate", WriteEvoFile({root}));
    ASSERT_NE(object, nullptr);
    // The flag on the root makes no link and sets no EOFLAG_HAS_SHADOW. With no link to follow,
    // FindShadowCaster answers with the level it was called on.
    EXPECT_EQ(object->m_pShadowLevel, nullptr);
    EXPECT_EQ(object->m_Flags & EOFLAG_HAS_SHADOW, 0u);
    EXPECT_EQ(object->FindShadowCaster(), object);
    // A link to itself made by hand still ends the walk.
    object->m_pShadowLevel = object;
    EXPECT_EQ(object->FindShadowCaster(), object);
    Release(object);

    EvoLevelSpec shadow = Level("SHADOW", "ROOT_OBJECT");
    shadow.flags = EOFLAG_SHADOW_VOLUME;
    object = Load("crate", WriteEvoFile({Level("ROOT_OBJECT"), shadow}));
    ASSERT_NE(object, nullptr);
    // With the flag on a level below it, the root gets both the link and EOFLAG_HAS_SHADOW, and
    // the walk ends at the linked level because that one has no link of its own.
    EXPECT_EQ(object->m_pShadowLevel, object->m_pNextLevel);
    EXPECT_NE(object->m_Flags & EOFLAG_HAS_SHADOW, 0u);
    EXPECT_EQ(object->FindShadowCaster(), object->m_pNextLevel);
    // A ring of shadow links ends after as many steps as the chain has levels.
    object->m_pNextLevel->m_pShadowLevel = object;
    EXPECT_EQ(object->FindShadowCaster(), nullptr);
    Release(object);
}

TEST_F(ObjectFileTest, CollisionMeshLevelsBelowTheRootAreDropped)
{
    EvoLevelSpec mesh = Level("BSP", "ROOT_OBJECT");
    // The level also carries the shadow flag, to show that it is dropped before it could become
    // the root's shadow level.
    mesh.flags = EOFLAG_COLLISION_MESH | EOFLAG_SHADOW_VOLUME;
    CEnvObject* object = Load("crate", WriteEvoFile({Level("ROOT_OBJECT"), mesh, Level("LID", "BSP")}));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->m_pNextLevel, nullptr);
    // LID moves up to second place in the chain. Its parent BSP is gone by then, so it ends with a
    // null parent instead of a pointer to a dropped level.
    EXPECT_EQ(object->m_pNextLevel->m_NodeHash, HashName("LID"));
    EXPECT_EQ(object->m_pNextLevel->m_pParentLevel, nullptr);
    EXPECT_EQ(object->m_pNextLevel->m_pNextLevel, nullptr);
    EXPECT_EQ(object->m_pShadowLevel, nullptr);
    Release(object);
}

TEST_F(ObjectFileTest, WrongExpectedTypeIsRefusedAndReleased)
{
    // The first load makes the file cache's buffers and the log's state.
    Release(Load("crate", WriteEvoFile({Level("ROOT_OBJECT")})));
    EXPECT_EQ(Load("crate", WriteEvoFile({Level("ROOT_OBJECT")}), OTYPE_TRANSFORMANIM), nullptr);
    // One accepted and one refused load have run by now, so whatever either sets up once is
    // already in this figure. The three refusals that follow must each give back all they
    // allocated for the equality to hold.
    const uint32_t live = TrackedLiveCount();
    EXPECT_EQ(Load("crate", WriteEvoFile({Level("ROOT_OBJECT")}), OTYPE_TRANSFORMANIM), nullptr);
    EXPECT_EQ(Load("crate", WriteEvoFile({Level("ROOT_OBJECT", "ROOT", OTYPE_LANDSCAPE)}), OTYPE_ENV),
              nullptr);
    EXPECT_EQ(Load("crate", WriteEvoFile({Level("ROOT_OBJECT")}), OTYPE_VERTEXANIM), nullptr);
    EXPECT_EQ(TrackedLiveCount(), live);
    EXPECT_EQ(LoadEvoObjectFile(-1, (m_Folder.Path() + "/missing.pi2").c_str(), &m_Context, 0, 0), nullptr);

    LogCapture log;
    EXPECT_EQ(Load("crate", WriteEvoFile({Level("ROOT_OBJECT")}), OTYPE_LANDSCAPE), nullptr);
    EXPECT_TRUE(log.Contains("crate.evo is not expected type, expected OTYPE_LANDSCAPE"));
    EXPECT_TRUE(log.Contains("Attempting to re-compile EVO file for"));
}

// Three levels share the transform block stored on the root, and a level picks its entry by node
// index.
TEST_F(ObjectFileTest, TransformBlockBuildsNodeMatricesDownTheHierarchy)
{
    EvoLevelSpec root = Level("BIP01", "ROOT", OTYPE_TRANSFORMANIM);
    root.nodeIndex = 0;
    root.hasTransform = true;
    // Neither entry is rotated, so offsets simply add up: node 1 lies 5 along x from node 0, which
    // is 100 up, and the walk must give (5, 100, 0).
    root.transforms = {EvoNodeTransform{FVEC3(0, 100, 0), {0, 0, 0, 1}},
                       EvoNodeTransform{FVEC3(5, 0, 0), {0, 0, 0, 1}}};
    EvoLevelSpec child = Level("#HR_HOTSPOT", "BIP01", OTYPE_TRANSFORMANIM);
    child.nodeIndex = 1;
    child.flags = EOFLAG_HIT_REGION;
    EvoLevelSpec unnamed = Level("#HR_NOTHING", "BIP01", OTYPE_TRANSFORMANIM);
    unnamed.flags = EOFLAG_HIT_REGION;
    CEnvObject* object = Load("gun", WriteEvoFile({root, child, unnamed}), OTYPE_TRANSFORMANIM);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->m_pTransform, nullptr);
    EXPECT_EQ(object->m_pTransform->count, 2);
    _MATRIX out[NODE_MATRIX_SCRATCH];
    ASSERT_EQ(object->ComputeNodeMatrices(out, NODE_MATRIX_SCRATCH), 1);
    EXPECT_EQ(out[1].GetTranslation(), FVEC3(5, 100, 0));
    // Hit regions are set up on load for a transform-animated object.
    ASSERT_EQ(object->m_HitRegionCount, 2);
    EXPECT_EQ(object->m_pHitRegions[0].level, object->m_pNextLevel);
    EXPECT_EQ(object->m_pHitRegions[0].region, 12);
    EXPECT_EQ(object->m_pHitRegions[1].level, nullptr);
    // A node index beyond the transform data is refused by the matrix walk.
    object->m_pNextLevel->m_NodeIndex = 2;
    EXPECT_EQ(object->ComputeNodeMatrices(out, NODE_MATRIX_SCRATCH), 0);
    Release(object);
}

// A skinned level is posed at rest when its file is read: joint 1 follows
// its node down the hierarchy, and a joint the chain does not place keeps
// the bind pose.
TEST_F(ObjectFileTest, SkinsArePosedAtRestAndUnplacedJointsStayAtTheBindPose)
{
    EvoLevelSpec root = Level("BIP01", "ROOT", OTYPE_TRANSFORMANIM);
    root.nodeIndex = 0;
    root.hasTransform = true;
    root.transforms = {EvoNodeTransform{FVEC3(0, 100, 0), {0, 0, 0, 1}},
                       EvoNodeTransform{FVEC3(5, 0, 0), {0, 0, 0, 1}}};
    EvoLevelSpec body = Level("BODY", "BIP01", OTYPE_TRANSFORMANIM);
    body.nodeIndex = 1;
    body.meshKind = MESHKIND_SKINNED;
    SkinSpec skin;
    const MESHVERTEX at{FVEC3(1, 2, 3), FVEC3(0, 1, 0), 0xFFFFFFFF, 0.0f, 0.0f};
    // The three vertices share one position and differ in their joint, each at full weight. Joint
    // 1 moves (1, 2, 3) by (5, 100, 0) to (6, 102, 3), joint 0 by (0, 100, 0) to (1, 102, 3), and
    // no level places joint 9.
    skin.vertices = {{{at, 1, 1.0f}}, {{at, 9, 1.0f}}, {{at, 0, 1.0f}}};
    skin.list = {0, 1, 2};
    body.meshSection = WriteSkinSection(skin);
    CEnvObject* object = Load("figure", WriteEvoFile({root, body}), OTYPE_TRANSFORMANIM);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->m_pNextLevel, nullptr);
    const CSkinObject* posed = object->m_pNextLevel->m_pSkin;
    ASSERT_NE(posed, nullptr);
    const MESHVERTEX* out = const_cast<CSkinObject*>(posed)->LockOutput();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0].position, FVEC3(6, 102, 3));
    EXPECT_EQ(out[1].position, FVEC3(1, 2, 3));
    EXPECT_EQ(out[2].position, FVEC3(1, 102, 3));
    Release(object);
}

// Connector points: the five-value block indexes the point list; a negative
// entry, one past the points, or a file without points gives none.
TEST_F(ObjectFileTest, ConnectorPointsComeThroughTheFiveValueBlock)
{
    EvoLevelSpec level = Level("ROOT_OBJECT");
    level.points = {FVEC3(1, 2, 3), FVEC3(4, 5, 6), FVEC3(7, 8, 9)};
    const int32_t table[5] = {2, -1, 0, 3, 1};
    std::copy(std::begin(table), std::end(table), level.fiveValues);
    CEnvObject* object = Load("pointed", WriteEvoFile({level}));
    ASSERT_NE(object, nullptr);
    struct Case
    {
        int32_t connector;
        int32_t found;
        FVEC3 point;
    };
    // Connector 0 holds index 2 and so finds the third point. Index 3 is one past the three
    // points, and connectors 5 and -1 lie outside the block itself.
    const Case cases[] = {{0, 1, FVEC3(7, 8, 9)}, {1, 0, FVEC3()}, {2, 1, FVEC3(1, 2, 3)}, {3, 0, FVEC3()},
                          {4, 1, FVEC3(4, 5, 6)}, {5, 0, FVEC3()}, {-1, 0, FVEC3()}};
    for (const Case& c : cases)
    {
        // The odd start value shows that a connector without a point leaves the output as it was,
        // so a caller must go by the return value.
        FVEC3 out(-5, -5, -5);
        EXPECT_EQ(object->GetConnectorPosition(c.connector, out), c.found) << c.connector;
        EXPECT_EQ(out, c.found ? c.point : FVEC3(-5, -5, -5)) << c.connector;
    }
    Release(object);

    CEnvObject* bare = Load("bare", WriteEvoFile({Level("ROOT_OBJECT")}));
    ASSERT_NE(bare, nullptr);
    FVEC3 out;
    EXPECT_EQ(bare->GetConnectorPosition(0, out), 0);
    Release(bare);
}

// Body-part masks not given are looked up by node name on an animated
// object and are 0 on any other; a given mask stays.
TEST(EnvObjectTest, BodyPartMasksByNodeNameOnAnimatedObjectsOnly)
{
    // These levels live on the stack and are chained by hand, so they never go through the pool or
    // Release.
    CEnvObject root, head, hand;
    for (CEnvObject* level : {&root, &head, &hand})
        level->SetDefaults(nullptr);
    root.m_pNextLevel = &head;
    head.m_pNextLevel = &hand;
    head.m_NodeHash = HashName("BIP01 HEAD");
    hand.m_NodeHash = HashName("BIP01 R HAND");
    hand.m_BodyPartMask = 8;
    root.SetAnimatedFlag();
    EXPECT_FALSE(root.m_Flags & EOFLAG_ANIMATED);
    EXPECT_EQ(root.m_BodyPartMask, 0u);
    EXPECT_EQ(head.m_BodyPartMask, 0u);
    EXPECT_EQ(hand.m_BodyPartMask, 8u);

    // The first call turned the masks into 0, so they have to be marked as not given again before
    // a second call can look them up.
    root.m_BodyPartMask = head.m_BodyPartMask = BODY_PART_NOT_GIVEN;
    head.m_MeshKind = MESHKIND_SKINNED;
    root.SetAnimatedFlag();
    // A single skinned level is enough to flag the whole chain, including the root before it and
    // the hand after it.
    for (const CEnvObject* level : {&root, &head, &hand})
        EXPECT_TRUE(level->m_Flags & EOFLAG_ANIMATED);
    EXPECT_EQ(root.m_BodyPartMask, 0u);
    EXPECT_EQ(head.m_BodyPartMask, 64u);
    EXPECT_EQ(hand.m_BodyPartMask, 8u);
}

TEST_F(ObjectFileTest, MeshSectionsAreReadByKind)
{
    EvoLevelSpec level = Level("ROOT_OBJECT");
    level.meshKind = MESHKIND_STATIC;
    // The section has its four letters and nothing after them. A mesh that cannot be read makes
    // the whole load fail, not just this level.
    level.meshSection = "VBUF";
    LogCapture log;
    EXPECT_EQ(Load("crate", WriteEvoFile({level})), nullptr);
    EXPECT_TRUE(log.Contains("crate.evo has invalid data"));
}

// Offsets of the count fields of a one-level file, from its layout.
struct FieldCase
{
    const char* field;
    // Counted in bytes from the start of the file; the 32-bit value is written there with its
    // lowest byte first.
    size_t offset;
    uint32_t value;
};

TEST_F(ObjectFileTest, CutOrInflatedFieldsAreRefused)
{
    // One entry is put in each block, so that each count has a field to damage. The undamaged file
    // is loaded first, which shows that the later refusals come from the damage.
    EvoLevelSpec level = Level("ROOT_OBJECT");
    level.nameList = {"a"};
    level.points = {FVEC3(1, 1, 1)};
    level.textures = {"t.png"};
    level.materials = {EvoMaterialEntry{}};
    level.collision = {Tree(0)};
    level.hasTransform = true;
    level.transforms = {EvoNodeTransform{FVEC3(0, 0, 0), {0, 0, 0, 1}}};
    const std::string good = WriteEvoFile({level});
    CEnvObject* whole = Load("cut", good);
    ASSERT_NE(whole, nullptr);
    Release(whole);

    // Pages and materials a refused file added stay with their managers until
    // the managers are purged, as every resource of a set does; what must not
    // survive is anything else the refused loads made.
    m_Textures.Purge();
    m_Materials.Purge();
    const uint32_t live = TrackedLiveCount();
    // Each shorter length is tried, from an empty file to one lacking just its last byte, so a cut
    // inside a field is covered as well as one between blocks.
    for (size_t length = 0; length < good.size(); length++)
        EXPECT_EQ(Load("cut", good.substr(0, length)), nullptr) << "cut at " << length;

    // Each offset builds on the one before, so a change in the layout shifts all that follow. The
    // first sum gives 244 and the collision count lies at 640; the texture count follows the point
    // count, one 12-byte point, the 20 bytes of five values and 4 more.
    const size_t nameCount = 4 + 4 + 64 + 64 + 4 + 4 + 4 + 4 + 8 + 4 + 8 + 64 + 8;
    const size_t collisionCount = nameCount + 4 + 132 + 4 + 128 + 128;
    const size_t pointCount = collisionCount + 4;
    const size_t texlCount = pointCount + 4 + 12 + 20 + 4;
    const size_t matlCount = texlCount + 4 + 68 + 4;
    const size_t treeSize = matlCount + 4 + 56 + 2 * (4 + 120 + 4 + 16) + 8 + 4;
    // Counted back from the end, so the length of the tree data need not be known.
    const size_t transformCount = good.size() - 4 - 52 - 4;
    // A count of 2 claims one entry more than was written. The huge ones test the size arithmetic:
    // 0x40000000 points of 12 bytes come to three times 2 to the 32nd, which wraps to 0 in 32 bits
    // and would pass for a small block.
    const FieldCase cases[] = {
        {"name list count", nameCount, 2},
        {"name list count", nameCount, 0x80000000u},
        {"collision entries", collisionCount, 1000},
        {"collision entries", collisionCount, 0xffffffffu},
        {"points", pointCount, 2},
        {"points", pointCount, 0x40000000u},
        {"texture list", texlCount, 2},
        {"material list", matlCount, 2},
        {"tree size", treeSize, 1u << 30},
        {"transform count", transformCount, 2},
        {"transform count", transformCount, 0xffffffffu},
    };
    for (const FieldCase& c : cases)
    {
        // A fresh copy for each case keeps the damage to one field.
        std::string bad = good;
        ASSERT_LT(c.offset + 4, bad.size()) << c.field;
        StoreLE32(reinterpret_cast<uint8_t*>(bad.data()) + c.offset, c.value);
        EXPECT_EQ(Load("bad", bad), nullptr) << c.field << " = " << c.value;
    }
    m_Textures.Purge();
    m_Materials.Purge();
    EXPECT_EQ(TrackedLiveCount(), live);
}

TEST_F(ObjectFileTest, NamesFillingTheirFieldsNeedNoTerminator)
{
    // A name of 64 letters leaves no room for a zero byte, so the loader has to stop at the
    // field's width. Reading on would take in the next field and change both hashes.
    EvoLevelSpec level = Level(std::string(64, 'N').c_str());
    level.objectName = std::string(64, 'O');
    level.shadowName = std::string(128, 'S');
    level.text = std::string(128, 'T');
    CEnvObject* object = Load("long", WriteEvoFile({level, Level("CHILD", std::string(64, 'N').c_str())}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_NameHash, GetNameKey(std::string(64, 'O').c_str()));
    EXPECT_EQ(object->m_NodeHash, HashName(std::string(64, 'N').c_str()));
    // The stored copy needs 129 bytes, the name and its terminator, for strlen to stop at 128.
    EXPECT_EQ(std::strlen(object->m_pShadowName), 128u);
    EXPECT_EQ(object->m_pNextLevel->m_pParentLevel, object);
    Release(object);
}
} // namespace

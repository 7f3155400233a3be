/*
 * Drives the engine root through creation, reset and shut-down and checks the global state each
 * leaves behind. OrvaneCreate fills a set of global pointers, OrvaneResetEnvironment renews part
 * of them according to its mode, and OrvaneShutdown must set them back to null. Order is proved
 * through the memory tracker: allocation serials show what was made after what, and a release
 * observer logs addresses as they are freed. Since the tests share these globals, the fixture
 * shuts the engine down after each one, so the next starts from nothing.
 */
#include "engine/EngineRoot.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "anim/AnimManager.h"
#include "anim/ModelNode.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/SimpleDynObject.h"
#include "dynamics/VehicleDynamics.h"
#include "movie/CameraManager.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/lights/Lights.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/SurfaceManager.h"

#include "render/textures/TextureManager.h"
#include "support/files/CheckoutPaths.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/HeightMap.h"
#include "world/files/RunData.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The singletons as the design lists them, in creation order, with their pointers.
std::vector<std::pair<const char*, void*>> SingletonsInCreationOrder()
{
    // The globals are read at each call, so the result is a snapshot: a list taken before
    // shut-down still holds the old addresses afterwards, while a fresh call shows the nulls.
    return {{"render device", g_pRenderDevice},
            {"vertex shaders", g_pVertexShaderManager},
            {"pixel shaders", g_pPixelShaderManager},
            {"camera", g_pCamera},
            {"world textures", g_pTextureManager},
            {"backdrop textures", g_pBackdropTextureManager},
            {"animation cache", g_pAnimManager},
            {"key animation cache", g_pTmKeyAnimManager},
            {"world materials", g_pMaterialManager},
            {"backdrop materials", g_pBackdropMaterialManager},
            {"surface table", g_pSurfaceManager},
            {"movie manager", g_pEMovieManager},
            {"camera manager", g_pCameraManager},
            {"frame rate meter", g_pFrameRateMeter},
            {"game clock", g_pGameClock},
            {"interface clock", g_pInterfaceClock},
            {"world lights", g_pLights},
            {"world item arena", g_pItemArena},
            {"world order table", g_pOrderTable},
            {"late renderer 1", g_pLateRenderer1},
            {"late renderer 2", g_pLateRenderer2},
            {"decals", g_pDecalManager},
            {"world render context", g_pWorldRenderContext},
            {"backdrop lights", g_pBackdropLights},
            {"backdrop buffer", g_pBackdropBuffer},
            {"backdrop item arena", g_pBackdropItemArena},
            {"backdrop order table", g_pBackdropOrderTable},
            {"backdrop render context", g_pBackdropRenderContext},
            {"scene list", g_pSceneList},
            {"regions", g_pRegionManager},
            {"switches", g_pSwitchManager},
            {"timed callbacks", g_pTimedCallbackRing},
            {"world", g_pEnvironment}};
}

// The order in which shut-down must free the singletons, which is not creation order reversed: the
// world is made last but goes fifth, while the render device is made first and goes last. Each
// order table goes before its item arena. The entries are compared by text and by number, so a
// label here must match the one in SingletonsInCreationOrder, and a new singleton needs an entry
// in both.
const char* const kShutdownOrder[] = {
    "switches",
    "regions",
    "decals",
    "timed callbacks",
    "world",
    "animation cache",
    "key animation cache",
    "world textures",
    "world materials",
    "world lights",
    "late renderer 1",
    "late renderer 2",
    "world order table",
    "world item arena",
    "backdrop textures",
    "backdrop materials",
    "backdrop lights",
    "backdrop order table",
    "backdrop item arena",
    "backdrop buffer",
    "world render context",
    "backdrop render context",
    "scene list",
    "surface table",
    "movie manager",
    "camera manager",
    "frame rate meter",
    "game clock",
    "interface clock",
    "camera",
    "vertex shaders",
    "pixel shaders",
    "render device",
};

// Gives 0 for a block the tracker has no record of. The creation test starts its comparison at 0
// and asks for a greater serial, so an untracked singleton fails there too.
uint32_t SerialOf(const void* block)
{
    AllocUnit unit{};
    return TrackedFindRecord(block, &unit) ? unit.serial : 0;
}

// Blocks released while the observer is installed; it may not allocate.
const void* s_Released[4096];
// Set to 0 by the shut-down test just before it installs the observer, so that old entries do not
// count.
size_t s_ReleasedCount = 0;
// Keeps the address only. The blocks are gone by the time the list is read, so the entries may be
// compared but not dereferenced.
void RecordRelease(const void* block, size_t)
{
    // Releases beyond the array's 4096 places are dropped; a singleton lost that way would show up
    // as a wrong entry count in the shut-down test.
    if (s_ReleasedCount < sizeof s_Released / sizeof s_Released[0])
        s_Released[s_ReleasedCount++] = block;
}

class EngineRootTest : public ::testing::Test
{
protected:
    void SetUp() override { D3D9UseAdapterProfiles(nullptr, 0); }
    // Runs even when an ASSERT has left the test body early, so a failed test does not pass its
    // engine on to the next. Some tests have already shut the engine down themselves, so a second
    // call with nothing left must do no harm.
    void TearDown() override { OrvaneShutdown(); }

    static void ExpectAllNull()
    {
        for (const auto& [name, pointer] : SingletonsInCreationOrder())
            EXPECT_EQ(pointer, nullptr) << name;
        // These two stand apart from the list because a plain creation leaves them null; the
        // dynamics manager only comes with the level's run data.
        EXPECT_EQ(g_pOptionalOrderTable, nullptr);
        EXPECT_EQ(g_pDynamicsManager, nullptr);
    }
};

// Walks the singletons in the listed order and asks for strictly rising allocation serials, so
// swapping two creations fails at the first one that comes too early.
TEST_F(EngineRootTest, CreatesEverySingletonInOrder)
{
    ExpectAllNull();
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    uint32_t previous = 0;
    for (const auto& [name, pointer] : SingletonsInCreationOrder())
    {
        // Stops at the first missing singleton, since a null pointer has no serial to compare.
        ASSERT_NE(pointer, nullptr) << name;
        const uint32_t serial = SerialOf(pointer);
        EXPECT_GT(serial, previous) << name << " is made out of order";
        previous = serial;
    }
    EXPECT_EQ(g_pOptionalOrderTable, nullptr);
    EXPECT_EQ(g_pDynamicsManager, nullptr);
    // Mode 0, the last argument of OrvaneCreate, gives the pools their permanent capacity; with
    // mode 2 the instance pool stays at 0.
    EXPECT_EQ(g_EnvInstancePool.GetCapacity(), 2);
    EXPECT_EQ(g_EnvInstancePool.GetAlignment(), 16);
    EXPECT_EQ(g_EnvObjectPool.GetCapacity(), 2);
    EXPECT_EQ(g_pRenderDevice->GetLights(), g_pLights);
    EXPECT_EQ(g_pBackdropLights->GetHardwareBase(), 201);
    EXPECT_EQ(g_pLights->GetCount(), 201);
    EXPECT_EQ(g_pGameClock->m_Running, 0);
    EXPECT_EQ(g_pInterfaceClock->m_Running, 0);
    EXPECT_EQ(g_pCameraManager->GetClock(), g_pGameClock);
    // The far distance and the render options are start values that a reset has to bring back as
    // well; the reset test changes both and expects the same numbers again.
    EXPECT_FLOAT_EQ(g_pCamera->GetFarDistance(), 10000.0f);
    EXPECT_EQ(g_pEnvironment->GetRenderOptions(), 129u);
    EXPECT_EQ(g_pMaterialManager->GetMaterialCount(), 2); // the default and the blank material
    EXPECT_EQ(CCamera::GetCurrent(), g_pCamera);
}

// The level's run data makes the dynamics manager, and with it every body
// kind takes its material ids, one after the other after the world's: the
// simple body, the wheeled chassis and wheel, the tracked hull and road wheel,
// then the nine vehicle materials; the manager's end gives them all back.
TEST_F(EngineRootTest, TheDynamicsManagerTakesTheBodyMaterialIdsInOrder)
{
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    // Called through the run data's call table, the way level loading reaches it, and not directly
    // on the engine.
    g_RunDataCalls.createDynamicsManager(100, 250, 200);
    ASSERT_NE(g_pDynamicsManager, nullptr);
    const int32_t ids[] = {g_WorldMaterial,        g_SimpleBodyMaterial,  g_WheeledChassisMaterial,
                           g_WheeledWheelMaterial, g_TrackedHullMaterial, g_TrackedRoadWheelMaterial,
                           g_VehicleMaterialA1,    g_VehicleMaterialA2,   g_VehicleMaterialB1,
                           g_VehicleMaterialB2,    g_VehicleMaterialB3,   g_VehicleMaterialC1,
                           g_VehicleMaterialC2,    g_VehicleMaterialD1,   g_VehicleMaterialD2};
    // Ids start at 1, so index i holds id i + 1: the world's material at index 0 has 1, and
    // g_VehicleMaterialD2 at index 14 has 15. An extra or missing registration shifts the ids
    // after it.
    for (int32_t i = 0; i < int32_t(sizeof ids / sizeof ids[0]); ++i)
        EXPECT_EQ(ids[i], i + 1) << "id " << i;
    g_RunDataCalls.releaseDynamicsManager();
    // The value -1 marks an id that is not held. The last vehicle material and a wheel are looked
    // at as samples from two body kinds.
    EXPECT_EQ(g_VehicleMaterialD2, -1);
    EXPECT_EQ(g_WheeledWheelMaterial, -1);
}

TEST_F(EngineRootTest, ResetKeepsTheWorldInModeOneAndReplacesItOtherwise)
{
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    CEnvironment* world = g_pEnvironment;
    CTextureManager* textures = g_pTextureManager;
    CMaterialManager* materials = g_pMaterialManager;
    // Serials are kept beside the pointers because the allocator may give a new object the address
    // of the old one; only a higher serial proves that an object was replaced.
    const uint32_t worldSerial = SerialOf(world);
    const uint32_t regionSerial = SerialOf(g_pRegionManager);
    const uint32_t texturesSerial = SerialOf(textures);
    // The object is a local and is destroyed before TearDown shuts the world down, so the instance
    // placed from it has to be gone by then; the mode 1 reset below removes it.
    CEnvObject crate;
    crate.SetName("crate");
    world->CreateInstance("a", &crate, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    // Three settings are moved off their start values, so that the checks after the reset can tell
    // restored from untouched.
    g_pCamera->SetFarDistance(50.0f);
    g_pEnvironment->SetRenderOptions(3);
    g_pCameraManager->SetClock(g_pInterfaceClock);

    OrvaneResetEnvironment(1);
    EXPECT_EQ(g_pEnvironment, world);
    EXPECT_EQ(SerialOf(g_pEnvironment), worldSerial);
    EXPECT_EQ(g_pTextureManager, textures);
    EXPECT_EQ(g_pMaterialManager, materials);
    EXPECT_EQ(g_pMaterialManager->GetMaterialCount(), 2) << "the equal blank material is reused";
    EXPECT_EQ(g_pEnvironment->FindInstance("a"), nullptr);
    // The region manager is made anew even in mode 1, where the world itself stays.
    EXPECT_GT(SerialOf(g_pRegionManager), regionSerial);
    EXPECT_EQ(g_pCameraManager->GetClock(), g_pGameClock);
    EXPECT_FLOAT_EQ(g_pCamera->GetFarDistance(), 10000.0f);
    EXPECT_EQ(g_pEnvironment->GetRenderOptions(), 129u);
    EXPECT_NE(g_pTimedCallbackRing, nullptr);

    // From here on the saved world and texture pointers may refer to freed objects, so only their
    // serials are used.
    OrvaneResetEnvironment(0);
    ASSERT_NE(g_pEnvironment, nullptr);
    EXPECT_GT(SerialOf(g_pEnvironment), worldSerial);
    EXPECT_GT(SerialOf(g_pTextureManager), texturesSerial);
    EXPECT_NE(g_pAnimManager, nullptr);
    EXPECT_EQ(g_pEnvironment->GetRenderOptions(), 129u);
    EXPECT_EQ(g_pMaterialManager->GetMaterialCount(), 2); // the default and the blank material
    EXPECT_NE(g_pWorldRenderContext, nullptr);
}

// Every surface table the engine makes, at creation and after a reset that
// replaces it, finds the demo table's impact images on the effects sheet.
TEST_F(EngineRootTest, SurfaceTablesFindTheirImpactImagesOnTheEffectsSheet)
{
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(0);
    const std::string table = BinaryDir() + "/gamedata/Default.spl";
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    // Pass 0 reads into the surface table made at creation, pass 1 into the one made by the reset
    // that ends pass 0.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        char* text = nullptr;
        int32_t length = 0;
        ASSERT_EQ(loadFile(table.c_str(), &text, &length, nullptr, MEMCAT_DEFAULT), 1);
        // Read takes the address of the cursor and may move it, so text keeps the start of the
        // block for the delete below.
        char* cursor = text;
        ASSERT_EQ(g_pSurfaceManager->Read(&cursor, 0), 1);
        // The text is freed before the entries are looked up, so what Find returns must not depend
        // on it.
        TrackedDeleteArray("test", text);
        const _SURFACEPROP* concrete = g_pSurfaceManager->Find(1);
        const _SURFACEPROP* metal = g_pSurfaceManager->Find(2);
        ASSERT_NE(concrete, nullptr);
        ASSERT_NE(metal, nullptr);
        EXPECT_EQ(concrete->m_Effect.m_ImageIds[0], 6) << "IMAGE_DUST, pass " << pass;
        EXPECT_EQ(concrete->m_Effect.m_ImageIds[1], 0) << "IMAGE_CHIP, pass " << pass;
        EXPECT_EQ(metal->m_Effect.m_ImageIds[0], 68) << "IMAGE_SPARK, pass " << pass;
        OrvaneResetEnvironment(0);
    }
    SetUseSearchPaths(1);
}

// Light beams end where the level's terrain stops them: the engine gives the
// lights the height map's segment trace, and nothing without heights.
TEST_F(EngineRootTest, BeamsMeetTheTerrainOfTheLevelsHeightMap)
{
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    ASSERT_NE(CLights::s_Hooks.traceGround, nullptr);
    FVEC3 hit;
    // No height map is loaded yet, so the hook has to report no hit.
    EXPECT_EQ(CLights::s_Hooks.traceGround(FVEC3(0, 500, 0), FVEC3(900, -500, 0), &hit), 0);

    // A 4 x 4 grid rising 100 units per cell eastwards.
    std::vector<uint8_t> file(10 + 2 * 16);
    // A ten byte header, a 16 bit 1 and two 32 bit sizes of 4, is followed by sixteen 16 bit
    // heights, 42 bytes in all. The height for i = 2, j = 3 lies at 10 + 2 * 11 = 32 and is 200.
    StoreLE16(file.data(), 1);
    StoreLE32(file.data() + 2, 4);
    StoreLE32(file.data() + 6, 4);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j)
            StoreLE16(file.data() + 10 + 2 * (i * 4 + j), uint16_t(100 * i));
    // The environment gets the raw pointer, and the test does not delete the map itself.
    g_pEnvironment->m_pHeightMap = TrackedNew<CHeightMap>("test", MEMCAT_DEFAULT).release();
    ASSERT_EQ(g_pEnvironment->m_pHeightMap->LoadFromMemory("ramp.hmp", file.data(), uint32_t(file.size()),
                                                           FVEC3(0, -500, 0), FVEC3(400, 500, 400)),
              1);
    // Runs along the middle of the map at z = 200 and falls from 500 to -500 over 400 units, so at
    // x = 200 it is at height 0.
    const FVEC3 from(0, 500, 200), to(400, -500, 200);
    FVEC3 expected;
    // The height map's own trace gives the expected point. The hook must lead to the same
    // calculation, which is why the floats are compared exactly.
    g_pEnvironment->m_pHeightMap->TraceSegment(expected, from, to);
    ASSERT_EQ(CLights::s_Hooks.traceGround(from, to, &hit), 1);
    EXPECT_EQ(hit.x, expected.x);
    EXPECT_EQ(hit.y, expected.y);
    // Without this, the equalities above would also hold if both traces merely returned the far
    // end.
    EXPECT_LT(hit.x, to.x) << "the beam stops short of its far point";
}

TEST_F(EngineRootTest, ProjectedLightsReadAfterAResetGoToTheNewTextureManager)
{
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        OrvaneResetEnvironment(mode);
        // The lights reach the texture manager through a static pointer of their own. Mode 0
        // replaces the manager, so a pointer not set again would refer to a freed object.
        EXPECT_EQ(CLights::s_pTextureManager, g_pTextureManager);
        EXPECT_EQ(CLights::s_pClock, g_pGameClock);
        // Counted after the reset and before the read, so that the one page more below can only
        // come from this round's beam texture.
        const int32_t pages = g_pTextureManager->GetPageCount();
        // A texture name of its own in each round: mode 1 keeps the manager.
        const std::string text = "PLGT 7 \"Lamp\" 2097152 .1 .1 .1 1 1 1 1 1 1 2 3 300 60 IMAGE_GLOW 1 3 -2 "
                                 "\"Beam" +
                                 std::to_string(mode) + "\" ENDL";
        const char* cursor = text.c_str();
        ASSERT_EQ(g_pLights->Read(&cursor, 60), 1);
        EXPECT_NE(g_pLights->GetLight(7)->texture, nullptr);
        EXPECT_EQ(g_pTextureManager->GetPageCount(), pages + 1);
        g_pLights->ResetAll();
    }
    OrvaneShutdown();
    // These statics are not among the pointers ExpectAllNull looks at, so their clearing is
    // checked here.
    EXPECT_EQ(CLights::s_pTextureManager, nullptr);
    EXPECT_EQ(CLights::s_pClock, nullptr);
}

TEST_F(EngineRootTest, ShutDownDestroysInOrderAndClearsEveryPointer)
{
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    // Must be taken before shut-down: afterwards the globals are null and the logged addresses
    // could no longer be matched to names.
    const auto singletons = SingletonsInCreationOrder();
    s_ReleasedCount = 0;
    // Installed around the shut-down call alone. The strings and vectors built below allocate and
    // release memory too, and would otherwise end up in the log.
    TrackedSetReleaseObserver(RecordRelease);
    OrvaneShutdown();
    TrackedSetReleaseObserver(nullptr);
    std::vector<std::string> order;
    // Goes through the log in release order, so the names come out in that order; blocks that
    // belong to no singleton match nothing and are passed over.
    for (size_t i = 0; i < s_ReleasedCount; i++)
        for (const auto& [name, pointer] : singletons)
            if (pointer == s_Released[i])
                order.push_back(name);
    // An assertion, not an expectation, because the loop below indexes kShutdownOrder by the
    // length of order.
    ASSERT_EQ(order.size(), sizeof kShutdownOrder / sizeof kShutdownOrder[0]);
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(order[i], kShutdownOrder[i]) << "at " << i;
    ExpectAllNull();
    EXPECT_EQ(g_EnvInstancePool.GetHeap(), nullptr);
}

TEST_F(EngineRootTest, OtherModesMakeAWorldWithoutCachesOrPermanentPools)
{
    // Mode 2 still succeeds and makes a world, but the two animation caches stay null.
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 2), 1);
    EXPECT_NE(g_pEnvironment, nullptr);
    EXPECT_EQ(g_pAnimManager, nullptr);
    EXPECT_EQ(g_pTmKeyAnimManager, nullptr);
    EXPECT_EQ(g_EnvInstancePool.GetCapacity(), 0);
}

// Passed to OrvaneCreate as its device callback; the 0 it returns makes the creation fail.
int32_t RefuseDevice(CRenderDevice*, HINSTANCE, HWND, void*)
{
    return 0;
}

TEST_F(EngineRootTest, ARefusedDeviceLeavesNothingBehind)
{
    // The first creation makes the lazily built state of the platform layers.
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    OrvaneShutdown();
    // Taken after a full round of creation and shut-down, so state that stays allocated between
    // rounds is already in the count and only leftovers of the failed creation can change it.
    const uint32_t live = TrackedLiveCount();
    EXPECT_EQ(OrvaneCreate(nullptr, nullptr, RefuseDevice, 1, 0), 0);
    ExpectAllNull();
    EXPECT_EQ(TrackedLiveCount(), live);
}

// The engine root installs the animated instances' node drawing: a node's
// static mesh is drawn through it (a transparent one lands in the world
// order table), and shut-down takes the hook away again.
TEST_F(EngineRootTest, ModelNodesDrawTheirMeshesThroughTheInstalledHook)
{
    ASSERT_EQ(g_pDrawModelNode, nullptr);
    ASSERT_EQ(OrvaneCreate(nullptr, nullptr, nullptr, 0, 0), 1);
    ASSERT_NE(g_pDrawModelNode, nullptr);

    CVertexBuffer* buffer =
        TrackedNew<CVertexBuffer>("test", MEMCAT_DEFAULT, g_pWorldRenderContext).release();
    ASSERT_NE(buffer, nullptr);
    // One triangle with half transparent vertices, alpha 0x80. FindVertex gives the index of each
    // vertex, which is then added to the index list.
    for (const MESHVERTEX& v : {MESHVERTEX{FVEC3(0, 0, 0), FVEC3(0, 0, -1), 0x80FFFFFF, 0, 0},
                                MESHVERTEX{FVEC3(1, 0, 0), FVEC3(0, 0, -1), 0x80FFFFFF, 1, 0},
                                MESHVERTEX{FVEC3(0, 1, 0), FVEC3(0, 0, -1), 0x80FFFFFF, 0, 1}})
        buffer->AddIndex(uint16_t(buffer->FindVertex(v)));
    ASSERT_EQ(buffer->Close(0), 1);
    // Marks the buffer as transparent by hand, which sends it to the order table instead of
    // straight to the device; the bucket check below depends on that.
    buffer->m_BufferFlags |= VBFLAG_TRANSPARENT;
    CVBufferObject mesh(g_pWorldRenderContext);
    mesh.Append(buffer);
    CEnvObject node;
    node.m_MeshKind = MESHKIND_STATIC;
    node.m_pVBuffer = &mesh;
    _MATRIX world;
    world.Identity();
    world.SetTranslation(0, 0, 50);
    g_pRenderDevice->SetWorldMatrix(&world);
    // The level's pool holds the world arena and table.
    CLinearBuffer pool(131072, "level pool");
    // The arena is set up before the table and released after it. Both take their memory from the
    // local pool, so they must let go of it before the pool is destroyed.
    ASSERT_EQ(g_pItemArena->Init(&pool), 1);
    ASSERT_EQ(g_pOrderTable->Init(&pool), 1);
    DrawModelNode(&node, nullptr, nullptr);
    // The mesh is placed by the world matrix at z = 50, so the lowest used bucket must be the one
    // the table computes for that point.
    EXPECT_EQ(g_pOrderTable->GetLowestUsed(), g_pOrderTable->BucketIndex(FVEC3(0, 0, 50)));
    // The mesh is a local that the node only borrows, so the node drops it before either is
    // destroyed.
    node.m_pVBuffer = nullptr;
    g_pOrderTable->Release();
    g_pItemArena->Release();
    // The mesh goes before the render context it was made for.
    mesh.Release();

    OrvaneShutdown();
    EXPECT_EQ(g_pDrawModelNode, nullptr);
}
} // namespace

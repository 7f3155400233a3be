/*
 * Builds, resets and takes down the engine's global singletons. OrvaneCreate sets up pools, hooks
 * and the render device, then CreateSingletons makes the rest in an order where each one finds the
 * pointers it is given already made. If a step fails, DestroySingletons releases whatever exists
 * by then; OrvaneShutdown uses the same path. OrvaneResetEnvironment replaces what belongs to a
 * level and keeps the device, camera and clocks. Since render contexts and some statics hold
 * copies of the global pointers, they have to be renewed whenever one of those singletons is
 * replaced.
 */
#include "engine/EngineRoot.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/FrameRateMeter.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCachesStartup.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "anim/ModelNode.h"
#include "anim/TmKeyAnimManager.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/VehicleDynamics.h"
#include "engine/WorldTriangleSource.h"
#include "game/LocalSide.h"
#include "game/TimedCallbackIds.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/Camera.h"
#include "render/LateRenderer.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/Shaders.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/mesh/MeshNode.h"
#include "render/mesh/SceneList.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/EffectsImageNames.h"
#include "render/text/TextRender.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/SurfaceManager.h"
#include "render/textures/TextureManager.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/HeightMap.h"
#include "world/env/RegionManager.h"
#include "world/files/RunData.h"

namespace
{
// Every singleton is made under memory category 38.
constexpr int kEngineCategory = 38;
constexpr int32_t kMatrixCategory = 69;
constexpr float kFarDistance = 10000.0f;
constexpr uint32_t kRenderOptions = 129;

// The permanent pools of environment instances and environment objects.
const FastAllocatorHeapInfo kPermanentInstances{"Perm_EnvInstances", 2, 25, nullptr, 16};
// Two places, counted under memory category 24 where the instances use 25. Both heaps are
// allocated only in environment mode 0.
const FastAllocatorHeapInfo kPermanentObjects{"Perm_EnvObjects", 2, 24, nullptr, 16};

// Makes a singleton into its global pointer; false, with the reason logged,
// when there was no memory for it.
template <class T, class... Args> bool Make(TrackedSite site, T*& global, const char* what, Args&&... args)
{
    // Ownership passes to the global pointer. Whatever it held before is overwritten and not
    // freed, so code that replaces a singleton deletes the old one first. On failure the global is
    // left null.
    global = TrackedNew<T>(site, kEngineCategory, static_cast<Args&&>(args)...).release();
    if (!global)
        LogError(site.owner, "no memory for the %s", what);
    return global != nullptr;
}

// A snapshot of the pointers as they are now. The singletons named here must exist before the
// call, and a context built from it is out of date once one of them is replaced, which is why the
// reset makes the world context again.
RenderContextSource WorldServices()
{
    return RenderContextSource{g_pRenderDevice, g_pTextureManager,    g_pMaterialManager, g_pCamera,
                               g_pLights,       g_pLateRenderer1,     g_pLateRenderer2,   g_pOrderTable,
                               g_pItemArena,    g_pOptionalOrderTable};
}

// The backdrop has its own textures, materials, lights, order table and item arena. It shares the
// device, camera, both late renderers and the optional order table with the world.
RenderContextSource BackdropServices()
{
    return RenderContextSource{
        g_pRenderDevice,      g_pBackdropTextureManager, g_pBackdropMaterialManager, g_pCamera,
        g_pBackdropLights,    g_pLateRenderer1,          g_pLateRenderer2,           g_pBackdropOrderTable,
        g_pBackdropItemArena, g_pOptionalOrderTable};
}

// The material that follows the manager's own default: all colours zero, no maps.
bool AddBlankMaterial(const char* owner)
{
    // During a reset the manager may be missing, because a failed Make there is logged and the
    // reset goes on.
    if (!g_pMaterialManager)
        return false;
    const D3DCOLORVALUE blank{0.0f, 0.0f, 0.0f, 0.0f};
    if (!g_pMaterialManager->AddMaterial(blank, blank, 0.0f, blank))
    {
        LogError(owner, "the blank material could not be added");
        return false;
    }
    return true;
}

// The new world is handed these pointers, so this comes after the singletons it names, in the
// creation as in the reset.
bool MakeEnvironment(TrackedSite site)
{
    return Make(site, g_pEnvironment, "world", g_pRenderDevice, g_pTextureManager, g_pMaterialManager,
                g_pItemArena, g_pOrderTable, g_pOptionalOrderTable, g_pLateRenderer1, g_pLateRenderer2,
                g_pLights, g_pGameClock, g_pInterfaceClock);
}

void ResetEnvironmentForLoading()
{
    // Gives a world that is kept the current pointers in place of building a new one. Callers have
    // checked that the world exists.
    g_pEnvironment->ResetOnLoading(g_pRenderDevice, g_pTextureManager, g_pMaterialManager, g_pItemArena,
                                   g_pOrderTable, g_pLateRenderer1, g_pLateRenderer2, g_pLights, g_pGameClock,
                                   g_pInterfaceClock);
}

void PurgeTextures(const char* owner, CTextureManager*& manager)
{
    // The textures are let go while the manager is still whole, then the manager itself is
    // deleted. The pointer comes by reference, so it is the global that TrackedDelete receives.
    if (manager)
        manager->Purge();
    TrackedDelete(owner, manager);
}

// The sky's flash phases run on the timed callback ring.
// The pool sizes reader's calls into the animation and dynamics layers.
void SizeAnimInstancePool(int32_t count, int32_t replay)
{
    // A replay keeps the capacity the pool already has and ignores the count: with a capacity of
    // 40, a count of 25 still gives 40.
    const int32_t capacity = replay ? g_AnimInstancePool.GetCapacity() : count;
    g_AnimInstancePool.AllocateHeap(FastAllocatorHeapInfo{"AnimInstances", capacity, 25, nullptr, 16});
}
int32_t AnimInstancePoolUse()
{
    // Instances that did not fit are added to those in the heap, so the result can be larger than
    // the capacity: 40 in the heap and 3 beyond it give 43.
    return g_AnimInstancePool.GetNext() + g_AnimInstancePool.GetOverflowCount();
}
void ReleaseDynamicsManager()
{
    TrackedDelete("CEnvironment::LoadOneRunData", g_pDynamicsManager);
}
void CreateDynamicsManager(int32_t objects, int32_t bodies, int32_t models)
{
    // The old manager goes before the new one is allocated, so the two do not take up memory
    // together and the global is not overwritten while it still owns something.
    ReleaseDynamicsManager();
    g_pDynamicsManager =
        TrackedNew<CDynamicsManager>("CEnvironment::LoadOneRunData", 38, objects, bodies, models).release();
    // The body kinds' material ids, in the order the vehicles' pairs rely on.
    if (g_pDynamicsManager)
        RegisterBodyMaterials();
}
bool DynamicsCounts(int32_t out[RUNDATA_DYNAMICS])
{
    // With no manager the caller's counts are left untouched, and false tells it so.
    if (!g_pDynamicsManager)
        return false;
    g_pDynamicsManager->GetCounts(&out[0], &out[1], &out[2]);
    return true;
}

int32_t ScheduleSkyFlash(uint32_t delayMs, uint32_t cycle)
{
    // The ring is looked up at each call, so this function stays valid when a reset replaces the
    // ring.
    return AddSkyFlash(g_pTimedCallbackRing, delayMs, cycle) ? 1 : 0;
}

void PurgeMaterials(const char* owner, CMaterialManager*& manager)
{
    if (manager)
        manager->Purge();
    TrackedDelete(owner, manager);
}

// The animated instances' node drawing: a skin node draws its skin, a
// vertex-animated object its vertex-animated mesh, any other node its static
// mesh with the draw options the caller passes.
void DrawEnvObjectNode(const CEnvObject* node, CTexturePage* texture, void* drawParams)
{
    if (!node)
        return;
    // The description starts empty and exactly one of the three mesh pointers is assigned. A skin
    // is tested first, so it wins over the object type.
    MeshNode mesh = {};
    if (node->m_MeshKind == MESHKIND_SKINNED)
        mesh.skin = node->m_pSkin;
    else if (node->m_Type == OTYPE_VERTEXANIM)
        mesh.vertexAnim = node->m_pVAnim;
    else
        mesh.buffers = node->m_pVBuffer;
    // This points into the node itself, so the node has to stay alive through the draw.
    mesh.centre = &node->m_SphereA.centre.x;
    // The hook's signature carries the options as a void pointer. The cast checks nothing, so
    // callers must pass a CDrawOptions.
    DrawMeshNode(mesh, texture, static_cast<const CDrawOptions*>(drawParams));
}

// The render statics that copy engine pointers. Every step that replaces or
// frees one of those singletons gives them the engine's pointer again.
void LinkRenderStatics()
{
    CLights::s_pClock = g_pGameClock;
    CLights::s_pTextureManager = g_pTextureManager;
    CDecalManager::s_pClock = g_pGameClock;
}

void DestroySingletons(const char* owner)
{
    // The hook is cleared only if it is still this file's function; one installed by other code
    // stays.
    if (g_pDrawModelNode == &DrawEnvObjectNode)
        g_pDrawModelNode = nullptr;
    // The hooks that reach into the world and the dynamics go first, so that nothing can call
    // through them while those are being deleted.
    RemoveWorldTriangleSource();
    ResetRunDataCalls();
    TrackedDelete(owner, g_pSwitchManager);
    TrackedDelete(owner, g_pRegionManager);
    TrackedDelete(owner, g_pDecalManager);
    TrackedDelete(owner, g_pTimedCallbackRing);
    TrackedDelete(owner, g_pDynamicsManager);
    TrackedDelete(owner, g_pEnvironment);
    TrackedDelete(owner, g_pAnimManager);
    TrackedDelete(owner, g_pTmKeyAnimManager);
    PurgeTextures(owner, g_pTextureManager);
    PurgeMaterials(owner, g_pMaterialManager);
    // The device must not keep a pointer to the light set about to be deleted. If another set is
    // in place, it is left alone.
    if (g_pRenderDevice && g_pRenderDevice->GetLights() == g_pLights)
        g_pRenderDevice->SetLights(nullptr);
    TrackedDelete(owner, g_pLights);
    TrackedDelete(owner, g_pLateRenderer1);
    TrackedDelete(owner, g_pLateRenderer2);
    TrackedDelete(owner, g_pOrderTable);
    TrackedDelete(owner, g_pOptionalOrderTable);
    TrackedDelete(owner, g_pItemArena);
    // The heaps go after the world is deleted, because memory has to outlast the objects that live
    // in it.
    g_EnvInstancePool.FreeHeap();
    g_EnvObjectPool.FreeHeap();
    PurgeTextures(owner, g_pBackdropTextureManager);
    PurgeMaterials(owner, g_pBackdropMaterialManager);
    TrackedDelete(owner, g_pBackdropLights);
    TrackedDelete(owner, g_pBackdropOrderTable);
    TrackedDelete(owner, g_pBackdropItemArena);
    // The backdrop's order table and item arena were both set up on this buffer, so it is freed
    // after them.
    TrackedDelete(owner, g_pBackdropBuffer);
    TrackedDelete(owner, g_pWorldRenderContext);
    TrackedDelete(owner, g_pBackdropRenderContext);
    if (g_pSceneList)
        g_pSceneList->Purge();
    TrackedDelete(owner, g_pSceneList);
    TrackedDelete(owner, g_pSurfaceManager);
    TrackedDelete(owner, g_pEMovieManager);
    TrackedDelete(owner, g_pCameraManager);
    TrackedDelete(owner, g_pFrameRateMeter);
    TrackedDelete(owner, g_pGameClock);
    TrackedDelete(owner, g_pInterfaceClock);
    TrackedDelete(owner, g_pCamera);
    TrackedDelete(owner, g_pVertexShaderManager);
    TrackedDelete(owner, g_pPixelShaderManager);
    // The device goes last because the managers, order tables and contexts above were given its
    // pointer. It is shut down while the object still exists, then deleted.
    if (g_pRenderDevice)
        g_pRenderDevice->Destroy();
    TrackedDelete(owner, g_pRenderDevice);
    // With the clocks and texture manager gone, the copies in the light and decal classes would
    // otherwise still point at freed memory.
    LinkRenderStatics();
}

// The surface table, which finds its impact images by the effects sheet's names.
bool MakeSurfaceManager(const TrackedSite& site)
{
    if (!Make(site, g_pSurfaceManager, "surface table"))
        return false;
    // The creation and the reset both make the table through this function, so a replaced table
    // gets its names as well.
    g_pSurfaceManager->SetImageNames(g_EffectsImageNames);
    return true;
}

// Steps 4 to 13 of the creation; false at the first singleton that could not be made.
bool CreateSingletons(int32_t environmentMode)
{
    const TrackedSite site("OrvaneCreate");
    // Each chain of tests stops at its first failure, so nothing later is made. Both shader
    // managers take the device, which OrvaneCreate has made by now.
    if (!Make(site, g_pVertexShaderManager, "vertex shader manager", g_pRenderDevice, 128) ||
        !Make(site, g_pPixelShaderManager, "pixel shader manager", g_pRenderDevice, 16) ||
        !Make(site, g_pCamera, "camera"))
        return false;
    g_pCamera->Publish();
    if (!Make(site, g_pTextureManager, "world texture manager") ||
        !Make(site, g_pBackdropTextureManager, "backdrop texture manager"))
        return false;
    // Only mode 0 makes the two animation caches and, further down, the permanent pools.
    if (environmentMode == 0 && (!Make(site, g_pAnimManager, "animation cache") ||
                                 !Make(site, g_pTmKeyAnimManager, "key animation cache")))
        return false;
    g_pDrawModelNode = &DrawEnvObjectNode;
    // The blank material is added straight after the managers are made, before other code can add
    // one and take its place behind the default.
    if (!Make(site, g_pMaterialManager, "world material manager") ||
        !Make(site, g_pBackdropMaterialManager, "backdrop material manager") || !AddBlankMaterial(site.owner))
        return false;
    // The camera manager is given the camera made above, and the clocks are made here because the
    // ring, the world and the render statics need them later.
    if (!MakeSurfaceManager(site) || !Make(site, g_pEMovieManager, "movie manager") ||
        !Make(site, g_pCameraManager, "camera manager", g_pCamera) ||
        !Make(site, g_pFrameRateMeter, "frame rate meter") || !Make(site, g_pGameClock, "game clock") ||
        !Make(site, g_pInterfaceClock, "interface clock"))
        return false;
    g_pFrameRateMeter->Start(30.0f);
    // Both clocks are halted as soon as they exist, so they do not run on through the rest of the
    // creation.
    g_pGameClock->SetRunning(0);
    g_pInterfaceClock->SetRunning(0);
    g_pCameraManager->SetClock(g_pGameClock);
    g_pCameraManager->CreateDefaultCamera();
    g_pCamera->SetFarDistance(kFarDistance);

    // The order table takes the camera and the lights, so it comes after both. The decal manager
    // is told with 1 or 0 whether the device offers depth bias.
    if (!Make(site, g_pLights, "world lights", 201) || !Make(site, g_pItemArena, "world item arena", 65536) ||
        !Make(site, g_pOrderTable, "world order table", 1000, g_pRenderDevice, g_pCamera, g_pLights) ||
        !Make(site, g_pLateRenderer1, "first late renderer") ||
        !Make(site, g_pLateRenderer2, "second late renderer") ||
        !Make(site, g_pDecalManager, "decal manager",
              int32_t((g_pRenderDevice->GetFeatures() & FEATURE_DEPTH_BIAS) != 0)))
        return false;
    // DestroySingletons undoes this before it deletes the lights.
    g_pRenderDevice->SetLights(g_pLights);
    // A light names its glow by the effects sheet's image names.
    g_pLights->SetGlowSprite(g_EffectsImageNames);
    LinkRenderStatics();
    // Lights attached to an instance find it by name and follow its matrix.
    CLights::s_Hooks.findInstance = [](const char* name) -> CEnvInstance*
    { return g_pEnvironment ? g_pEnvironment->FindInstance(name) : nullptr; };
    // The address of the instance's own matrix is returned, not a copy, so a light attached to it
    // sees later movement.
    CLights::s_Hooks.instanceMatrix = [](CEnvInstance* instance) -> const _MATRIX*
    { return instance ? &instance->m_Matrix : nullptr; };
    // Beams end where they meet the level's terrain.
    CLights::s_Hooks.traceGround = [](const FVEC3& from, const FVEC3& to, FVEC3* hit) -> int32_t
    {
        // The world is looked up when the hook is called, so a world made by a reset is found too.
        // Without terrain the result is 0 and the hit point is untouched. A result of 1 says that
        // the segment was traced; what it met is left to TraceSegment.
        const CHeightMap* map = g_pEnvironment ? g_pEnvironment->m_pHeightMap : nullptr;
        if (!map || !map->GetHeights())
            return 0;
        map->TraceSegment(*hit, from, to);
        return 1;
    };
    // The services are copied at this moment, so the world's lights, late renderers, arena and
    // order table had to come first.
    if (!Make(site, g_pWorldRenderContext, "world render context", WorldServices()))
        return false;

    if (!Make(site, g_pBackdropLights, "backdrop lights", 8))
        return false;
    // The world's set was made with 201 lights, so starting at 201 keeps the backdrop's hardware
    // lights from overwriting the world's.
    g_pBackdropLights->SetHardwareBase(201);
    g_pBackdropLights->CreateStandardLights();
    if (!Make(site, g_pBackdropBuffer, "backdrop buffer", 2048, nullptr) ||
        !Make(site, g_pBackdropItemArena, "backdrop item arena", 1024) ||
        !Make(site, g_pBackdropOrderTable, "backdrop order table", 64, g_pRenderDevice, g_pCamera,
              g_pBackdropLights))
        return false;
    // The arena and the order table take their memory from the same small buffer, which is why it
    // is made before them and deleted after them.
    g_pBackdropItemArena->Init(g_pBackdropBuffer);
    g_pBackdropOrderTable->Init(g_pBackdropBuffer);

    // The scene list needs the world context made above. The ring is last in the chain because the
    // calls that follow depend on it.
    if (!Make(site, g_pBackdropRenderContext, "backdrop render context", BackdropServices()) ||
        !Make(site, g_pSceneList, "scene list", g_pWorldRenderContext) ||
        !Make(site, g_pRegionManager, "region manager") || !Make(site, g_pSwitchManager, "switch manager") ||
        !Make(site, g_pTimedCallbackRing, "timed callback ring", 200))
        return false;
    // The ring is given both clocks before callbacks are scheduled on it.
    g_pTimedCallbackRing->SetClocks(g_pGameClock, g_pInterfaceClock);
    SetTimedCallbackIds(g_pTimedCallbackRing);
    g_pfnScheduleSkyFlash = ScheduleSkyFlash;
    // These let the run data reader size the animation pool and make the dynamics manager for a
    // level. That manager is therefore not made here, and the reset only deletes it.
    g_RunDataCalls = RunDataCalls{SizeAnimInstancePool,   sizeof(CAnimInstance), AnimInstancePoolUse,
                                  ReleaseDynamicsManager, CreateDynamicsManager, DynamicsCounts};

    if (environmentMode == 0)
    {
        // The pools are ready before the world is made, so it can draw on them from the start.
        if (!g_EnvInstancePool.AllocateHeap(kPermanentInstances) ||
            !g_EnvObjectPool.AllocateHeap(kPermanentObjects))
        {
            LogError(site.owner, "no memory for the permanent pools");
            return false;
        }
    }
    // Mode 1 keeps a world that already exists and gives it the new singletons. If there is none,
    // it is made as in the other modes.
    if (environmentMode == 1 && g_pEnvironment)
        ResetEnvironmentForLoading();
    else if (!MakeEnvironment(site))
        return false;
    g_pEnvironment->SetCurrentRoot(nullptr);
    g_pEnvironment->SetRenderOptions(kRenderOptions);
    return true;
}
} // namespace

// Returns 1 when the whole engine stands and 0 when a step failed, in which case the singletons
// made so far have been released.
int32_t OrvaneCreate(HINSTANCE instance, HWND window, DeviceSetupCallback callback, intptr_t callbackValue,
                     int32_t environmentMode)
{
    g_MatrixPool.AllocateHeap(FastAllocatorHeapInfo{"Matrices", 0, kMatrixCategory, nullptr, 16});
    // The world makes its animated instances through the animation system.
    InstallAnimatedInstanceCalls();
    // The physics asks the world for the triangles near its bodies.
    InstallWorldTriangleSource();
    // The late renderers draw their queued instances through the instances' Render.
    InstallInstanceLateRenderer();
    // Direct3D can lower the floating-point precision when a device is created, so the control
    // word is saved before that happens.
    SaveFPUControlWord();
    CTextRender::ResetCount();
    // The caches are started before the device, so each failing exit below also shuts the filing
    // system down.
    InitialiseFileCaches();

    // A failed step releases everything made so far, the device included, so
    // that no half-made engine or dangling global is left behind.
    if (!Make(TrackedSite("OrvaneCreate"), g_pRenderDevice, "render device"))
    {
        DestroySingletons("OrvaneCreate");
        ShutdownFilingSystem();
        return 0;
    }
    const int32_t created =
        g_pRenderDevice->Create(instance, window, callback, reinterpret_cast<void*>(callbackValue));
    if (!created)
    {
        // A setup that was refused is not logged as an error, though it ends the creation in the
        // same way.
        if (!g_pRenderDevice->WasSetupRefused())
            LogError("OrvaneCreate", "the render device could not be created");
        DestroySingletons("OrvaneCreate");
        ShutdownFilingSystem();
        return created;
    }
    // The device is published only once Create has succeeded.
    g_pRenderDevice->Publish();

    if (!CreateSingletons(environmentMode))
    {
        DestroySingletons("OrvaneCreate");
        g_MatrixPool.FreeHeap();
        g_InstanceMatrixPool.FreeHeap();
        ShutdownFilingSystem();
        return 0;
    }
    LocalSide = 0;
    // This is the last step that can fail, so by now a failure has the complete set of singletons
    // to release.
    if (!CoreInitTrigLookupTable(32768))
    {
        LogError("OrvaneCreate", "the sine table could not be made");
        DestroySingletons("OrvaneCreate");
        ShutdownFilingSystem();
        return 0;
    }
    return 1;
}

// Mode 1 keeps the world, the animation caches, the textures, the materials and the surface table;
// other modes delete and remake them. The managers for regions, switches, movies, timed callbacks
// and the scene list are replaced either way. Nothing is returned: a singleton that could not be
// made is logged and stays null.
void OrvaneResetEnvironment(int32_t mode)
{
    const TrackedSite site("OrvaneResetEnvironment");
    TrackedDelete(site, g_pRegionManager);
    TrackedDelete(site, g_pSwitchManager);
    // It is not made again here, because its sizes come from the level's run data through
    // CreateDynamicsManager.
    TrackedDelete(site, g_pDynamicsManager);

    // Decals and queued draws are dropped before the world and textures they may refer to are
    // freed below.
    if (g_pDecalManager)
        g_pDecalManager->Clear();
    if (g_pOrderTable)
        g_pOrderTable->Clear();
    if (g_pOptionalOrderTable)
        g_pOptionalOrderTable->Clear();
    if (g_pItemArena)
        g_pItemArena->Reset();
    // This acts on whichever light set the device is using, and the hardware lights are put out
    // before the records are cleared.
    if (g_pRenderDevice && g_pRenderDevice->GetLights())
    {
        g_pRenderDevice->GetLights()->ResetHardware();
        g_pRenderDevice->GetLights()->ResetAll();
    }
    // Callbacks still waiting for the old level go with the ring; an empty one is made further
    // down.
    TrackedDelete(site, g_pTimedCallbackRing);

    if (mode == 1)
    {
        if (g_pRenderDevice)
            g_pRenderDevice->InitStates();
        if (g_pEnvironment)
            g_pEnvironment->ResetOnShutDown();
    }
    else
    {
        // The world goes before the animation caches, and those before the textures and materials,
        // the same order as in DestroySingletons.
        TrackedDelete(site, g_pEnvironment);
        TrackedDelete(site, g_pAnimManager);
        TrackedDelete(site, g_pTmKeyAnimManager);
        Make(site, g_pAnimManager, "animation cache");
        Make(site, g_pTmKeyAnimManager, "key animation cache");
        PurgeTextures(site.owner, g_pTextureManager);
        PurgeMaterials(site.owner, g_pMaterialManager);
        Make(site, g_pTextureManager, "world texture manager");
        Make(site, g_pMaterialManager, "world material manager");
        // CLights still holds the texture manager that was just deleted, so it needs the new
        // pointer before lights are used again.
        LinkRenderStatics();
        // The old context holds copies of the deleted texture and material managers, so it is made
        // again from the current pointers.
        TrackedDelete(site, g_pWorldRenderContext);
        Make(site, g_pWorldRenderContext, "world render context", WorldServices());
        TrackedDelete(site, g_pSurfaceManager);
        MakeSurfaceManager(site);
    }

    if (g_pSceneList)
        g_pSceneList->Purge();
    TrackedDelete(site, g_pSceneList);
    TrackedDelete(site, g_pEMovieManager);
    CTextRender::ResetCount();

    AddBlankMaterial(site.owner);
    // The list is given the world context, so it has to follow the replacement of that context
    // above.
    Make(site, g_pSceneList, "scene list", g_pWorldRenderContext);
    Make(site, g_pEMovieManager, "movie manager");
    Make(site, g_pRegionManager, "region manager");
    Make(site, g_pSwitchManager, "switch manager");

    if (g_pCameraManager)
    {
        // The manager itself survives the reset. It drops the old level's state and gets a fresh
        // default camera, as at creation.
        g_pCameraManager->SetClock(g_pGameClock);
        g_pCameraManager->Reset();
        g_pCameraManager->CreateDefaultCamera();
    }
    if (g_pCamera)
        g_pCamera->SetFarDistance(kFarDistance);

    if (Make(site, g_pTimedCallbackRing, "timed callback ring", 200))
    {
        // A new ring knows neither clocks nor ids, so both are set as in CreateSingletons. The sky
        // flash hook needs no renewal, since it reads the global ring.
        g_pTimedCallbackRing->SetClocks(g_pGameClock, g_pInterfaceClock);
        SetTimedCallbackIds(g_pTimedCallbackRing);
    }

    // The world comes last because it is handed the managers made above. In the other modes it was
    // deleted earlier, so a new one is built.
    if (mode == 1 && g_pEnvironment)
        ResetEnvironmentForLoading();
    else
        MakeEnvironment(site);
    if (g_pEnvironment)
    {
        g_pEnvironment->SetCurrentRoot(nullptr);
        g_pEnvironment->SetRenderOptions(kRenderOptions);
    }
    if (g_pScreenEffects)
        g_pScreenEffects->ResetAll();
    for (CScreenEffects* effects : g_pViewScreenEffects)
        if (effects)
            effects->ResetAll();
}

void OrvaneShutdown()
{
    // The singletons go first, while the sine table and the filing system are still there for
    // their destructors to use.
    DestroySingletons("OrvaneShutdown");
    CoreShutdownTrigLookupTable();
    ShutdownFilingSystem();
}

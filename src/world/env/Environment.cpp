/*
 * Keeps the world of a level: object definitions in one linked list, instances in a main and a
 * secondary list, and arrays derived from the main list for zones and animation. Creation pushes
 * onto a list head, so look-ups meet the newest entry first, and object look-ups go by the hash of
 * the file title before anything is read from disk. The zone and animation arrays hold plain
 * pointers to instances, so they have to be rebuilt when the main list changes. Teardown runs from
 * dependants to what they depend on: instances, then object definitions, then the pools both came
 * from. The rest computes world bounds, tests boxes against collision trees, builds level file
 * names and restores the sky and fog.
 */
#include "world/env/Environment.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/files/Files.h"
#include "render/RenderDevice.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/WorldParts.h"
#include "world/env/BoxVolume.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Zone.h"
#include "world/files/ObjectFile.h"
#include "world/space/BoxTests.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

CEnvironment* g_pEnvironment = nullptr;
int32_t g_LevelReady = 0;
int32_t g_EnvInstanceCount = 0;
CEnvInstance* g_pGlobalZoneInstance = nullptr;
CZone* g_pGlobalZone = nullptr;
int32_t g_RenderFrame = 0;
CFastAllocator<_MATRIX> g_InstanceMatrixPool;

namespace
{
constexpr int32_t kMatrixCategory = 69;

void ResetMatrixPool(CFastAllocator<_MATRIX>& pool, const char* name)
{
    pool.AllocateHeap(FastAllocatorHeapInfo{name, 0, kMatrixCategory, nullptr, 16});
}

// An object loaded from a file answers to the file's name, whatever object
// name the file gives its root: the world finds its objects by their file
// names, and one not found again would be read anew at every request (and
// kept each time, as a replayed level keeps the world's objects).
CEnvObject* NamedByFile(CEnvObject* object, const char* fileName)
{
    // A failed load passes through as null, which the callers turn into their own failure result.
    if (object)
        object->SetName(GetPathTitle(fileName));
    return object;
}
} // namespace

CEnvironment::CEnvironment(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials,
                           CItemArena* itemArena, COrderTable* orderTable, COrderTable* optionalOrderTable,
                           CLateRenderer* lateRenderer1, CLateRenderer* lateRenderer2, CLights* lights,
                           CGameClock* clock1, CGameClock* clock2)
{
    ResetMatrixPool(g_InstanceMatrixPool, "InstanceMatrices");
    m_EnvFlags = 0;
    m_pGlazier = nullptr;
    m_pHeightMap = nullptr;
    m_pLevelName = nullptr;
    m_pLevelFolder = nullptr;
    m_pLoadName = nullptr;
    m_DynamicsCounts[0] = m_DynamicsCounts[1] = m_DynamicsCounts[2] = 0;
    m_pObjects = nullptr;
    m_pInstances = nullptr;
    m_pSecondary = nullptr;
    m_ppAnimated = nullptr;
    m_ppZones = nullptr;
    m_pLegacyNodes = nullptr;
    m_pShrubbery = nullptr;
    m_pGlobalZoneInstance = nullptr;
    m_pEncBoxes = nullptr;
    m_pFallenOwner = nullptr;
    m_pCrawlInstance = nullptr;
    m_pOptionalOrderTable = optionalOrderTable;
    m_LoadedObjectCount = 0;
    m_ppInstanceTable = nullptr;
    m_InstanceTableCount = 0;
    m_ZoneFrame = 0;
    m_WalkCounter = 0;
    m_ExpectedLoadingSteps = -1;
    m_RunDataBuffers[0] = m_RunDataBuffers[1] = 2000;
    for (float& value : m_TexCoordAnim)
        value = 0.0f;
    StoreServices(device, textures, materials, itemArena, orderTable, lateRenderer1, lateRenderer2, lights,
                  clock1, clock2);
    ClearLevelState();
    // The sky outlives both resets: neither ResetOnLoading nor ResetOnShutDown touches it, and the
    // destructor deletes it.
    m_pSky = TrackedNew<CSky>("CEnvironment::CEnvironment", 38, device, textures, materials, itemArena,
                              orderTable, clock1)
                 .release();
    g_pSky = m_pSky;
    m_BoundsMin = FVEC3(-10000, -10000, -10000);
    m_BoundsMax = FVEC3(10000, 10000, 10000);
    // ClearLevelState has just set the count to ENVIRONMENT_VIEWS, so this has to come after it
    // for the environment to start with no views counted. ResetOnLoading repeats the same order.
    m_ViewCount = 0;
    MakeGlobalZone();
    m_WindVector = FVEC3(0.0f, 0.0f, 0.0f);
    // The platform is not linked into either instance list, so name look-ups, list walks and
    // ReleaseInstances pass it by, and the destructor deletes it separately. AttachToPlatform
    // hangs instances under it for the length of a step.
    m_pPlatform = TrackedNew<CEnvInstance>("CEnvironment::CEnvironment", 38).release();
    if (m_pPlatform)
    {
        m_pPlatform->SetDefaults(g_pWorldRenderContext, EIFLAG_HIDDEN | EIFLAG_NO_LINE_TESTS);
        m_pPlatform->SetNameHash("Platform");
    }
    m_FarDistanceFactor = 1.4f;
}

// These are borrowed pointers: the destructor frees none of them, so the services must outlive the
// environment or be replaced by the next ResetOnLoading. The optional order table is not among
// them; the constructor stores it once.
void CEnvironment::StoreServices(CRenderDevice* device, CTextureManager* textures,
                                 CMaterialManager* materials, CItemArena* itemArena, COrderTable* orderTable,
                                 CLateRenderer* lateRenderer1, CLateRenderer* lateRenderer2, CLights* lights,
                                 CGameClock* clock1, CGameClock* clock2)
{
    m_pDevice = device;
    m_pTextures = textures;
    m_pMaterials = materials;
    m_pItemArena = itemArena;
    m_pOrderTable = orderTable;
    m_pLateRenderer1 = lateRenderer1;
    m_pLateRenderer2 = lateRenderer2;
    m_pLights = lights;
    m_pClock1 = clock1;
    m_pClock2 = clock2;
}

// What the constructor and ResetOnLoading both set.
void CEnvironment::ClearLevelState()
{
    m_SizeTotal = 0;
    m_ViewCount = ENVIRONMENT_VIEWS;
    for (CCamera& view : m_Views)
        view = CCamera();
    m_RenderOptions = 163;
    m_pParticleSystem = nullptr;
    // The list, table and shrubbery pointers in this function are overwritten without being freed.
    // A caller with a level still loaded must first delete the shrubbery and run ReleaseInstances
    // and FreeTables, as ResetOnLoading does, or the old memory is lost.
    m_pInstances = nullptr;
    m_pCurrentRoot = nullptr;
    m_pGlowSprite = nullptr;
    m_RunningNumber = 0;
    m_ZoneQueries = 0;
    m_LegacyNodeCount = 0;
    m_pLegacyNodes = nullptr;
    ResetRenderBlock();
    m_AnimatedCount = 0;
    m_ppAnimated = nullptr;
    m_EnvFlags = 0;
    m_ppZones = nullptr;
    m_ZoneCount = 0;
    m_pShrubbery = TrackedNew<CShrubbery>("CEnvironment::CEnvironment", 38).release();
    m_GlowFirst = 0;
    m_GlowEnd = 0;
    m_GlowParity = 0;
    m_pSecondary = nullptr;
    m_ExtraLoad = 0;
    m_Variant = 0;
    m_pCrawlInstance = nullptr;
}

// The global zone's instance is kept off the instance lists and owned through its member.
// g_pGlobalZone points into that instance, so it is valid only as long as the instance is; when
// the allocation fails both globals become null.
void CEnvironment::MakeGlobalZone()
{
    m_pGlobalZoneInstance = TrackedNew<CEnvInstance>("CEnvironment::CEnvironment", 38).release();
    if (m_pGlobalZoneInstance)
    {
        m_pGlobalZoneInstance->SetDefaults(g_pWorldRenderContext, 0);
        m_pGlobalZoneInstance->SetNameHash("GlobalZone");
        m_pGlobalZoneInstance->CreateZone();
    }
    g_pGlobalZoneInstance = m_pGlobalZoneInstance;
    g_pGlobalZone = m_pGlobalZoneInstance ? m_pGlobalZoneInstance->m_pZone : nullptr;
}

// Both globals refer to the instance or its zone, so they are cleared together with it.
void CEnvironment::FreeGlobalZone()
{
    if (m_pGlobalZoneInstance)
        m_pGlobalZoneInstance->Free();
    TrackedDelete("CEnvironment::FreeGlobalZone", m_pGlobalZoneInstance);
    g_pGlobalZoneInstance = nullptr;
    g_pGlobalZone = nullptr;
}

// Frees the arrays, not the instances they point to. Each count goes to zero with its array, so a
// loop such as the one in UpdateAnimatedInstances does nothing afterwards.
void CEnvironment::FreeTables()
{
    TrackedDeleteArray("CEnvironment::FreeTables", m_pLegacyNodes);
    m_LegacyNodeCount = 0;
    TrackedDeleteArray("CEnvironment::FreeTables", m_ppAnimated);
    m_AnimatedCount = 0;
    TrackedDeleteArray("CEnvironment::FreeTables", m_ppZones);
    m_ZoneCount = 0;
    FreeInstanceTable();
}

void CEnvironment::ReleaseInstances()
{
    // Nothing stays on the platform past a step; its child links are let go
    // with the instances all the same.
    if (m_pPlatform)
        m_pPlatform->m_pFirstChild = nullptr;
    // Both lists are emptied from the head, the secondary one first, and each head ends as null.
    for (CEnvInstance** list : {&m_pSecondary, &m_pInstances})
        while (*list)
        {
            // The link has to be read first, because DeleteInstance gives the memory back.
            CEnvInstance* next = (*list)->m_pNext;
            DeleteInstance(*list);
            *list = next;
        }
}

// Does not unlink the instance: the caller must already have taken m_pNext and must move its own
// list pointer on. An animated instance was made through g_AnimatedInstanceCalls and goes back the
// same way; the others return to g_EnvInstancePool.
void CEnvironment::DeleteInstance(CEnvInstance* instance)
{
    if (instance->m_State & EISTATE_ANIMATED)
    {
        g_AnimatedInstanceCalls.deleteInstance(instance);
        return;
    }
    instance->Free();
    g_EnvInstancePool.Delete(&instance);
}

CEnvironment::~CEnvironment()
{
    m_EnvFlags |= ENVFLAG_RESETTING;
    // The names are borrowed strings, so they are dropped rather than freed.
    m_pLevelName = m_pLevelFolder = m_pLoadName = nullptr;
    TrackedDelete("CEnvironment::~CEnvironment", m_pHeightMap);
    TrackedDelete("CEnvironment::~CEnvironment", m_pGlazier);
    g_pGlazier = nullptr;
    TrackedDelete("CEnvironment::~CEnvironment", m_pShrubbery);
    // Instances go before the object definitions, since they point to them.
    ReleaseInstances();
    while (m_pObjects)
    {
        CEnvObject* next = m_pObjects->m_pNextObject;
        m_pObjects->Free();
        g_EnvObjectPool.Delete(&m_pObjects);
        m_pObjects = next;
    }
    // The pool heaps may go only now that both instance lists and the object list are empty.
    g_EnvInstancePool.FreeHeap();
    g_EnvObjectPool.FreeHeap();
    TrackedDelete("CEnvironment::~CEnvironment", m_pSky);
    g_pSky = nullptr;
    FreeTables();
    m_EnvFlags &= ~ENVFLAG_RESETTING;
    // The global zone's instance and the platform came from TrackedNew, not from
    // g_EnvInstancePool, so they can be deleted after that pool's heap is gone.
    FreeGlobalZone();
    TrackedDelete("CEnvironment::~CEnvironment", m_pPlatform);
    // The transform data of object definitions holds matrices from this pool, so it is freed after
    // the last definition.
    g_MatrixPool.FreeHeap();
    g_InstanceMatrixPool.FreeHeap();
}

// Prepares for another level while keeping the sky, the platform and the object list, so objects
// already read are found again by name instead of being loaded anew.
void CEnvironment::ResetOnLoading(CRenderDevice* device, CTextureManager* textures,
                                  CMaterialManager* materials, CItemArena* itemArena, COrderTable* orderTable,
                                  CLateRenderer* lateRenderer1, CLateRenderer* lateRenderer2, CLights* lights,
                                  CGameClock* clock1, CGameClock* clock2)
{
    StoreServices(device, textures, materials, itemArena, orderTable, lateRenderer1, lateRenderer2, lights,
                  clock1, clock2);
    TrackedDelete("CEnvironment::ResetOnLoading", m_pShrubbery);
    // Reset without the shut-down step first: the level's instances are
    // returned here rather than dropped with the list.
    ReleaseInstances();
    // The tables must be freed before ClearLevelState, which sets their pointers to null.
    FreeTables();
    ClearLevelState();
    m_BoundsMin = FVEC3(-10000, -10000, -10000);
    m_BoundsMax = FVEC3(10000, 10000, 10000);
    m_ViewCount = 0;
    // A global zone that is still held is carried over to the next level; one is made only when
    // there is none.
    if (!m_pGlobalZoneInstance)
        MakeGlobalZone();
}

void CEnvironment::ResetOnShutDown()
{
    TrackedDelete("CEnvironment::ResetOnShutDown", m_pShrubbery);
    ReleaseInstances();
    // ReleaseInstances has returned the pool's instances by now, so the whole heap can be dropped
    // and replaced by an empty one for the next level.
    g_EnvInstancePool.FreeHeap();
    g_EnvInstancePool.AllocateHeap(FastAllocatorHeapInfo{"EnvInstances", 0, MEMCAT_DEFAULT, nullptr, 16});
    FreeTables();
    m_EnvFlags &= ~ENVFLAG_RESETTING;
    FreeGlobalZone();
    g_InstanceMatrixPool.FreeHeap();
}

void CEnvironment::ResetRenderBlock()
{
    static const float kBlock[RENDER_BLOCK_WORDS] = {0, 0, 0,    0, 0,    0, 0, 1.0f, 0,        0,
                                                     0, 0, 1.0f, 0, 1.0f, 0, 0, 0,    51200.0f, 800.0f};
    // The size is that of the destination, so kBlock must hold at least as many bytes as
    // m_RenderBlock.
    std::memcpy(m_RenderBlock, kBlock, sizeof m_RenderBlock);
}

// With no name given, one is built from the object's name and the running number: an object hash
// of 0x1234ABCD and number 7 give "#0x1234ABCD7". Without an object the name is the number alone.
// Returns null when the pool has no memory.
CEnvInstance* CEnvironment::CreateInstance(const char* name, CEnvObject* object, const FVEC3* scale,
                                           const FVEC3& position, const FVEC3& rotation, int32_t kind,
                                           uint32_t flags)
{
    CEnvInstance* instance = g_EnvInstancePool.New();
    if (!instance)
    {
        LogError("CEnvironment::CreateInstance", "no memory for an instance");
        return nullptr;
    }
    instance->SetDefaults(g_pWorldRenderContext, flags);
    char built[48];
    if (!name)
    {
        // GetName answers from one buffer shared by every call, so the text is copied before the
        // loop uses it repeatedly. "#0x" with eight hex digits and the terminator takes 12 of the
        // 16 bytes.
        char objectName[16];
        std::snprintf(objectName, sizeof objectName, "%s", object ? object->GetName() : "");
        std::snprintf(built, sizeof built, "%s%d", objectName, m_RunningNumber);
        // If number 7 is taken and 8 is free, the instance gets 8 and the increment after Init
        // leaves the counter at 9, so the next name starts past it.
        while (FindInstance(built))
            std::snprintf(built, sizeof built, "%s%d", objectName, ++m_RunningNumber);
        name = built;
    }
    instance->Init(kind, object, scale, position, rotation, name);
    m_SizeTotal += instance->m_MemoryCount;
    m_RunningNumber++;
    // While m_ExtraLoad is set, new instances go to the secondary list, which the look-ups, the
    // zone and animation arrays and the bounds do not walk. Only the main list adds to
    // g_EnvInstanceCount here.
    if (m_ExtraLoad)
    {
        instance->m_pNext = m_pSecondary;
        m_pSecondary = instance;
    }
    else
    {
        instance->m_pNext = m_pInstances;
        m_pInstances = instance;
        g_EnvInstanceCount++;
    }
    return instance;
}

CEnvInstance* CEnvironment::CreateAnimInstance(const char* name, CEnvObject* object, const FVEC3* scale,
                                               const FVEC3& position, const FVEC3& rotation, int32_t kind,
                                               uint32_t animationFlags)
{
    // Memory and set-up both come from the call table. DeleteInstance sends the instance back
    // there on the strength of EISTATE_ANIMATED in m_State.
    CEnvInstance* instance = g_AnimatedInstanceCalls.newInstance(g_pWorldRenderContext, animationFlags);
    if (!instance)
    {
        LogError("CEnvironment::CreateAnimInstance", "no memory for an animated instance");
        return nullptr;
    }
    char built[48];
    if (!name)
    {
        // The running number alone tells generated names apart here; the list is not searched for
        // a clash as it is in CreateInstance.
        std::snprintf(built, sizeof built, "%s%d", object ? object->GetName() : "", m_RunningNumber++);
        name = built;
    }
    g_AnimatedInstanceCalls.create(instance, kind, object, scale, position, rotation, name);
    CEnvInstance** list = m_ExtraLoad ? &m_pSecondary : &m_pInstances;
    instance->m_pNext = *list;
    *list = instance;
    m_SizeTotal += instance->m_MemoryCount;
    return instance;
}

// Hands an instance built elsewhere to the environment, which from then on deletes it with the
// list. It must not be on a list already, because m_pNext is overwritten, and DeleteInstance must
// be able to return it: from g_EnvInstancePool, or marked EISTATE_ANIMATED.
CEnvInstance* CEnvironment::LinkInstance(CEnvInstance* instance)
{
    CEnvInstance** list = m_ExtraLoad ? &m_pSecondary : &m_pInstances;
    instance->m_pNext = *list;
    *list = instance;
    m_RunningNumber++;
    return instance;
}

CEnvInstance* CEnvironment::CreateLandscapeInstances(const char* fileName, const FVEC3* scale,
                                                     const FVEC3& position, const FVEC3& rotation)
{
    // The object must already be in the object list, since nothing is loaded here; when it is not
    // found the loop does not run and the result is null.
    CEnvObject* object = FindObjectByFileName(fileName);
    CEnvInstance* first = nullptr;
    // Each level of the chain gets an instance of its own. The first becomes the parent of the
    // others and is the one returned.
    for (CEnvObject* level = object; level; level = level->m_pNextLevel)
    {
        CEnvInstance* instance = g_EnvInstancePool.New();
        if (!instance)
        {
            LogError("CEnvironment::CreateLandscapeInstances", "no memory for the instances of %s", fileName);
            // Running out of memory keeps the instances made so far, so the result may cover only
            // the front of the chain.
            break;
        }
        instance->SetDefaults(g_pWorldRenderContext, 0);
        char name[48];
        std::snprintf(name, sizeof name, "%s-%d", object->GetName(), m_RunningNumber++);
        instance->Init(11, level, scale, position, rotation, name);
        m_SizeTotal += instance->m_MemoryCount;
        // Landscape instances join the main list whatever m_ExtraLoad says.
        instance->m_pNext = m_pInstances;
        m_pInstances = instance;
        if (first)
            first->AttachChild(instance);
        else
            first = instance;
    }
    return first;
}

CEnvInstance* CEnvironment::FindInstance(const char* name) const
{
    return FindInstanceByHash(GetNameKey(name));
}

// Names are compared by key only and in the main list only. Should two instances share a key, the
// one linked last is returned.
CEnvInstance* CEnvironment::FindInstanceByHash(uint32_t key) const
{
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->m_NameHash == key)
            return instance;
    return nullptr;
}

CEnvInstance* CEnvironment::FindInstanceByOwnerId(int32_t id) const
{
    // Instances without an owner are passed over before the id is asked for.
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->m_pOwner && g_pfnHLOId(instance->m_pOwner) == id)
            return instance;
    return nullptr;
}

// Matches a root or one of its child levels, so the result is not necessarily a root.
CEnvObject* CEnvironment::FindObjectByHash(uint32_t key) const
{
    for (CEnvObject* object = m_pObjects; object; object = object->m_pNextObject)
    {
        if (object->m_NameHash == key)
            return object;
        // A kept object answers to its root's name only; its child levels are not searched.
        if (object->m_Flags & EOFLAG_KEEP)
            continue;
        for (CEnvObject* level = object->m_pNextLevel; level; level = level->m_pNextLevel)
            if (level->m_NameHash == key)
                return level;
    }
    return nullptr;
}

CEnvObject* CEnvironment::FindObjectByFileName(const char* fileName) const
{
    // NamedByFile stores the name from the same GetPathTitle result. The two must change together,
    // or loaded objects would no longer be found.
    return FindObjectByHash(GetNameKey(GetPathTitle(fileName)));
}

CEnvObject* CEnvironment::FindOrLoadObject(int32_t type, const char* name, int32_t searchFirst, CEnvObject*)
{
    // A hit is returned whatever its type, as only names are compared. With searchFirst 0 the file
    // is read even if its object is present, and the new copy, at the list head, is the one later
    // look-ups find.
    if (searchFirst)
        if (CEnvObject* found = FindObjectByFileName(name))
            return found;
    CEnvObject* object = NamedByFile(LoadEvoObjectFile(type, name, g_pWorldRenderContext, 7, 0), name);
    return object ? AddObject(object) : nullptr;
}

CEnvObject* CEnvironment::LoadObject(int32_t type, const char* name)
{
    if (CEnvObject* found = FindObjectByFileName(name))
        return found;
    CEnvObject* object = NamedByFile(LoadEvoObjectFile(type, name, g_pWorldRenderContext, 4, 0), name);
    return object ? AddObject(object) : nullptr;
}

// The list takes ownership and the destructor frees the object. It must not be linked already,
// because m_pNextObject is overwritten.
CEnvObject* CEnvironment::AddObject(CEnvObject* object)
{
    object->m_pNextObject = m_pObjects;
    m_pObjects = object;
    object->SetAnimatedFlag();
    return object;
}

CEnvObject* CEnvironment::LoadEvoObject(int32_t type, const char* name)
{
    // A name that already ends in ".pi2" is the object's file name as it
    // stands: a second extension would name the object after "X.pi2", which
    // the look-up by "X.pi2" (the title "X") never finds again.
    char fileName[RESOLVED_NAME_SIZE];
    const size_t length = name ? std::strlen(name) : 0;
    // The test ignores case and needs something before the extension: "tree.PI2" is kept, "tree"
    // becomes "tree.pi2", and a bare ".pi2" gets a second extension.
    const bool named = length > 4 && strcasecmp(name + length - 4, ".pi2") == 0;
    std::snprintf(fileName, sizeof fileName, named ? "%s" : "%s.pi2", name ? name : "");
    switch (type)
    {
    case -1:
    case OTYPE_ENV:
    case OTYPE_VERTEXANIM:
    case OTYPE_TRANSFORMANIM:
        return FindOrLoadObject(type, fileName, 1, nullptr);
    case OTYPE_LANDSCAPE:
        // LoadLandscape reports only success or failure, so the object is fetched again by its
        // name.
        LoadLandscape(type, fileName, 0, nullptr);
        return FindObjectByFileName(fileName);
    default:
        return nullptr;
    }
}

// Returns 0 when the file gives no object. outInstance is written only when instances were asked
// for, so a caller should give it a starting value.
int32_t CEnvironment::LoadLandscape(int32_t type, const char* name, int32_t createInstances,
                                    CEnvInstance** outInstance)
{
    CEnvObject* object = NamedByFile(
        LoadEvoObjectFileAs(OTYPE_LANDSCAPE, name, g_pWorldRenderContext, 0, 0, "landscape"), name);
    if (!object)
        return 0;
    object->m_Flags &= ~EOFLAG_HAS_SHADOW;
    // The file is read as a landscape whatever the caller passed, but the root then carries the
    // caller's type.
    object->m_Type = type;
    // This must come before CreateLandscapeInstances, which finds the object through the list.
    AddObject(object);
    if (createInstances)
    {
        CEnvInstance* first = CreateLandscapeInstances(name, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0));
        if (outInstance)
            *outInstance = first;
    }
    return 1;
}

// Collects the static roots that are not marked hierarchical. With none, or when memory runs out,
// the list is left null with a count of 0.
void CEnvironment::BuildZoneList()
{
    TrackedDeleteArray("CEnvironment::BuildZoneList", m_ppZones);
    m_ZoneCount = 0;
    uint32_t count = 0;
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->IsStaticRoot() && !(instance->m_Flags & EIFLAG_HIERARCHICAL))
            count++;
    if (count == 0)
        return;
    TrackedArray<CEnvInstance*> zones =
        TrackedNewArray<CEnvInstance*>("CEnvironment::BuildZoneList", MEMCAT_DEFAULT, count);
    if (!zones)
    {
        LogError("CEnvironment::BuildZoneList", "no memory for %u zones", count);
        return;
    }
    // The condition must stay identical to the one in the counting pass, as the array has exactly
    // that many entries.
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->IsStaticRoot() && !(instance->m_Flags & EIFLAG_HIERARCHICAL))
            zones[m_ZoneCount++] = instance;
    m_ppZones = zones.release();
}

// Gathers the instances that UpdateAnimatedInstances and CheckParents work on. Call it again after
// instances are added or removed, because the array keeps plain pointers.
void CEnvironment::CreateAnimationArray()
{
    TrackedDeleteArray("CEnvironment::CreateAnimationArray", m_ppAnimated);
    m_AnimatedCount = 0;
    // Both passes use this one test, so the count and the fill cannot differ. Instances with an
    // owner are left out, and the object check lets later users of the array read m_pObject
    // without testing it.
    auto animated = [](const CEnvInstance* instance)
    {
        return !instance->m_pOwner && instance->m_pObject &&
               (instance->m_pObject->m_Type == OTYPE_VERTEXANIM ||
                instance->m_pObject->m_Type == OTYPE_TRANSFORMANIM);
    };
    uint32_t count = 0;
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        count += animated(instance);
    if (count == 0)
        return;
    TrackedArray<CEnvInstance*> array =
        TrackedNewArray<CEnvInstance*>("CEnvironment::CreateAnimationArray", MEMCAT_DEFAULT, count);
    if (!array)
    {
        LogError("CEnvironment::CreateAnimationArray", "no memory for %u animated instances", count);
        return;
    }
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (animated(instance))
            array[m_AnimatedCount++] = instance;
    m_ppAnimated = array.release();
}

void CEnvironment::UpdateAnimatedInstances()
{
    for (uint32_t i = 0; i < m_AnimatedCount; i++)
    {
        CEnvInstance* instance = m_ppAnimated[i];
        if (instance->m_pObject->m_Type == OTYPE_VERTEXANIM)
            instance->AdvanceAnimFrame(m_pClock1);
        else
        {
            // Instances placed relative to something else have their stored local position and
            // rotation put through the setters at each update, after the two set-flags are
            // cleared.
            if (instance->m_TransformMode != TRANSFORMMODE_WORLD)
            {
                instance->m_State &= ~(EISTATE_POSITION_SET | EISTATE_ROTATION_SET);
                instance->SetPosition(instance->m_LocalPosition, 0);
                instance->SetRotationFlipped(instance->m_Rotation);
            }
            if (instance->m_State & EISTATE_ANIMATED)
                g_AnimatedInstanceCalls.updateAnimation(instance);
        }
    }
}

void CEnvironment::ComputeWorldBounds()
{
    // An empty world gets the same default bounds as a new environment.
    if (!m_pInstances)
    {
        m_BoundsMin = FVEC3(-10000, -10000, -10000);
        m_BoundsMax = FVEC3(10000, 10000, 10000);
        return;
    }
    // The bounds start inside out so that the first box replaces both corners.
    m_BoundsMin = FVEC3(1e8f, 1e8f, 1e8f);
    m_BoundsMax = FVEC3(-1e8f, -1e8f, -1e8f);
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->IsStaticRoot())
            instance->GrowByObjectBox(m_BoundsMin, m_BoundsMax);
    // A margin of 100 is added on each side: boxes reaching from -50 to 200 on an axis give bounds
    // of -150 to 300.
    m_BoundsMin -= FVEC3(100, 100, 100);
    m_BoundsMax += FVEC3(100, 100, 100);
}

// Marks an instance and all its descendants for light resampling through EIFLAG_RESAMPLE_LIGHTS;
// no shadow is built here. The recursion goes as deep as the hierarchy.
void CEnvironment::AddTreeToShadows(CEnvInstance* instance)
{
    if (!instance)
        return;
    instance->m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    for (CEnvInstance* child = instance->m_pFirstChild; child; child = child->m_pNextSibling)
        AddTreeToShadows(child);
}

// Flattens the hierarchy so that hierarchical instances hang directly under their root: with A
// above B above C, C is moved to A. One without a parent is logged and left as it is.
void CEnvironment::CheckParents()
{
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
    {
        // One hung on a connector stays below the instance that owns it.
        if (!(instance->m_Flags & EIFLAG_HIERARCHICAL) ||
            instance->m_TransformMode == TRANSFORMMODE_CONNECTORRELATIVE)
            continue;
        if (!instance->m_pParent)
        {
            LogError("CEnvironment::CheckParents", "Instance \"%s\" has no parent, error...",
                     instance->GetName());
            continue;
        }
        CEnvInstance* top = instance->m_pParent->GetRoot();
        if (instance->m_pParent != top)
            top->AttachChild(instance);
    }
    // The poses are recomputed after the parents have changed. The loop covers what
    // CreateAnimationArray gathered, so that has to run first.
    for (uint32_t i = 0; i < m_AnimatedCount; i++)
        if (m_ppAnimated[i]->m_pObject->m_Type == OTYPE_TRANSFORMANIM)
        {
            m_ppAnimated[i]->Invalidate();
            m_ppAnimated[i]->UpdatePose(0, 0);
        }
}

void CEnvironment::RemoveOcTrees()
{
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        if (instance->IsStaticRoot() && instance->m_pZone)
            instance->m_pZone->RemoveOcTree();
}

// Any instance of a tree may be passed, since its root is what is stored; null clears the current
// root.
void CEnvironment::SetCurrentRoot(CEnvInstance* instance)
{
    m_pCurrentRoot = instance ? instance->GetRoot() : nullptr;
}

void CEnvironment::SetRenderOptions(uint32_t options)
{
    // The member and the global are set together so that readers of either see the same options.
    m_RenderOptions = options;
    g_RenderOptionFlags = options;
}

// The pointers are kept, not copied, so the strings must stay valid for as long as file names are
// built from them.
void CEnvironment::SetLevelNames(const char* levelName, const char* levelFolder, const char* loadName)
{
    m_pLevelName = levelName;
    m_pLevelFolder = levelFolder;
    m_pLoadName = loadName;
}

namespace
{
// Folder "levels", name "one" and extension "txt" give "levels\one.txt"; a null or empty folder
// leaves out the separator, and a null name leaves only the extension after the dot. Text too long
// for the buffer is cut.
void JoinLevelFileName(char* out, size_t size, const char* folder, const char* name, const char* extension)
{
    if (folder && *folder)
        std::snprintf(out, size, "%s\\%s.%s", folder, name ? name : "", extension);
    else
        std::snprintf(out, size, "%s.%s", name ? name : "", extension);
}
} // namespace

const char* CEnvironment::GetLevelFileName(const char* extension) const
{
    // One buffer serves every call, so the result lasts until the next call of this method.
    // GetLoadFileName has its own, so one result of each can be held at once.
    static char s_LevelFileName[RESOLVED_NAME_SIZE];
    JoinLevelFileName(s_LevelFileName, sizeof s_LevelFileName, m_pLevelFolder, m_pLevelName, extension);
    return s_LevelFileName;
}

const char* CEnvironment::GetLoadFileName(const char* extension) const
{
    static char s_LoadFileName[RESOLVED_NAME_SIZE];
    JoinLevelFileName(s_LoadFileName, sizeof s_LoadFileName, m_pLevelFolder, m_pLoadName, extension);
    return s_LoadFileName;
}

void CEnvironment::InitialiseGlassManager(int32_t count)
{
    TrackedDelete("CEnvironment::InitialiseGlassManager", m_pGlazier);
    // The global follows the member, and both are null if the allocation fails.
    m_pGlazier =
        TrackedNew<CGlazier>("CEnvironment::InitialiseGlassManager", MEMCAT_DEFAULT, count).release();
    g_pGlazier = m_pGlazier;
}

// Moves the cursor past a named list without keeping its entries. The answer is 1 even for a short
// list, which only causes a warning.
int32_t CEnvironment::ReadNamedCounts(char** cursor, const char* fileName)
{
    char word[TEXTSCAN_WORD_SIZE];
    int32_t count = 0;
    sscanf1(cursor, "%s%d", word, &count);
    // The count comes from the file: the list ends where its pairs do (each
    // begins with a number), so a count larger than the list leaves the
    // sections after it to their readers.
    int32_t found = 0;
    for (; found < count && **cursor; found++)
    {
        // The look-ahead uses a copy of the cursor, so a word that is not a number stays unread.
        // After "Items 3", the pairs "5 a" and "6 b" and then "Fog", the loop ends with found at 2
        // and the cursor still before "Fog".
        const char* next = *cursor;
        while (*next == ' ' || *next == '\t' || *next == '\r' || *next == '\n')
            next++;
        char* end = nullptr;
        std::strtol(next, &end, 10);
        if (end == next)
            break;
        int32_t number = 0;
        char text[TEXTSCAN_WORD_SIZE];
        sscanf1(cursor, "%d", &number);
        ReadKeywordString(cursor, nullptr, text);
    }
    if (found < count)
        LogWarning("CEnvironment::Read", "%s: the %s list announces %d entries and holds %d",
                   fileName ? fileName : "environment file", word, count, found);
    return 1;
}

namespace
{
// Whether the instance's box test reaches a collision tree: the box meets its
// bounding sphere and a level it tests has a tree to search.
bool BoxTestSearchesTree(CEnvInstance* instance, const OBBOX& box)
{
    const CEnvObject* object = instance->m_pObject;
    if (!object)
        return false;
    // The sphere is read just below, so the bounds have to be brought up to date first.
    instance->UpdateBounds();
    if (!box.OverlapsSphere(instance->m_Sphere))
        return false;
    for (const CEnvObject* level = object; level; level = level->m_pNextLevel)
    {
        if (level->CanTestBoxAgainstTree())
            return true;
        // Only a transform-animated object has its child levels looked at; for other types the
        // root level decides.
        if (object->m_Type != OTYPE_TRANSFORMANIM)
            break;
    }
    return false;
}
} // namespace

int32_t CEnvironment::TestBoxAgainstScenery(const OBBOX& box, int32_t mode, int32_t* outFlag)
{
    *outFlag = 0;
    ResetBoxQueryCounters();
    GetBoxTestCounters() = BoxTestCounters{};
    int32_t result = 0;
    bool searched = false;
    // The walk ends as soon as an instance sets the flag to 1.
    for (CEnvInstance* instance = m_pInstances; instance && *outFlag != 1; instance = instance->m_pNext)
        if (!IsDrivenKind(instance->m_Kind) && !(instance->m_Flags & EIFLAG_NOT_IN_ZONE_BOUNDS))
        {
            // Once one tree has been reached, the short circuit spares the remaining instances
            // this check.
            searched = searched || BoxTestSearchesTree(instance, box);
            result |= instance->TestBox(box, mode, outFlag);
        }
    // The combined result counts only if some tree was searched. Otherwise the answer is 1 with
    // the flag at 0, so a caller must read the flag, not the return value, to learn of a hit.
    if (searched)
        return result;
    *outFlag = 0;
    return 1;
}

void CEnvironment::RestoreSky(const SkySettings& record)
{
    if (m_pSky)
    {
        m_pSky->Apply(record);
        m_pSky->SetFog(record.fogStart, record.fogStop);
    }
    // The far distance is set to where the fog ends.
    if (g_pCamera)
        g_pCamera->SetFarDistance(record.fogStop);
    // The fog colour is the fog group's noon key (hour 12).
    const CColour& fog = record.colours[SKY_FOG][2];
    const auto channel = [](float value)
    {
        // The value is clamped before the conversion, because turning a negative or too large
        // float into an unsigned integer is undefined. So 0.5 gives 127, 1.2 gives 255 and -0.1
        // gives 0.
        const float scaled = value * 255.0f;
        return scaled >= 255.0f ? 255u : (scaled > 0.0f ? uint32_t(scaled) : 0u);
    };
    // Packed as alpha, red, green, blue with full alpha: red 1, green 0.5 and blue 0 give
    // 0xFFFF7F00.
    const uint32_t colour = 0xFF000000u | (channel(fog.r) << 16) | (channel(fog.g) << 8) | channel(fog.b);
    if (m_pSky)
        m_pSky->SetFogColour(colour);
    if (m_pDevice)
    {
        m_pDevice->SetFog(colour, record.fogStart, record.fogStop, 1.0f);
        // Clearing to the fog colour lets pixels that nothing covers match fully fogged geometry.
        m_pDevice->SetClearColour(colour);
    }
}

#pragma once
// The loaded level's world: the placed instances, the object definitions, the
// zone list and the global zone, the animated instances, the views, the sky
// and the render services it was given.

#include "Tessaro3/Core/FastAllocator.h"
#include "Tessaro3/Core/Maths.h"
#include "render/Camera.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
class CRenderDevice;
class CTextureManager;
class CMaterialManager;
class CItemArena;
class COrderTable;
class CLateRenderer;
class CLights;
class CGameClock;
class CSky;
class CGlazier;
class CShrubbery;
class CHeightMap;
class CZone;
class CHLO;

constexpr int32_t ENVIRONMENT_VIEWS = 5;
constexpr int32_t RENDER_BLOCK_WORDS = 20;
constexpr uint32_t ENVFLAG_NO_ROUTE_MARKERS = 0x2;
constexpr uint32_t ENVFLAG_RESETTING = 0x20;

class CEnvironment
{
public:
    CEnvironment(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials,
                 CItemArena* itemArena, COrderTable* orderTable, COrderTable* optionalOrderTable,
                 CLateRenderer* lateRenderer1, CLateRenderer* lateRenderer2, CLights* lights,
                 CGameClock* clock1, CGameClock* clock2);
    ~CEnvironment();
    CEnvironment(const CEnvironment&) = delete;
    CEnvironment& operator=(const CEnvironment&) = delete;

    void ResetOnLoading(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials,
                        CItemArena* itemArena, COrderTable* orderTable, CLateRenderer* lateRenderer1,
                        CLateRenderer* lateRenderer2, CLights* lights, CGameClock* clock1,
                        CGameClock* clock2);
    void ResetOnShutDown();

    CEnvInstance* CreateInstance(const char* name, CEnvObject* object, const FVEC3* scale,
                                 const FVEC3& position, const FVEC3& rotation, int32_t kind, uint32_t flags);
    CEnvInstance* CreateAnimInstance(const char* name, CEnvObject* object, const FVEC3* scale,
                                     const FVEC3& position, const FVEC3& rotation, int32_t kind,
                                     uint32_t animationFlags);
    CEnvInstance* LinkInstance(CEnvInstance* instance);
    CEnvInstance* CreateLandscapeInstances(const char* fileName, const FVEC3* scale, const FVEC3& position,
                                           const FVEC3& rotation);
    CEnvInstance* FindInstance(const char* name) const;
    CEnvInstance* FindInstanceByHash(uint32_t key) const;
    CEnvInstance* FindInstanceByOwnerId(int32_t id) const;
    CEnvObject* FindObjectByHash(uint32_t key) const;
    CEnvObject* FindObjectByFileName(const char* fileName) const;
    CEnvObject* FindOrLoadObject(int32_t type, const char* name, int32_t searchFirst, CEnvObject* fill);
    CEnvObject* LoadObject(int32_t type, const char* name);
    CEnvObject* AddObject(CEnvObject* object);
    // The name gets ".pi2"; type 5 loads a landscape without instances.
    CEnvObject* LoadEvoObject(int32_t type, const char* name);
    int32_t LoadLandscape(int32_t type, const char* name, int32_t createInstances,
                          CEnvInstance** outInstance);

    void BuildZoneList();
    void CreateAnimationArray();
    void UpdateAnimatedInstances();
    void ComputeWorldBounds();
    void CheckParents();
    void RemoveOcTrees();
    void SetCurrentRoot(CEnvInstance* instance);
    void SetParticleSystem(void* particleSystem) { m_pParticleSystem = particleSystem; }
    void SetGlowSprite(void* sprite) { m_pGlowSprite = sprite; }
    void SetRenderOptions(uint32_t options);
    uint32_t GetRenderOptions() const { return m_RenderOptions; }
    // The caller keeps the texts; none of them is copied.
    void SetLevelNames(const char* levelName, const char* levelFolder, const char* loadName);
    // "folder\name.extension", without the folder when it is empty or absent.
    // The result is in one static buffer that each call overwrites, as the
    // loaders that hold it expect: main thread only, never from the sound thread.
    const char* GetLevelFileName(const char* extension) const;
    // The same with the load name, in a second static buffer.
    const char* GetLoadFileName(const char* extension) const;
    void InitialiseGlassManager(int32_t count);
    void ResetRenderBlock();
    void SetExtraLoad(int32_t on) { m_ExtraLoad = on; }
    // Reads a word and a count, then count numbers each with a quoted string;
    // nothing is kept. Always 1.
    static int32_t ReadNamedCounts(char** cursor);

    // Fields read by the other parts of the world.
    int32_t m_ViewCount;
    CCamera m_Views[ENVIRONMENT_VIEWS];
    CRenderDevice* m_pDevice;
    CTextureManager* m_pTextures;
    CMaterialManager* m_pMaterials;
    CGameClock* m_pClock1;
    CGameClock* m_pClock2;
    void* m_pParticleSystem;
    int32_t m_SizeTotal;
    uint32_t m_RenderOptions;
    float m_RenderBlock[RENDER_BLOCK_WORDS];
    int32_t m_ZoneQueries;
    int32_t m_RunningNumber;
    uint32_t m_AnimatedCount;
    CEnvInstance** m_ppAnimated;
    CEnvObject* m_pObjects;
    CEnvInstance** m_ppZones;
    uint32_t m_ZoneCount;
    CEnvInstance* m_pInstances;
    CEnvInstance* m_pSecondary;
    CLights* m_pLights;
    CEnvInstance* m_pCurrentRoot;
    CSky* m_pSky;
    CItemArena* m_pItemArena;
    COrderTable* m_pOrderTable;
    COrderTable* m_pOptionalOrderTable;
    CLateRenderer* m_pLateRenderer1;
    CLateRenderer* m_pLateRenderer2;
    void* m_pGlowSprite;
    int32_t m_LegacyNodeCount;
    uint8_t* m_pLegacyNodes;
    FVEC3 m_BoundsMin;
    FVEC3 m_BoundsMax;
    CEnvInstance* m_pCrawlInstance;
    CEnvInstance* m_pGlobalZoneInstance;
    uint32_t m_EnvFlags;
    CGlazier* m_pGlazier;
    CShrubbery* m_pShrubbery;
    int32_t m_GlowFirst;
    int32_t m_GlowEnd;
    int32_t m_GlowParity;
    int32_t m_Variant;
    int32_t m_ExtraLoad;
    CHeightMap* m_pHeightMap;
    const char* m_pLevelName;
    const char* m_pLevelFolder;
    const char* m_pLoadName;
    void* m_pEncBoxes;
    int32_t m_DynamicsCounts[3];
    CHLO* m_pFallenOwner;
    float m_FarDistanceFactor;
    // Object files loaded into this world.
    int32_t m_LoadedObjectCount;

private:
    void StoreServices(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials,
                       CItemArena* itemArena, COrderTable* orderTable, CLateRenderer* lateRenderer1,
                       CLateRenderer* lateRenderer2, CLights* lights, CGameClock* clock1, CGameClock* clock2);
    void ClearLevelState();
    void MakeGlobalZone();
    void FreeGlobalZone();
    void FreeTables();
    static void DeleteInstance(CEnvInstance* instance);
};

// The world, made by the engine root.
extern CEnvironment* g_pEnvironment;
// Cleared by the level loader when a level starts loading, set once it is loaded.
extern int32_t g_LevelReady;
// Plain instances made since the program started.
extern int32_t g_EnvInstanceCount;
// The "GlobalZone" instance and its zone record.
extern CEnvInstance* g_pGlobalZoneInstance;
extern CZone* g_pGlobalZone;
// The render pass's frame number.
extern int32_t g_RenderFrame;

// The pool of instance matrices.
extern CFastAllocator<_MATRIX> g_InstanceMatrixPool;

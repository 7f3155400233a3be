#pragma once
// The loaded level's world: the placed instances, the object definitions, the
// zone list and the global zone, the animated instances, the views, the sky
// and the render services it was given.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/FastAllocator.h"
#include "render/Camera.h"
#include "world/files/HLOPlacement.h"
#include "world/files/LoadingProgress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CEnvInstance;
class CRenderContext;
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
class CPortal;
class CViewVolume;
struct CollisionResult;
struct BSPHERE;
struct SkySettings;
struct OBBOX;
struct FBSPPOLY;
struct SphereTriangleRequest;
struct EnvRenderInfo;
class CFileParser;

class CTexturePage;
struct CDecalVolume;

// A decal to place on the world: a picture projected along a direction from
// a point onto the instance's tree.
struct DecalRequest
{
    CTexturePage* texture;
    CEnvInstance* instance;
    FVEC3 position;
    float turn; // degrees about the projection axis
    FVEC3 direction;
    float size;
    float depth;
    int32_t facingTest;
    // When the first is not 0, the pair replaces the volume's start size and growth rate.
    float startSize;
    float growthRate;
    int32_t timed;
    float delay;
    float fadeDuration;
    uint32_t colour;
    // Instances with flag 0x2000 take the decal only when this is set.
    int32_t markedToo;
};

constexpr int32_t ENVIRONMENT_VIEWS = 5;
constexpr int32_t RENDER_BLOCK_WORDS = 20;
constexpr uint32_t ENVFLAG_NO_ROUTE_MARKERS = 0x2;
constexpr uint32_t ENVFLAG_RESETTING = 0x20;

// Animated instances belong to the animation system, which sits above the
// world: it installs these calls when the engine is created, and the world
// makes, frees and steps its animated instances through them.
struct AnimatedInstanceCalls
{
    CEnvInstance* (*newInstance)(CRenderContext* context, uint32_t flags);
    void (*create)(CEnvInstance* instance, int32_t kind, CEnvObject* object, const FVEC3* scale,
                   const FVEC3& position, const FVEC3& rotation, const char* name);
    void (*deleteInstance)(CEnvInstance* instance);
    void (*updateAnimation)(CEnvInstance* instance);
    // The animated-instance flag word; none installed reads 0.
    uint32_t (*animationFlags)(const CEnvInstance* instance);
};
extern AnimatedInstanceCalls g_AnimatedInstanceCalls;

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
    // The instance and every instance under it cast shadows: each samples
    // the lights that reach it, and the strongest casts its shadow volume.
    static void AddTreeToShadows(CEnvInstance* instance);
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
    // The obsolete list of named counts, read and not kept; a count past the
    // list is reported with the file's name.
    static int32_t ReadNamedCounts(char** cursor, const char* fileName);

    // The level file: the environment text at the cursor, zero-terminated at
    // end. 1 when it was read; 0, with the file, line and reason logged, when a
    // section is cut short or lacks its end word.
    int32_t Read(char** cursor, const char* end, HLOFactoryCallback factory, LoadingProgressFn progress,
                 HLONameOverrideHook hook, int32_t replay);
    // The level's pool sizes file: sizes the pools and makes the dynamics
    // manager. 1 when the file was read, 0 when the defaults were taken.
    int32_t LoadOneRunData(int32_t replay);
    // The same from a text in memory (none: the defaults).
    void ReadRunData(char* text, int32_t replay);
    // Writes the pool sizes measured in this load, replacing the file whole.
    // 1 when it was written.
    int32_t WriteOneRunData(int32_t loadingSteps);
    // The pool sizes file's text for this load.
    void FormatRunData(int32_t loadingSteps, std::vector<char, OwnedAllocator<char>>& out);
    // A render effects file applied to the loaded object definitions (or to
    // the filter object only). 0 when the file cannot be opened.
    int32_t LoadRenderEffects(const char* fileName, CEnvObject* filter);
    int32_t ReadBumpEffect(CFileParser& parser, CEnvObject* filter);
    int32_t ReadReflectEffect(CFileParser& parser, CEnvObject* filter);
    int32_t ReadGlazierReflect(CFileParser& parser, CEnvObject* filter);
    int32_t ReadDetailEffect(CFileParser& parser, CEnvObject* filter);
    int32_t ReadGrassEffect(CFileParser& parser, CEnvObject* filter);

    // The route builder's placement test: the box against every scenery
    // instance not flagged 0x40 until *outFlag becomes 1. The ORed results
    // when any collision tree was searched; else *outFlag is cleared and 1.
    int32_t TestBoxAgainstScenery(const OBBOX& box, int32_t mode, int32_t* outFlag);
    // Makes a saved sky record current: the sky, the camera's far distance,
    // the fog and the clear colour.
    void RestoreSky(const SkySettings& record);

    // Views and the frame's passes. The level frame stores the camera of
    // each viewport as a view; the lights' glow tests and the visibility
    // queries below look at every stored view.
    void ClearViews();
    void SetView(int32_t index, const CCamera& camera);
    int32_t IsVisibleInAnyView(const FVEC3& point, const FVEC3& direction) const;
    int32_t IsPointInAnyView(const FVEC3& point) const;
    // Clears the order tables, resets the item arena and switches alpha
    // blending off; nothing is drawn.
    void BeginRenderQueues();
    // The world through the zones the camera sees, then the global zone's
    // movables, with every world light switched off first.
    void DrawWorld();
    // The sky's own layers, then the world (DrawWorld).
    void Render();
    // Particles, the far late renderer (with the far distance stretched by
    // the far distance factor), the first late renderer, the order table far
    // to near and the light glows; the new render frame number.
    int32_t FlushRenderQueues();
    // The light glows of view v seen from the camera position: lights seen
    // are re-tested every second frame, unseen ones ten at a time (the glow
    // test window), and each glow fades in and out.
    void UpdateGlows(const FVEC3& cameraPosition, int32_t view);
    // The next ten lights of the glow test window; the parity flips.
    void AdvanceGlowWindow();
    // One glow sprite at the head of the order table's nearest bucket,
    // dimmed towards the far end of the table.
    void QueueGlowSprite(const FVEC3& lightPosition, const FVEC3& cameraPosition, float size, float red,
                         float green, float blue, float alpha, int32_t value);
    // Nothing when the size is not above 0.
    void PlaceDecal(const DecalRequest& request);
    // The instance and its following siblings, children first.
    void AddDecalToTree(CEnvInstance* instance, CTexturePage* texture, const CDecalVolume& volume,
                        int32_t facingTest, uint32_t colour, int32_t markedToo);
    // The decals of the instance, its children and its following siblings, children first.
    void RemoveTreeDecals(CEnvInstance* instance);

    // Zones, portals and octrees.
    // Every zone-list instance gets its zone record.
    void CreateZones();
    // The portal section, records until "ENDP", a loading step before each;
    // the cursor stops after it.
    int32_t ReadPortals(char** cursor, int32_t version, const char* title = "");
    void BuildOcTrees(int32_t write);
    int32_t LoadOcTrees();
    // The octree file's contents, from memory; 0 on a bad file (no zone keeps a tree then).
    int32_t ReadOcTrees(const uint8_t* data, size_t size, const char* fileName);
    // The octree file's contents for the current zones.
    void WriteOcTrees(std::vector<uint8_t, OwnedAllocator<uint8_t>>& out);
    void BuildInstanceTable();
    CEnvInstance* GetInstanceByNumber(uint32_t number) const;
    void FreeInstanceTable();
    void ResolveAllLeafIndices();
    // Draws the frame's world: from the zone holding the camera through its
    // portals, then the global zone's movables.
    void DrawZones(const CCamera& camera, CEnvInstance* cameraZone);
    // The zone instance whose octree cube holds the point (the cube centred
    // nearest it where cubes overlap), none when none does.
    CEnvInstance* FindZoneAt(const FVEC3& point) const;

    // Line tests. Queries answer 1 for a hit; RayCast answers 1 for a clear line.
    int32_t LineTest(CEnvInstance* start, const FVEC3& from, const FVEC3& to, CollisionResult* result,
                     uint32_t flags, CEnvInstance** outZone);
    int32_t LineTestSimple(const FVEC3& from, const FVEC3& to, CollisionResult* result, uint32_t flags);
    int32_t LineTestZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to, CollisionResult* result,
                         uint32_t flags, CEnvInstance** outZone);
    int32_t LineTestZoneNearest(CEnvInstance* zone, const FVEC3& from, const FVEC3& to, float target,
                                CollisionResult* result, uint32_t flags, CEnvInstance** outZone);
    int32_t LineTestAllZones(const FVEC3& from, const FVEC3& to, CollisionResult* result, uint32_t flags);
    int32_t LineTestNearZones(const FVEC3& from, const FVEC3& to, float target, CollisionResult* result,
                              uint32_t flags);
    int32_t LineTestSimpleNearest(const FVEC3& from, const FVEC3& to, float target, CollisionResult* result,
                                  uint32_t flags);
    int32_t GlassLineTest(const FVEC3& from, const FVEC3& to, CollisionResult* result, uint32_t flags);
    int32_t RayCast(CEnvInstance* start, const FVEC3& from, const FVEC3& to, uint32_t flags, FVEC3* outPoint,
                    CollisionResult** outRecord, CEnvInstance** outZone);
    CEnvInstance* FindGround(const FVEC3& point, FVEC3* outPoint);
    CEnvInstance* FindGroundInstance(const FVEC3& point, FVEC3* outPoint);
    int32_t FindGroundXZ(float x, float z, CollisionResult* result);
    int32_t ProbeVertical(const FVEC3& point, float reach, CollisionResult* result, int32_t nearest);
    CPortal* FindCrossedPortal(CEnvInstance* zone, const FVEC3& from, const FVEC3& to);
    CEnvInstance* TraceZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to);
    CEnvInstance* TraceZoneAfterMove(CEnvInstance* zone, FVEC3& point, const FVEC3& offset);
    // Points of four floats: x, y, z and one more word.
    CEnvInstance* TraceZoneAfterMoves(CEnvInstance* zone, float* points, int32_t count, const FVEC3& offset);
    CEnvInstance* FindPortalZone(CEnvInstance* zone, const FVEC3& from, const FVEC3& to);

    // Sphere sweeps and movement. Move flags: 1 no upward slide, 2 no downward, 4 one pass.
    int32_t SweepSphere(CEnvInstance* zone, const BSPHERE& sphere, const FVEC3& velocity,
                        CollisionResult* result, uint32_t testFlags, int32_t collected);
    int32_t SweepSpheres(CEnvInstance* zone, const BSPHERE* spheres, int32_t count, const FVEC3& velocity,
                         CollisionResult* result, uint32_t testFlags);
    int32_t SlideSphere(CEnvInstance* zone, BSPHERE& sphere, const FVEC3& velocity, uint32_t moveFlags,
                        uint32_t testFlags);
    int32_t SlideSpheres(CEnvInstance* zone, BSPHERE* spheres, int32_t count, const FVEC3& velocity,
                         uint32_t moveFlags, uint32_t testFlags);
    CEnvInstance* MoveSphere(CEnvInstance* zone, BSPHERE& sphere, const FVEC3& velocity, uint32_t moveFlags,
                             uint32_t testFlags, int32_t* outResult);
    CEnvInstance* MoveSpheres(CEnvInstance* zone, BSPHERE* spheres, int32_t count, const FVEC3& velocity,
                              uint32_t moveFlags, uint32_t testFlags, int32_t* outResult);
    // The displacement is clipped in place.
    void ClipMoveWithSphere(CEnvInstance* zone, const FVEC3& point, FVEC3& displacement, CEnvInstance* hide);
    CEnvInstance* RehomeDynamicInstance(CEnvInstance* instance, const FVEC3& oldPosition,
                                        const FVEC3& newPosition);
    int32_t RehomeMovedInstance(CEnvInstance* instance, const FVEC3& oldPosition, const FVEC3& newPosition);
    // The contact record of the last slide.
    static const CollisionResult& GetLastSphereContact();
    static void ClearLastSphereContact();
    // The camera's move, cut short of what it would hit and lifted over the
    // characters it passes; the ignored instance gives no lift.
    void MoveCameraSphere(CEnvInstance* zone, const BSPHERE& sphere, FVEC3& velocity, CEnvInstance* ignore);
    // Calls the function for each polygon of the instances near the sphere
    // (zone none: the current root); a fraction below 1 narrows the reach of
    // the instances' bounds to (1 - fraction) x radius.
    void VisitSphereTriangles(CEnvInstance* zone, const FVEC3& centre, float radius,
                              int32_t (*function)(SphereTriangleRequest&, const FBSPPOLY&, const FPLANE&),
                              SphereTriangleRequest& request, float fraction);
    // A function for VisitSphereTriangles: counts the polygons the request's
    // sphere meets moving by its velocity (touches, for none).
    static int32_t CountSweptPolygons(SphereTriangleRequest& request, const FBSPPOLY& polygon,
                                      const FPLANE& plane);
    static int32_t GetSweptPolygonCount();
    static void ResetSweptPolygonCount();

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
    // The instance table while octrees are built or read.
    CEnvInstance** m_ppInstanceTable;
    uint32_t m_InstanceTableCount;
    // The platform instance: a world instance kept to carry what stands on a
    // moving surface for one step. It has no object, no zone and is never
    // drawn or tested; callers set its pose and hang instances under it
    // (CEnvInstance::AttachToPlatform).
    CEnvInstance* m_pPlatform;
    // The world's wind (units per second); still air unless a level sets it.
    FVEC3 m_WindVector;
    // The draw walk's frame counter and octree walk counter.
    int32_t m_ZoneFrame;
    uint16_t m_WalkCounter;
    // The texture-coordinate animation values of the level file, in the
    // render device's slot order 1 to 10.
    float m_TexCoordAnim[10];
    // The loading steps the pool sizes file expects, -1 when unknown.
    int32_t m_ExpectedLoadingSteps;
    // The vertex-buffer and buffer-object lines of the pool sizes file.
    int32_t m_RunDataBuffers[2];

private:
    // 1 when nothing of the world stands between the two points.
    int32_t GlowLineClear(const FVEC3& from, const FVEC3& to);
    void StoreServices(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials,
                       CItemArena* itemArena, COrderTable* orderTable, CLateRenderer* lateRenderer1,
                       CLateRenderer* lateRenderer2, CLights* lights, CGameClock* clock1, CGameClock* clock2);
    void ClearLevelState();
    void MakeGlobalZone();
    void FreeGlobalZone();
    void FreeTables();
    static void DeleteInstance(CEnvInstance* instance);
    // Returns every instance of both lists to its pool.
    void ReleaseInstances();
};

// The version of the environment file being read (and last read).
extern int32_t g_EnvFileVersion;
// A word; when it is "Version" (any case) the number after it. A version
// past the newest readable one is reported and read as 0.
void ReadEnvironmentVersion(int32_t* version, char** cursor);
// An instance's light list: a count and that many indices; the first six
// that are lights are added in ascending order. False when the text ended.
bool ReadInstanceLights(CEnvInstance* instance, char** cursor);
// A render block of an instance or placement record. False when the text ended.
bool ReadRenderInfo(EnvRenderInfo* record, char** cursor);
// The instances whose name text equals the name, ignoring case.
int32_t CountInstancesNamed(const CEnvironment* environment, const char* name);
// The reader of the tracer section, installed by the owner of the tracer
// manager; the default reads the section's guns and drops them.
extern int32_t (*g_pfnReadTracerSection)(char** cursor, int32_t version);
// Reads the tracer section's guns and drops them; 0 when the text ended inside it.
int32_t SkipTracerSection(char** cursor, int32_t version);
// The readers of the waypoint, cover point and route marker sections,
// installed by the owner of the routing managers; each is 0 when its section
// is broken. Without one the section is skipped to its end word.
struct RoutingSectionReaders
{
    int32_t (*waypoints)(char** cursor, int32_t version, int32_t replay);
    int32_t (*coverPoints)(char** cursor, int32_t version);
    int32_t (*routeMarkers)(char** cursor, int32_t version);
};
extern RoutingSectionReaders g_RoutingSectionReaders;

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

// Moves a vector onto the plane of a normal: out = v - n (n . v) factor, tiny components cleared.
void ProjectOntoPlane(const FVEC3& normal, const FVEC3& vector, FVEC3& out, float factor);

// The pool of instance matrices.
extern CFastAllocator<_MATRIX> g_InstanceMatrixPool;

#pragma once
// A placed instance: one copy of an object definition in the world with its
// pose, its place in a hierarchy of instances, its zone, its visibility and
// collision switches, its lights and an optional damage record.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/FastAllocator.h"
#include "render/lights/Lights.h"

#include <cstdint>

class CEnvObject;
class CEnvInstance;
class CHLO;
class CRenderContext;
class CZone;
class CPortal;
class CViewVolume;
struct FPOLYGON;
struct FBSPPOLY;
struct SWEEPQUERY;
class COcTree;
struct EnvRenderInfo;
class CTexturePage;
class CGameClock;
class CLightList;

// Called with the instance's render-effect pair (its draw parameters) and the
// instance before each draw of it, plain or animated.
using EnvInstanceDrawCallback = void (*)(int32_t* renderEffect, CEnvInstance* instance);

// The last drawn frame of an instance never drawn: no render frame number
// matches it.
constexpr int32_t EIFRAME_NEVER_DRAWN = -1;

// Flags word.
enum : uint32_t
{
    EIFLAG_WORLD_POSE = 0x1,
    EIFLAG_RESAMPLE_LIGHTS = 0x2,
    EIFLAG_HIDDEN = 0x4,
    EIFLAG_NO_LINE_TESTS = 0x8,
    EIFLAG_NO_SPHERE_TESTS = 0x10,
    EIFLAG_NOT_IN_ZONE_BOUNDS = 0x40,
    EIFLAG_VERTEXANIM_PAUSED = 0x80,
    EIFLAG_CRAWL = 0x100,
    EIFLAG_HIERARCHICAL = 0x800,
    EIFLAG_ALWAYS_DRAWN = 0x1000,
    EIFLAG_20000 = 0x20000,
    EIFLAG_PLAY_ONCE = 0x10000,
    EIFLAG_NO_DECALS = 0x100000,
    EIFLAG_DAMAGEABLE = 0x400000,
    EIFLAG_RENDER_EFFECT = 0x800000,
    EIFLAG_TEXTURE_SWAPS = 0x1000000,
    EIFLAG_HIDDEN_LINE_TESTED = 0x4000000,
    EIFLAG_FIXED_LIGHT = 0x10000000,
};

// State word.
enum : uint32_t
{
    EISTATE_STILL = 0x2,
    EISTATE_MOVABLE = 0x8,
    EISTATE_BOUNDS_VALID = 0x10,
    EISTATE_POSITION_SET = 0x20,
    EISTATE_ROTATION_SET = 0x40,
    EISTATE_BOUNDS_OFFSET = 0x800,
    EISTATE_ANIMATED = 0x2000,
    EISTATE_GLOBAL_ZONE = 0x4000,
    EISTATE_LATE = 0x20000,
    EISTATE_Y_FLIPPED = 0x40000,
    EISTATE_IN_ZONE = 0x80000,
    EISTATE_LOD_ENABLED = 0x100000, // animated: level of detail enabled
    EISTATE_LOD_IN_USE = 0x200000,  // animated: a level-of-detail model is drawn
    EISTATE_PARENT_BOUNDS = 0x400000,
    EISTATE_800000 = 0x800000,
    EISTATE_GROWN = 0x2000000, // animated: bounds grown by what hangs on its connectors
};

enum : int32_t
{
    TRANSFORMMODE_WORLD = 0,
    TRANSFORMMODE_PARENTRELATIVE = 1,
    TRANSFORMMODE_CONNECTORRELATIVE = 2,
};

constexpr int32_t MAX_INSTANCE_LIGHTS = 6;

struct EnvDamageRecord
{
    float health;
    float armour;
    int32_t debrisCount;
    CEnvObject* debrisObject;
    CEnvObject* destroyedObject;
    float explosionDamage;
    float explosionRadius;
    int32_t explosionKind;
    uint8_t light;
    int32_t soundEnvironmentOff;
    int32_t soundEnvironmentOn;
    uint8_t emitterToStart;
    uint8_t emitterToStop;
};

// Answers non-zero to keep the contacts of the collision that did the damage.
using EnvDamageCallback = int32_t (*)(CEnvInstance* instance, float damage, CEnvInstance* other);

// Kinds of units, vehicles, items and other owned objects; every other kind is scenery.
bool IsDrivenKind(int32_t kind);

class CEnvInstance
{
public:
    CEnvInstance();
    virtual ~CEnvInstance();
    CEnvInstance(const CEnvInstance&) = delete;
    CEnvInstance& operator=(const CEnvInstance&) = delete;

    // The virtual operations, in slot order.
    virtual int32_t SetPosition(const FVEC3& position, int32_t moveChildren);
    virtual void SetRotation(const FVEC3& angles);
    virtual void SetRotationFlipped(const FVEC3& angles);
    virtual void RebuildMatrix(const _MATRIX* parentMatrix);
    virtual void UpdateMatrix();
    virtual void Invalidate() {}
    virtual void UpdatePose(int32_t, int32_t) {}
    virtual void SetObject(CEnvObject* object) { m_pObject = object; }
    // Draws the instance within a view volume (none: no view test): plain
    // instances through the world's instance renderer; the animated instance
    // draws its skeleton here.
    virtual void Render(const void* viewVolume, uint32_t flags);
    virtual void UpdateBounds();
    // The matrix of one of this instance's connectors, none when it keeps none.
    virtual const _MATRIX* GetConnectorMatrix(int32_t) { return nullptr; }
    // The world matrix of a level of a transform-animated object and its
    // inverse: 0 when the level has no node. A plain instance takes the
    // object's rest pose; the animated instance its current pose.
    virtual int32_t GetNodeMatrix(const CEnvObject* level, _MATRIX& world, _MATRIX& inverse);
    // A child leaves this instance: whatever of this instance still holds it lets go.
    virtual void LetGoOfChild(CEnvInstance*) {}

    void SetDefaults(CRenderContext* resources, uint32_t flags);
    void Init(int32_t kind, CEnvObject* object, const FVEC3* scale, const FVEC3& position,
              const FVEC3& rotation, const char* name);
    void SetScale(const FVEC3& scale);
    void GetPosition(FVEC3& out) const { out = m_Matrix.GetTranslation(); }
    void SetBoundsOffset(const FVEC3& offset);
    void ClearBoundsOffset();
    CEnvInstance* GetRoot();
    void AttachChild(CEnvInstance* child);
    void Detach();
    void ReattachToRoot();
    void SetTransformMode(int32_t mode, int32_t connector);
    // Hangs the instance under the platform instance for this frame, keeping
    // its world pose; DetachFromPlatform gives it back to the parent it had
    // (and that parent's zone registration). Nothing when already there, or
    // when not on a platform.
    void AttachToPlatform(CEnvInstance* platform);
    void DetachFromPlatform();
    int32_t IsOnPlatform() const { return m_OnPlatform; }
    int32_t SetCollidable(int32_t on, int32_t children);
    int32_t SetVisible(int32_t on, int32_t children);
    void HideTree();
    void ShowTree();
    void CopyStateFlags(const CEnvInstance& other);
    int32_t AddLight(uint8_t index);
    void RemoveLight(uint8_t index);
    void CopyLights(const CEnvInstance& other);
    int32_t MakeDamagable();
    int32_t Damage(float amount, int32_t quiet);
    void SetDestroyed(int32_t quiet);
    void ReleaseChildren();
    void SetDamageCallback(EnvDamageCallback callback) { m_DamageCallback = callback; }
    void SetVertexAnimParam(float value) { m_VertexAnimParam = value; }
    // "#0x%X" of the name hash, in one buffer shared by every call: main
    // thread only, and valid until the next call.
    const char* GetName() const;
    void SetNameHash(const char* name);
    void Free();
    int32_t IsMovable() const;
    int32_t IsStaticRoot() const;
    void RegisterInZone(CEnvInstance* instance);
    void UnregisterFromZone(CEnvInstance* instance);
    void AccumulateBounds(FVEC3& minimum, FVEC3& maximum, int32_t all);
    float GetArmour() const;
    CZone* CreateZone();

    // Vertex animation: 1 runs it (clears flag 0x80), anything else pauses it.
    void SetVertexAnimRunning(int32_t run);
    void SetVertexAnimFrame(float time) { m_AnimFrameTime = time; }
    int32_t GetLastAnimFrame() const;
    void AdvanceAnimFrame(const CGameClock* clock);
    // This instance or the nearest ancestor that is not flagged 0x1; none when all are.
    CEnvInstance* FindActiveAncestor();
    const AABBOX* GetObjectData() const;
    // 1 when the point lies over or under the object's box (its x and z in
    // the instance's space), 0 elsewhere or without an object.
    int32_t CoversPoint(const FVEC3& point) const;

    // Fields, in the order the design lists them.
    uint32_t m_Flags;
    uint32_t m_Flags2;
    uint32_t m_State;
    CEnvInstance* m_pNext;
    CEnvInstance* m_pFirstChild;
    CEnvInstance* m_pNextSibling;
    CEnvInstance* m_pParent;
    _MATRIX m_Matrix;
    _MATRIX m_Inverse;
    CEnvInstance* m_pNextMovable;
    CRenderContext* m_pResources;
    uint32_t m_CollisionGroups;
    CHLO* m_pOwner;
    EnvDamageCallback m_DamageCallback;
    CEnvObject* m_pObject;
    int32_t m_Kind;
    EnvDamageRecord* m_pDamage;
    int32_t m_MemoryCount;
    uint16_t m_VisitStamp;
    uint16_t m_LightCount;
    uint16_t m_ConnectorIndex;
    int32_t m_LastDrawnFrame;
    int32_t m_DrawTime;
    BSPHERE m_Sphere;
    float m_VertexAnimParam;
    void* m_pVertexAnimState;
    FVEC3 m_LocalPosition;
    FVEC3 m_Rotation;
    FVEC3 m_Scale;
    uint8_t m_Lights[8];
    uint8_t m_SampledLights[5];
    float m_SampledContributions[5];
    float m_Brightness;
    float m_ProjectedRadius;
    int32_t m_TransformMode;
    CTexturePage* m_pTexture;
    int32_t m_VegetationIndex;
    FVEC3 m_BoundsOffset;
    CZone* m_pZone;
    uint32_t m_NameHash;
    // Vertex animation: the current frame time and the frames per second.
    float m_AnimFrameTime;
    float m_AnimRate;
    // The instance's number in the environment's instance table (octree files).
    uint32_t m_TableNumber;
    // The zone whose movables list holds the instance, none when none does.
    CZone* m_pListedZone;
    // Stamp of the last query walk that collected the instance.
    uint32_t m_QueryStamp;
    // The lights handed to the mesh at the last draw.
    CLightList m_LightList;
    // None until set; cleared with the render information.
    EnvInstanceDrawCallback m_pfnDrawCallback = nullptr;
    // The low 16 bits of the serial of the last explosion that damaged it.
    uint16_t m_LastExplosionSerial = 0xFFFF;
    // While hung under the platform instance: the parent it came from.
    CEnvInstance* m_pPlatformHome = nullptr;
    int32_t m_OnPlatform = 0;

    // Drawing, zones and queries.
    // Draws the instance once per render frame when it is visible in the view
    // volume, through the virtual slot above.
    void Render(const CViewVolume& volume, uint32_t renderFlags)
    {
        Render(static_cast<const void*>(&volume), renderFlags);
    }
    void UpdateProjectedRadius();
    // Prepares the lights of one draw on the instance's light set: its own
    // lights (or the set's fixed light alone), those that reach its bounds, its
    // light list and, once per frame when asked, its light sampling.
    void Draw();
    CPortal* AddPortal(CEnvInstance* target, const FPOLYGON& polygon, const BSPHERE* sphere, int32_t value,
                       int32_t secondValue, int32_t thirdValue);
    CPortal* FindPortalTouching(const BSPHERE& sphere) const;
    int32_t BuildZoneOcTree();
    void RemoveZoneOcTree();
    // Draws the zone through its portals, then its octree and movables.
    void RenderZone(const CViewVolume& volume, uint32_t flags);
    void TransformPoint(const FVEC3& in, FVEC3& out) const { m_Matrix.TransformPoint(in, out); }
    void InverseTransformPoint(const FVEC3& in, FVEC3& out) const { m_Inverse.TransformPoint(in, out); }
    // The hit region (0 to 12) whose box holds the world point, or -1.
    int32_t FindHitRegion(const FVEC3& point) const;
    // A normal and point of the instance (or of a level's node) as a world plane.
    void TransformPlane(const CEnvObject* level, const FVEC3& normal, const FVEC3& point, FPLANE& out) const;
    // The world corner of the instance's box nearest the point: 0, out untouched,
    // when none lies within 100000000 (squared distance).
    int32_t NearestBoxCorner(const AABBOX& box, const FVEC3& point, FVEC3& out) const;
    int32_t NeedsDraw() const;
    int32_t GetFramesSinceDrawn() const;
    // A world box against the instance's collision trees (mode 1: the first
    // hit is enough); 1 and *outHit set when a polygon lies in the box.
    int32_t TestBox(const OBBOX& box, int32_t mode, int32_t* outHit);

    // A query sphere swept against one level of the object, in the level's
    // space, by the level's first solid collision type: its collision tree (5),
    // box (3) or sphere (4); the flags' low 16 bits are the tree's excluded
    // polygon flags. 1 on a hit, the contact in the query.
    int32_t TestSolidCollision(SWEEPQUERY& query, const CEnvObject* level, uint32_t flags);
    int32_t TestCollisionTree(SWEEPQUERY& query, const CEnvObject* level, uint32_t flags);
    // A segment in the level's space against its collision tree: 1 with the
    // hit point, polygon and plane (each optional), 0 for no hit.
    int32_t SegmentTestLevel(const CEnvObject* level, const FVEC3& from, const FVEC3& to, FVEC3* outPoint,
                             const FBSPPOLY** outPolygon, FPLANE* outPlane, uint32_t mode);
    // Every leaf of the zone's octree, when the instance is a zone with one.
    void VisitZoneOcTree(void (*callback)(COcTree* leaf, void* user), void* user);

    // Render information: the texture swaps and render-effect pair of the
    // level's render block. 1 when the record gives a render effect.
    int32_t InitRenderInfo(const EnvRenderInfo& record);
    void ResetRenderEffect();
    // At defaults (nothing freed): also the draw callback and light list.
    void ClearRenderInfo();
    // The render-effect pair, render resources and byte, swaps and values.
    void ClearRenderPair();
    void ReleaseRenderInfo();
    // {code, value}: 25 and the file's value for a render effect, else value -1.
    int32_t m_RenderEffect[2];
    void* m_pRenderResources;
    uint8_t m_RenderByte;
    int16_t m_RenderValues[2];
    struct TextureSwap
    {
        CTexturePage* page;
        CTexturePage* replacement;
        float value;
    };
    TextureSwap* m_pTextureSwaps;
    int32_t m_TextureSwapCount;

    // Geometry of the instance. The level forms go through the instance's
    // matrix (or inverse), or for a level of a transform-animated object
    // through that level's node matrix; level none is the instance itself.
    void TransformPoint(const CEnvObject* level, const FVEC3& in, FVEC3& out);
    void TransformVector(const CEnvObject* level, const FVEC3& in, FVEC3& out);
    void InverseTransformPoint(const CEnvObject* level, const FVEC3& in, FVEC3& out);
    void InverseTransformVector(const CEnvObject* level, const FVEC3& in, FVEC3& out);
    void TransformPoints(const CEnvObject* level, int32_t count, const FVEC3* in, FVEC3* out);
    // The object's forward axis as (pitch, yaw) in degrees.
    void GetForward(FVEC3& angles) const;
    // Grows a box by the eight corners of the object's box A in world space.
    void GrowByObjectBox(FVEC3& minimum, FVEC3& maximum) const;
    // The static instances of the subtree whose world box meets the box: up to
    // capacity of them into list (the count stored), or their number.
    int32_t CollectInBox(const AABBOX& box, CEnvInstance** list, int32_t capacity);
    int32_t CountInBox(const AABBOX& box);

private:
    void BuildMatrix(const _MATRIX* parentMatrix);
    const _MATRIX* GetParentTransform();
    void SetStateInTree(uint32_t bits, bool on);
    void AttachBelow(CEnvInstance* child);
    // Takes this instance out of its parent's list of children.
    void LeaveParentList();
    // A movable (or hierarchical) instance's registration under its root:
    // with the global zone when it is hierarchical, touches a portal of the
    // root zone or hangs under an instance of the global zone; else in the
    // root zone's movable list.
    void RegisterUnderRoot();
    void UnregisterUnderRoot();
};

FAST_ALLOCATOR_OWNER_TEXTS(class, CEnvInstance);

extern CFastAllocator<CEnvInstance> g_EnvInstancePool;

// Tells every active high-level object that the world changed. The units
// layer, above the world, installs it with its object callbacks; until then
// there are no high-level objects to tell.
using NotifyHLOsCall = void (*)();
extern NotifyHLOsCall g_pfnNotifyAllActiveHLOs;
// Whether the high-level object owning an instance is active; installed by
// the units layer in the same way.
using HLOActiveCall = int32_t (*)(const CHLO* owner);
extern HLOActiveCall g_pfnIsHLOActive;
// The owning high-level object's id, installed likewise.
using HLOIdCall = int32_t (*)(const CHLO* owner);
extern HLOIdCall g_pfnHLOId;
// The owning high-level object's flags word, installed likewise.
using HLOFlagsCall = uint32_t (*)(const CHLO* owner);
extern HLOFlagsCall g_pfnHLOFlags;
// The high-level object with an id, or none; installed likewise.
using HLOByIdCall = CHLO* (*)(int32_t id);
extern HLOByIdCall g_pfnGetHLOByID;
// The high-level object's side and position, installed likewise.
using HLOSideCall = int32_t (*)(const CHLO* owner);
extern HLOSideCall g_pfnHLOSide;
using HLOPositionCall = FVEC3 (*)(const CHLO* owner);
extern HLOPositionCall g_pfnHLOPosition;
// The high-level object's own instance, installed likewise.
using HLOInstanceCall = CEnvInstance* (*)(const CHLO* owner);
extern HLOInstanceCall g_pfnHLOInstance;
// Whether the high-level object stops a vehicle that drives into it (a
// soldier does not), installed likewise.
using HLOBlocksVehiclesCall = int32_t (*)(const CHLO* owner);
extern HLOBlocksVehiclesCall g_pfnHLOBlocksVehicles;
// The vehicle the high-level object is or rides in (a gun on a stand is
// one), or none; installed likewise.
using HLOVehicleCall = CHLO* (*)(CHLO* owner);
extern HLOVehicleCall g_pfnHLOVehicle;

// An object and texture to exchange with an instance's, and a value.
struct EnvObjectSwap
{
    CEnvObject* object;
    CTexturePage* texture;
    int32_t value;
};
// Exchanges the instance's object (when the pair has one) and texture with
// the pair's; a second call restores them. 1 when an object was exchanged,
// else the pair's value; 0, and nothing exchanged, when the instance
// refuses the pair's object.
int32_t SwapEnvInstanceObject(CEnvInstance* instance, EnvObjectSwap* swap);
// The object named (".pi2" appended), found or loaded with any type; none for
// an empty name.
void InitEnvObjectSwap(EnvObjectSwap* swap, const char* name, int32_t value);

// Draws an instance's object once the draw walk has found it visible and
// prepared its lights; none (the default) draws the object itself
// (DrawEnvInstanceObject). Tests install a recorder.
using EnvInstanceDrawFn = void (*)(CEnvInstance* instance, uint32_t renderFlags);
void SetEnvInstanceDrawHook(EnvInstanceDrawFn hook);
// Draws an instance's object with the instance's texture, render-effect pair
// and light list; a vertex-animated object at the instance's frame time.
void DrawEnvInstanceObject(CEnvInstance* instance, uint32_t renderFlags);
// The late renderers draw their queued instances through the instances' own
// Render; the engine root installs this when it creates them.
void InstallInstanceLateRenderer();
// The current camera's level-of-detail factor (0 without a camera).
float GetCameraLodFactor();
// Draws a zone's octree over the view volume, then its movables.
void RenderZoneOct(CEnvInstance* zoneInstance, const CViewVolume& volume);

// The damage handler the environment file installs: damages the instance
// (not quietly) and keeps the contacts.
int32_t EnvInstanceDamageHandler(CEnvInstance* instance, float damage, CEnvInstance* other);

#pragma once
// Corpses: a pool of objects that take over dead soldiers' bodies, lie for a
// while, fade out and are put away.

#include "Tessaro3/Base/MemoryTracker.h"
#include "routing/CoverPointManager.h"
#include "units/objects/HLO.h"

class CHLOGrunt;
struct _REGION;
class CTexturePage;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

constexpr int32_t CORPSE_POOL_SIZE = 16;
constexpr int32_t CORPSE_MODELS = 6;
constexpr uint32_t CORPSE_LIE_MS = 30000;
constexpr uint32_t CORPSE_FADE_MS = 5000;
constexpr uint32_t CORPSE_PART_COUNT = 16;
constexpr uint32_t CORPSE_MESH_VERTICES = 1600;
constexpr uint32_t CORPSE_MESH_INDICES = 3800;
// The render mode the corpse is drawn in: textured, tinted by its colour.
constexpr int32_t CORPSE_RENDER_MODE = 25;

// An object that hung on one of the soldier's connectors, where it hung.
struct CorpsePart
{
    CEnvObject* object;
    _MATRIX matrix;
};

// The soldier's skinned body frozen in its last pose, in the corpse's own
// space: position, normal, diffuse colour and one texture coordinate pair
// per vertex (36 bytes), drawn as a triangle list.
struct CorpseMesh
{
    int32_t valid;
    uint32_t vertexCount;
    uint32_t indexCount;
    IDirect3DVertexBuffer9* vertices;
    IDirect3DIndexBuffer9* indices;
};

class CHLOCorpse : public CHLO
{
public:
    CHLOCorpse(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash);
    ~CHLOCorpse() override;

    void SetActive(int32_t flag) override;
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void SecondaryUpdate() override;
    // The step corpses share with pop-up targets: the live blasts that reach
    // the object hurt it through its damage operation.
    static void TakeLiveBlasts(CHLO* object);

    float alpha;
    uint32_t fadeStart;
    uint32_t deathTime;
    uint32_t secondTimeStamp;
    uint32_t partCount;
    TrackedArray<CorpsePart> parts;
    CHLO* killer;
    int32_t deathAction;
    CHLOGrunt* soldier;
    // The frozen body; its buffers come from the render device with the pool.
    CorpseMesh mesh;
    // The byte that marks the object as a corpse.
    uint8_t flagByte;
    // The cover records round the body, passed on by the soldier; freed when
    // the corpse goes (put away, or its pool entry taken by a newer death).
    uint16_t bodyCover[BODY_COVER_RECORDS] = {COVER_NO_RECORD, COVER_NO_RECORD, COVER_NO_RECORD,
                                              COVER_NO_RECORD};
    void ReleaseBodyCover();

    // The colour the corpse is drawn with: its instance's render-state value.
    uint32_t GetColour() const;
    void SetColour(uint32_t colour);
    // The grey level of the colour with the alpha (alpha x 255) on top.
    void SetGreyWithAlpha(uint32_t grey);
    // The soldier's skin in its pose, taken into the corpse's space, into the
    // mesh buffers (clamped to their size); 1 when the mesh is valid.
    int32_t FreezeMesh(CHLOGrunt* from);
    void ReleaseMesh();
    // Draws the frozen body and the parts with the corpse's colour.
    void Draw();
};

class CCorpseManager
{
public:
    CCorpseManager();
    ~CCorpseManager();
    CCorpseManager(const CCorpseManager&) = delete;
    CCorpseManager& operator=(const CCorpseManager&) = delete;

    // Loads the corpse models and makes the pool of that size.
    void LoadModels(uint32_t size);
    void CreateCorpseHLOs(uint32_t size);
    // Makes the pool again with the stored size (a level reloaded).
    void RecreateCorpses();
    // The fade of every active corpse; once per level frame.
    void Update();
    // Draws every active corpse that is not hidden, alpha-blended.
    void DrawAll();
    // A random active corpse of the zone (with onlyKilled, only those with a
    // killer); null when there is none.
    CHLOCorpse* RandomCorpseInZone(CEnvInstance* zone, int32_t onlyKilled);
    void DeactivateAll();
    // Puts away every active corpse lying in the region; the number put away.
    int32_t DeactivateInRegion(const _REGION* region);
    // The pool entry the next corpse takes, and takes it.
    CHLOCorpse* TakeNext();
    // A dead soldier's body becomes a corpse (the one given, or the next of
    // the pool): it lies where he fell, in the pose he fell in, with the
    // objects that hung on him and his killer recorded, in the zone and
    // region given, until the corpse fades out. With the blood flag and on
    // foot, a pool of blood is laid under him.
    CHLOCorpse* CorpseFromGrunt(CHLO* killer, CEnvInstance* zone, CEnvInstance* region, CHLOGrunt* soldier,
                                int32_t deathAction, CHLOCorpse* reuse, int32_t blood);
    static int32_t ChooseModel(int32_t deathAction);
    // A blood decal laid on what lies under the point, turned about the
    // vertical by the rotation's yaw; it fades after half a minute. Nothing
    // in the language that shows no gore.
    void BloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation);
    // The same, larger, for a body that burst into pieces.
    void GibBloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation);
    // Frees the pool array; the corpses themselves go with every other object.
    void Purge();

    uint32_t poolSize;
    uint32_t next;
    CEnvObject* models[CORPSE_MODELS];
    CHLOCorpse** pool;
    CTexturePage* bloodTexture;

private:
    void PlaceBlood(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation, float minSize,
                    float maxSize, float startSize);
};

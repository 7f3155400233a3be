// The corpse pool: corpses handed out round-robin, their fade, and the
// searches and removals the scripts and soldiers ask for.

#include "units/objects/HLOCorpse.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/mesh/MeshLights.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/TextureManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* CORPSE_OBJECT_NAME = "CORPSEHOLDER";
// Alpha lost per millisecond: a full fade from 1 to 0 takes 5000 ms.
constexpr float CORPSE_FADE_RATE = 0.0002f;
constexpr const char* BLOOD_TEXTURE_NAME = "BloodPool";
// The decal looks straight down from above the point.
constexpr float BLOOD_RAISE = 50.0f;
// Measured from the raised start, so the projection ends 50 units below the given point.
constexpr float BLOOD_DEPTH = 100.0f;
constexpr uint32_t BLOOD_COLOUR = 0xCC4C4C4C;
constexpr float BLOOD_GROWTH_RATE = 0.9f;
constexpr float BLOOD_FADE_DELAY = 30.0f;
constexpr float BLOOD_FADE_DURATION = 5.0f;
// A hit darkens the corpse to this grey level.
constexpr uint32_t HIT_GREY = 0x3F;
// The joints (spine to head) one of which marks where the blood pools.
constexpr int32_t BLOOD_FIRST_JOINT = 16;
constexpr int32_t BLOOD_LAST_JOINT = 21;

CTexturePage* AddBloodTexture()
{
    return g_pTextureManager ? g_pTextureManager->AddTexture(BLOOD_TEXTURE_NAME, 0) : nullptr;
}
} // namespace

// The part array is allocated once at full size and reused for each body the corpse takes on;
// partCount tells how many entries are valid. The mesh buffers are added later by
// CreateCorpseHLOs.
CHLOCorpse::CHLOCorpse(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLO(placement, statRecord, statNameHash), alpha(1.0f), fadeStart(0), deathTime(0), secondTimeStamp(0),
      partCount(0),
      parts(TrackedNewArray<CorpsePart>("CHLOCorpse::CHLOCorpse", MEMCAT_DEFAULT, CORPSE_PART_COUNT)),
      killer(nullptr), deathAction(0), soldier(nullptr), mesh{}, flagByte(1)
{
}

CHLOCorpse::~CHLOCorpse()
{
    // The buffers go back to the render device first, then the part array is taken out of its
    // owner so that the tracked delete frees it once.
    ReleaseMesh();
    CorpsePart* records = parts.release();
    TrackedDeleteArray("CHLOCorpse::~CHLOCorpse", records);
}

void CHLOCorpse::SetActive(int32_t flag)
{
    // Cover is released ahead of the shared step, which returns early on an unchanged flag, so the
    // records go even when the corpse was already inactive.
    if (!flag)
        ReleaseBodyCover();
    SetActiveTellingAI(flag);
}

void CHLOCorpse::ReleaseBodyCover()
{
    if (g_pCoverPointManager)
        g_pCoverPointManager->ReleaseDynamicRecords(bodyCover);
}

void CHLOCorpse::TakeDamage(const FVEC3*, float, float, CHLO*, int32_t)
{
    // Damage only darkens a corpse; the amount, direction and attacker are ignored. alpha is kept,
    // so a hit during the fade does not make the body solid again.
    SetGreyWithAlpha(HIT_GREY);
}

void CHLOCorpse::SecondaryUpdate()
{
    TakeLiveBlasts(this);
}

void CHLOCorpse::TakeLiveBlasts(CHLO* object)
{
    if (g_pExplosionManager)
        g_pExplosionManager->ApplyToUnit(object, nullptr);
}

uint32_t CHLOCorpse::GetColour() const
{
    // The colour lives in the instance's render effect, not in the corpse. Without an instance
    // opaque white is returned.
    return instance ? uint32_t(instance->m_RenderEffect[1]) : 0xFFFFFFFFu;
}

void CHLOCorpse::SetColour(uint32_t colour)
{
    if (!instance)
        return;
    instance->m_RenderEffect[0] = CORPSE_RENDER_MODE;
    instance->m_RenderEffect[1] = int32_t(colour);
}

void CHLOCorpse::SetGreyWithAlpha(uint32_t grey)
{
    // alpha must lie between 0 and 1 for the conversion to fit a byte. With alpha 1 and grey 0x3F
    // the result is 0xFF3F3F3F, the multiplication copying the grey byte into red, green and blue.
    const uint32_t top = uint32_t(alpha * 255.0f);
    SetColour(top << 24 | (grey & 0xFF) * 0x010101u);
}

void CHLOCorpse::ReleaseMesh()
{
    if (g_pRenderDevice)
    {
        if (mesh.vertices)
            g_pRenderDevice->ReleaseBuffer(mesh.vertices);
        if (mesh.indices)
            g_pRenderDevice->ReleaseBuffer(mesh.indices);
    }
    // Clears the pointers along with the counts and valid, so a second call finds nothing to
    // release.
    mesh = CorpseMesh{};
}

// Skins the soldier's body once in his last pose and copies the result into the corpse's own
// buffers, after which drawing no longer needs his skeleton. Returns 1 only when both buffers were
// filled.
int32_t CHLOCorpse::FreezeMesh(CHLOGrunt* from)
{
    // Marked invalid before the first early return, so a failure never leaves the previous body's
    // mesh on show.
    mesh.valid = 0;
    mesh.vertexCount = mesh.indexCount = 0;
    CAnimInstance* body = from ? from->GetAnimInstance() : nullptr;
    if (!body || !instance || !mesh.vertices || !mesh.indices || !g_pRenderDevice)
        return 0;
    CSkinObject* skin = nullptr;
    // Follows the chain of levels and takes the first skinned one, so the frozen mesh uses that
    // level whatever was last drawn.
    for (const CEnvObject* n = body->m_pObject; n && !skin; n = n->m_pNextLevel)
        if (n->m_MeshKind == MESHKIND_SKINNED)
            skin = n->m_pSkin;
    const int32_t joints = std::min(body->GetJointCount(), NODE_MATRIX_SCRATCH);
    if (!skin || joints <= 0 || int32_t(body->m_WorldMatrices.size()) < joints)
        return 0;
    // The joints where the body lies, taken into the corpse's space: the body
    // keeps its place even when ending the rag doll moved his instance.
    _MATRIX pose[NODE_MATRIX_SCRATCH];
    // The matrix is brought up to date before its inverse is used, since the caller has just
    // moved, turned and scaled the corpse.
    instance->UpdateMatrix();
    for (int32_t j = 0; j < joints; ++j)
    {
        pose[j] = body->m_WorldMatrices[size_t(j)];
        pose[j].Multiply(instance->m_Inverse);
    }
    skin->Update(pose, joints);
    body->ApplyColourize(skin);
    const MESHVERTEX* vertices = skin->LockOutput();
    // The triangle list of the skin (its strips are drawn as lists here).
    const uint16_t* indices = skin->LockShadowSource();
    const uint32_t vertexCount =
        std::min(uint32_t(std::max(skin->GetVertexCount(), 0)), CORPSE_MESH_VERTICES);
    uint32_t indexCount = std::min(uint32_t(skin->GetListIndexCount()), CORPSE_MESH_INDICES);
    // The clamp to the buffer size may cut a triangle in two; rounding down drops the remainder,
    // so 100 indices become 99.
    indexCount -= indexCount % 3;
    // Triangles that reach past the clamped vertices are left out.
    uint16_t kept[CORPSE_MESH_INDICES];
    uint32_t keptCount = 0;
    for (uint32_t i = 0; indices && i < indexCount; i += 3)
        if (indices[i] < vertexCount && indices[i + 1] < vertexCount && indices[i + 2] < vertexCount)
        {
            kept[keptCount++] = indices[i];
            kept[keptCount++] = indices[i + 1];
            kept[keptCount++] = indices[i + 2];
        }
    // With no source vertices or no triangle left the buffers stay untouched and the mesh stays
    // invalid.
    void* vertexTarget = vertices && keptCount ? g_pRenderDevice->LockBuffer(mesh.vertices) : nullptr;
    if (vertexTarget)
    {
        std::memcpy(vertexTarget, vertices, size_t(vertexCount) * sizeof(MESHVERTEX));
        g_pRenderDevice->UnlockBuffer(mesh.vertices);
        // The counts and valid are set only after the second lock succeeds, so vertices without
        // indices are never drawn.
        if (void* indexTarget = g_pRenderDevice->LockBuffer(mesh.indices))
        {
            std::memcpy(indexTarget, kept, size_t(keptCount) * sizeof(uint16_t));
            g_pRenderDevice->UnlockBuffer(mesh.indices);
            mesh.vertexCount = vertexCount;
            mesh.indexCount = keptCount;
            mesh.valid = 1;
        }
    }
    body->ApplyColourizeSecond(skin);
    return mesh.valid;
}

void CHLOCorpse::Draw()
{
    CRenderDevice* device = g_pRenderDevice;
    if (!device || !instance)
        return;
    // The same mode and colour are passed to the attached parts below, so they darken and fade
    // together with the body.
    const int32_t state[2] = {CORPSE_RENDER_MODE, int32_t(GetColour())};
    instance->UpdateProjectedRadius();
    // The lights that reach the body.
    instance->Draw();
    CLights* lights = instance->m_pResources ? instance->m_pResources->GetLights() : nullptr;
    if (mesh.valid && mesh.indexCount >= 3)
    {
        device->SetWorldMatrix(&instance->m_Matrix);
        device->SetZWrite(1);
        device->SetRenderMode(CORPSE_RENDER_MODE);
        device->SetTextureFactor(uint32_t(state[1]));
        device->SetLighting(1);
        device->SetMaterial(device->GetDefaultMaterial());
        if (instance->m_pTexture && instance->m_pTexture->GetTexture())
            instance->m_pTexture->SetToStage(0);
        else
            device->SetBlankTexture(0);
        device->SetSpecular(0);
        device->SetFVF(FVF_MESHVERTEX);
        device->SetDrawInputA(mesh.vertices, int32_t(sizeof(MESHVERTEX)));
        device->SetDrawIndices(mesh.indices);
        if (lights)
            MeshLightsGather(lights);
        // The body is drawn at least once, even without lights; further passes follow for as long
        // as MeshLightsNextPass asks for them.
        do
            device->DrawIndexedTriList(int32_t(mesh.indexCount / 3), int32_t(mesh.vertexCount), 0);
        while (lights && MeshLightsNextPass(lights));
    }
    // Parts are placed by the world matrices stored at death, not relative to the corpse's
    // instance, so moving the corpse later would leave them behind.
    for (uint32_t i = 0; parts && i < partCount; ++i)
        if (parts[i].object)
        {
            device->SetWorldMatrix(&parts[i].matrix);
            parts[i].object->Draw(nullptr, state, &instance->m_LightList);
        }
}

CCorpseManager::CCorpseManager()
    : poolSize(0), next(0), models{}, pool(nullptr), bloodTexture(AddBloodTexture())
{
}

CCorpseManager::~CCorpseManager()
{
    Purge();
}

// poolSize is stored so that RecreateCorpses can build a pool of the same size later.
void CCorpseManager::LoadModels(uint32_t size)
{
    for (CEnvObject*& model : models)
        model =
            g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, CORPSE_OBJECT_NAME, 1, nullptr) : nullptr;
    poolSize = size;
    CreateCorpseHLOs(size);
    next = 0;
}

void CCorpseManager::RecreateCorpses()
{
    // The level's textures were made again with the level.
    bloodTexture = AddBloodTexture();
    CreateCorpseHLOs(poolSize);
    next = 0;
}

void CCorpseManager::CreateCorpseHLOs(uint32_t size)
{
    Purge();
    // A failed allocation leaves pool null while poolSize keeps its value, which is why the loops
    // over the pool test pool as well.
    pool = TrackedNewArray<CHLOCorpse*>("CCorpseManager::CreateCorpseHLOs", MEMCAT_DEFAULT, size).release();
    if (!pool)
        return;
    for (uint32_t i = 0; i < size; ++i)
    {
        HLOPlacement placement{};
        placement.id = HLOID_UNASSIGNED;
        placement.objectType = HLOTYPE_CORPSE;
        if (models[0])
        {
            std::snprintf(placement.objectName, sizeof placement.objectName, "%s", CORPSE_OBJECT_NAME);
            placement.object = models[0];
        }
        CHLO* made = g_pHLOManager ? g_pHLOManager->CreateHLO(&placement) : nullptr;
        CHLOCorpse* corpse = made && made->type == HLOTYPE_CORPSE ? static_cast<CHLOCorpse*>(made) : nullptr;
        // A slot stays null when no corpse could be made, so users of the pool must test each
        // entry.
        pool[i] = corpse;
        if (!corpse)
            continue;
        corpse->SetColour(0xFFFFFFFFu);
        if (g_pRenderDevice)
        {
            corpse->mesh.vertices =
                g_pRenderDevice->CreateVertexBuffer(CORPSE_MESH_VERTICES, FVF_MESHVERTEX, sizeof(MESHVERTEX));
            corpse->mesh.indices = g_pRenderDevice->CreateIndexBuffer(CORPSE_MESH_INDICES);
        }
    }
}

// Hands out the slot at next and steps round the ring: with a pool of 8, slot 7 is followed by
// slot 0. The result may be null for an empty slot, and the corpse may still be lying.
CHLOCorpse* CCorpseManager::TakeNext()
{
    if (!pool || !poolSize)
        return nullptr;
    CHLOCorpse* corpse = pool[next];
    next = (next + 1) % poolSize;
    return corpse;
}

// Turns a dying soldier into a corpse: ends his rag doll, picks a corpse, resets its record,
// places it, copies his attached parts and freezes his mesh. The order matters, because the later
// steps read the pose and the placement set by the earlier ones.
CHLOCorpse* CCorpseManager::CorpseFromGrunt(CHLO* killer, CEnvInstance* zone, CEnvInstance* region,
                                            CHLOGrunt* soldier, int32_t deathAction, CHLOCorpse* reuse,
                                            int32_t blood)
{
    if (!soldier)
        return nullptr;
    // Remembered before the rag doll ends, because the pose refresh further down depends on it.
    const int32_t wasRagDoll = soldier->ragDoll != nullptr;
    if (wasRagDoll)
        soldier->EndRagDoll(0);
    soldier->PlayFaceAnimation(nullptr);

    const int32_t model = ChooseModel(deathAction);
    // A corpse passed in by the caller takes precedence over the pool's next slot.
    CHLOCorpse* corpse = reuse ? reuse : pool && poolSize ? pool[next % poolSize] : nullptr;
    if (!corpse)
        return nullptr;
    // A corpse still lying gives up its body, and the cover round it, to the
    // newer death.
    corpse->ReleaseBodyCover();
    // Must follow the release above: the corpse's record then holds only the cover that comes with
    // the new body.
    soldier->PassBodyCover(corpse->bodyCover);
    corpse->killer = killer;
    corpse->deathAction = deathAction;
    corpse->soldier = soldier;
    corpse->deathTime = HLOGameTime();
    // A pooled corpse may have been fading when it was taken, so its timers and alpha start
    // afresh.
    corpse->fadeStart = 0;
    corpse->secondTimeStamp = 0;
    corpse->alpha = 1.0f;
    corpse->partCount = 0;
    // Needs alpha to be reset first, as the grey level is combined with it into one colour.
    corpse->SetGreyWithAlpha(soldier->charLevel);

    CEnvInstance* own = corpse->instance;
    CEnvInstance* body = soldier->instance;
    if (own && body)
    {
        // The lights that lit him light his body: a pooled corpse has no
        // region lights of its own, and drawn unlit it is black.
        own->CopyLights(*body);
        own->SetScale(body->m_Scale);
        own->SetPosition(soldier->GetPosition(), 1);
        FVEC3 rotation;
        soldier->GetRotation(rotation);
        rotation.y += 180.0f;
        corpse->SetRotation(rotation);
    }
    corpse->SetActive(1);
    if (own)
        own->ShowTree();
    corpse->SetZone(zone);
    corpse->SetRegionLink(region);
    corpse->SyncZoneLink();

    CAnimInstance* anim = soldier->GetAnimInstance();
    // An animated body gets its pose worked out afresh so that the joint matrices match this
    // moment. After a rag doll this is skipped, which keeps the matrices it left and so the way
    // the body fell.
    if (anim && !wasRagDoll)
    {
        anim->Invalidate();
        anim->UpdatePose(0, 0);
    }
    // Objects held at the body's connectors are recorded with their joint's world matrix.
    // Connectors without an object or with a joint index outside the matrices are passed over, and
    // the loop ends when the part array is full.
    for (int32_t i = 0; anim && i < anim->GetConnectorCount() && corpse->partCount < CORPSE_PART_COUNT; ++i)
    {
        const CConnector* connector = anim->GetConnector(i);
        CEnvObject* object = connector->GetAttachedObject();
        const CEnvObject* joint = connector->m_pJoint;
        if (!object || !joint || joint->m_NodeIndex < 0 ||
            size_t(joint->m_NodeIndex) >= anim->m_WorldMatrices.size())
            continue;
        corpse->parts[corpse->partCount++] = {object, anim->m_WorldMatrices[size_t(joint->m_NodeIndex)]};
    }
    // Starts from the soldier's own position, so there is a usable point even without an animation
    // instance.
    FVEC3 bloodPoint = soldier->GetPosition();
    const int32_t bloodJoint = RandomIntRange(BLOOD_FIRST_JOINT, BLOOD_LAST_JOINT);
    if (anim && !anim->GetJointPoint(bloodJoint, bloodPoint, 1))
        anim->GetJointPosition(bloodJoint, bloodPoint, 1);

    if (own)
    {
        if (models[model])
            own->SetObject(models[model]);
        own->m_Flags |= EIFLAG_NO_DECALS;
        if (anim)
        {
            // The corpse takes over the soldier's texture, which Draw puts on the frozen mesh.
            own->m_pTexture = anim->GetTexture();
            FVEC3 offset;
            anim->GetFrameOffset(offset, 0);
            own->SetBoundsOffset(offset);
        }
    }
    // Has to come after the corpse was placed, turned and scaled, because the joints are converted
    // into its space; a later change of its transform would carry the mesh along.
    corpse->FreezeMesh(soldier);
    if (own)
    {
        own->SetCollidable(0, 0);
        own->SetVisible(0, 0);
    }
    // No pool is placed for a soldier who died in a vehicle.
    if (blood && !soldier->vehicle && body)
    {
        FVEC3 rotation;
        soldier->GetRotation(rotation);
        BloodPool(body->GetRoot(), bloodPoint, rotation);
    }
    if (poolSize)
        next = (next + 1) % poolSize;
    return corpse;
}

// Groups death actions into the values 0 to 5, with 0 for those not listed. The result indexes
// models, so that array must hold at least six entries.
int32_t CCorpseManager::ChooseModel(int32_t action)
{
    switch (action)
    {
    case 22:
    case 38:
    case 39:
    case 41:
    case 88:
    case 99:
    case 103:
        return 1;
    case 24:
    case 37:
    case 42:
    case 43:
    case 89:
    case 90:
    case 91:
    case 100:
    case 104:
        return 2;
    case 23:
    case 49:
    case 101:
    case 105:
        return 3;
    case 25:
    case 26:
    case 27:
    case 28:
        return 4;
    case 83:
    case 134:
        return 5;
    default:
        return 0;
    }
}

void CCorpseManager::Update()
{
    const uint32_t now = HLOGameTime();
    for (uint32_t i = 0; pool && i < poolSize; ++i)
    {
        CHLOCorpse* corpse = pool[i];
        if (!corpse || !(corpse->flags & HLOFLAG_ACTIVE))
            continue;
        // A second time stamp, once set, replaces the time of death, so the lying time is counted
        // from it instead.
        const uint32_t since = corpse->secondTimeStamp ? corpse->secondTimeStamp : corpse->deathTime;
        // A fadeStart of 0 means the fade has not begun. The unsigned subtraction stays right
        // across one wrap of the clock.
        if (!corpse->fadeStart && now - since > CORPSE_LIE_MS)
            corpse->fadeStart = now;
        if (!corpse->fadeStart)
            continue;
        const uint32_t elapsed = now - corpse->fadeStart;
        if (elapsed > CORPSE_FADE_MS)
        {
            // Cleared as the corpse leaves, so an old start time cannot carry over.
            corpse->fadeStart = 0;
            corpse->SetActive(0);
        }
        else
        {
            // Worked out from the elapsed time rather than step by step, so the frame rate has no
            // effect: after 2500 ms alpha is 0.5 and the colour's top byte 127.
            corpse->alpha = 1.0f - float(elapsed) * CORPSE_FADE_RATE;
            // The shift brings the red byte to the bottom and the callee masks the rest:
            // 0xFF3F3F3F gives grey 0x3F again. This keeps the body's darkness while only alpha
            // changes.
            corpse->SetGreyWithAlpha(corpse->GetColour() >> 16);
        }
    }
}

void CCorpseManager::DrawAll()
{
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    for (uint32_t i = 0; pool && i < poolSize; ++i)
    {
        CHLOCorpse* corpse = pool[i];
        if (!corpse || !corpse->IsActive() || !corpse->instance ||
            (corpse->instance->m_Flags & EIFLAG_HIDDEN))
            continue;
        // Blending is on just around each corpse, so the alpha byte of its colour can show as
        // transparency, and is off again afterwards.
        device->SetAlphaBlend(1);
        corpse->Draw();
        device->SetAlphaBlend(0);
    }
}

void CCorpseManager::BloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation)
{
    PlaceBlood(instance, point, rotation, 50.0f, 75.0f, 10.0f);
}

void CCorpseManager::GibBloodPool(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation)
{
    PlaceBlood(instance, point, rotation, 100.0f, 150.0f, 20.0f);
}

// Both kinds of pool end here and differ only in their sizes. Nothing is placed when gore is not
// shown or there is no environment.
void CCorpseManager::PlaceBlood(CEnvInstance* instance, const FVEC3& point, const FVEC3& rotation,
                                float minSize, float maxSize, float startSize)
{
    if (!GoreIsShown() || !g_pEnvironment)
        return;
    DecalRequest request{};
    request.texture = bloodTexture;
    request.instance = instance;
    // The start lies above the point and the direction is straight down, so the projection crosses
    // the surface even when the joint is slightly below it.
    request.position = point + FVEC3(0.0f, BLOOD_RAISE, 0.0f);
    request.turn = rotation.y;
    request.direction = FVEC3(0.0f, -1.0f, 0.0f);
    request.size = RandomFloatRange(minSize, maxSize);
    request.depth = BLOOD_DEPTH;
    request.colour = BLOOD_COLOUR;
    request.startSize = startSize;
    request.growthRate = BLOOD_GROWTH_RATE;
    request.timed = 1;
    request.delay = BLOOD_FADE_DELAY;
    request.fadeDuration = BLOOD_FADE_DURATION;
    request.facingTest = 1;
    request.markedToo = 0;
    g_pEnvironment->PlaceDecal(request);
}

CHLOCorpse* CCorpseManager::RandomCorpseInZone(CEnvInstance* zone, int32_t onlyKilled)
{
    // A null zone matches corpses that are in no zone. With onlyKilled set, a corpse without a
    // recorded killer is left out.
    auto matches = [&](const CHLOCorpse* corpse)
    {
        return corpse && (corpse->flags & HLOFLAG_ACTIVE) && corpse->zone == zone &&
               (!onlyKilled || corpse->killer);
    };
    uint32_t count = 0;
    for (uint32_t i = 0; pool && i < poolSize; ++i)
        count += matches(pool[i]);
    if (!count)
        return nullptr;
    // The cast to unsigned comes before the remainder, so even a negative random number gives an
    // index from 0 to count - 1.
    uint32_t k = uint32_t(RandomInt()) % count;
    // k drops only on a match, because the left side of the test is checked first: with k at 2 the
    // third matching corpse is returned.
    for (uint32_t i = 0; i < poolSize; ++i)
        if (matches(pool[i]) && k-- == 0)
            return pool[i];
    return nullptr;
}

void CCorpseManager::DeactivateAll()
{
    for (uint32_t i = 0; pool && i < poolSize; ++i)
        if (pool[i])
            pool[i]->SetActive(0);
}

// Takes corpses away at once, without a fade, and returns how many were removed; a null region
// removes none.
int32_t CCorpseManager::DeactivateInRegion(const _REGION* region)
{
    int32_t count = 0;
    for (uint32_t i = 0; region && pool && i < poolSize; ++i)
        if (pool[i] && pool[i]->IsActive() && CRegionManager::IsPointInRegion(region, pool[i]->GetPosition()))
        {
            pool[i]->SetActive(0);
            ++count;
        }
    return count;
}

void CCorpseManager::Purge()
{
    // Frees only the array of pointers. The corpses were created through the object manager and
    // are not deleted here.
    TrackedDeleteArray("CCorpseManager::Purge", pool);
}

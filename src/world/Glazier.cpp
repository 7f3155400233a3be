/*
 * Keeps the level's glass panes and the shards they break into. Read fills the pane array from the
 * level text, and CreateGeometry makes a fixed pool of shards, which Shatter draws from when a
 * pane breaks. Update moves and frees the shards, Render queues unbroken panes and live shards in
 * the environment's order table, and LineTest reports hits on unbroken panes. Pane corners are in
 * the space of the attached instance if there is one, otherwise in world space.
 */
#include "world/Glazier.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderModes.h"
#include "render/textures/MaterialManager.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/files/SectionText.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

CGlazier* g_pGlazier = nullptr;

namespace
{
constexpr int32_t FIRST_VERSION = 34;
constexpr int32_t CAPACITY_VERSION = 91;
constexpr int32_t ENVMAP_VERSION = 57;
constexpr int32_t FLAGS_VERSION = 79;
constexpr float WEAK_BOUNCE = -50.0f;
constexpr float GRAVITY = 980.0f;
constexpr uint32_t GLASS_HIT_FLAGS = 0xC800;

// The glass's own random numbers, with the C runtime's range.
float Unit()
{
    return float(Rand15()) / float(RAND15_MAX);
}

// Gives the two in-plane axes in which shard corners are stored: u along the first edge, w at
// right angles to it and to the normal. Shatter writes corners in this basis and UpdateShard reads
// them back in it, so a pane's polygon must not change while its shards fly.
void Basis(const CPane& pane, FVEC3& u, FVEC3& w)
{
    const FVEC3 n = pane.polygon.plane.Normal();
    u = pane.polygon.count >= 2 ? Normalised(pane.polygon.vertices[1] - pane.polygon.vertices[0])
                                : FVEC3(1, 0, 0);
    w = Cross(n, u);
}

// Rotation about a unit axis by an angle in degrees, as a row-vector matrix.
void AxisRotation(const FVEC3& axis, float degrees, _MATRIX& m)
{
    // The formula holds only for a unit axis. Axis (0, 0, 1) and 90 degrees make row 0 (0, 1, 0),
    // so x turns into y.
    const FVEC3 a = Normalised(axis);
    const float r = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(r);
    const float s = std::sin(r);
    const float t = 1.0f - c;
    m.Identity();
    m.m[0][0] = t * a.x * a.x + c;
    m.m[0][1] = t * a.x * a.y + s * a.z;
    m.m[0][2] = t * a.x * a.z - s * a.y;
    m.m[1][0] = t * a.x * a.y - s * a.z;
    m.m[1][1] = t * a.y * a.y + c;
    m.m[1][2] = t * a.y * a.z + s * a.x;
    m.m[2][0] = t * a.x * a.z + s * a.y;
    m.m[2][1] = t * a.y * a.z - s * a.x;
    m.m[2][2] = t * a.z * a.z + c;
}

uint32_t PackPaneColour(const CColour& c)
{
    // Clamping keeps a channel from spilling into its neighbour. The fraction is cut, so 0.5
    // becomes 127.
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Queues nothing when a service is absent, the count is outside 3 to MAX_POINTS or no item can be
// had. The corners are copied into the item, so callers may pass arrays from their own stack.
void QueuePolygon(const FVEC3* points, int32_t count, uint32_t colour, CMaterial* material)
{
    CItemArena* arena = g_pEnvironment ? g_pEnvironment->m_pItemArena : nullptr;
    COrderTable* table = g_pEnvironment ? g_pEnvironment->m_pOrderTable : nullptr;
    if (!arena || !table || count < 3 || count > OrderPolygonItem::MAX_POINTS)
        return;
    OrderPolygonItem* item = COrderTable::NewItem<OrderPolygonItem>(arena, ORDER_INLINE_POLYGON);
    if (!item)
        return;
    item->renderMode = RENDERMODE_MODULATE;
    item->polygon = nullptr;
    item->count = count;
    FVEC3 centre(0, 0, 0);
    for (int32_t i = 0; i < count; i++)
    {
        item->points[i] = points[i];
        centre += points[i];
    }
    item->material = material;
    item->page = nullptr;
    item->colour = colour;
    item->cullMode = 1;
    table->Insert(std::min(table->BucketIndex(centre / float(count)), table->GetBucketCount() - 1), item);
}
} // namespace

// Works in the pane's own space, so an attached instance can move without a refresh. innerRadius
// is the distance to the nearest corner, not a bounding radius: corners 3, 4 and 5 away give 3.
void CPane::ComputeBounds()
{
    centre = FVEC3(0, 0, 0);
    for (uint32_t i = 0; i < polygon.count; i++)
        centre += polygon.vertices[i];
    if (polygon.count)
        centre = centre / float(polygon.count);
    innerRadius = 0.0f;
    for (uint32_t i = 0; i < polygon.count; i++)
    {
        const float d = Length(polygon.vertices[i] - centre);
        if (i == 0 || d < innerRadius)
            innerRadius = d;
    }
}

// The corner count stays zero, and Shatter refuses a pane with fewer than three corners.
void CPane::InitialiseAsGeneric()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    polygon.plane = FPLANE{0, 0, 1, 0};
    thickness = 1.0f;
    colour.FromARGB(0xFFC0C0FFu);
    envBlend = 0.5f;
    lightCount = 1;
    lights[0] = 0;
    flags = PANE_INTACT;
}

int32_t CPane::Read(char** cursor, int32_t version)
{
    SectionReader in{cursor};
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    envBlend = 0.5f;
    float argb[4];
    in.Floats(argb, 4);
    colour = CColour(argb[1], argb[2], argb[3], argb[0]);
    float specular[4];
    in.Floats(specular, 4);
    fileValue = in.Int();
    splits = std::clamp(in.Int(), 0, 64);
    frontFloor = in.Float();
    backFloor = in.Float();
    frontSpeed = in.Float();
    backSpeed = in.Float();
    thickness = in.Float();
    float plane[4];
    // The stored plane is read only to move the cursor on. The plane in use is rebuilt from the
    // first three corners, which must therefore not lie on one line.
    in.Floats(plane, 4);
    const int32_t count = in.Int();
    if (!in.ok || count < 3 || count > int32_t(FPOLYGON_MAX_VERTICES))
    {
        LogError("CPane::Read", "a pane has %d vertices (3 to %d are allowed)", count, FPOLYGON_MAX_VERTICES);
        return 0;
    }
    polygon.count = uint32_t(count);
    for (int32_t i = 0; i < count; i++)
        in.Floats(&polygon.vertices[i].x, 3);
    polygon.plane.FromPoints(polygon.vertices[0], polygon.vertices[1], polygon.vertices[2]);
    const int32_t lightTotal = in.Int();
    if (!in.ok || lightTotal < 0 || lightTotal > 255)
        return 0;
    for (int32_t i = 0; i < lightTotal; i++)
    {
        // Lights beyond MAX_LIGHTS are still read, because the fields after them depend on the
        // cursor's position.
        const int32_t light = in.Int();
        if (lightCount < MAX_LIGHTS)
            lights[lightCount++] = uint8_t(light);
    }
    char word[TEXTSCAN_WORD_SIZE];
    if (version >= ENVMAP_VERSION)
    {
        envBlend = in.Float();
        in.Name(word);
        // Panes take no reflection map of their own: the render effects give
        // glass its default one.
    }
    flags = version >= FLAGS_VERSION ? uint32_t(in.Int()) : 0u;
    if (flags & PANE_ATTACHED)
    {
        in.Name(word);
        instance = (in.ok && g_pEnvironment) ? g_pEnvironment->FindInstance(word) : nullptr;
        // ResetForReplay uses this hash to look the instance up again.
        if (instance)
            instanceHash = instance->m_NameHash;
        else if (in.ok)
        {
            LogWarning(
                "CPane::Read",
                "Unable to find instance \"%s\" to attach a glass pane too\nGlas pane is now not relative - "
                "it may appear somewhere near the\nworld origin 0,0,0",
                word);
            flags &= ~PANE_ATTACHED;
        }
    }
    in.Word(word);
    if (!in.ok || std::strcmp(word, "</PANE>") != 0)
        return 0;
    if (g_pMaterialManager)
    {
        const D3DCOLORVALUE white = {1.0f, 1.0f, 1.0f, 1.0f};
        const D3DCOLORVALUE shine = {specular[0], specular[1], specular[2], 1.0f};
        const D3DCOLORVALUE black = {0.0f, 0.0f, 0.0f, 1.0f};
        material = g_pMaterialManager->AddMaterial(white, shine, specular[3], black);
    }
    ComputeBounds();
    flags = (flags | PANE_INTACT) & ~PANE_BROKEN;
    return 1;
}

CGlazier::CGlazier(int32_t shards)
    : m_ShardCount(0), m_PaneArraySize(0), m_ShardCursor(0), m_ShardCapacity(std::max(shards, 0)),
      m_PaneCount(0)
{
}

// Makes the pool once; a later call finds it and returns. If the allocation fails the count is 0,
// so loops over the shards do nothing. A pane index of -1 marks a free shard.
void CGlazier::CreateGeometry()
{
    if (m_Shards || m_ShardCapacity <= 0)
        return;
    m_Shards = TrackedNewArray<CShard>("CGlazier::CreateGeometry", MEMCAT_DEFAULT, size_t(m_ShardCapacity));
    m_ShardCount = m_Shards ? m_ShardCapacity : 0;
    for (int32_t i = 0; i < m_ShardCount; i++)
        m_Shards[size_t(i)].pane = -1;
}

// Returns 1 without moving the cursor for a level older than the glass section, and 0 for a wrong
// tag, a bad pane or failed memory. A failure part way leaves the panes read so far in place.
int32_t CGlazier::Read(char** cursor, int32_t version)
{
    if (version < FIRST_VERSION)
        return 1;
    char word[TEXTSCAN_WORD_SIZE];
    if (!ReadSectionWord(cursor, word) || std::strcmp(word, "<GLAZIER>") != 0)
        return 0;
    int32_t capacity = DEFAULT_CAPACITY;
    if (version >= CAPACITY_VERSION && !ReadSectionInts(cursor, &capacity, 1))
        return 0;
    capacity = std::clamp(capacity, 0, 4096);
    // The extra slot holds the generic pane behind the last real one, so a capacity of 100 makes
    // 101 panes and timers.
    m_PaneArraySize = capacity + 1;
    m_Panes = TrackedNewArray<CPane>("CGlazier::Read", MEMCAT_DEFAULT, size_t(m_PaneArraySize));
    m_Timers = TrackedNewArray<float>("CGlazier::Read", MEMCAT_DEFAULT, size_t(m_PaneArraySize));
    m_PaneCount = 0;
    if (!m_Panes || !m_Timers)
        return 0;
    if (!ReadSectionWord(cursor, word))
        return 0;
    while (std::strcmp(word, "<PANE>") == 0)
    {
        CPane scratch;
        // Panes past the capacity are read and dropped.
        CPane& pane = m_PaneCount < capacity ? m_Panes[size_t(m_PaneCount)] : scratch;
        if (m_PaneCount == capacity)
            LogWarning("CGlazier::Read", "the level has more than %d panes; the rest are dropped", capacity);
        if (!pane.Read(cursor, version))
            return 0;
        if (m_PaneCount < capacity)
            m_PaneCount++;
        if (!ReadSectionWord(cursor, word))
            return 0;
    }
    m_Panes[size_t(m_PaneCount)].InitialiseAsGeneric();
    return std::strcmp(word, "</GLAZIER>") == 0 ? 1 : 0;
}

const _MATRIX* CGlazier::PaneMatrix(const CPane& pane) const
{
    return ((pane.flags & PANE_ATTACHED) && pane.instance) ? &pane.instance->m_Matrix : nullptr;
}

// Searches round the pool from where the last search stopped, looking at each slot at most once;
// null means that all are in use. The caller claims the shard by setting its pane.
CShard* CGlazier::NextFreeShard()
{
    for (int32_t looked = 0; looked < m_ShardCount; looked++)
    {
        CShard& shard = m_Shards[size_t(m_ShardCursor)];
        m_ShardCursor = (m_ShardCursor + 1) % m_ShardCount;
        if (shard.pane < 0)
            return &shard;
    }
    return nullptr;
}

// Returns the number of shards made, 0 for an unknown pane or one with fewer than three corners.
// hitPoint is in world space, and null breaks the pane from its centre. When the pool is empty the
// pane is still marked broken.
int32_t CGlazier::Shatter(int32_t paneIndex, int32_t side, const FVEC3* hitPoint)
{
    CPane* pane = GetPane(paneIndex);
    if (!pane || pane->polygon.count < 3)
        return 0;
    FVEC3 hit = pane->centre;
    if (hitPoint)
    {
        hit = *hitPoint;
        if (PaneMatrix(*pane))
            pane->instance->InverseTransformPoint(*hitPoint, hit);
    }
    float scale = 0.0f;
    // Side 1 scales the shard speed by -backSpeed and leaves both state flags set; other values
    // use frontSpeed and clear PANE_INTACT. UpdateShard reads this pair to pick the floor, so
    // PANE_INTACT alone does not mean unbroken.
    if (side == 1)
    {
        scale = -pane->backSpeed;
        pane->flags |= PANE_INTACT | PANE_BROKEN;
    }
    else
    {
        scale = pane->frontSpeed;
        pane->flags = (pane->flags | PANE_BROKEN) & ~PANE_INTACT;
    }
    FVEC3 u;
    FVEC3 w;
    Basis(*pane, u, w);
    auto flat = [&](const FVEC3& p, float* out)
    {
        out[0] = Dot(p - hit, u);
        out[1] = Dot(p - hit, w);
    };
    CShard* made[256];
    int32_t count = 0;
    const uint32_t n = pane->polygon.count;
    // One triangle is made per edge, with its tip at the hit: a four-cornered pane gives four
    // shards. Coordinates are relative to the hit, so the tip is (0, 0).
    for (uint32_t i = 0; i < n && count < 256; i++)
    {
        CShard* shard = NextFreeShard();
        if (!shard)
            break;
        shard->corners[0][0] = 0.0f;
        shard->corners[0][1] = 0.0f;
        flat(pane->polygon.vertices[i], shard->corners[1]);
        flat(pane->polygon.vertices[(i + 1) % n], shard->corners[2]);
        shard->spinAxis = pane->polygon.plane.Normal();
        shard->pane = paneIndex;
        shard->speed = Unit() * scale;
        shard->fallSpeed = 0.0f;
        shard->spinAngle = 0.0f;
        shard->spinRates =
            FVEC3(Unit() * 360.0f - 180.0f, Unit() * 360.0f - 180.0f, Unit() * 360.0f - 180.0f);
        shard->thickness = pane->thickness;
        made[count++] = shard;
    }
    int32_t lastSplit = -1;
    // Each split turns one triangle into three, a gain of two: four shards and three splits give
    // ten. The test on count + 2 keeps made within its 256 entries.
    for (int32_t split = 0; split < pane->splits && count > 0 && count + 2 <= 256; split++)
    {
        CShard* a = NextFreeShard();
        CShard* b = a ? NextFreeShard() : nullptr;
        if (!a || !b)
        {
            if (a)
                a->pane = -1;
            break;
        }
        lastSplit = (lastSplit + 1) % count;
        CShard& s = *made[lastSplit];
        float r1 = Unit();
        float r2 = Unit();
        // Weights that sum to more than 1 would put the point outside the triangle. Mirroring
        // brings it back inside: 0.8 and 0.6 become 0.2 and 0.4.
        if (r1 + r2 > 1.0f)
        {
            r1 = 1.0f - r1;
            r2 = 1.0f - r2;
        }
        float p[2];
        for (int32_t k = 0; k < 2; k++)
            p[k] = s.corners[0][k] + r1 * (s.corners[1][k] - s.corners[0][k]) +
                   r2 * (s.corners[2][k] - s.corners[0][k]);
        for (CShard* extra : {a, b})
        {
            *extra = s;
            extra->speed = Unit() * scale;
            extra->spinRates =
                FVEC3(Unit() * 360.0f - 180.0f, Unit() * 360.0f - 180.0f, Unit() * 360.0f - 180.0f);
        }
        // (c0, c1, p), (c1, c2, p), (c2, c0, p).
        std::memcpy(a->corners[0], s.corners[1], sizeof s.corners[1]);
        std::memcpy(a->corners[1], s.corners[2], sizeof s.corners[2]);
        std::memcpy(b->corners[0], s.corners[2], sizeof s.corners[2]);
        std::memcpy(b->corners[1], s.corners[0], sizeof s.corners[0]);
        std::memcpy(a->corners[2], p, sizeof p);
        std::memcpy(b->corners[2], p, sizeof p);
        // This write comes last because the copies into a and b still need the old third corner.
        std::memcpy(s.corners[2], p, sizeof p);
        made[count++] = a;
        made[count++] = b;
    }
    for (int32_t i = 0; i < count; i++)
    {
        CShard& s = *made[i];
        // The corners are made relative to the shard's own centroid so that it spins about its
        // middle. The position takes up the offset, which leaves the shard where it was.
        const float cx = (s.corners[0][0] + s.corners[1][0] + s.corners[2][0]) / 3.0f;
        const float cy = (s.corners[0][1] + s.corners[1][1] + s.corners[2][1]) / 3.0f;
        for (auto& corner : s.corners)
        {
            corner[0] -= cx;
            corner[1] -= cy;
        }
        s.position = hit + u * cx + w * cy;
        s.world.Identity();
        s.world.SetTranslation(s.position);
        for (int32_t k = 0; k < 3; k++)
            s.worldCorners[k] = s.position + u * s.corners[k][0] + w * s.corners[k][1];
    }
    // The shards of a timed pane last until Update has taken this timer below zero, after 1.0 of
    // summed dt.
    if ((pane->flags & PANE_TIMED) && m_Timers && paneIndex < m_PaneArraySize)
        m_Timers[size_t(paneIndex)] = 1.0f;
    return count;
}

// Breaks the unbroken panes whose centre lies within the radius; a sphere that reaches only a
// pane's edge leaves it whole.
void CGlazier::BreakInSphere(const FVEC3& point, float radius)
{
    for (int32_t i = 0; i < m_PaneCount; i++)
    {
        CPane& pane = m_Panes[size_t(i)];
        if (!(pane.flags & PANE_INTACT) || (pane.flags & PANE_BROKEN))
            continue;
        FVEC3 centre = pane.centre;
        if (const _MATRIX* m = PaneMatrix(pane))
            m->TransformPoint(pane.centre, centre);
        if (LengthSquared(centre - point) > radius * radius)
            continue;
        const int32_t side = Dot(point - centre, pane.polygon.plane.Normal()) < 0.0f ? -1 : 1;
        Shatter(i, side, &centre);
    }
}

int32_t CGlazier::CountLiveShards() const
{
    int32_t live = 0;
    for (int32_t i = 0; i < m_ShardCount; i++)
        live += m_Shards[size_t(i)].pane >= 0;
    return live;
}

// Counts a shard once if any of its corners is inside, hence the break. The sizes are full extents
// about the point, so a width of 100 reaches 50 each way.
int32_t CGlazier::CountShardsInBox(const FVEC3& point, float height, float width) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_ShardCount; i++)
    {
        const CShard& s = m_Shards[size_t(i)];
        if (s.pane < 0)
            continue;
        for (const FVEC3& c : s.worldCorners)
            if (std::fabs(c.x - point.x) < width / 2.0f && std::fabs(c.y - point.y) < width / 2.0f &&
                std::fabs(c.z - point.z) < height / 2.0f)
            {
                count++;
                break;
            }
    }
    return count;
}

// Rebuilds the world corners from the present state, checks whether the shard ends, and only then
// moves it, so a step's motion shows in the corners at the next call.
void CGlazier::UpdateShard(CShard& s, float dt)
{
    CPane* pane = GetPane(s.pane);
    if (!pane)
    {
        s.pane = -1;
        return;
    }
    FVEC3 u;
    FVEC3 w;
    Basis(*pane, u, w);
    _MATRIX rotation;
    AxisRotation(-s.spinAxis, s.spinAngle, rotation);
    s.world = rotation;
    s.world.SetTranslation(s.position);
    if (const _MATRIX* m = PaneMatrix(*pane))
        s.world.Multiply(*m);
    for (int32_t k = 0; k < 3; k++)
        s.world.TransformPoint(u * s.corners[k][0] + w * s.corners[k][1], s.worldCorners[k]);
    // Shards of a timed pane skip the floor test and end together when the timer runs out.
    if (pane->flags & PANE_TIMED)
    {
        if (m_Timers && m_Timers[size_t(s.pane)] < 0.0f)
        {
            s.pane = -1;
            return;
        }
    }
    else
    {
        const bool front = (pane->flags & PANE_BROKEN) && !(pane->flags & PANE_INTACT);
        const float floor = front ? pane->frontFloor : pane->backFloor;
        for (const FVEC3& c : s.worldCorners)
        {
            if (c.y >= floor)
                continue;
            // The first corner found under the floor lifts the whole shard by its depth: floor 0
            // and a corner at -3 add 3. The loop then ends, so a step has at most one bounce.
            const float depth = floor - c.y;
            s.position.y += depth;
            for (FVEC3& other : s.worldCorners)
                other.y += depth;
            // Fall speed is positive downwards, so a rebound is negative and keeps at most half
            // the speed. A fall at 400 with a random 0.5 gives -100 and goes on; a fall below 100
            // cannot reach -50, so the shard is freed.
            s.fallSpeed = -(Unit() * s.fallSpeed * 0.5f);
            if (s.fallSpeed > WEAK_BOUNCE)
            {
                s.pane = -1;
                return;
            }
            s.spinRates = FVEC3(-(Unit() * s.spinRates.x * 1.3f), -(Unit() * s.spinRates.y * 1.3f),
                                -(Unit() * s.spinRates.z * 1.3f));
            break;
        }
    }
    _MATRIX turn;
    // The x and y rates tilt the spin axis itself, while the z rate advances the angle turned
    // about it.
    turn.SetRotationZX(s.spinRates.x * dt, s.spinRates.y * dt);
    FVEC3 axis;
    turn.TransformNormal(s.spinAxis, axis);
    s.spinAxis = axis;
    s.spinAngle = AngleAddWrapped(s.spinAngle, s.spinRates.z * dt);
    s.position += pane->polygon.plane.Normal() * (dt * s.speed);
    // The shard falls by the old speed before gravity is added: from rest with dt 0.1, the first
    // step falls 0 and leaves 98, and the second falls 9.8.
    s.position.y -= dt * s.fallSpeed;
    s.fallSpeed += GRAVITY * dt;
}

// Timers run first so that the shards see this step's value. Only panes that are both timed and
// broken count down.
void CGlazier::Update(float dt)
{
    for (int32_t i = 0; i < m_PaneCount && m_Timers; i++)
        if ((m_Panes[size_t(i)].flags & (PANE_TIMED | PANE_BROKEN)) == (PANE_TIMED | PANE_BROKEN))
            m_Timers[size_t(i)] -= dt;
    for (int32_t i = 0; i < m_ShardCount; i++)
        if (m_Shards[size_t(i)].pane >= 0)
            UpdateShard(m_Shards[size_t(i)], dt);
}

void CGlazier::Render()
{
    const CCamera* camera = CCamera::GetCurrent();
    for (int32_t i = 0; i < m_PaneCount; i++)
    {
        const CPane& pane = m_Panes[size_t(i)];
        // Both flags are tested because a pane broken from side 1 keeps PANE_INTACT.
        if (!(pane.flags & PANE_INTACT) || (pane.flags & PANE_BROKEN))
            continue;
        // The front face, and the back face: the same corners moved by the
        // pane's thickness against its normal, the other way round.
        FVEC3 points[FPOLYGON_MAX_VERTICES];
        FVEC3 back[FPOLYGON_MAX_VERTICES];
        const _MATRIX* m = PaneMatrix(pane);
        const uint32_t count = pane.polygon.count;
        const FVEC3 depth = pane.polygon.plane.Normal() * pane.thickness;
        for (uint32_t k = 0; k < count; k++)
        {
            points[k] = pane.polygon.vertices[k];
            back[count - 1 - k] = pane.polygon.vertices[k] - depth;
            if (m)
            {
                m->TransformPoint(pane.polygon.vertices[k], points[k]);
                m->TransformPoint(pane.polygon.vertices[k] - depth, back[count - 1 - k]);
            }
        }
        BSPHERE bounds;
        // innerRadius reaches only the nearest corner, so it is doubled to allow for farther ones.
        // The lower limit gives even a tiny pane a radius of 2.
        bounds.Set(pane.centre, std::max(pane.innerRadius, 1.0f) * 2.0f);
        if (m)
            m->TransformPoint(pane.centre, bounds.centre);
        if (camera && !camera->TestSphere(bounds, nullptr))
            continue;
        QueuePolygon(points, int32_t(count), PackPaneColour(pane.colour), pane.material);
        QueuePolygon(back, int32_t(count), PackPaneColour(pane.colour), pane.material);
    }
    for (int32_t i = 0; i < m_ShardCount; i++)
    {
        const CShard& s = m_Shards[size_t(i)];
        if (const CPane* pane = s.pane >= 0 ? GetPane(s.pane) : nullptr)
            QueuePolygon(s.worldCorners, 3, PackPaneColour(pane->colour), pane->material);
    }
}

// Finds the nearest unbroken pane that the segment crosses. result->distance is read as well as
// written: the caller must set it first to the largest fraction of the segment to accept, such as
// 1 for all of it. Without a hit, result is left alone.
int32_t CGlazier::LineTest(const FVEC3& from, const FVEC3& to, CollisionResult* result) const
{
    int32_t hit = 0;
    for (int32_t i = 0; i < m_PaneCount; i++)
    {
        const CPane& pane = m_Panes[size_t(i)];
        if ((pane.flags & 3u) != PANE_INTACT)
            continue;
        FVEC3 a = from;
        FVEC3 b = to;
        if ((pane.flags & PANE_ATTACHED) && pane.instance)
        {
            pane.instance->InverseTransformPoint(from, a);
            pane.instance->InverseTransformPoint(to, b);
        }
        const FPLANE& plane = pane.polygon.plane;
        const float da = plane.Distance(a);
        const float db = plane.Distance(b);
        if ((da > 0.0f) == (db > 0.0f) || da == db)
            continue;
        // Signed distances of 3 and -1 give 0.75, the fraction of the way from a to b at which the
        // plane is crossed.
        const float t = da / (da - db);
        if (t > result->distance)
            continue;
        const FVEC3 point = a + (b - a) * t;
        FBSPPOLY poly = {};
        poly.count = uint16_t(pane.polygon.count);
        poly.points = pane.polygon.vertices;
        if (!PointInPolygonProjected(plane, point, poly))
            continue;
        result->flags |= GLASS_HIT_FLAGS;
        if (da > 0.0f)
            result->flags |= CRFLAG_GLASS_FRONT;
        result->hit = 1;
        result->glassPane = i;
        result->glassPoint = point;
        if ((pane.flags & PANE_ATTACHED) && pane.instance)
            pane.instance->TransformPoint(point, result->glassPoint);
        result->distance = t;
        hit = 1;
    }
    return hit;
}

// Writes SAVE_SIZE bytes whatever the number of panes, so the cursor moves as far as in LoadState.
// Pane 10 is bit 2 of byte 2, behind the leading count byte. Panes from SAVED_PANES on are not
// saved.
void CGlazier::SaveState(uint8_t** cursor) const
{
    uint8_t* w = *cursor;
    std::memset(w, 0, SAVE_SIZE);
    w[0] = SAVED_PANES;
    for (int32_t i = 0; i < SAVED_PANES && i < m_PaneCount; i++)
        if (m_Panes[size_t(i)].flags & PANE_BROKEN)
            w[1 + i / 8] |= uint8_t(1u << (i % 8));
    *cursor = w + SAVE_SIZE;
}

// A clear bit leaves its pane as it is, so the panes must be whole beforehand for the saved state
// to come back. Broken panes get no shards here.
void CGlazier::LoadState(const uint8_t** cursor)
{
    const uint8_t* r = *cursor;
    for (int32_t i = 0; i < SAVED_PANES && i < m_PaneCount; i++)
        if (r[1 + i / 8] & (1u << (i % 8)))
            m_Panes[size_t(i)].flags = (m_Panes[size_t(i)].flags & ~PANE_INTACT) | PANE_BROKEN;
    *cursor = r + SAVE_SIZE;
}

// Makes the panes whole and frees the shards. Attached instances are looked up again by hash, so a
// pane follows the instance that now carries the name. Timers are left alone, since Shatter sets
// them at the next break.
void CGlazier::ResetForReplay()
{
    for (int32_t i = 0; i < m_PaneCount; i++)
    {
        CPane& pane = m_Panes[size_t(i)];
        pane.flags = (pane.flags | PANE_INTACT) & ~PANE_BROKEN;
        if ((pane.flags & PANE_ATTACHED) && g_pEnvironment)
            pane.instance = g_pEnvironment->FindInstanceByHash(pane.instanceHash);
    }
    for (int32_t i = 0; i < m_ShardCount; i++)
        m_Shards[size_t(i)].pane = -1;
}

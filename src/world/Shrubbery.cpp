/*
 * Reads the level's vegetation into lists, thins them by a density, and draws them with distance
 * fade and sway. Read comes first; RenderList then queues an item per visible shrub in the order
 * table, and CShrub::Draw runs from that item later, with the fade carried as raw bits. Items
 * point into the lists, so these must stay in place until the table has been drawn. Sway and tint
 * come from a small static table that UpdateSway advances and shrubs index through their flags.
 */
#include "world/Shrubbery.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/RenderModes.h"
#include "render/mesh/VBufferObject.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/SectionText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ShrubVariation CShrubbery::s_Variations[CShrubbery::VARIATIONS] = {};

namespace
{
constexpr int32_t DRAW_DISTANCE_VERSION = 98;
constexpr int32_t FLAGS_VERSION = 56;
constexpr int32_t ANGLES_VERSION = 55;
constexpr float OLD_DRAW_DISTANCE = 3200.0f;
constexpr int32_t MAX_OBJECTS = 1024;
constexpr int32_t MAX_LISTS = 65536;
constexpr float PI = 3.14159265f;

// Cuts instead of rounding: 0.96 gives 244, and 1.0 gives 255.
uint32_t Channel(float factor)
{
    return uint32_t(factor * 255.0f) & 0xFFu;
}
} // namespace

CShrubbery::CShrubbery() : m_ListCount(0), m_Density(DEFAULT_DENSITY), m_ObjectCount(0) {}

void CShrubbery::MakeVariations()
{
    for (ShrubVariation& v : s_Variations)
    {
        v.angle = RandomFloat(359.0f);
        v.speed = RandomFloatRange(55.0f, 65.0f);
        v.amplitude = RandomFloatRange(0.4f, 1.0f);
        const float r = RandomFloat(1.0f);
        // Lies in the ground plane and is not unit length: r = 0.5 gives (0.5, 0, 0.75), about 0.9
        // long.
        v.direction = FVEC3(r, 0.0f, 1.0f - r * r);
        v.sway = FVEC3(0, 0, 0);
        const float green = RandomFloatRange(0.96f, 1.0f);
        const float blue = RandomFloatRange(0.96f, 1.0f);
        const float red = RandomFloatRange(0.96f, 1.0f);
        v.tint = 0xFF000000u | (Channel(red) << 16) | (Channel(green) << 8) | Channel(blue);
    }
}

int32_t CShrubbery::Read(char** cursor, int32_t version)
{
    MakeVariations();
    m_Lists.reset();
    m_Objects.reset();
    m_ListCount = 0;
    m_ObjectCount = 0;
    SectionReader in{cursor};
    char word[TEXTSCAN_WORD_SIZE];
    in.Word(word);
    const int32_t objects = in.Int();
    const int32_t lists = in.Int();
    if (!in.ok || objects < 0 || objects > MAX_OBJECTS || lists < 0 || lists > MAX_LISTS)
    {
        LogError("CShrubbery::Read", "the vegetation section gives %d objects and %d lists", objects, lists);
        return 0;
    }
    // At least one element is allocated, so a null pointer means a failed allocation and not an
    // empty section.
    m_Objects =
        TrackedNewArray<ShrubObject>("CShrubbery::Read", MEMCAT_DEFAULT, size_t(std::max(objects, 1)));
    m_Lists = TrackedNewArray<CShrubListNode>("CShrubList::AllocateZones", MEMCAT_DEFAULT,
                                              size_t(std::max(lists, 1)));
    if (!m_Objects || !m_Lists)
        return 0;
    for (int32_t i = 0; i < objects; i++)
    {
        in.Name(word);
        const float distance = version >= DRAW_DISTANCE_VERSION ? in.Float() : OLD_DRAW_DISTANCE;
        if (!in.ok)
            return 0;
        ShrubObject& o = m_Objects[size_t(i)];
        // An object that fails to load keeps its slot, because shrub records refer to objects by
        // index; RenderList skips its shrubs.
        o.object = g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, word, 1, nullptr) : nullptr;
        o.drawDistance = distance;
        if (!o.object)
            LogWarning("CShrubbery::Read", "shrub object \"%s\" could not be loaded", word);
    }
    m_ObjectCount = objects;
    float carry = 0.0f;
    const float d = m_Density;
    for (int32_t l = 0; l < lists; l++)
    {
        const int32_t n = in.Int();
        // Each record takes at least seven numbers of the text: a count
        // beyond what is left cannot be right.
        if (!in.ok || n < 0 || size_t(n) > std::strlen(*cursor) / 14 + 1)
        {
            LogError("CShrubbery::Read", "vegetation list %d claims %d shrubs", l, n);
            return 0;
        }
        CShrubListNode& node = m_Lists[size_t(l)];
        // The number kept at density d, with the fraction carried over from earlier lists. With d
        // = 0.75 and ten shrubs in each list, the first drops int(2.5) = 2 and keeps 8, leaving a
        // carry of 0.5; the second drops int(3.0) = 3 and keeps 7.
        const int32_t keep = std::max(n - int32_t((1.0f - d) * float(n) + carry), 0);
        node.shrubs = TrackedNewArray<CShrub>("CShrubListNode::CShrubListNode", MEMCAT_DEFAULT,
                                              size_t(std::max(keep, 1)));
        node.count = 0;
        if (!node.shrubs)
            return 0;
        for (int32_t i = 0; i < n; i++)
        {
            CShrub s = {};
            in.Floats(&s.position.x, 3);
            s.flags = version >= FLAGS_VERSION ? uint32_t(in.Int()) : CShrub::SWAYS;
            // Older files hold a single angle, which goes to z, the one Draw uses for the turn
            // about Y.
            if (version >= ANGLES_VERSION)
                in.Floats(&s.angles.x, 3);
            else
                s.angles.z = in.Float();
            s.scale = in.Float();
            const int32_t object = in.Int();
            if (!in.ok)
                return 0;
            // The variation bits from the file are replaced by a random index into the shared
            // table; the other flags stay.
            s.flags = (s.flags & ~CShrub::VARIATION_MASK) | uint32_t(RandomIntBelow(VARIATIONS));
            s.object = (object >= 0 && object < m_ObjectCount) ? &m_Objects[size_t(object)] : nullptr;
            carry += 1.0f - d;
            // Dropped shrubs were parsed all the same, to reach the next record. The test against
            // keep guards the array's end should rounding make the carry disagree with the
            // computed size.
            if (carry < 1.0f && node.count < keep)
                node.shrubs[size_t(node.count++)] = s;
            else
                carry -= 1.0f;
        }
    }
    m_ListCount = lists;
    // Skips whatever else the section holds; text that ends before ENDGARDEN fails the read.
    do
    {
        if (!ReadSectionWord(cursor, word))
            return 0;
    } while (std::strcmp(word, "ENDGARDEN") != 0);
    ReadSectionWord(cursor, word);
    return 1;
}

void CShrubbery::RenderList(const CEnvInstance* instance, const CLightList* lights)
{
    CEnvironment* world = g_pEnvironment;
    const CShrubListNode* list = instance ? GetList(instance->m_VegetationIndex) : nullptr;
    const CCamera* camera = CCamera::GetCurrent();
    if (!list || !world || !world->m_pOrderTable || !world->m_pItemArena || !camera)
        return;
    COrderTable* table = world->m_pOrderTable;
    const int32_t buckets = table->GetBucketCount();
    const float far = camera->GetFarDistance();
    for (int32_t i = 0; i < list->count; i++)
    {
        CShrub& s = list->shrubs[size_t(i)];
        const int32_t bucket = table->BucketIndex(s.position);
        // The depth as a share of the far distance. A table without buckets gives 2, which the
        // next test rejects.
        const float f = buckets > 0 ? float(bucket) / float(buckets) : 2.0f;
        if (f > 1.0f || !s.object || s.object->drawDistance <= 0.0f)
            continue;
        // Falls from 1 at the camera to 0 at the draw distance. With a far distance of 6400 and a
        // draw distance of 3200, f = 0.25 gives 0.5, and from f = 0.5 on the shrub is not queued.
        const float fade = 1.0f - far / s.object->drawDistance * f;
        if (fade <= 0.0f)
            continue;
        OrderSceneryItem* item =
            COrderTable::NewItem<OrderSceneryItem>(world->m_pItemArena, ORDER_LIT_SCENERY);
        if (!item)
            continue;
        item->draw = CShrub::Draw;
        item->object = &s;
        item->lights = (s.flags & CShrub::INSTANCE_LIT) ? lights : nullptr;
        // The item's argument is an integer, so the float travels as its bits; a plain conversion
        // would cut the fade to 0 or 1.
        int32_t bits;
        std::memcpy(&bits, &fade, sizeof bits);
        item->argument = bits;
        // A share of exactly 1 passes the test above with bucket equal to the count, one past the
        // end.
        table->Insert(std::min(bucket, buckets - 1), item);
    }
}

void CShrub::Draw(void* shrub, int32_t fadeBits)
{
    const CShrub* s = static_cast<const CShrub*>(shrub);
    CRenderDevice* device = g_pEnvironment ? g_pEnvironment->m_pDevice : nullptr;
    CVBufferObject* mesh = (s && s->object && s->object->object) ? s->object->object->m_pVBuffer : nullptr;
    if (!device || !mesh)
        return;
    float fade;
    std::memcpy(&fade, &fadeBits, sizeof fade);
    _MATRIX world;
    world.Identity();
    world.RotateY(s->angles.z);
    world.RotateZ(s->angles.x);
    world.RotateX(s->angles.y);
    world.ScaleUniform(s->scale);
    world.SetTranslation(s->position);
    const ShrubVariation& v = CShrubbery::GetVariation(int32_t(s->flags & VARIATION_MASK));
    // The shared sway is turned by the shrub's own matrix first, so shrubs with the same variation
    // but other angles get different shears.
    if (s->flags & SWAYS)
    {
        FVEC3 turned;
        world.TransformNormal(v.sway, turned);
        _MATRIX shear;
        shear.Identity();
        shear.SetElements10And12(turned.x, turned.z);
        shear.Multiply(world);
        world = shear;
    }
    device->SetWorldMatrix(&world);
    device->SetAlphaTest(1, 1);
    CDrawOptions options{};
    options.renderMode = RENDERMODE_FACTOR_MODULATE;
    // The fade replaces the tint's alpha: 0.5 gives 127. The clamp comes before the shift, so a
    // fade above 1 cannot overflow the byte.
    options.colour = (v.tint & 0x00FFFFFFu) | (uint32_t(std::clamp(fade, 0.0f, 1.0f) * 255.0f) << 24);
    mesh->Render(nullptr, &options, nullptr, nullptr);
}

void CShrubbery::UpdateSway()
{
    const CGameClock* clock = g_pGameClock;
    const float dt = clock ? clock->GetFrameDelta() : 0.0f;
    for (ShrubVariation& v : s_Variations)
    {
        v.angle += v.speed * dt;
        if (v.angle >= 360.0f)
            v.angle -= 360.0f;
        // A sine of a sine: the lean peaks at 30 degrees, is back to zero at 90, peaks again at
        // 150, and mirrors this on the other side. Adding a full turn to negative values leaves
        // the outer sine the same.
        float s = FastSin(v.angle * PI / 180.0f) * PI;
        if (s < 0.0f)
            s += 2.0f * PI;
        v.sway = v.direction * (FastSin(s) * v.amplitude * 0.1f);
    }
}

#pragma once
// The level's vegetation: lists of small shrub records that share a few
// object definitions. An instance whose vegetation list index is set draws
// its list right after itself, each shrub a depth-sorted item that fades out
// with distance; sixteen shared variations give the shrubs a tint and a
// wind sway.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
class CLightList;

struct ShrubObject
{
    CEnvObject* object;
    float drawDistance;
};

struct CShrub
{
    static constexpr uint32_t SWAYS = 0x80000000u;
    static constexpr uint32_t INSTANCE_LIT = 0x40000000u;
    static constexpr uint32_t VARIATION_MASK = 0xFu;

    FVEC3 position;
    FVEC3 angles;
    float scale;
    uint32_t flags;
    const ShrubObject* object;

    // The order table's draw of a queued shrub: argument holds the fade's bits.
    static void Draw(void* shrub, int32_t fade);
};

struct CShrubListNode
{
    TrackedArray<CShrub> shrubs;
    int32_t count;
};

struct ShrubVariation
{
    float angle;
    float speed;
    float amplitude;
    FVEC3 sway;
    FVEC3 direction;
    uint32_t tint;
};

class CShrubbery
{
public:
    static constexpr int32_t VARIATIONS = 16;
    static constexpr float DEFAULT_DENSITY = 0.75f;

    CShrubbery();
    ~CShrubbery() = default;
    CShrubbery(const CShrubbery&) = delete;
    CShrubbery& operator=(const CShrubbery&) = delete;

    void SetDensity(float density) { m_Density = density; }
    float GetDensity() const { return m_Density; }
    // The vegetation section; 1, or 0 when it is broken.
    int32_t Read(char** cursor, int32_t version);
    // Queues the shrubs of the instance's vegetation list with its lights.
    void RenderList(const CEnvInstance* instance, const CLightList* lights);
    void UpdateSway();

    int32_t GetListCount() const { return m_ListCount; }
    const CShrubListNode* GetList(int32_t index) const
    {
        return (m_Lists && index >= 0 && index < m_ListCount) ? &m_Lists[size_t(index)] : nullptr;
    }
    int32_t GetObjectCount() const { return m_ObjectCount; }
    static const ShrubVariation& GetVariation(int32_t index) { return s_Variations[index & 15]; }

private:
    void MakeVariations();

    int32_t m_ListCount;
    TrackedArray<CShrubListNode> m_Lists;
    float m_Density;
    TrackedArray<ShrubObject> m_Objects;
    int32_t m_ObjectCount;

    static ShrubVariation s_Variations[VARIATIONS];
};

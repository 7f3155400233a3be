#pragma once
// Breakable glass: the level's window panes, drawn while intact, shattered
// into triangular shards by bullets and blasts. The shards fly off the pane,
// spin, fall, bounce on a floor height and vanish; the saved game keeps
// which panes are broken.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "render/Colour.h"
#include "world/space/Portal.h"

#include <cstdint>

class CEnvInstance;
class CMaterial;
class CTexturePage;
struct CollisionResult;

enum : uint32_t
{
    PANE_INTACT = 0x1,
    PANE_BROKEN = 0x2,
    PANE_TIMED = 0x4,
    PANE_ATTACHED = 0x8,
};

struct CPane
{
    static constexpr int32_t MAX_LIGHTS = 8;

    CColour colour;
    FVEC3 centre;
    float innerRadius;
    int32_t fileValue;
    int32_t splits;
    float thickness;
    int32_t lightCount;
    uint8_t lights[MAX_LIGHTS];
    float frontSpeed, backSpeed;
    float frontFloor, backFloor;
    CTexturePage* envMap;
    float envBlend;
    uint32_t flags;
    FPOLYGON polygon;
    CEnvInstance* instance;
    uint32_t instanceHash;
    CMaterial* material;

    // Reads one "<PANE>" block (after its keyword); 0 when it is broken.
    int32_t Read(char** cursor, int32_t version);
    void InitialiseAsGeneric();
    // The centre and inner radius from the polygon.
    void ComputeBounds();
};

struct CShard
{
    FVEC3 spinAxis;
    float corners[3][2];
    float thickness;
    float speed;
    float fallSpeed;
    float spinAngle;
    FVEC3 spinRates;
    int32_t pane;
    FVEC3 position;
    _MATRIX world;
    // The corners in the world after the last update.
    FVEC3 worldCorners[3];
};

class CGlazier
{
public:
    static constexpr int32_t SAVE_SIZE = 8;
    static constexpr int32_t SAVED_PANES = 50;
    static constexpr int32_t DEFAULT_CAPACITY = 16;

    explicit CGlazier(int32_t shards);
    ~CGlazier() = default;
    CGlazier(const CGlazier&) = delete;
    CGlazier& operator=(const CGlazier&) = delete;

    void CreateGeometry();
    // The glass section; 1, or 0 when it is broken.
    int32_t Read(char** cursor, int32_t version);
    int32_t Shatter(int32_t pane, int32_t side, const FVEC3* hitPoint);
    void BreakInSphere(const FVEC3& point, float radius);
    int32_t CountShardsInBox(const FVEC3& point, float height, float width) const;
    void Update(float dt);
    void Render();
    void SaveState(uint8_t** cursor) const;
    void LoadState(const uint8_t** cursor);
    void ResetForReplay();
    // The segment against the intact panes; fills the result when a pane is
    // met no further than its distance.
    int32_t LineTest(const FVEC3& from, const FVEC3& to, CollisionResult* result) const;

    int32_t GetPaneCount() const { return m_PaneCount; }
    CPane* GetPane(int32_t index) const
    {
        return (m_Panes && index >= 0 && index < m_PaneCount) ? &m_Panes[size_t(index)] : nullptr;
    }
    int32_t GetShardCapacity() const { return m_ShardCapacity; }
    const CShard* GetShard(int32_t index) const
    {
        return (m_Shards && index >= 0 && index < m_ShardCount) ? &m_Shards[size_t(index)] : nullptr;
    }
    int32_t CountLiveShards() const;
    // The reflection map of glass (render effects files) and its blend.
    void SetDefaultReflection(CTexturePage* texture, float blend)
    {
        m_pDefaultReflection = texture;
        m_DefaultReflectionBlend = blend;
    }
    CTexturePage* GetDefaultReflection() const { return m_pDefaultReflection; }
    float GetDefaultReflectionBlend() const { return m_DefaultReflectionBlend; }

private:
    CShard* NextFreeShard();
    void UpdateShard(CShard& shard, float dt);
    // The pane's matrix into the world: its instance's, or none.
    const _MATRIX* PaneMatrix(const CPane& pane) const;

    TrackedArray<CShard> m_Shards;
    int32_t m_ShardCount;
    TrackedArray<CPane> m_Panes;
    int32_t m_PaneArraySize;
    int32_t m_ShardCursor;
    int32_t m_ShardCapacity;
    int32_t m_PaneCount;
    // Seconds left to the shards of the broken timed panes, per pane.
    TrackedArray<float> m_Timers;
    CTexturePage* m_pDefaultReflection = nullptr;
    float m_DefaultReflectionBlend = 0.5f;
};

// The glass manager, published by the world container.
extern CGlazier* g_pGlazier;

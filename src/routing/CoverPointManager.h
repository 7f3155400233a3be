#pragma once
// The cover points of a level: a fixed table of 255 records that the level
// text fills, vehicles borrow as moving cover and soldiers search for the best
// shelter against a threat. Cover whose object was destroyed is disabled every
// two seconds of game time.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CEnvInstance;

constexpr int32_t COVER_POINT_COUNT = 255;
// The first flag word.
constexpr uint32_t COVER_IN_USE = 0x08000000;
constexpr uint32_t COVER_ENABLED = 0x10000000;
constexpr uint32_t COVER_KIND_SHIFT = 29;
constexpr uint32_t COVER_KIND_MASK = 0x60000000;
// The second word.
constexpr uint32_t COVER_SIDE_MASK = 0x3;
constexpr uint32_t COVER_BIT2 = 0x4;
constexpr uint32_t COVER_BIT3 = 0x8;
constexpr uint32_t COVER_USE_SHIFT = 4;
constexpr uint32_t COVER_USE_MASK = 0x30;
constexpr uint32_t COVER_DYNAMIC = 0x40;
constexpr uint32_t COVER_UPDATE_PERIOD = 2000;
// A slot of a list of record indices that holds none.
constexpr uint16_t COVER_NO_RECORD = 0xffff;
// The cover records left round one dead soldier's body.
constexpr int32_t BODY_COVER_RECORDS = 4;

class CCoverPoint
{
public:
    void Reset();
    void SetOccupant(CHLO* unit) { m_pOccupant = unit; }
    void ReleaseOccupant(CHLO* unit);
    void AdvanceUse();
    int32_t IsWithinArc(const FVEC3& point) const;

    bool InUse() const { return (m_Flags & COVER_IN_USE) != 0; }
    bool Enabled() const { return (m_Flags & COVER_ENABLED) != 0; }
    uint32_t UseCount() const { return (m_Word2 & COVER_USE_MASK) >> COVER_USE_SHIFT; }

    uint8_t m_ValueA = 1;
    uint8_t m_ValueB = 10;
    uint8_t m_RecordIndex = 0;
    uint32_t m_Flags = 0;
    uint32_t m_Word2 = 0;
    FVEC3 m_Position{0.0f, 0.0f, 0.0f};
    float m_Facing = 0.0f;
    float m_Arc = 90.0f;
    float m_Range = 7500.0f;
    float m_Param4 = 180.0f;
    float m_Param5 = 180.0f;
    float m_Param6 = 500.0f;
    CHLO* m_pOccupant = nullptr;
    uint32_t m_ObjectHash = 0;
    CEnvInstance* m_pInstance = nullptr;
};

class CCoverPointManager
{
public:
    CCoverPointManager();
    virtual ~CCoverPointManager();
    CCoverPointManager(const CCoverPointManager&) = delete;
    CCoverPointManager& operator=(const CCoverPointManager&) = delete;

    // The level text's cover-point section after its keyword: 1 at
    // "ENDCOVERPOINTS", 0 for another keyword or a text that ends first. A
    // cover point whose index lies outside 0..254 is read and dropped.
    int32_t Read(char** cursor, int32_t version);
    void LinkToWorld();
    // Null outside 0..254.
    CCoverPoint* GetCoverPoint(int32_t index);
    CCoverPoint* FindFreeRecord();
    // Frees the dynamic records of a list of indices (a dead soldier's body
    // cover) and empties the list.
    void ReleaseDynamicRecords(uint16_t (&indices)[BODY_COVER_RECORDS]);
    // kind 0: any free cover; 1: cover between the unit and the threat; 2:
    // cover away from the threat but nearer the unit than the threat is.
    CCoverPoint* FindBestCover(const FVEC3& unit, const FVEC3& threat, int32_t kind,
                               const CCoverPoint* excluded);
    void Update();

private:
    TrackedArray<CCoverPoint> m_pTable;
    uint32_t m_NextUpdateTime = 0;
};

// The game's cover points, made at start-up and kept for the whole run.
extern CCoverPointManager* g_pCoverPointManager;

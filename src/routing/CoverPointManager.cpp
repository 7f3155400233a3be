/*
 * Keeps a table of cover records and answers searches over it. Read resets the table and fills it
 * from the level text, and LinkToWorld then turns each stored object hash into an instance pointer
 * and enables the records in use, so it has to follow Read. From then on FindBestCover, AdvanceUse
 * and Update work through the same two flag words: a record is a candidate while it is in use,
 * enabled and without an occupant. Reading names and linking both go through g_pRoutingWorld,
 * which must exist by then.
 */
#include "routing/CoverPointManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "routing/RoutingWorld.h"

#include <cmath>
#include <cstring>

CCoverPointManager* g_pCoverPointManager = nullptr;

namespace
{
constexpr float DEGREES_PER_RADIAN = 57.29578f;

float Wrap360(float degrees)
{
    // fmod keeps the sign of its input, so -450 gives -90 here and the next line turns that into
    // 270.
    float wrapped = std::fmod(degrees, 360.0f);
    return wrapped < 0.0f ? wrapped + 360.0f : wrapped;
}

// One cover point's fields after its keyword, into the record.
void ReadCoverPoint(char** cursor, int32_t version, CCoverPoint& record)
{
    // The fields have no keywords of their own, so each must be read in this order even when its
    // value is not kept. The first name and the three floats in dropped are read only to move the
    // cursor past them.
    int32_t enabled = 0;
    char name[TEXTSCAN_WORD_SIZE];
    FVEC3 dropped;
    sscanf1(cursor, "%d", &enabled);
    ReadKeywordString(cursor, nullptr, name);
    sscanf1(cursor, "%f%f%f", &record.m_Position.x, &record.m_Position.y, &record.m_Position.z);
    sscanf1(cursor, "%f%f%f", &dropped.x, &dropped.y, &dropped.z);
    sscanf1(cursor, "%f%f%f%f%f%f", &record.m_Facing, &record.m_Arc, &record.m_Range, &record.m_Param4,
            &record.m_Param5, &record.m_Param6);
    int32_t valueA = 0, valueB = 0, kind = 0, side = 0;
    sscanf1(cursor, "%d%d", &valueA, &valueB);
    sscanf1(cursor, "%d", &kind);
    sscanf1(cursor, "%d", &side);
    // Only the low byte is kept, so 300 would be stored as 44.
    record.m_ValueA = uint8_t(valueA);
    record.m_ValueB = uint8_t(valueB);
    // The first word is built afresh, which marks the record as in use. Enabled with kind 2 gives
    // 0x08000000 + 0x10000000 + 0x40000000 = 0x58000000.
    record.m_Flags =
        COVER_IN_USE | ((enabled & 1) ? COVER_ENABLED : 0) | (uint32_t(kind & 3) << COVER_KIND_SHIFT);
    // The old side bits are cleared first because Reset leaves side 1 there; without that, side 2
    // would be stored as 3.
    record.m_Word2 = (record.m_Word2 & ~COVER_SIDE_MASK) | uint32_t(side & 3);
    if (version >= 104)
    {
        ReadKeywordString(cursor, nullptr, name);
        record.m_ObjectHash = g_pRoutingWorld->FindInstanceHash(name);
    }
    if (version >= 106)
    {
        int32_t bit3 = 0, bit2 = 0;
        sscanf1(cursor, "%d%d", &bit3, &bit2);
        // The text gives bit 3 before bit 2.
        record.m_Word2 =
            (record.m_Word2 & ~(COVER_BIT2 | COVER_BIT3)) | (bit3 ? COVER_BIT3 : 0) | (bit2 ? COVER_BIT2 : 0);
    }
}
} // namespace

// Leaves the record not in use, not enabled, of kind 1, and clears the dynamic bit and the use
// count. The position and m_RecordIndex are not touched, so a record keeps its index for as long
// as the table lives.
void CCoverPoint::Reset()
{
    m_ValueA = 1;
    m_ValueB = 10;
    m_Flags = 1u << COVER_KIND_SHIFT;
    m_Word2 = 1;
    m_Facing = 0.0f;
    m_Arc = 90.0f;
    m_Range = 7500.0f;
    m_Param4 = 180.0f;
    m_Param5 = 180.0f;
    m_Param6 = 500.0f;
    m_pOccupant = nullptr;
    m_ObjectHash = 0;
    m_pInstance = nullptr;
}

void CCoverPoint::ReleaseOccupant(CHLO* unit)
{
    // A unit that no longer holds this cover cannot clear the claim of the one that does.
    if (m_pOccupant == unit)
        m_pOccupant = nullptr;
}

// Counts uses from 0 to 3. The third call, from 2 to 3, also disables the record, and further
// calls change nothing until LinkToWorld enables it and sets the count back to 0.
void CCoverPoint::AdvanceUse()
{
    const uint32_t uses = UseCount();
    if (uses == 3 || !Enabled())
        return;
    if (uses == 2)
        m_Flags &= ~COVER_ENABLED;
    m_Word2 = (m_Word2 & ~COVER_USE_MASK) | ((uses + 1) << COVER_USE_SHIFT);
}

int32_t CCoverPoint::IsWithinArc(const FVEC3& point) const
{
    // With x before z, angle 0 points along +z and 90 along +x. Height plays no part, and neither
    // does m_Range.
    const float angle =
        Wrap360(std::atan2(point.x - m_Position.x, point.z - m_Position.z) * DEGREES_PER_RADIAN);
    // The arc is a full width, so the default of 90 accepts points less than 45 degrees to either
    // side of the facing.
    return m_Arc * 0.5f > std::fabs(AngleDifference(angle, Wrap360(m_Facing)));
}

CCoverPointManager::CCoverPointManager()
    : m_pTable(TrackedNewArray<CCoverPoint>("CCoverPointManager::CCoverPointManager", MEMCAT_DEFAULT,
                                            COVER_POINT_COUNT))
{
    // When the allocation failed the table is null and the loop does nothing; the other loops over
    // the table test it in the same way.
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
    {
        m_pTable[i].Reset();
        m_pTable[i].m_RecordIndex = uint8_t(i);
    }
}

CCoverPointManager::~CCoverPointManager() = default;

int32_t CCoverPointManager::Read(char** cursor, int32_t version)
{
    // The count is read only to get past it; the section ends at its keyword.
    int32_t count = 0;
    sscanf1(cursor, "%d", &count);
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
        m_pTable[i].Reset();
    char word[TEXTSCAN_WORD_SIZE];
    for (;;)
    {
        sscanf1(cursor, "%s", word);
        if (std::strcmp(word, "ENDCOVERPOINTS") == 0)
            return 1;
        if (std::strcmp(word, "ENVCOVERPOINT") != 0)
        {
            LogError("CCoverPointManager::Read", "\"%s\" where a cover point or ENDCOVERPOINTS belongs",
                     *word ? word : "(end of text)");
            return 0;
        }
        int32_t index = -1;
        sscanf1(cursor, "%d", &index);
        // Takes the fields of a point with a bad index, so that the cursor still ends up at the
        // next keyword.
        CCoverPoint dropped;
        CCoverPoint* record = GetCoverPoint(index);
        if (!record)
        {
            LogWarning("CCoverPointManager::Read", "cover point %d lies outside 0..%d; it is dropped", index,
                       COVER_POINT_COUNT - 1);
            record = &dropped;
        }
        ReadCoverPoint(cursor, version, *record);
    }
}

void CCoverPointManager::LinkToWorld()
{
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
    {
        CCoverPoint& record = m_pTable[i];
        // Dynamic records lose their in-use bit here, so the test below skips them and
        // FindFreeRecord can hand them out again.
        if (record.m_Word2 & COVER_DYNAMIC)
            record.m_Flags &= ~(COVER_IN_USE | COVER_ENABLED);
        if (!record.InUse())
            continue;
        if (record.m_ObjectHash)
            record.m_pInstance = g_pRoutingWorld->FindInstanceByHash(record.m_ObjectHash);
        // Every record in use starts enabled and with no uses counted, whatever enabled value the
        // level text gave.
        record.m_Flags |= COVER_ENABLED;
        record.m_Word2 &= ~COVER_USE_MASK;
    }
    // No unsigned time is below 0, so the next Update scans at once.
    m_NextUpdateTime = 0;
}

CCoverPoint* CCoverPointManager::GetCoverPoint(int32_t index)
{
    return m_pTable && index >= 0 && index < COVER_POINT_COUNT ? &m_pTable[index] : nullptr;
}

// The record is not marked here: until the caller sets COVER_IN_USE, the next call returns the
// same one.
CCoverPoint* CCoverPointManager::FindFreeRecord()
{
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
        if (!m_pTable[i].InUse())
            return &m_pTable[i];
    return nullptr;
}

void CCoverPointManager::ReleaseDynamicRecords(uint16_t (&indices)[BODY_COVER_RECORDS])
{
    for (uint16_t& index : indices)
    {
        CCoverPoint* record = index == COVER_NO_RECORD ? nullptr : GetCoverPoint(index);
        // Reset also clears the dynamic bit, so an index listed twice is released only once.
        // Records that are not dynamic keep their contents.
        if (record && (record->m_Word2 & COVER_DYNAMIC))
            record->Reset();
        index = COVER_NO_RECORD;
    }
}

CCoverPoint* CCoverPointManager::FindBestCover(const FVEC3& unit, const FVEC3& threat, int32_t kind,
                                               const CCoverPoint* excluded)
{
    // All distances are compared squared, which keeps their order and saves the roots.
    const float reach = LengthSquared(unit - threat);
    CCoverPoint* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
    {
        CCoverPoint& record = m_pTable[i];
        if (!record.InUse() || !record.Enabled() || record.m_pOccupant || &record == excluded)
            continue;
        const float toUnit = LengthSquared(record.m_Position - unit);
        const float toThreat = LengthSquared(record.m_Position - threat);
        // With the unit at x = 0 and the threat at x = 10, reach is 100. Cover at x = 4 has 16 to
        // the unit and 36 to the threat and suits kind 1; cover at x = -3 has 9 and 169 and suits
        // kind 2. A kind outside 0 to 2 accepts nothing.
        const bool accepted = kind == 0 || (kind == 1 && toThreat < reach && toUnit < reach) ||
                              (kind == 2 && toThreat > reach && toUnit < reach);
        if (!accepted || !record.IsWithinArc(threat))
            continue;
        // The first accepted record must be taken without comparing, as bestDistance starts at 0.
        // On a tie the lower index stays.
        if (!best || toUnit < bestDistance)
        {
            best = &record;
            bestDistance = toUnit;
        }
    }
    return best;
}

void CCoverPointManager::Update()
{
    const uint32_t now = RoutingGameTime();
    if (now < m_NextUpdateTime)
        return;
    // Update only ever disables, so cover switched off here stays off until other code enables it,
    // as LinkToWorld does.
    for (int32_t i = 0; m_pTable && i < COVER_POINT_COUNT; i++)
    {
        CCoverPoint& record = m_pTable[i];
        if (record.InUse() && record.Enabled() && g_pRoutingWorld->IsDestroyed(record.m_pInstance))
            record.m_Flags &= ~COVER_ENABLED;
    }
    m_NextUpdateTime = now + COVER_UPDATE_PERIOD;
}

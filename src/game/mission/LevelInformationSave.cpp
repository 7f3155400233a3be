// The level information's record in a saved game: the spawn system's switches
// and the state of its first 40 spawn points, then, on a level with guard
// areas, the values of the first 35 members of its first five areas.

#include "game/mission/LevelInformation.h"

#include "Tessaro3/Base/ByteOrder.h"

#include <cstring>

namespace
{
constexpr uint32_t SAVED_SPAWN_POINTS = 40;
constexpr uint32_t SAVED_AREAS = 5;
constexpr uint32_t SAVED_MEMBERS = 35;
// Eight bytes come first: the switches in 0 to 3, one byte each at 4 and 5, and two left zero.
// Twelve bytes for each of the 40 points follow.
constexpr uint32_t SPAWN_BLOCK = 8 + 12 * SAVED_SPAWN_POINTS;
constexpr uint32_t AREA_BLOCK = SAVED_AREAS * SAVED_MEMBERS;

enum : uint32_t
{
    SWITCH_SPAWN_ON = 1,
    SWITCH_NEAREST = 2,
    SWITCH_AREA_CAPS = 4,
};
} // namespace

uint32_t CLevelInformation::GetSaveSize() const
{
    return SPAWN_BLOCK + (m_AreaCount ? AREA_BLOCK : 0);
}

// The caller must provide GetSaveSize() bytes at the cursor. The size depends on whether the level
// has areas, not on how many points or members are in use.
uint8_t* CLevelInformation::WriteSave(uint8_t* cursor)
{
    // Slots without a point or member are skipped below, so this is what gives them a defined
    // value of zero.
    std::memset(cursor, 0, GetSaveSize());
    StoreLE32(cursor, (m_SpawnSystemOn ? SWITCH_SPAWN_ON : 0u) | (m_SpawnNearest ? SWITCH_NEAREST : 0u) |
                          (m_GuardAreaCaps ? SWITCH_AREA_CAPS : 0u));
    // One byte each, so only values from 0 to 255 come back unchanged.
    cursor[4] = uint8_t(m_ReservedSlots);
    cursor[5] = uint8_t(m_GuardAreaSpawnCap);
    for (uint32_t n = 0; n < m_SpawnPointCount && n < SAVED_SPAWN_POINTS; ++n)
    {
        const SpawnPoint& point = m_SpawnPoints[n];
        uint8_t* at = cursor + 8 + 12 * n;
        StoreLE32(at, point.state);
        StoreLE32(at + 4, uint32_t(point.remaining));
        StoreLE32(at + 8, point.reenableTime);
    }
    if (m_AreaCount)
        for (uint32_t a = 0; a < m_AreaCount && a < SAVED_AREAS; ++a)
        {
            uint32_t count = 0;
            const AreaMember* members = GetMembers(a, &count);
            // Member 3 of area 2 goes to byte 488 + 35 * 2 + 3 = 561.
            for (uint32_t m = 0; members && m < count && m < SAVED_MEMBERS; ++m)
                cursor[SPAWN_BLOCK + SAVED_MEMBERS * a + m] = uint8_t(members[m].value);
        }
    return cursor + GetSaveSize();
}

// The level's script information must already be loaded, because the present point, area and
// member counts decide what is restored and how far the cursor moves. Points past the 40th and
// members outside the record keep the values they have.
const uint8_t* CLevelInformation::ReadSave(const uint8_t* cursor)
{
    const uint32_t switches = LoadLE32(cursor);
    m_SpawnSystemOn = (switches & SWITCH_SPAWN_ON) ? 1 : 0;
    m_SpawnNearest = (switches & SWITCH_NEAREST) ? 1 : 0;
    m_GuardAreaCaps = (switches & SWITCH_AREA_CAPS) ? 1 : 0;
    m_ReservedSlots = cursor[4];
    m_GuardAreaSpawnCap = cursor[5];
    for (uint32_t n = 0; n < m_SpawnPointCount && n < SAVED_SPAWN_POINTS; ++n)
    {
        SpawnPoint& point = m_SpawnPoints[n];
        const uint8_t* at = cursor + 8 + 12 * n;
        point.state = LoadLE32(at);
        point.remaining = LoadLES32(at + 4);
        point.reenableTime = LoadLE32(at + 8);
    }
    if (m_AreaCount)
        for (uint32_t a = 0; a < m_AreaCount && a < SAVED_AREAS; ++a)
        {
            uint32_t count = 0;
            AreaMember* members = GetMutableMembers(a, &count);
            for (uint32_t m = 0; members && m < count && m < SAVED_MEMBERS; ++m)
                members[m].value = cursor[SPAWN_BLOCK + SAVED_MEMBERS * a + m];
        }
    return cursor + GetSaveSize();
}

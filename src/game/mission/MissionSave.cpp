// The mission's record in a saved game: the level, its state and the five
// squad records, 4,988 bytes in little-endian order. Objectives are not kept
// in it beyond the flags of the first seven, which go back onto the objectives
// the level makes again when it starts.

#include "game/mission/Mission.h"

#include "Tessaro3/Base/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t SAVED_OBJECTIVE_FLAGS = 7;

// Offsets in the record.
enum : uint32_t
{
    AT_LEVEL_INDEX = 0,
    AT_STATE = 4,
    AT_START_TIME = 8,
    AT_SAVES_MADE = 12,
    AT_PROFILE = 16,
    AT_LEVEL_NAME = 20,
    AT_SECOND_NAME = 55,
    AT_UNIT_IDS = 92,
    AT_EXPERIENCE = 112,
    AT_SKINS = 132,
    AT_RANKS = 152,
    AT_SKILLS = 172,
    AT_AWARDS = 228,
    AT_HEALTH = 248,
    AT_INVENTORY = 268,
    AT_CURRENT_SLOT = 4768,
    AT_BONUS = 4788,
    AT_OBJECTIVE_FLAGS = 4792,
    AT_TALLIES = 4800,
    AT_MISSION_COUNTS = 4980,
};

// Value k (0 to 8) of inventory slot n of member i.
uint32_t InventoryAt(int32_t k, int32_t n, int32_t i)
{
    return AT_INVENTORY + 500u * uint32_t(k) + 20u * uint32_t(n) + 4u * uint32_t(i);
}

uint32_t TallyAt(int32_t row, int32_t i)
{
    return AT_TALLIES + 20u * uint32_t(row) + 4u * uint32_t(i);
}
} // namespace

static_assert(CMission::SAVE_RECORD_SIZE == AT_MISSION_COUNTS + 8, "the mission record is 4,988 bytes");

uint8_t* CMission::WriteSaveRecord(uint8_t* cursor, uint32_t profileId) const
{
    uint8_t* r = cursor;
    std::memset(r, 0, SAVE_RECORD_SIZE);
    StoreLE32(r + AT_LEVEL_INDEX, uint32_t(m_LevelIndex));
    StoreLE32(r + AT_STATE, uint32_t(m_State));
    StoreLE32(r + AT_START_TIME, m_StartTime);
    r[AT_SAVES_MADE] = uint8_t(m_SavesMade + 1);
    StoreLE32(r + AT_PROFILE, profileId);
    std::memcpy(r + AT_LEVEL_NAME, m_LevelName, sizeof m_LevelName);
    std::memcpy(r + AT_SECOND_NAME, m_SecondName, sizeof m_SecondName);
    for (int32_t i = 0; i < SQUAD_SIZE; ++i)
    {
        const SquadMemberRecord& m = m_Squad[i];
        StoreLE32(r + AT_UNIT_IDS + 4 * i, m.unitId);
        StoreLE32(r + AT_EXPERIENCE + 4 * i, uint32_t(m.experience));
        StoreLE32(r + AT_SKINS + 4 * i, m.skinKey);
        StoreLE32(r + AT_RANKS + 4 * i, uint32_t(m.rank));
        std::memcpy(r + AT_SKILLS + 11 * i, m.skills, 11);
        StoreLE32(r + AT_AWARDS + 4 * i, m.awards);
        StoreLEFloat(r + AT_HEALTH + 4 * i, m.health);
        for (int32_t n = 0; n < 25; ++n)
            for (int32_t k = 0; k < 9; ++k)
                StoreLE32(r + InventoryAt(k, n, i), m.inventory[n][k]);
        StoreLE32(r + AT_CURRENT_SLOT + 4 * i, uint32_t(m.currentSlot));
        for (int32_t row = 0; row < 9; ++row)
            StoreLE32(r + TallyAt(row, i), m.tallies[row]);
        r[AT_MISSION_COUNTS + i] = m.missionCount;
    }
    StoreLE32(r + AT_BONUS, m_BonusPoints);
    int32_t n = 0;
    for (const CMissionObjective* o = m_Objectives; o && n < SAVED_OBJECTIVE_FLAGS; o = o->next, ++n)
        r[AT_OBJECTIVE_FLAGS + n] = o->flags;
    return cursor + SAVE_RECORD_SIZE;
}

const uint8_t* CMission::ReadSaveRecord(const uint8_t* cursor)
{
    const uint8_t* r = cursor;
    ClearOutObjectives();
    m_LevelIndex = LoadLES32(r + AT_LEVEL_INDEX);
    m_State = LoadLES32(r + AT_STATE);
    m_StartTime = LoadLE32(r + AT_START_TIME);
    // The record counts the save that wrote it; the game goes on as it stood
    // before that save, so the next save writes the same count again.
    m_SavesMade = uint8_t(r[AT_SAVES_MADE] ? r[AT_SAVES_MADE] - 1 : 0);
    m_ProfileId = LoadLE32(r + AT_PROFILE);
    // The names are read to their fixed length and always end.
    std::memcpy(m_LevelName, r + AT_LEVEL_NAME, sizeof m_LevelName);
    std::memcpy(m_SecondName, r + AT_SECOND_NAME, sizeof m_SecondName);
    m_LevelName[sizeof m_LevelName - 1] = 0;
    m_SecondName[sizeof m_SecondName - 1] = 0;
    for (int32_t i = 0; i < SQUAD_SIZE; ++i)
    {
        SquadMemberRecord& m = m_Squad[i];
        m.unitId = LoadLE32(r + AT_UNIT_IDS + 4 * i);
        m.experience = LoadLES32(r + AT_EXPERIENCE + 4 * i);
        m.skinKey = LoadLE32(r + AT_SKINS + 4 * i);
        m.rank = LoadLES32(r + AT_RANKS + 4 * i);
        std::memcpy(m.skills, r + AT_SKILLS + 11 * i, 11);
        m.awards = LoadLE32(r + AT_AWARDS + 4 * i);
        m.health = LoadLEFloat(r + AT_HEALTH + 4 * i);
        for (int32_t n = 0; n < 25; ++n)
            for (int32_t k = 0; k < 9; ++k)
                m.inventory[n][k] = LoadLE32(r + InventoryAt(k, n, i));
        m.currentSlot = LoadLES32(r + AT_CURRENT_SLOT + 4 * i);
        for (int32_t row = 0; row < 9; ++row)
            m.tallies[row] = LoadLE32(r + TallyAt(row, i));
        m.missionCount = r[AT_MISSION_COUNTS + i];
    }
    m_BonusPoints = LoadLE32(r + AT_BONUS);
    return cursor + SAVE_RECORD_SIZE;
}

void CMission::RestoreObjectivesFromSave(const uint8_t* record)
{
    int32_t n = 0;
    for (CMissionObjective* o = m_Objectives; o && n < SAVED_OBJECTIVE_FLAGS; o = o->next, ++n)
        o->flags = record[AT_OBJECTIVE_FLAGS + n];
}

// The saved game's mission, level-information and timed-event records: their
// layout (offsets as a table) and the round trip through a fresh object,
// written again to the same bytes.

#include "Tessaro3/Base/ByteOrder.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "units/objects/HLO.h"
#include "units/objects/TimedEventList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The code under test can reach the mission through g_pMission, so the fixture puts its own
// mission there for each test and puts the former pointer back afterwards.
class SaveRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pMission;
        g_pMission = &mission;
    }
    void TearDown() override
    {
        // Runs after each test, also after those that never read a level into info, so it relies
        // on the release coping with an empty object.
        info.ReleaseLevelInformation();
        g_pMission = saved;
    }

    // A mission with every field of its record set to something of its own.
    void Fill(CMission& m)
    {
        // The values are chosen to differ by field and by member, so that two fields swapped in
        // the record, or a row taken for a column, show up as a wrong number.
        m.m_LevelIndex = 3;
        m.m_State = 1;
        m.m_StartTime = 123456;
        m.m_SavesMade = 1;
        std::strcpy(m.m_LevelName, "Tarvel04.dll");
        std::strcpy(m.m_SecondName, "Second");
        for (int32_t i = 0; i < CMission::SQUAD_SIZE; ++i)
        {
            CMission::SquadMemberRecord& r = m.m_Squad[i];
            r.unitId = uint32_t(400 + i);
            // Member 0 gets -7 and member 1 gets 993, so both signs pass through the record.
            r.experience = 1000 * i - 7;
            r.skinKey = 0xABC00000u + uint32_t(i);
            r.rank = i + 2;
            for (int32_t s = 0; s < 11; ++s)
                r.skills[s] = uint8_t(s + i);
            r.awards = 1u << i;
            r.health = 12.5f * float(i);
            // The three indices stay readable in the decimal digits: member 1, slot 4, value 3
            // holds 10000 + 400 + 3 = 10403.
            for (int32_t n = 0; n < 25; ++n)
                for (int32_t k = 0; k < 9; ++k)
                    r.inventory[n][k] = uint32_t(10000 * i + 100 * n + k);
            // Member 0 gets -1, which the table of offsets below expects as the word 0xFFFFFFFF.
            r.currentSlot = i - 1;
            for (int32_t row = 0; row < 9; ++row)
                r.tallies[row] = uint32_t(50 * i + row);
            r.missionCount = uint8_t(i + 1);
        }
        m.m_BonusPoints = 77;
    }

    CMission* saved = nullptr;
    CMission mission;
    CLevelInformation info;
};

// One expected 32-bit little-endian word of the record. Signed fields are compared by their bit
// pattern.
struct Field
{
    const char* what;
    uint32_t offset;
    uint32_t value;
};
} // namespace

TEST_F(SaveRecords, TheMissionRecordLaysItsFieldsWhereTheFileKeepsThem)
{
    Fill(mission);
    // Four bytes beyond the record are filled with 0xEE as a guard, so a write that runs past the
    // end changes record[4988].
    std::vector<uint8_t> record(CMission::SAVE_RECORD_SIZE + 4, 0xEE);
    // The profile id is handed in by the caller and not taken from the mission. Fill leaves
    // m_ProfileId alone for that reason.
    uint8_t* end = mission.WriteSaveRecord(record.data(), 0x5150);
    ASSERT_EQ(end - record.data(), 4988);
    EXPECT_EQ(record[4988], 0xEE) << "the record stays within its 4,988 bytes";

    // Squad data is stored field by field, not member by member: a field's values for the members
    // stand side by side, 4 bytes apart for words. The inventory turns its indices round as well:
    // value k is the outermost, 500 bytes apart, then slot n, 20 bytes apart, then the member.
    // Value 3 of slot 4 of member 1 is thus at 268 + 1500 + 80 + 4 = 1852.
    const Field fields[] = {
        {"level index", 0, 3},
        {"state", 4, 1},
        {"start time", 8, 123456},
        {"profile id", 16, 0x5150},
        {"unit id of member 2", 92 + 8, 402},
        {"experience of member 1", 112 + 4, 993},
        {"skin key of member 4", 132 + 16, 0xABC00004u},
        {"rank of member 0", 152, 2},
        {"awards of member 3", 228 + 12, 8},
        {"inventory value 3 of slot 4 of member 1", 268 + 500 * 3 + 20 * 4 + 4, 10403},
        {"inventory value 8 of slot 24 of member 4", 268 + 500 * 8 + 20 * 24 + 16, 42408},
        {"current slot of member 0", 4768, 0xFFFFFFFFu},
        {"bonus points", 4788, 77},
        {"tally row 8 of member 4", 4800 + 20 * 8 + 16, 208},
    };
    for (const Field& f : fields)
        EXPECT_EQ(LoadLE32(record.data() + f.offset), f.value) << f.what;
    // Fill set m_SavesMade to 1, and the writer stores one more than that in a single byte.
    EXPECT_EQ(record[12], 2) << "the saves made, this one counted";
    EXPECT_EQ(LoadLEFloat(record.data() + 248 + 8), 25.0f) << "health of member 2";
    // Skills are the exception to the side-by-side layout: each member has a run of 11 bytes.
    // Skill 5 of member 2 is at 172 + 22 + 5 = 199 and holds 5 + 2 = 7.
    EXPECT_EQ(record[172 + 11 * 2 + 5], 7) << "skill 5 of member 2";
    EXPECT_EQ(record[4980 + 4], 5) << "mission count of member 4";
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 20), "Tarvel04.dll");
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 55), "Second");

    // Read into a fresh mission and written again: the same bytes.
    CMission back;
    // Gives the fresh mission an objective list, so the null check below proves that reading drops
    // an existing list.
    back.AddObjective(5);
    EXPECT_EQ(back.ReadSaveRecord(record.data()) - record.data(), 4988);
    EXPECT_EQ(back.m_Objectives, nullptr) << "the level makes its objectives again";
    EXPECT_EQ(back.m_ProfileId, 0x5150u);
    // Reading takes off the one that writing added: 1 is written as 2 and read back as 1. Without
    // this the second write would store 3 and the byte comparison would fail.
    EXPECT_EQ(back.m_SavesMade, 1u) << "as it stood before the save";
    std::vector<uint8_t> again(CMission::SAVE_RECORD_SIZE);
    back.WriteSaveRecord(again.data(), 0x5150);
    EXPECT_EQ(std::memcmp(again.data(), record.data(), again.size()), 0);
}

// The flags of the first seven objectives, in list order, come back onto the
// objectives the level made again; later ones keep their own.
TEST_F(SaveRecords, ObjectiveFlagsComeBackForTheFirstSeven)
{
    // Eight objectives are one more than the record has room for, so the limit itself is tested.
    for (int32_t i = 0; i < 8; ++i)
        mission.AddObjective(100 + i);
    int32_t n = 0;
    // Odd positions are marked completed, which includes position 7. A restore that went one
    // objective too far would therefore change the last one.
    for (CMissionObjective* o = mission.m_Objectives; o; o = o->next, ++n)
        o->flags = uint8_t(CMissionObjective::FLAG_CREATED | (n % 2 ? CMissionObjective::FLAG_COMPLETED : 0));
    std::vector<uint8_t> record(CMission::SAVE_RECORD_SIZE);
    mission.WriteSaveRecord(record.data(), 0);

    CMission back;
    // The objectives must exist before their flags are restored, and in the same order, because
    // flags are matched by position in the list. Reading the whole record drops the list, so a
    // restore has to follow the level's own setup.
    for (int32_t i = 0; i < 8; ++i)
        back.AddObjective(100 + i);
    back.RestoreObjectivesFromSave(record.data());
    n = 0;
    for (CMissionObjective* o = back.m_Objectives; o; o = o->next, ++n)
        EXPECT_EQ(o->flags, n < 7 && n % 2
                                ? CMissionObjective::FLAG_CREATED | CMissionObjective::FLAG_COMPLETED
                                : CMissionObjective::FLAG_CREATED)
            << "objective " << n;
}

// A slot in use keeps its count, its weapon by id and its point; a free slot
// writes only its in-use word; an id that names nothing reads as no weapon.
TEST_F(SaveRecords, TimedEventsKeepTheirSlots)
{
    HLOPlacement placement{};
    CHLO weapon(placement, nullptr);
    weapon.id = 77;
    CTimedEventList events(TIMED_EVENT_SLOTS);
    // The initialiser gives the shots fired, the weapon, the in-use word, the aim point and one
    // last float. A saved slot is 24 bytes, which the first four fill (4 + 4 + 4 + 12), so the
    // last float is not part of the record.
    events.slots[0] = TimedEventSlot{3, &weapon, 1, FVEC3(1.0f, 2.0f, 3.0f), 0.0f};
    events.slots[2] = TimedEventSlot{5, nullptr, 1, FVEC3(-4.0f, 0.5f, 8.0f), 0.0f};
    // A free slot that still holds old values: 9 shots, a weapon and a point. None of them may
    // reach the record.
    events.slots[4] = TimedEventSlot{9, &weapon, 0, FVEC3(7.0f, 7.0f, 7.0f), 0.0f};
    // The buffer starts as zeros because the check of slot 4 reads six words, of which a free slot
    // writes one.
    std::vector<uint8_t> record(CTimedEventList::SAVE_SIZE + 4, 0);
    ASSERT_EQ(events.WriteSave(record.data()) - record.data(), 240);
    EXPECT_EQ(LoadLE32(record.data() + 0), 3u);
    EXPECT_EQ(LoadLES32(record.data() + 4), 77);
    EXPECT_EQ(LoadLE32(record.data() + 8), 1u);
    EXPECT_EQ(LoadLEFloat(record.data() + 20), 3.0f);
    // Slot 2 starts at 2 * 24 = 48, and its missing weapon is stored as id -1.
    EXPECT_EQ(LoadLES32(record.data() + 48 + 4), -1);
    for (uint32_t at = 96; at < 120; at += 4)
        EXPECT_EQ(LoadLE32(record.data() + at), 0u) << "the free slot 4 at " << at;

    static CHLO* s_Weapon = &weapon;
    CTimedEventList back(TIMED_EVENT_SLOTS);
    // Slot 7 is in use here but free in the record, so it shows whether old contents survive a
    // read.
    back.slots[7] = TimedEventSlot{1, &weapon, 1, FVEC3(0.0f, 0.0f, 0.0f), 0.0f};
    // The reader turns saved ids into objects through this lookup. Id 77 gives the weapon back,
    // and the -1 of slot 2 gives null.
    back.ReadSave(record.data(), [](int32_t id) { return id == 77 ? s_Weapon : nullptr; });
    EXPECT_EQ(back.slots[0].weapon, &weapon);
    EXPECT_EQ(back.slots[0].shotsFired, 3u);
    EXPECT_EQ(back.slots[2].inUse, 1);
    EXPECT_EQ(back.slots[2].weapon, nullptr);
    EXPECT_EQ(back.slots[2].aimPoint.z, 8.0f);
    EXPECT_EQ(back.slots[4].inUse, 0);
    EXPECT_EQ(back.slots[7].inUse, 0) << "every slot is cleared first";
}

// The spawn system's switches, its points' state and the guard-area members'
// values go out and come back; the area block is there only with areas.
TEST_F(SaveRecords, TheLevelInformationKeepsSpawnPointsAndGuardMembers)
{
    // One area with two members and one spawn point. The first number of each member, 5 and 6, is
    // the value that the record keeps.
    const std::string text =
        "MISSION_SCRIPT_INFO\nVERSION 4\nAREAS 1\nNorth ZONES 1 ZoneA MEMBERS 2 5 31 A 6 32 B\n"
        "END_AREAS\nSPAWNPOINTS 1 1\nSPAWN First 1 10 0 30 1 -1 30 North 41 A\nDAMAGE ZONES 0\n"
        "OBJECTIVE DESCRIPTIONS 0\nEND\n";
    ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "t.si"), 1);
    // The part for the spawn system takes 488 bytes and the area block, present because the script
    // has an area, adds 175.
    ASSERT_EQ(info.GetSaveSize(), 488u + 175u);
    info.GetSpawnPoint(0)->state = 3;
    info.GetSpawnPoint(0)->remaining = 4;
    info.GetSpawnPoint(0)->reenableTime = 9000;
    uint32_t count = 0;
    // Changes the second member's value from 6 to 0, so the saved state differs from what the
    // script file gives.
    info.GetMutableMembers(0, &count)[1].value = 0;
    std::vector<uint8_t> record(info.GetSaveSize());
    ASSERT_EQ(size_t(info.WriteSave(record.data()) - record.data()), record.size());
    EXPECT_EQ(LoadLE32(record.data() + 8), 3u);
    EXPECT_EQ(LoadLE32(record.data() + 12), 4u);
    EXPECT_EQ(LoadLE32(record.data() + 16), 9000u);
    // The area block starts right after the 488 bytes, with one byte for each member's value: 5
    // untouched, then the 0 set above.
    EXPECT_EQ(record[488], 5);
    EXPECT_EQ(record[489], 0);

    // Back into the level as its file made it.
    info.ReleaseLevelInformation();
    // Reading the script again brings the values back to 5 and 6 and the spawn point to its
    // starting state, so the numbers checked after ReadSave can come only from the record.
    ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "t.si"), 1);
    ASSERT_EQ(size_t(info.ReadSave(record.data()) - record.data()), record.size());
    EXPECT_EQ(info.GetSpawnPoint(0)->state, 3u);
    EXPECT_EQ(info.GetSpawnPoint(0)->remaining, 4);
    EXPECT_EQ(info.GetMutableMembers(0, &count)[1].value, 0);
    std::vector<uint8_t> again(record.size());
    info.WriteSave(again.data());
    EXPECT_EQ(again, record);
}

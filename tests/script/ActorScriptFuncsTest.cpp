// The speech and animation script functions, called through the script
// function table as a level script calls them: the level script's key-frame
// table and its look-up by a speech event's key, the talking face a soldier
// gets when he speaks, and the soldier queries of the same family.

#include "anim/TmKeyAnimManager.h"
#include "records/StatRecords.h"
#include "script/ScriptActors.h"
#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "units/GruntTestWorld.h"
#include "units/PlayerViewNightVision.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

namespace
{
class ActorSlots : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->SetActive(1);
    }
    void TearDown() override
    {
        ResetScriptKeyFrameTable();
        GruntWorld::TearDown();
    }
    CHLOGrunt* soldier = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};

ScriptAnimation* Fake(uintptr_t n)
{
    return reinterpret_cast<ScriptAnimation*>(n);
}
} // namespace

TEST_F(ActorSlots, TheScriptsKeyFrameTableIsFoundByTheLowSixteenBitsOfAKey)
{
    KeyFrameAnimEntry entries[] = {
        {3, "Three.kan", nullptr}, {5, "Five.kan", nullptr}, {-1, nullptr, nullptr}};
    {
        LogCapture log;
        table.LoadKeyFrameAnimTable(entries);
        // No animation manager: each entry is reported and left without one.
        EXPECT_TRUE(log.Contains("Failed to load key frame anim \"Five.kan\""));
    }
    entries[0].animation = Fake(0x300);
    entries[1].animation = Fake(0x500);
    struct Case
    {
        uint32_t key;
        const void* expected;
    };
    const Case cases[] = {
        {0x10005, Fake(0x500)},
        {5, Fake(0x500)},
        {0x70003, Fake(0x300)},
        {4, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<const void*>(FindScriptKeyAnim(c.key)), c.expected) << std::hex << c.key;
    ResetScriptKeyFrameTable();
    EXPECT_EQ(FindScriptKeyAnim(5), nullptr) << "a new level starts without a table";
}

TEST_F(ActorSlots, ASpeakingSoldierIsStampedAndMissingIdsAnswerNeutrally)
{
    const uint32_t before = soldier->lastSpeechTime;
    clock.m_Time += 500;
    table.UnitSay(soldier->id, 7, nullptr, nullptr);
    EXPECT_NE(soldier->lastSpeechTime, before);

    LogCapture log;
    table.UnitSay(99999, 7, nullptr, nullptr);
    table.ActorPlaySound(99999, 7, nullptr, 100.0f, nullptr);
    EXPECT_EQ(table.UnitIsSpeaking(99999), 1);
    EXPECT_EQ(table.UnitIsSpeaking(soldier->id), 0);
    EXPECT_EQ(table.GruntGetBank(99999), nullptr);
    EXPECT_TRUE(log.Contains("no object has id 99999"));
}

TEST_F(ActorSlots, AimAndOrientationAreCopiedOutOrZeroForOthers)
{
    soldier->aim = FVEC3(1.0f, 2.0f, 3.0f);
    soldier->SetRotation(FVEC3(0.0f, 45.0f, 0.0f));
    float out[3] = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(table.GruntGetAimDirection(out, soldier->id), out);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(table.GruntGetAimDirection(out, 99999), out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(table.UnitGetOrientation(soldier->id, out), 1);
    EXPECT_EQ(out[1], 45.0f);
    EXPECT_EQ(table.UnitGetOrientation(99999, out), 0);
    EXPECT_EQ(table.GetRandom(0), 0);
    EXPECT_EQ(table.GetRandom(1), 0);
}

// Taking or dropping an item the soldier lacks changes nothing and answers
// 0; an item he carries is found by its stat name in any letter case.
TEST_F(ActorSlots, ItemsAreTakenByStatNameAndAMissingOneAnswersNothingDone)
{
    CHLOItem* carried = Item("M16", STAT_WEAPON);
    ASSERT_NE(carried, nullptr);
    ASSERT_NE(soldier->AddInventoryItem(carried, 0, 1), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(table.GruntTakeItem(soldier->id, "NoSuchItem"), 0);
        EXPECT_EQ(table.GruntDropItem(soldier->id, "NoSuchItem"), 0);
        EXPECT_TRUE(log.Contains("Grunt hasn't got item NoSuchItem"));
    }
    EXPECT_EQ(soldier->HasItemWithID(carried->id), 1);
    EXPECT_EQ(table.GruntTakeItem(soldier->id, "m16"), 1) << "the name in any letter case";
    EXPECT_EQ(soldier->HasItemWithID(carried->id), 0);
}

// Night vision, as the night course asks it of the player's soldier: a
// soldier of the local side sees in the dark only when he is a player's and
// that player's view has its night vision on; other sides by their goggles.
namespace
{
int32_t s_viewNightVision = 0;

struct NightVisionCase
{
    const char* name;
    uint8_t side;
    bool playersSoldier;
    int32_t viewNightVision;
    bool goggles;
    int32_t sees;
};

const NightVisionCase kNightVision[] = {
    {"the player's soldier with his view's night vision on", 0, true, 1, false, 1},
    {"the player's soldier with it off", 0, true, 0, true, 0},
    {"a squad member without a player", 0, false, 1, true, 0},
    {"an enemy in goggles", 1, false, 0, true, 1},
    {"an enemy without goggles", 1, false, 1, false, 0},
};
} // namespace

TEST_F(ActorSlots, NightVisionIsThePlayersViewsOrTheGogglesOfOtherSides)
{
    const PlayerViewNightVision installed = g_pfnPlayerViewNightVision;
    g_pfnPlayerViewNightVision = [](const CLocalPlayer*) { return s_viewNightVision; };
    // Never looked inside: the player record only stands for "a player's".
    alignas(16) static uint8_t playerRecord[64];
    for (const NightVisionCase& c : kNightVision)
    {
        CHLOGrunt* unit = Place("SAS_Rifleman", c.side, 3);
        ASSERT_NE(unit, nullptr) << c.name;
        unit->SetActive(1);
        unit->unitFlags =
            c.goggles ? (unit->unitFlags | UNIT_NIGHT_VISION) : (unit->unitFlags & ~UNIT_NIGHT_VISION);
        s_viewNightVision = c.viewNightVision;
        unit->player = c.playersSoldier ? reinterpret_cast<CLocalPlayer*>(playerRecord) : nullptr;
        EXPECT_EQ(unit->HasNightVision(), c.sees) << c.name;
        unit->player = nullptr;
    }
    g_pfnPlayerViewNightVision = installed;
}

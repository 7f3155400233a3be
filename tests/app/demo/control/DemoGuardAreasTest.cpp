// The demo level's rooms as guard areas, updated by the level frame while a
// level script is bound: the player's soldier walking from room A into room B
// takes room A's guards out before room B's come in, room B's flagged guard
// comes into play and its unflagged one goes out, and a squad member alone in
// room C keeps one of its guards in play until the player joins him.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/Loader.h"
#include "game/LocalSide.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "script/LevelScriptInterface.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/GuardAreaQueries.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
using namespace demo_ids;

// Rooms A, B and C as areas: room B lists a guard that is on and one that
// is off, room C its lookout.
const char* const AREAS = "AREAS 3\n"
                          "\"Room A\" ZONES 1 zone_a MEMBERS 0\n"
                          "\"Room B\" ZONES 1 zone_b MEMBERS 2 1 503 Guard3 0 505 Guard4\n"
                          "\"Room C\" ZONES 1 zone_c MEMBERS 1 1 504 Lookout\n"
                          "END_AREAS\n";

std::vector<std::pair<int32_t, int32_t>>& AreaEvents()
{
    static std::vector<std::pair<int32_t, int32_t>> events;
    return events;
}

LevelCallbacks s_Script = {
    [] {},
    [] { return 0; },
    [](int32_t code, int32_t* args)
    {
        if (code == EVENT_AREA_ACTIVATED || code == EVENT_AREA_DEACTIVATED)
            AreaEvents().push_back({code, args ? args[0] : -1});
        return 0;
    },
    nullptr,
    nullptr,
    nullptr,
};

class DemoGuardAreas : public DemoLevelTestBase
{
protected:
    DemoGuardAreas() : DemoLevelTestBase("demoguardareas") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The demo's own mission text with the rooms as its areas.
        std::ifstream file("Levels/Demo/Demo.si");
        std::stringstream text;
        text << file.rdbuf();
        std::string si = text.str();
        const size_t from = si.find("AREAS");
        const size_t to = si.find("END_AREAS");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        si.replace(from, to + 10 - from, AREAS);
        ASSERT_EQ(g_pLevelInformation->ReadMissionScriptInfo(si.c_str(), "Demo.si"), 1);
        AreaEvents().clear();
        g_LevelLibrary.callbacks = &s_Script;
    }
    void TearDown() override
    {
        g_LevelLibrary.callbacks = nullptr;
        DemoLevelTestBase::TearDown();
    }
    static void Frames(int32_t count) { DemoLevelSession::PlayFrames(count); }
    static CHLOGrunt* Soldier(HLOID id)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
    }
    static void MoveTo(CHLOGrunt* soldier, const FVEC3& point) { soldier->instance->SetPosition(point, 1); }
    static bool InZone(const CHLOGrunt* soldier, const char* name)
    {
        return GetZoneNameHash(soldier) == HashStringNoCase(name);
    }
    static int32_t OnFlag(HLOID id)
    {
        const AreaMember* entry = FindGuardAreaEntry(Soldier(id));
        return entry ? entry->value : -1;
    }
    // The refresh slot of a squad member: his place among the first four
    // soldiers of the local side.
    static int32_t RefreshSlotOf(HLOID id)
    {
        int32_t k = 0;
        for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object && k < 4;
             object = object->next, k++)
            if (object->GetId() == id)
                return g_pLevelInformation->GetRefreshSlots()[k];
        return -2;
    }
};
} // namespace

TEST_F(DemoGuardAreas, TheDemosGuardsAreMarkedAndTheRoomsAnswerTheirAreas)
{
    for (HLOID id : {ROOM_B_BEAT, LOOKOUT, ROOM_B_CROSSING})
        EXPECT_NE(Soldier(id)->flags & 0x10000000u, 0u) << id;
    EXPECT_EQ(Soldier(SNIPER)->flags & 0x10000000u, 0u);
    EXPECT_EQ(GetHLOGuardAreaIndex(RIFLEMAN), 0);
    EXPECT_EQ(GetHLOGuardAreaIndex(ROOM_B_BEAT), 1);
    EXPECT_EQ(GetUnitGuardAreaIndex(Soldier(LOOKOUT)), 2);
    EXPECT_EQ(GetHLOGuardAreaIndex(501), -1) << "the yard is no area";
    EXPECT_EQ(CountGuardAreaMembers(1), 1);
    EXPECT_EQ(CountGuardAreaLiveMembers(1), 2);
    EXPECT_EQ(CountGuardsAvailable(0), 2);
}

TEST_F(DemoGuardAreas, WalkingFromRoomAIntoRoomBSwapsTheirGuardsInThatOrder)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->player, nullptr);
    Frames(1);
    ASSERT_EQ(AreaEvents(), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_AREA_ACTIVATED, 0}}));
    EXPECT_EQ(GetZoneValueAt(0), 1);

    AreaEvents().clear();
    MoveTo(rifleman, FVEC3(1200, 0, 500));
    Frames(3);
    ASSERT_TRUE(InZone(rifleman, "zone_b"));
    EXPECT_EQ(AreaEvents(), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_AREA_DEACTIVATED, 0},
                                                                      {EVENT_AREA_ACTIVATED, 1}}))
        << "the room left goes out first, each once";
    EXPECT_EQ(GetZoneValueAt(0), 0);
    EXPECT_EQ(GetZoneValueAt(1), 1);
    EXPECT_EQ(Soldier(ROOM_B_BEAT)->IsActive(), 1);
    EXPECT_EQ(Soldier(ROOM_B_CROSSING)->IsActive(), 0) << "his on flag is clear";
    EXPECT_EQ(OnFlag(ROOM_B_BEAT), 1) << "the update keeps the on flags";
    EXPECT_EQ(OnFlag(ROOM_B_CROSSING), 0);

    // Back into room A: room B's guard is flagged for removal, not dropped.
    AreaEvents().clear();
    MoveTo(rifleman, FVEC3(400, 0, 800));
    Frames(3);
    EXPECT_EQ(AreaEvents(), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_AREA_DEACTIVATED, 1},
                                                                      {EVENT_AREA_ACTIVATED, 0}}));
    EXPECT_NE(Soldier(ROOM_B_BEAT)->flags3 & GRUNT3_REMOVAL, 0u);
    EXPECT_EQ(OnFlag(ROOM_B_BEAT), 1);
}

TEST_F(DemoGuardAreas, AScriptsSwitchOutsideTheUpdateKeepsAGuardOut)
{
    Frames(1);
    SetUnitGuardAreaValue(Soldier(ROOM_B_BEAT), 0);
    EXPECT_EQ(OnFlag(ROOM_B_BEAT), 0);
    EXPECT_EQ(CountGuardsAvailable(0), 1);
    MoveTo(Soldier(RIFLEMAN), FVEC3(1200, 0, 500));
    Frames(3);
    EXPECT_EQ(GetZoneValueAt(1), 1);
    EXPECT_EQ(Soldier(ROOM_B_BEAT)->IsActive(), 0) << "entering the room does not bring him back";
}

TEST_F(DemoGuardAreas, ASquadMemberAloneInARoomKeepsOneOfItsGuardsUntilThePlayerComes)
{
    CHLOGrunt* sniper = Soldier(SNIPER);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(sniper->player, nullptr);
    lookout->SetActive(0);
    MoveTo(sniper, FVEC3(2300, 0, 500));
    Frames(3);
    ASSERT_TRUE(InZone(sniper, "zone_c"));
    EXPECT_EQ(lookout->IsActive(), 1) << "room C's guard comes for him";
    EXPECT_EQ(RefreshSlotOf(SNIPER), LOOKOUT);
    EXPECT_EQ(GetZoneValueAt(2), 0) << "a squad member does not occupy the room";

    MoveTo(Soldier(RIFLEMAN), FVEC3(2300, 0, 300));
    Frames(3);
    EXPECT_EQ(GetZoneValueAt(2), 1);
    EXPECT_EQ(RefreshSlotOf(SNIPER), -1) << "the room takes the guard over";
    EXPECT_EQ(lookout->IsActive(), 1);
    EXPECT_EQ(lookout->flags3 & GRUNT3_REMOVAL, 0u);
}

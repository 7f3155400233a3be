// Every link record through which a lower layer calls up into the game is
// filled in by the start-up and the level start: after the demo level has
// started through its script and played a few frames, no member of any record
// still holds the do-nothing answer it had when the program was loaded,
// unless the record names that answer as the one the game wants. A record
// whose own definition holds the real answers (a seam a unit test puts its
// doubles in) has no member left empty.
//
// The records are copied as the program is loaded (their initial answers are
// constant data, in place before any code runs), and compared slot by slot
// with what the running level holds.

#include "Screens/MessageMenus.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/MissionMenu.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Screens/options/KeyBindMenus.h"
#include "Tessaro3/Base/Hashes.h"
#include "app/FrameDispatcher.h"
#include "app/level/LevelFiles.h"
#include "game/Game.h"
#include "game/GameCalls.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionProfile.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "game/player/PlayerViewOverlay.h"
#include "movie/CutSceneEnd.h"
#include "movie/EMovie.h"
#include "render/CameraDevice.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptUpwardCalls.h"
#include "support/demo/DemoLevelSession.h"
#include "units/AIHandler.h"
#include "units/GuardAreaQueries.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/VehicleArms.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/Environment.h"
#include "world/files/RunData.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Slot = uintptr_t;

// One record: where it lives, its size, the members whose initial answer is
// the designed one (by their offset), and whether its own definition holds
// its real answers (then none of them may be empty).
struct LinkRecord
{
    const char* name;
    const void* address;
    size_t size;
    std::vector<size_t> designed;
    std::vector<Slot> initial;
    bool ownAnswers;
};

// clang-format off
#define LINK_RECORD(Type, object, ...) \
    LinkRecord{#Type, &(object), sizeof(Type), std::vector<size_t>{__VA_ARGS__}, {}, false}
#define OWN_ANSWERS(Type, object, ...) \
    LinkRecord{#Type, &(object), sizeof(Type), std::vector<size_t>{__VA_ARGS__}, {}, true}
// clang-format on
#define DESIGNED(Type, member) offsetof(Type, member)
// A member the game does not install, a known fault named where it stands so
// that any other member left at its default still fails the walk.
#define LEFT_OPEN(Type, member) offsetof(Type, member)

std::vector<LinkRecord> Records()
{
    return {
        // Render and world: what the lights, decals and shadows ask of the level.
        // No level's environment keeps the flashing and night-vision lights
        // off its instances.
        LINK_RECORD(LightWorldHooks, CLights::s_Hooks, DESIGNED(LightWorldHooks, keepSpecialLightsOff)),
        LINK_RECORD(DecalWorldHooks, CDecalManager::s_Hooks),
        LINK_RECORD(ShadowWorldHooks, g_ShadowHooks),
        LINK_RECORD(AnimatedInstanceCalls, g_AnimatedInstanceCalls),
        LINK_RECORD(RoutingSectionReaders, g_RoutingSectionReaders),
        LINK_RECORD(RunDataCalls, g_RunDataCalls),
        // Units: the soldier's, the vehicles' and the weapons' links.
        // The handler walks the flocks itself.
        LINK_RECORD(AIHandlerLinks, g_AIHandlerLinks, DESIGNED(AIHandlerLinks, firstFlock),
                    DESIGNED(AIHandlerLinks, nextFlock), DESIGNED(AIHandlerLinks, updateFlock)),
        LINK_RECORD(BoidLinks, g_BoidLinks),
        LINK_RECORD(GuardAreaLinks, g_GuardAreaLinks),
        LINK_RECORD(PlayerShotLinks, g_PlayerShotLinks),
        LINK_RECORD(PlayerUnitNotices, g_PlayerUnitNotices),
        LINK_RECORD(VehicleArmsLinks, g_VehicleArmsLinks),
        LINK_RECORD(GruntAnimSlotLinks, g_GruntAnimSlots),
        LINK_RECORD(GruntBodyLinks, g_GruntBodyLinks),
        OWN_ANSWERS(GruntDeathLinks, g_GruntDeathLinks),
        LINK_RECORD(GruntInteractionLinks, g_GruntInteractionLinks),
        LINK_RECORD(GruntInventoryLinks, g_GruntInventoryLinks),
        LINK_RECORD(GruntMovementLinks, g_GruntMovementLinks),
        OWN_ANSWERS(GruntRuleLinks, g_GruntRuleLinks),
        LINK_RECORD(GruntSpeechLinks, g_GruntSpeechLinks, DESIGNED(GruntSpeechLinks, prepareShout)),
        OWN_ANSWERS(GruntSquadOrderCalls, g_GruntSquadOrders),
        LINK_RECORD(GruntSquadSlotLinks, g_GruntSquadSlotLinks),
        OWN_ANSWERS(GruntVehicleLinks, g_GruntVehicleLinks),
        LINK_RECORD(ImpactLinks, g_ImpactLinks),
        LINK_RECORD(ItemLinks, g_ItemLinks),
        LINK_RECORD(WeaponLinks, g_WeaponLinks),
        // Movies, the game rules and the players.
        LINK_RECORD(CutSceneEndCalls, g_CutSceneEndCalls),
        LINK_RECORD(MoviePlayerCalls, g_MoviePlayerCalls),
        LINK_RECORD(GameSaveCalls, g_GameSaveCalls),
        LINK_RECORD(GameUpwardCalls, g_GameCalls),
        LINK_RECORD(MissionProfileCalls, g_MissionProfileCalls),
        LINK_RECORD(MissionWorldCalls, g_MissionWorldCalls),
        LINK_RECORD(HudSheets, g_HudSheets),
        // The soldier's stance factor and his item's sound are the units' own.
        LINK_RECORD(OverlayPlayerCalls, g_OverlayPlayerCalls, DESIGNED(OverlayPlayerCalls, stanceFactor),
                    DESIGNED(OverlayPlayerCalls, playItemEvent)),
        OWN_ANSWERS(PlayerCrewVehicleCalls, g_PlayerCrewVehicleCalls),
        LINK_RECORD(PlayerScreenCalls, g_PlayerScreenCalls),
        OWN_ANSWERS(PlayerScreenSoldierCalls, g_PlayerScreenSoldierCalls),
        LINK_RECORD(ScriptUpwardCalls, g_ScriptUpwardCalls),
        LINK_RECORD(LoaderServices, g_LoaderServices),
        // The menus and the heads-up display.
        // A unit's heading is its own; the level data holds no radar range,
        // so the radar reaches its 5000 units.
        LINK_RECORD(HudCalls, g_HudCalls, DESIGNED(HudCalls, heading), DESIGNED(HudCalls, radarRange)),
        LINK_RECORD(MapMissionCalls, g_MapMissionCalls),
        LINK_RECORD(MapperCalls, g_MapperCalls),
        LINK_RECORD(MissionCalls, g_MissionCalls),
        LINK_RECORD(QuestionCalls, g_QuestionCalls),
        LINK_RECORD(ReviewCalls, g_ReviewCalls),
        OWN_ANSWERS(LevelFileCalls, g_LevelFileCalls),
        LINK_RECORD(FrameDeviceLink, g_FrameDeviceLink),
    };
}

std::vector<Slot> SlotsOf(const void* address, size_t size)
{
    std::vector<Slot> slots(size / sizeof(Slot));
    std::memcpy(slots.data(), address, slots.size() * sizeof(Slot));
    return slots;
}

// The records as the program was loaded, taken before any test runs.
std::vector<LinkRecord> TakeInitial()
{
    std::vector<LinkRecord> records = Records();
    for (LinkRecord& record : records)
        record.initial = SlotsOf(record.address, record.size);
    return records;
}
const std::vector<LinkRecord> s_Initial = TakeInitial();

// A function whose code returns at once: a do-nothing stand-in put where a
// member's real answer belongs. Read from its first instruction bytes (an
// x86-64 return, after the indirect-branch marker when the build adds one);
// a slot outside the program's code, or another machine, counts as none.
#if defined(__x86_64__) && defined(__linux__)
// The program's code, as the linker bounds it.
extern "C" const char __executable_start;
extern "C" const char etext;
#endif

bool DoesNothing(Slot member)
{
#if defined(__x86_64__) && defined(__linux__)
    if (member < Slot(&__executable_start) || member >= Slot(&etext))
        return false;
    const auto* code = reinterpret_cast<const unsigned char*>(member);
    static constexpr unsigned char ENDBR64[4] = {0xF3, 0x0F, 0x1E, 0xFA};
    if (std::memcmp(code, ENDBR64, sizeof ENDBR64) == 0)
        code += sizeof ENDBR64;
    return code[0] == 0xC3 || (code[0] == 0xF3 && code[1] == 0xC3);
#else
    (void)member;
    return false;
#endif
}

// The members of the record still at their initial answer, or answering
// with a stand-in that does nothing, that the record does not name as
// designed.
std::vector<size_t> LeftAtDefault(const LinkRecord& record)
{
    std::vector<size_t> left;
    const std::vector<Slot> now = SlotsOf(record.address, record.size);
    for (size_t i = 0; i < now.size(); ++i)
    {
        const size_t offset = i * sizeof(Slot);
        bool designed = false;
        for (size_t d : record.designed)
            designed = designed || d == offset;
        const bool unset =
            (record.ownAnswers ? now[i] == 0 : now[i] == record.initial[i]) || DoesNothing(now[i]);
        if (unset && !designed)
            left.push_back(i);
    }
    return left;
}

class LinkRecords : public DemoLevelTestBase
{
protected:
    LinkRecords() : DemoLevelTestBase("linkrecords", "Demo.dll") {}
};

TEST_F(LinkRecords, EveryMemberIsInstalledOnceTheLevelRuns)
{
    DemoLevelSession::PlayFrames(5);
    for (const LinkRecord& record : s_Initial)
    {
        static_assert(sizeof(Slot) == sizeof(void (*)()), "a record is a row of pointers");
        ASSERT_EQ(record.size % sizeof(Slot), 0u) << record.name;
        for (size_t slot : LeftAtDefault(record))
            ADD_FAILURE() << record.name << ": member " << slot << " (offset " << slot * sizeof(Slot) << ") "
                          << (record.ownAnswers ? "is empty"
                                                : "keeps the answer it had when the program was loaded");
    }
    const CameraDeviceLink* camera = GetCameraDeviceLink();
    ASSERT_NE(camera, nullptr) << "the render device installs the camera's link";
    for (Slot member : SlotsOf(camera, sizeof(CameraDeviceLink)))
        EXPECT_NE(member, Slot(0)) << "every call of the camera's link is there";
}

// The level's scripts and cut-scenes find the samples of the sound cache
// (the demo's alarm), by the hash of their name; a sample the cache does not
// hold answers the look-up's own default.
TEST_F(LinkRecords, TheScriptsFindTheSoundCachesSamples)
{
    DemoLevelSession::PlayFrames(1);
    const ScriptFunctionTable& script = g_ScriptFunctionTable;
    EXPECT_EQ(uint32_t(script.FindNamedSample("Alarm")), ElfHash("Alarm", 5));
    EXPECT_EQ(uint32_t(script.FindSample("Alarm")), ElfHash("Alarm", 5));
    EXPECT_EQ(script.FindNamedSample("NoSuchSample"), 0);
    EXPECT_EQ(script.FindSample("NoSuchSample"), 0xFFFF);
    EXPECT_EQ(script.FindNamedSample(""), 0);
}

// A designed default is named by the record itself: with nothing installed a
// member counts as left, and a named one is let through.
int s_PairCalls = 0;

TEST(LinkRecordWalk, NamesOnlyTheMembersLeftAtTheirInitialAnswer)
{
    struct Pair
    {
        void (*first)();
        void (*second)();
    };
    static Pair pair = {nullptr, nullptr};
    LinkRecord record = LINK_RECORD(Pair, pair);
    record.initial = SlotsOf(&pair, sizeof pair);
    EXPECT_EQ(LeftAtDefault(record), (std::vector<size_t>{0, 1}));
    pair.second = [] { ++s_PairCalls; };
    EXPECT_EQ(LeftAtDefault(record), (std::vector<size_t>{0}));
    record.designed = {DESIGNED(Pair, first)};
    EXPECT_TRUE(LeftAtDefault(record).empty());
    // A record defined with its answers may keep them, but none may be empty.
    LinkRecord own = OWN_ANSWERS(Pair, pair);
    own.initial = SlotsOf(&pair, sizeof pair);
    EXPECT_EQ(LeftAtDefault(own), (std::vector<size_t>{0}));
    pair = {nullptr, nullptr};
}

// A member that answers with a function doing nothing is left as surely as
// one never installed, in either kind of record.
TEST(LinkRecordWalk, NamesAStandInThatDoesNothing)
{
    struct Pair
    {
        void (*first)(int32_t*);
        void (*second)(int32_t*);
    };
    static Pair pair = {nullptr, nullptr};
    LinkRecord record = LINK_RECORD(Pair, pair);
    record.initial = SlotsOf(&pair, sizeof pair);
    pair = {[](int32_t*) {}, [](int32_t* count) { ++*count; }};
    EXPECT_EQ(LeftAtDefault(record), (std::vector<size_t>{0}));
    LinkRecord own = OWN_ANSWERS(Pair, pair);
    own.initial = SlotsOf(&pair, sizeof pair);
    EXPECT_EQ(LeftAtDefault(own), (std::vector<size_t>{0}));
    own.designed = {LEFT_OPEN(Pair, first)};
    EXPECT_TRUE(LeftAtDefault(own).empty());
    pair = {nullptr, nullptr};
}
} // namespace

// Saved games on the demo level: the file is the whole buffer with its
// records where the file keeps them; a guard killed, the door opened and a
// pane broken after a save come back as they were saved once the game is
// loaded and the level made again; a save right after the load is the same
// file byte for byte (but for the last bits of the vehicles' body angles);
// broken files are refused and change nothing; a game loaded while the front
// end is the sequence's entry starts its level; a jeep saved half-way along
// a leg of its loop drives on round it as it would have without the save.

#include "Screens/FlowMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/Options.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "app/level/LevelStop.h"
#include "dynamics/SimpleDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "platform/module/Module.h"
#include "platform/win/Win.h"
#include "render/screen/ScreenEffects.h"
#include "support/LogCapture.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/files/CheckoutPaths.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "world/Glazier.h"
#include "world/effects/EmitterManager.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace recorded_input;
using demo_ids::DROPPED_CRATE;

// Where the file keeps its object records: after the header and the mission
// record, the corpse pool's records, then the vehicles', then the soldiers',
// each kind counted in the header.
constexpr uint32_t FIRST_OBJECT_RECORD = 5116;
constexpr uint32_t CORPSE_RECORD_SIZE = 120;
constexpr uint32_t VEHICLE_RECORD_SIZE = 520;
constexpr uint32_t SOLDIER_RECORD_SIZE = 568;
constexpr uint32_t SOLDIER_COUNT_AT = 12;
constexpr uint32_t VEHICLE_COUNT_AT = 14;
constexpr uint32_t CORPSE_COUNT_AT = 28;
// The features' records follow the soldiers'.
constexpr uint32_t FEATURE_RECORD_SIZE = 100;
constexpr uint32_t FEATURE_COUNT_AT = 16;
// A record's angles (three floats) after its id and common fields.
constexpr uint32_t RECORD_ANGLES_AT = 68;

uint32_t FirstVehicleRecord(const std::vector<uint8_t>& file)
{
    return FIRST_OBJECT_RECORD + CORPSE_RECORD_SIZE * LoadLE16(file.data() + CORPSE_COUNT_AT);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DemoSavedGame : public PlayedDemoLevelTest
{
protected:
    DemoSavedGame() : PlayedDemoLevelTest("demosavedgame") {}
    static std::string SavePath(const char* name)
    {
        return std::string(GetUserFolder()) + "/" + name + ".sav";
    }
    // The level made again from its files, as the shell does for a loaded
    // game: the level the load chose, with the players added anew.
    void Reload()
    {
        ASSERT_EQ(g_pMissionSequence->m_Custom, 1u);
        ASSERT_STREQ(g_pMissionSequence->m_CustomLevelName, "Demo.env");
        EndCurrentStage();
        // Unattended while it loads: no press-a-key wait after the loading.
        SetOption('u', 1);
        EnterLevel();
        ClearOption('u');
        ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    }
    static CHLODoor* Door() { return static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(201)); }
    // The loaded game's level started as the shell starts it: 1, or 0 with
    // the reason in the level start's failure.
    static int32_t StartLoadedLevel(const char* level = "Demo.env")
    {
        EndCurrentStage();
        SetOption('u', 1);
        const int32_t started = levelInitialise(level);
        ClearOption('u');
        return started;
    }
};
} // namespace

TEST_F(DemoSavedGame, TheFileKeepsItsRecordsWhereTheLayoutPutsThem)
{
    Frames(3);
    ASSERT_EQ(g_pGame->SaveGame("layout", 0), 1);
    // The player is told, in the pack's words.
    ASSERT_NE(g_pScreenEffects, nullptr);
    EXPECT_TRUE(g_pScreenEffects->IsMessageActive());
    EXPECT_EQ(std::u16string(g_pScreenEffects->GetMessage()), u"Game saved");
    const std::vector<uint8_t> file = ReadBytes(SavePath("layout"));
    ASSERT_EQ(file.size(), size_t(CGame::SAVE_BUFFER_SIZE));
    EXPECT_EQ(LoadLE32(file.data() + 8), 34u) << "version";
    EXPECT_EQ(LoadLES32(file.data() + 0), g_pMission->GetProgress());
    EXPECT_EQ(LoadLES32(file.data() + 52), 401) << "player 0 controls the rifleman";
    EXPECT_EQ(LoadLES32(file.data() + 56), -1);
    EXPECT_EQ(LoadLE32(file.data() + 36), g_pGameClock->m_Time);
    // The mission record follows the header; the objects follow it (no level
    // script is bound): the corpse pool's 120-byte records, the vehicles',
    // then the soldiers' of 568 bytes, then the features.
    EXPECT_EQ(LoadLES32(file.data() + 128), g_pMission->m_LevelIndex);
    struct Count
    {
        uint32_t type, offset;
    };
    for (const Count& c : {Count{HLOTYPE_GRUNT, SOLDIER_COUNT_AT}, Count{HLOTYPE_CORPSE, CORPSE_COUNT_AT},
                           Count{HLOTYPE_DOOR, 24}, Count{HLOTYPE_WEAPON, 22}})
    {
        int32_t count = 0;
        for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
            count += g_pHLOManager->CountHLOs(int32_t(c.type), 3, side, 0x20000);
        EXPECT_EQ(LoadLE16(file.data() + c.offset), count) << "objects of type " << c.type;
    }
    const uint32_t corpses = LoadLE16(file.data() + CORPSE_COUNT_AT);
    const uint32_t vehicles = LoadLE16(file.data() + VEHICLE_COUNT_AT);
    const uint32_t soldiers = LoadLE16(file.data() + SOLDIER_COUNT_AT);
    ASSERT_GT(soldiers, 0u);
    if (corpses)
    {
        EXPECT_EQ(LoadLE32(file.data() + FIRST_OBJECT_RECORD + 4), uint32_t(HLOTYPE_CORPSE));
    }
    const uint32_t firstSoldier = FirstVehicleRecord(file) + VEHICLE_RECORD_SIZE * vehicles;
    EXPECT_EQ(LoadLE32(file.data() + firstSoldier + 4), uint32_t(HLOTYPE_GRUNT));
    EXPECT_EQ(LoadLE32(file.data() + firstSoldier + SOLDIER_RECORD_SIZE * soldiers + 4),
              uint32_t(HLOTYPE_FEATURE));
}

TEST_F(DemoSavedGame, ALoadedGameComesBackAsItWasSaved)
{
    CHLOGrunt* guard = Soldier(501);
    ASSERT_NE(guard, nullptr);
    const float health = guard->health;
    ASSERT_GT(health, 0.0f);
    ASSERT_NE(Door()->doorFlags & DOOR_CLOSED, 0u);
    const uint32_t savedAt = g_pGameClock->m_Time;
    ASSERT_NE(g_pViewScreenEffects[0], nullptr);
    g_pViewScreenEffects[0]->SetNightVision(1, nullptr, 0, 0);
    ASSERT_EQ(g_pGame->SaveGame("before", 0), 1);
    g_pViewScreenEffects[0]->SetNightVision(0, nullptr, 0, 0);

    // Afterwards: the guard dies, the door opens, the first pane breaks.
    guard->ApplyHit(2.0f * health, nullptr);
    Door()->SetClosed(0);
    if (g_pGlazier && g_pGlazier->GetPaneCount() > 0)
        g_pGlazier->Shatter(0, 0, nullptr);
    Frames(60);
    ASSERT_LE(guard->health, 0.0f);
    ASSERT_EQ(Door()->doorFlags & DOOR_CLOSED, 0u);

    ASSERT_EQ(g_pGame->LoadGame("before"), 1);
    ASSERT_EQ(g_pGame->IsRestorePending(), 1);
    Reload();
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);
    guard = Soldier(501);
    EXPECT_FLOAT_EQ(guard->health, health);
    EXPECT_NE(Door()->doorFlags & DOOR_CLOSED, 0u);
    EXPECT_EQ(g_pGameClock->m_Time, savedAt);
    EXPECT_EQ(g_pViewScreenEffects[0]->GetNightVision(), 1) << "night vision is back on";
    if (g_pGlazier && g_pGlazier->GetPaneCount() > 0)
    {
        EXPECT_EQ(g_pGlazier->GetPane(0)->flags & PANE_BROKEN, 0u);
    }

    // Saved again at once: the same file, but for the angles of the vehicles'
    // and the features' bodies, which come back through the body's own turn
    // and may differ in their last bits.
    ASSERT_EQ(g_pGame->SaveGame("after", 0), 1);
    std::vector<uint8_t> first = ReadBytes(SavePath("before"));
    std::vector<uint8_t> again = ReadBytes(SavePath("after"));
    ASSERT_EQ(first.size(), again.size());
    const uint32_t vehicleRecords = FirstVehicleRecord(first);
    const uint32_t vehicles = LoadLE16(first.data() + VEHICLE_COUNT_AT);
    const uint32_t featureRecords = vehicleRecords + VEHICLE_RECORD_SIZE * vehicles +
                                    SOLDIER_RECORD_SIZE * LoadLE16(first.data() + SOLDIER_COUNT_AT);
    struct Bodies
    {
        const char* kind;
        uint32_t first, size, count;
    };
    for (const Bodies& b : {Bodies{"vehicle", vehicleRecords, VEHICLE_RECORD_SIZE, vehicles},
                            Bodies{"feature", featureRecords, FEATURE_RECORD_SIZE,
                                   uint32_t(LoadLE16(first.data() + FEATURE_COUNT_AT))}})
        for (uint32_t k = 0; k < b.count; ++k)
        {
            const uint32_t angles = b.first + b.size * k + RECORD_ANGLES_AT;
            uint8_t* saved = first.data() + angles;
            uint8_t* resaved = again.data() + angles;
            const int32_t id = LoadLES32(saved - RECORD_ANGLES_AT);
            for (int32_t axis = 0; axis < 3; ++axis, saved += 4, resaved += 4)
            {
                EXPECT_NEAR(AngleDifference(LoadLEFloat(saved), LoadLEFloat(resaved)), 0.0f, 0.01f)
                    << b.kind << " " << id << " axis " << axis;
                std::memcpy(resaved, saved, 4);
            }
        }
    size_t differing = 0, firstAt = 0;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != again[i] && differing++ == 0)
            firstAt = i;
    EXPECT_EQ(differing, 0u) << "first difference at byte " << firstAt;
}

// A crate lying on its side before the save lies where and as it lay once
// the game is loaded (not upright where the level put it), and its body lies
// there with it: it does not jump back when the world moves on.
TEST_F(DemoSavedGame, ACrateOnItsSideBeforeTheSaveLiesAsItLayAfterTheLoad)
{
    const auto crate = [] { return dynamic_cast<CHLOFeature*>(g_pHLOManager->GetHLOByID(DROPPED_CRATE)); };
    ASSERT_TRUE(crate() && crate()->body && crate()->instance);
    // Its up axis's height: 1 upright, about 0 on its side.
    const auto up = [&] { return crate()->instance->m_Matrix.m[1][1]; };
    Frames(100);
    ASSERT_GT(up(), 0.95f) << "it came to rest upright";
    // Laid on its side (as a blast leaves it), where it settles.
    crate()->body->Place(crate()->GetPosition() + FVEC3(0.0f, 60.0f, 0.0f), FVEC3(90.0f, 20.0f, 0.0f));
    Frames(150);
    ASSERT_LT(std::fabs(up()), 0.3f) << "on its side";
    const _MATRIX lying = crate()->instance->m_Matrix;
    ASSERT_EQ(g_pGame->SaveGame("crate", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("crate"), 1);
    Reload();
    ASSERT_TRUE(crate() && crate()->body);
    for (int32_t settled = 0; settled < 2; ++settled)
    {
        SCOPED_TRACE(settled ? "after the world moved on" : "at once");
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                EXPECT_NEAR(crate()->instance->m_Matrix.m[row][column], lying.m[row][column], 0.02f)
                    << row << " " << column;
        // Where it lies (it may settle a little once the world moves on).
        for (int32_t column = 0; column < 3; ++column)
            EXPECT_NEAR(crate()->instance->m_Matrix.m[3][column], lying.m[3][column], settled ? 20.0f : 2.0f)
                << column;
        Frames(50);
    }
}

// A cut file, another version, another size or garbage: refused, and the
// running game and the last good save stay as they were.
TEST_F(DemoSavedGame, BrokenSavesAreRefusedAndChangeNothing)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    std::vector<uint8_t> good = ReadBytes(SavePath("good"));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> otherVersion = good;
    StoreLE32(otherVersion.data() + 8, 33);
    const Case cases[] = {
        {"cut", std::vector<uint8_t>(good.begin(), good.begin() + 1000)},
        {"version", otherVersion},
        {"longer",
         [&]
         {
             std::vector<uint8_t> longer = good;
             longer.push_back(0);
             return longer;
         }()},
        {"garbage", std::vector<uint8_t>(CGame::SAVE_BUFFER_SIZE, 0xA5)},
        {"empty", {}},
    };
    const uint32_t time = g_pGameClock->m_Time;
    for (const Case& c : cases)
    {
        std::ofstream(SavePath(c.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        EXPECT_EQ(g_pGame->LoadGame(c.name), 0) << c.name;
        EXPECT_EQ(g_pGame->IsRestorePending(), 0) << c.name;
        EXPECT_EQ(g_pGameClock->m_Time, time) << c.name;
    }
    EXPECT_EQ(g_pGame->LoadGame("missing"), 0);
    EXPECT_EQ(ReadBytes(SavePath("good")), good);
}

// A file of the right size and version whose records are noise loads (its
// header's numbers are sound), and the level start refuses it, naming the
// file, without reading past the buffer; a good save then loads and plays.
TEST_F(DemoSavedGame, ANoisyFileOfTheRightShapeIsRefusedWithoutHarm)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    std::vector<uint8_t> noise(CGame::SAVE_BUFFER_SIZE);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
    {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    StoreLE32(noise.data() + 8, CGame::SAVE_VERSION);
    StoreLEFloat(noise.data() + 44, 12.0f);
    StoreLEFloat(noise.data() + 48, 0.0f);
    StoreLEFloat(noise.data() + 88, 1.0f);
    StoreLEFloat(noise.data() + 92, 0.0f);
    // The mission record names the demo level and a running mission.
    std::memset(noise.data() + 128, 0, 24);
    std::memset(noise.data() + 148, 0, 70);
    std::strcpy(reinterpret_cast<char*>(noise.data() + 148), "Demo.env");
    for (uint32_t i = 0; i < 5; ++i)
        StoreLEFloat(noise.data() + 128 + 248 + 4 * i, 100.0f);
    std::ofstream(SavePath("noise"), std::ios::binary)
        .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
    ASSERT_EQ(g_pGame->LoadGame("noise"), 1);
    EXPECT_EQ(StartLoadedLevel(), 0);
    EXPECT_NE(std::string(GetLevelStartFailure()).find(SavePath("noise")), std::string::npos)
        << GetLevelStartFailure();
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);

    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);
    Frames(5);
}

// A record holding a state or index outside its table, or a number that is no
// number or is huge, refuses the load when the level starts, naming the file
// and the field, before any record is applied; the numbers the header and the
// mission record hand on at once refuse the load itself.
TEST_F(DemoSavedGame, ValuesOutOfRangeRefuseTheLoadNamingTheFile)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    const std::vector<uint8_t> good = ReadBytes(SavePath("good"));
    const uint32_t vehicle = FirstVehicleRecord(good);
    const uint32_t soldier = vehicle + VEHICLE_RECORD_SIZE * LoadLE16(good.data() + VEHICLE_COUNT_AT);
    ASSERT_GT(LoadLE16(good.data() + VEHICLE_COUNT_AT), 0u);
    ASSERT_EQ(LoadLE32(soldier + good.data() + 4), uint32_t(HLOTYPE_GRUNT));
    // The records after the soldiers': features, structures, items, weapons.
    uint32_t weapon = soldier + SOLDIER_RECORD_SIZE * LoadLE16(good.data() + SOLDIER_COUNT_AT);
    for (const auto& [countAt, size] : {std::pair{16u, 100u}, {18u, 100u}, {20u, 116u}})
        weapon += size * LoadLE16(good.data() + countAt);
    ASSERT_GT(LoadLE16(good.data() + 22), 0u);
    ASSERT_EQ(LoadLE32(good.data() + weapon + 4), uint32_t(HLOTYPE_WEAPON));
    // Where the unit and the soldier's or vehicle's own part begin.
    constexpr uint32_t UNIT = 96, OWN = 96 + 180;
    const float nan = std::nanf("");
    struct Case
    {
        const char* field;
        uint32_t at;
        uint32_t value;
        bool headerRefused;
    };
    const auto bits = [](float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const Case cases[] = {
        {"his action", soldier + OWN, 0x80000000u, false},
        {"his action", soldier + OWN, 1000u, false},
        {"his action", soldier + OWN, 0xFFFFFFFFu, false},
        {"his upper-body state", soldier + OWN + 4, 39u, false},
        {"his ladder", soldier + OWN + 168, 5000u, false},
        {"his look pattern's step", soldier + OWN + 188, 4u, false},
        {"his experience level", soldier + OWN + 148, 10u, false},
        {"its stance", soldier + UNIT + 120, 9u, false},
        {"its behaviour", soldier + UNIT + 164, 13u, false},
        {"its move state", soldier + UNIT + 168, 0xFFFFFFFFu, false},
        {"its alertness", soldier + UNIT + 88, 5u, false},
        {"its waypoint", soldier + UNIT + 8, 100000u, false},
        {"its drive mode", vehicle + OWN + 32, 3u, false},
        {"its state", vehicle + OWN + 36, 20u, false},
        {"its fire mode", weapon + UNIT + 4, 3u, false},
        {"no number", vehicle + 56, bits(nan), false},
        {"no number", vehicle + OWN + 212, bits(nan), false},
        {"too large", soldier + OWN + 12, bits(1e30f), false},
        {"too large", soldier + UNIT + 124, bits(-3e38f), false},
        {"the time of day", 44, bits(nan), true},
        {"the day's speed", 48, bits(1e38f), true},
        {"the sound's fade", 88, bits(2.0f), true},
        {"squad member 1's health", 128 + 248, bits(nan), true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        StoreLE32(bad.data() + c.at, c.value);
        std::ofstream(SavePath("bad"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        const std::string what = std::string(c.field) + " at byte " + std::to_string(c.at);
        if (c.headerRefused)
        {
            EXPECT_EQ(g_pGame->LoadGame("bad"), 0) << what;
            EXPECT_EQ(g_pGame->IsRestorePending(), 0) << what;
            continue;
        }
        ASSERT_EQ(g_pGame->LoadGame("bad"), 1) << what;
        EXPECT_EQ(StartLoadedLevel(), 0) << what;
        const std::string failure = GetLevelStartFailure();
        EXPECT_NE(failure.find(SavePath("bad")), std::string::npos) << what << ": " << failure;
        EXPECT_NE(failure.find(c.field), std::string::npos) << what << ": " << failure;
    }
    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    Frames(5);
}

// A saved game whose mission record names the level with its script, where
// the game was saved without one, starts that level and is refused when its
// records come to be read, with the reason; nothing is silently dropped.
TEST_F(DemoSavedGame, ASavedGameNamingAnotherLevelIsRefusedWithTheReason)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    std::vector<uint8_t> other = ReadBytes(SavePath("good"));
    char* name = reinterpret_cast<char*>(other.data() + 128 + 20);
    ASSERT_STREQ(name, "Demo.env");
    std::strcpy(name, "Demo.dll");
    std::ofstream(SavePath("other"), std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    ASSERT_EQ(g_pGame->LoadGame("other"), 1);
    EXPECT_EQ(StartLoadedLevel("Demo.dll"), 0);
    const std::string failure = GetLevelStartFailure();
    EXPECT_NE(failure.find(SavePath("other")), std::string::npos) << failure;
    EXPECT_NE(failure.find("another level"), std::string::npos) << failure;

    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    Frames(5);
}

// A saved game is the level's own: one holding another count of any kind of
// object, or of damaged environment instances, another level number, or a
// record for an object the level does not have, is refused when the level
// starts, naming the file and saying it was saved on another level; none of
// its records is put on the objects that share their ids.
TEST_F(DemoSavedGame, ASavedGameWhoseRecordsDoNotFitTheLevelIsRefusedNamingTheFile)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    const std::vector<uint8_t> good = ReadBytes(SavePath("good"));
    const uint32_t soldier =
        FirstVehicleRecord(good) + VEHICLE_RECORD_SIZE * LoadLE16(good.data() + VEHICLE_COUNT_AT);
    const struct
    {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"one soldier more", SOLDIER_COUNT_AT, LoadLE16(good.data() + SOLDIER_COUNT_AT) + 1u,
         "soldier records"},
        {"no vehicle", VEHICLE_COUNT_AT, 0u, "vehicle records"},
        {"an environment count", 30, LoadLE16(good.data() + 30) + 3u, "environment damage records"},
        {"mission 5's number", CGame::HEADER_SIZE, 4u, "level number 4"},
        {"a soldier the level lacks", soldier, 30000u, "names no object"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bad = good;
        if (c.at == SOLDIER_COUNT_AT || c.at == VEHICLE_COUNT_AT || c.at == 30)
            StoreLE16(bad.data() + c.at, uint16_t(c.value));
        else
            StoreLE32(bad.data() + c.at, c.value);
        std::ofstream(SavePath("foreign"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        ASSERT_EQ(g_pGame->LoadGame("foreign"), 1) << c.what;
        EXPECT_EQ(StartLoadedLevel(), 0) << c.what;
        const std::string failure = GetLevelStartFailure();
        EXPECT_NE(failure.find(SavePath("foreign")), std::string::npos) << c.what << ": " << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.what << ": " << failure;
        EXPECT_NE(failure.find("another level"), std::string::npos) << c.what << ": " << failure;
        EXPECT_EQ(g_pGame->IsRestorePending(), 0) << c.what;
    }
    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    Frames(5);
}

// The level a saved game names is started by that name: one that is no bare
// file name of the pack's levels (a path out of the data folder, a folder of
// its own, a file the pack lacks, no level's kind of file) refuses the load
// itself with the reason, and nothing of the file is applied.
TEST_F(DemoSavedGame, ASavedLevelNameOutsideThePackRefusesTheLoad)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    const std::vector<uint8_t> good = ReadBytes(SavePath("good"));
    // A level file outside the data folder that the name would reach.
    const std::filesystem::path outside = std::filesystem::path(GetUserFolder()) / "p.env";
    std::ofstream(outside) << "an environment outside the data folder\n";
    const uint32_t time = g_pGameClock->m_Time;
    const std::string levelName = g_pMissionSequence->m_CustomLevelName;
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"../../../../../../../../../../tmp/p.env", "bare file name"},
        {"p.env", "not in the data folder"},
        {"Levels/Demo.env", "bare file name"},
        {"Nowhere.dll", "not in the data pack"},
        {"Demo.sav", "a level is a level script"},
        {"", "empty"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bad = good;
        char* name = reinterpret_cast<char*>(bad.data() + CGame::HEADER_SIZE + 20);
        std::memset(name, 0, 35);
        std::memcpy(name, c.name, std::min<size_t>(std::strlen(c.name), 34));
        std::ofstream(SavePath("named"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        LogCapture log;
        EXPECT_EQ(g_pGame->LoadGame("named"), 0) << c.name;
        EXPECT_EQ(g_pGame->IsRestorePending(), 0) << c.name;
        EXPECT_EQ(g_pGameClock->m_Time, time) << c.name;
        EXPECT_TRUE(log.Contains(SavePath("named"))) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": " << log.Text();
        EXPECT_EQ(g_pMissionSequence->m_CustomLevelName, levelName) << c.name;
    }
    std::filesystem::remove(outside);
}

// A loaded game whose level cannot start does not end the program: the game
// goes on at the load menu of the front end (an unattended run shows no box)
// with nothing of the file waiting.
TEST_F(DemoSavedGame, ALoadedGameThatCannotStartGoesBackToTheLoadMenu)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    std::vector<uint8_t> bad = ReadBytes(SavePath("good"));
    StoreLE16(bad.data() + SOLDIER_COUNT_AT, uint16_t(LoadLE16(bad.data() + SOLDIER_COUNT_AT) + 1));
    std::ofstream(SavePath("cannot"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    ASSERT_EQ(g_pGame->LoadGame("cannot"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    EXPECT_NE(std::string(GetLevelStartFailure()).find("soldier records"), std::string::npos)
        << GetLevelStartFailure();
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(getCurrentScreen(), SCREEN_LOAD_GAME);
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);
    MSG message;
    EXPECT_EQ(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE), 0)
        << "the program was asked to end";

    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    Frames(5);
}

// The demo level's script refuses a state it cannot reach: the level start
// refuses the saved game with the script's reason, naming the file.
TEST_F(DemoSavedGame, AScriptStateTheLevelCannotReachIsRefusedWithTheScriptsReason)
{
    ASSERT_EQ(g_pGame->SaveGame("good", 0), 1);
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    EndCurrentStage();
    SetOption('u', 1);
    ASSERT_EQ(levelInitialise("Demo.dll"), 1) << GetLevelStartFailure();
    ClearOption('u');
    ASSERT_EQ(g_pGame->SaveGame("scripted", 0), 1);
    std::vector<uint8_t> bad = ReadBytes(SavePath("scripted"));
    // The doorway sequence's step, the fifth word of the script's state.
    StoreLE32(bad.data() + CGame::LEVEL_STATE_OFFSET + 16, 7);
    std::ofstream(SavePath("badscript"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
    ASSERT_EQ(g_pGame->LoadGame("scripted"), 1);
    EXPECT_EQ(StartLoadedLevel("Demo.dll"), 1) << GetLevelStartFailure();
    ASSERT_EQ(g_pGame->LoadGame("badscript"), 1);
    EXPECT_EQ(StartLoadedLevel("Demo.dll"), 0);
    const std::string failure = GetLevelStartFailure();
    EXPECT_NE(failure.find(SavePath("badscript")), std::string::npos) << failure;
    EXPECT_NE(failure.find("the level script refuses its saved state: show.step is 7"), std::string::npos)
        << failure;

    ASSERT_EQ(g_pGame->LoadGame("good"), 1);
    Reload();
    Frames(5);
}

// A save killed part-way through its write (here by the file-size limit,
// which stops the process as a crash would) leaves the last good save whole;
// the next save clears the dead writer's temporary and writes in full.
TEST_F(DemoSavedGame, ASaveKilledPartWayLeavesTheLastGoodFile)
{
    ASSERT_EQ(g_pGame->SaveGame("slot", 0), 1);
    const std::vector<uint8_t> good = ReadBytes(SavePath("slot"));
    ASSERT_EQ(good.size(), size_t(CGame::SAVE_BUFFER_SIZE));
    Frames(30);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // A stuck child ends by its alarm rather than holding up the run.
        alarm(30);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit partWay{CGame::SAVE_BUFFER_SIZE / 3, CGame::SAVE_BUFFER_SIZE / 3};
        setrlimit(RLIMIT_FSIZE, &partWay);
        std::signal(SIGXFSZ, SIG_DFL);
        g_pGame->SaveGame("slot", 0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped part-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(SavePath("slot")), good);
    const std::string temporary = SavePath("slot") + ".tmp." + std::to_string(child);
    ASSERT_TRUE(std::filesystem::exists(temporary));
    EXPECT_LT(std::filesystem::file_size(temporary), good.size());

    ASSERT_EQ(g_pGame->SaveGame("slot", 0), 1);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    const std::vector<uint8_t> next = ReadBytes(SavePath("slot"));
    EXPECT_EQ(next.size(), good.size());
    EXPECT_NE(next, good);
}

// A wreck saved and loaded comes back as the wreck, still active, its smoke
// and fire relit for what was left of their time, without a second blast.
TEST_F(DemoSavedGame, AWreckComesBackBurning)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE);
    jeep->ApplyHit(jeep->health + 1.0f, nullptr);
    Frames(15);
    ASSERT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED);
    Frames(25);
    ASSERT_EQ(g_pGame->SaveGame("wreck", 0), 1);
    ASSERT_EQ(g_pGame->LoadGame("wreck"), 1);
    Reload();
    jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_NE(jeep, nullptr);
    EXPECT_EQ(jeep->health, 0.0f);
    EXPECT_TRUE(jeep->IsActive());
    EXPECT_FALSE(jeep->GetFlags() & HLOFLAG_DESTROYED);
    EXPECT_EQ(jeep->instance->m_pObject, g_pEnvironment->FindOrLoadObject(-1, "jeep_dead.pi2", 1, nullptr))
        << "the wreck model";
    const CEmitter* smoke = g_pEmitterManager->GetEmitter(jeep->smokeEmitterIndex);
    const CEmitter* fire = g_pEmitterManager->GetEmitter(jeep->fireEmitterIndex);
    ASSERT_TRUE(smoke && fire);
    EXPECT_TRUE(smoke->flags & EMITTER_ENABLED);
    EXPECT_LT(smoke->initialActiveTime, 45.0f);
    EXPECT_GT(smoke->initialActiveTime, 40.0f);
    EXPECT_LT(fire->initialActiveTime, 30.0f);
    EXPECT_GT(fire->initialActiveTime, 25.0f);
}

// The enemy jeep saved while it drives its loop comes back moving as it
// moved: its body's speed and spin are in the file, not only its place.
TEST_F(DemoSavedGame, AMovingJeepDrivesOnAfterALoad)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_TRUE(jeep && jeep->type == HLOTYPE_VEHICLE && jeep->HasBody() && jeep->wheeledDynamics);
    const auto speed = [](const FVEC3& v) { return std::sqrt(v.x * v.x + v.z * v.z); };
    FVEC3 saved(0.0f, 0.0f, 0.0f);
    for (int32_t frame = 0; frame < 500 && speed(saved) < 150.0f; ++frame)
    {
        Frames(1);
        jeep->wheeledDynamics->GetVelocity(saved);
    }
    ASSERT_GE(speed(saved), 150.0f) << "the jeep drives its loop";
    ASSERT_EQ(g_pGame->SaveGame("moving", 0), 1);
    ASSERT_EQ(g_pGame->LoadGame("moving"), 1);
    Reload();
    jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_TRUE(jeep && jeep->wheeledDynamics);
    FVEC3 loaded;
    jeep->wheeledDynamics->GetVelocity(loaded);
    EXPECT_NEAR(loaded.x, saved.x, 1.0f);
    EXPECT_NEAR(loaded.z, saved.z, 1.0f);
}

// Every vehicle and feature stands after the load as it stood at the save:
// an animated model keeps the half turn it was set up with (not turned about
// to face the other way, where its body no longer meets the world's lines).
TEST_F(DemoSavedGame, EveryVehicleAndFeatureStandsAsItStoodAtTheSave)
{
    Frames(20);
    struct Stood
    {
        HLOID id;
        _MATRIX matrix;
    };
    std::vector<Stood> before;
    for (int32_t type : {HLOTYPE_VEHICLE, HLOTYPE_FEATURE})
        g_pHLOManager->ForEachActiveOfType(type, [&](CHLO* object) {
            if (object->instance)
                before.push_back({object->id, object->instance->m_Matrix});
        });
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(g_pGame->SaveGame("standing", 0), 1);
    ASSERT_EQ(g_pGame->LoadGame("standing"), 1);
    Reload();
    for (const Stood& s : before)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(s.id);
        ASSERT_TRUE(object && object->instance) << s.id;
        const _MATRIX& now = object->instance->m_Matrix;
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                EXPECT_NEAR(now.m[row][column], s.matrix.m[row][column], 0.02f)
                    << "object " << s.id << " row " << row << " column " << column;
    }
}

// Loaded from the main menu's load list, the front end is the sequence's
// current entry: the shell starts the saved level all the same, and the game
// goes on from the save.
TEST_F(DemoSavedGame, AGameLoadedInTheFrontEndStartsItsLevel)
{
    ASSERT_NE(Door()->doorFlags & DOOR_CLOSED, 0u);
    ASSERT_EQ(g_pGame->SaveGame("fromfront", 0), 1);
    Door()->SetClosed(0);
    g_pMissionSequence->SelectFrontEnd();
    ASSERT_EQ(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_FRONT_END);

    ASSERT_EQ(g_pGame->LoadGame("fromfront"), 1);
    SetOption('u', 1);
    ShellAdvance();
    ClearOption('u');
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL) << "the front end came back";
    ASSERT_EQ(IsLevelStarted(), 1) << GetLevelStartFailure();
    EXPECT_STREQ(g_pMissionSequence->GetEntryName(), "Demo.env");
    EXPECT_EQ(g_pGame->IsRestorePending(), 0);
    EXPECT_NE(Door()->doorFlags & DOOR_CLOSED, 0u) << "the door is shut as it was saved";
    Frames(5);
}

// The enemy jeep saved on its way east along the yard's north side: loaded,
// it faces the way it faced (so do the tank and the parked jeep) and drives
// on to the north-east corner and round it, as it does in a game that was not
// saved; a leg that was half driven is not taken for passed, and the jeep
// does not end against the rock.
TEST_F(DemoSavedGame, AJeepSavedOnItsLegDrivesOnRoundItsLoop)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_TRUE(jeep && jeep->HasBody() && jeep->wheeledDynamics);
    const FVEC3 northEast(3600.0f, 0.0f, -400.0f);
    const auto flat = [](const FVEC3& a, const FVEC3& b) { return std::hypot(a.x - b.x, a.z - b.z); };
    for (int32_t frame = 0; frame < 1000; ++frame)
    {
        const FVEC3 p = jeep->GetPosition();
        if (jeep->waypoint == 1 && p.x > 600.0f && std::fabs(p.z + 400.0f) < 150.0f)
            break;
        Frames(1);
    }
    ASSERT_EQ(jeep->waypoint, 1) << "the jeep drives east toward the north-east corner";
    ASSERT_GT(jeep->GetPosition().x, 600.0f);
    // The bodies' headings: the jeep's, the tank's on its own loop and the
    // parked jeep's, each turned away from the way it was placed but the last.
    struct Heading
    {
        HLOID id;
        float placed, saved;
    };
    Heading headings[] = {{111, 0.0f, 0.0f}, {113, 180.0f, 0.0f}, {101, 90.0f, 0.0f}};
    for (Heading& h : headings)
    {
        auto* vehicle = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(h.id));
        FVEC3 angles;
        ASSERT_TRUE(vehicle && vehicle->GetBodyAngles(angles)) << h.id;
        h.saved = angles.y;
    }
    ASSERT_GT(std::fabs(AngleDifference(headings[0].saved, headings[0].placed)), 20.0f);
    ASSERT_GT(std::fabs(AngleDifference(headings[1].saved, headings[1].placed)), 20.0f);
    ASSERT_EQ(g_pGame->SaveGame("eastward", 0), 1);

    // Where the corner is taken and where the jeep is some frames on.
    struct Run
    {
        FVEC3 turnedAt{0.0f, 0.0f, 0.0f};
        int32_t nextWaypoint = -1;
        FVEC3 end{0.0f, 0.0f, 0.0f};
        int32_t endWaypoint = -1;
    };
    constexpr int32_t FRAMES = 220;
    const auto drive = [&](CHLOVehicle* v)
    {
        Run run;
        for (int32_t frame = 0; frame < FRAMES; ++frame)
        {
            Frames(1);
            if (run.nextWaypoint == -1 && v->waypoint != 1)
            {
                run.nextWaypoint = v->waypoint;
                run.turnedAt = v->GetPosition();
            }
        }
        run.end = v->GetPosition();
        run.endWaypoint = v->waypoint;
        return run;
    };
    const Run unsaved = drive(jeep);
    ASSERT_EQ(unsaved.nextWaypoint, 2);
    ASSERT_LT(flat(unsaved.turnedAt, northEast), 300.0f);

    ASSERT_EQ(g_pGame->LoadGame("eastward"), 1);
    Reload();
    jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(111));
    ASSERT_TRUE(jeep && jeep->wheeledDynamics);
    for (const Heading& h : headings)
    {
        FVEC3 angles;
        static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(h.id))->GetBodyAngles(angles);
        EXPECT_NEAR(AngleDifference(angles.y, h.saved), 0.0f, 1.0f) << "vehicle " << h.id << " turned";
    }
    EXPECT_EQ(jeep->waypoint, 1);

    const Run loaded = drive(jeep);
    EXPECT_EQ(loaded.nextWaypoint, 2);
    EXPECT_LT(flat(loaded.turnedAt, northEast), 300.0f)
        << "the corner taken at " << loaded.turnedAt.x << ", " << loaded.turnedAt.z;
    EXPECT_EQ(loaded.endWaypoint, unsaved.endWaypoint);
    EXPECT_LT(flat(loaded.end, unsaved.end), 250.0f)
        << "at " << loaded.end.x << ", " << loaded.end.y << ", " << loaded.end.z << " rather than "
        << unsaved.end.x << ", " << unsaved.end.z;
    EXPECT_GT(loaded.end.y, -100.0f) << "on the ground";
}

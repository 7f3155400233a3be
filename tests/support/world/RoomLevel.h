#pragma once
// A small level for the level road's tests and benchmarks: the demo pack's
// three rooms in a row with two cubes in the first, read by a stand-in for
// the environment reader, in a private folder with the surface tables and a
// search path list; and the game system started headless around it.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/files/Files.h"
#include "app/CommandLine.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFiles.h"
#include "engine/EngineRoot.h"
#include "platform/win/Win.h"
#include "render/RenderContext.h"
#include "render/textures/TextureManager.h"
#include "support/files/CheckoutPaths.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace room_level
{
inline const std::string kData = BinaryDir() + "/gamedata/";

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment reader's stand-in: the demo pack's three rooms in a row
// (x 0 to 3000, joined by doorways) with their portals, as the reader leaves
// a level: zones made, the first room the current root.
inline int32_t ReadThreeRooms(CEnvironment* environment, char**, const char*, LoadingProgressFn, int32_t)
{
    const char* objects[3] = {"zone_a", "zone_b", "zone_c"};
    const char* zones[3] = {"ZoneA", "ZoneB", "ZoneC"};
    CEnvInstance* first = nullptr;
    for (int i = 0; i < 3; i++)
    {
        CEnvObject* object = LoadEvoObjectFile(0, (kData + "data/Objects/" + objects[i] + ".pi2").c_str(),
                                               g_pWorldRenderContext, 7, 0);
        if (!object)
            return 0;
        environment->AddObject(object);
        CEnvInstance* zone =
            environment->CreateInstance(zones[i], object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        first = first ? first : zone;
    }
    environment->BuildZoneList();
    environment->CreateZones();
    std::string portals = ReadText(kData + "data/Levels/ThreeZones/Portals.txt");
    char* cursor = portals.data();
    if (!environment->ReadPortals(&cursor, 106))
        return 0;
    // Two cubes in the first room, in front of the camera the test places.
    CEnvObject* crate = LoadEvoObjectFile(OTYPE_ENV, (kData + "data/Objects/meshcube.pi2").c_str(),
                                          g_pWorldRenderContext, 7, 0);
    if (!crate || !first)
        return 0;
    environment->AddObject(crate);
    // The pack's crate names a texture it does not hold: the crates wear a picture it has.
    CTexturePage* picture = g_pTextureManager->AddTexture("Scorch", 0);
    for (const FVEC3& at : {FVEC3(900.0f, 100.0f, 450.0f), FVEC3(900.0f, 100.0f, 650.0f)})
    {
        CEnvInstance* instance =
            environment->CreateInstance(nullptr, crate, nullptr, at, FVEC3(0, 0, 0), 0, 0);
        instance->m_pTexture = picture;
        first->AttachChild(instance);
    }
    // The level's sky section: fog from 2000 to 6000.
    SkySettings sky;
    CSky::SetDefaults(sky);
    sky.fogStart = 2000.0f;
    sky.fogStop = 6000.0f;
    if (environment->m_pSky)
        environment->m_pSky->Apply(sky);
    environment->ComputeWorldBounds();
    environment->m_ZoneQueries = 1;
    environment->SetCurrentRoot(first);
    return 1;
}

inline intptr_t RoomWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Starts the game system headless with the command line (unattended by
// default; "-u -d" reads the data from the catalogs) in a window of its own,
// whose procedure is the given one (a test that plays by SDL events hands the
// window's input messages to the program's own), its random tables filled
// from the seed; 1 when it runs.
inline int32_t StartGameSystem(const char* commandLine = "-u", WNDPROC procedure = RoomWindowProc,
                               uint32_t seed = 1)
{
    static WNDPROC registered[2] = {};
    static const char* const kClasses[2] = {"RoomLevel", "RoomLevelInput"};
    const int32_t kind = procedure == RoomWindowProc ? 0 : 1;
    if (registered[kind] != procedure)
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kClasses[kind];
        if (RegisterClassA(&windowClass) != 0)
            registered[kind] = procedure;
    }
    g_hInstance = GetModuleHandleA(nullptr);
    g_hMainWindow = CreateWindowExA(0, kClasses[kind], "rooms", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                                    g_hInstance, nullptr);
    if (!g_hMainWindow)
        return 0;
    ParseCommandLine(commandLine);
    const int32_t started = initGameSystem();
    // The game seeds its random tables from the clock; a test's level plays
    // the same on every run of its seed.
    CoreInitRandomTables(seed);
    return started;
}

inline void StopGameSystem()
{
    EndCurrentStage();
    gameShutDown();
    DestroyWindow(g_hMainWindow);
    g_hMainWindow = nullptr;
}

// Fills the folder with the level's own files, makes it the working folder
// and the search path (with the pack's textures), and puts the stand-in
// reader in place. The level's name.
inline std::string PrepareLevelFolder(const std::filesystem::path& folder)
{
    std::filesystem::copy_file(kData + "Default.spl", folder / "Default.spl");
    std::filesystem::copy_file(kData + "Default.sdl", folder / "Default.sdl");
    std::ofstream(folder / "Rooms.env") << "an environment the stand-in reader reads for itself\n";
    SetWorkDirectoryTo((folder.string() + "/").c_str());
    std::ofstream(folder / "PathList.ini")
        << "\"" << folder.string() << "\"\n\"" << kData << "data/Textures\"\nEND\n";
    LoadPathList((folder / "PathList.ini").c_str());
    g_LevelFileCalls.read = ReadThreeRooms;
    // A level is named by its bare file name, found in the data folder.
    return "Rooms.env";
}
} // namespace room_level

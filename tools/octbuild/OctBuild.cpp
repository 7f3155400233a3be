// octbuild: writes a level's octree file (".OCT") as the game's own level start
// builds it, for the pack and the level's catalog; given the level's manifest it
// also writes the level's routing files (".qtd", ".rmd") and its compiled string
// table (".blf") into the level's folder.
//
//     octbuild [-p <plug-in folder>] [-s <start-up strings file>]
//              <data folder> <level name> <output file> [<manifest> <level folder>]
//
// The octree file numbers the world's instances in list order, and by the time
// the level start builds the octrees the world also holds every instance the
// high-level objects, the animations, the level's own objects and its script
// made. So the file comes from the game itself: the game system starts headless
// (offscreen video, no sound card) on a private copy of the data folder (the
// level start writes its caches and the octree file there), the level starts
// from its loose files as the game starts it (through its level-script plug-in
// "<level>.dll" when the plug-in folder holds one, else its "<level>.env"),
// which builds and writes its octrees, and the file is copied out. The level's
// compiled string table and, with -s, the start-up's ("Default.blf") that the
// same run writes are copied out too: a pack that holds them fresh is played
// without the game writing them into it.
//
// The routing files hold the quad tree and route markers that the same level
// start builds, with the manifest's own markers ("marker" statements) in front
// of the built ones: a level script names them by their manifest indices (a
// door's router links, for one), and the built grid of leaves cannot pass a
// doorway narrower than its leaves. Each of the level's markers is joined both
// ways with the nearest routable leaf's marker it sees along a line a soldier
// passes (tools/common/MarkerLinks.h), so routes reach it from its room and go
// on along its links; a marker that cannot be joined so is named in a warning.
// The joins' sight lines pass the level's soldiers, and the squares are dropped
// onto the level's own ground past its soldiers, vehicles and birds, so that
// every build of a level writes the same routing files.

#include "Tessaro3/Base/Log.h"
#include "app/CommandLine.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "platform/module/Module.h"
#include "platform/win/Win.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/RoutingWorld.h"
#include "world/space/CollisionResult.h"
#include "tools/common/MarkerLinks.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// Under the sanitizers (read by their runtime, which the release build does
// not have): the GL driver and SDL keep allocations until exit that the leak
// checker cannot tell from ours; the memory tracker accounts for our own blocks.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace
{
namespace fs = std::filesystem;

// The joins' sight lines meet the level's scenery, as the square probes do.
constexpr uint32_t JOIN_LINE_FLAGS = QFLAG_SKIP_NOT_IN_BOUNDS;

intptr_t BuildWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// The data folder's loose files; the catalogs, octree, routing and compiled
// string files are left out (the level starts from loose files and builds its
// octrees, its routing data and its string caches, and a catalog may be in the
// making beside this run).
bool CopyLooseFiles(const fs::path& from, const fs::path& into)
{
    std::error_code error;
    fs::create_directories(into, error);
    for (auto it = fs::recursive_directory_iterator(from, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        const fs::path target = into / fs::relative(it->path(), from);
        std::error_code one;
        if (it->is_directory(one))
            fs::create_directories(target, one);
        else if (!SameName(it->path().extension().string(), ".dat") &&
                 !SameName(it->path().extension().string(), ".oct") &&
                 !SameName(it->path().extension().string(), ".qtd") &&
                 !SameName(it->path().extension().string(), ".rmd") &&
                 !SameName(it->path().extension().string(), ".blf"))
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, one);
    }
    if (error)
        LogError("octbuild", "%s: cannot be copied (%s)", from.c_str(), error.message().c_str());
    return !error;
}

// The level's things of the kinds given (active, or waiting out of play where
// the level placed them) out of the line tests while it lives.
class SeenThrough
{
public:
    explicit SeenThrough(std::initializer_list<uint32_t> types) : m_Types(types)
    {
        if (g_pHLOManager)
            g_pHLOManager->ForEachHLO(-1, &SeenThrough::Take, this, 1);
    }
    ~SeenThrough()
    {
        for (const auto& [instance, was] : m_Taken)
            instance->SetCollidable(was, 1);
    }
    SeenThrough(const SeenThrough&) = delete;
    SeenThrough& operator=(const SeenThrough&) = delete;

private:
    static int32_t Take(CHLO* object, void* context)
    {
        auto* self = static_cast<SeenThrough*>(context);
        if (object->instance &&
            std::find(self->m_Types.begin(), self->m_Types.end(), object->type) != self->m_Types.end())
            self->m_Taken.emplace_back(object->instance, object->instance->SetCollidable(0, 1));
        return 0;
    }
    std::vector<uint32_t> m_Types;
    std::vector<std::pair<CEnvInstance*, int32_t>> m_Taken;
};

// A route marker of the level's manifest.
struct LevelMarker
{
    uint32_t index = 0;
    FVEC3 position{0.0f, 0.0f, 0.0f};
    std::string name;
    std::vector<uint32_t> links;
};

// The manifest's "marker <index> <x y z> <name> [<link>...]" statements.
bool ReadLevelMarkers(const fs::path& manifest, std::vector<LevelMarker>& out)
{
    std::ifstream in(manifest);
    if (!in)
    {
        LogError("octbuild", "%s: cannot be read", manifest.c_str());
        return false;
    }
    std::string line;
    for (int32_t number = 1; std::getline(in, line); ++number)
    {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "marker")
            continue;
        LevelMarker marker;
        if (!(words >> marker.index >> marker.position.x >> marker.position.y >> marker.position.z >> marker.name) ||
            marker.index >= MAX_ROUTE_MARKERS)
        {
            LogError("octbuild", "%s:%d: a marker needs an index below %u, a point and a name",
                     manifest.c_str(), number, MAX_ROUTE_MARKERS);
            return false;
        }
        for (uint32_t link = 0; words >> link;)
            marker.links.push_back(link);
        out.push_back(std::move(marker));
    }
    return true;
}

// Every leaf's marker index moved up past the level's own markers.
void ShiftLeafMarkers(CQuadTree& node, uint32_t by, uint32_t builtCount)
{
    if (node.m_pChildren)
    {
        for (int32_t i = 0; i < 4; ++i)
            ShiftLeafMarkers(node.m_pChildren[i], by, builtCount);
        return;
    }
    if (node.m_Marker < builtCount)
        node.m_Marker = uint16_t(node.m_Marker + by);
}

// The built routing data with the level's own markers in front, written as
// "<level>.qtd" and "<level>.rmd" into the folder.
bool WriteRoutingData(const std::string& level, const std::vector<LevelMarker>& own, const fs::path& folder,
                      std::vector<std::string>& warnings)
{
    if (!TheQuadTree || !TheMarkerManager)
    {
        LogError("octbuild", "level %s: the level start built no routing data", level.c_str());
        return false;
    }
    uint32_t ownCount = 0;
    for (const LevelMarker& marker : own)
        ownCount = std::max(ownCount, marker.index + 1);
    for (const LevelMarker& marker : own)
        for (uint32_t link : marker.links)
            if (link >= ownCount || link == marker.index)
            {
                LogError("octbuild", "level %s: marker %u links to %u, which is no other marker of the level",
                         level.c_str(), marker.index, link);
                return false;
            }
    // The squares stand on the level's own ground: dropped again past its
    // soldiers, vehicles and birds (the level start dropped them onto
    // whatever stood or flew over them at that moment, a bird passing one
    // in one run and not in the next).
    {
        const SeenThrough movers{HLOTYPE_GRUNT, HLOTYPE_VEHICLE, HLOTYPE_BOID};
        TheMarkerManager->DropMarkersToGround(*g_pRoutingWorld);
    }
    const CMarkerManager& built = *TheMarkerManager;
    const uint32_t builtCount = built.GetCount();
    if (uint64_t(ownCount) + builtCount > MAX_ROUTE_MARKERS)
    {
        LogError("octbuild", "level %s: %u markers of its own and %u built are too many", level.c_str(),
                 ownCount, builtCount);
        return false;
    }
    TrackedPtr<CMarkerManager> merged =
        TrackedNew<CMarkerManager>("octbuild", MEMCAT_DEFAULT, ownCount + builtCount);
    if (!merged || merged->GetCount() != ownCount + builtCount)
        return false;
    for (uint32_t i = 0; i < builtCount; ++i)
    {
        RouteMarkerRecord& record = merged->GetMarker(ownCount + i);
        record = built.GetMarker(i);
        for (uint16_t& link : record.links)
            if (link != 0xFFFF)
                link = uint16_t(link + ownCount);
    }
    for (const LevelMarker& marker : own)
    {
        merged->SetMarkerPosition(marker.index, marker.position);
        for (uint32_t link : marker.links)
            merged->AddLink(marker.index, link);
    }
    std::vector<OwnMarker> joins;
    for (const LevelMarker& marker : own)
        joins.push_back(OwnMarker{marker.index, marker.name, marker.links});
    const ClearLineTest clear = [](const FVEC3& from, const FVEC3& to)
    { return !g_pRoutingWorld->LineTestSimple(from, to, JOIN_LINE_FLAGS, nullptr); };
    // The joins' sight lines pass the level's soldiers: a man standing (or
    // waiting out of play) where a join's route runs does not hide the
    // square from the marker.
    std::vector<MarkerJoinResult> joined;
    {
        const SeenThrough soldiers{HLOTYPE_GRUNT};
        joined = JoinOwnMarkers(*merged, ownCount, joins, clear);
    }
    for (size_t k = 0; k < joined.size(); ++k)
    {
        const RouteMarkerRecord& at = merged->GetMarker(joined[k].marker);
        char text[512];
        if (joined[k].join == MarkerJoin::NARROW)
            std::snprintf(text, sizeof text,
                          "level %s: marker %u (%s) at (%.0f, %.0f) sees no routing square along a line a "
                          "soldier passes; joined along a narrower one with square %u",
                          level.c_str(), joined[k].marker, own[k].name.c_str(), at.position.x, at.position.z,
                          joined[k].square);
        else if (joined[k].join == MarkerJoin::NONE)
            std::snprintf(text, sizeof text,
                          "level %s: marker %u (%s) at (%.0f, %.0f) sees no routing square and its links reach "
                          "no marker that does; only links made while the level runs reach it",
                          level.c_str(), joined[k].marker, own[k].name.c_str(), at.position.x, at.position.z);
        else
            continue;
        warnings.emplace_back(text);
    }
    ShiftLeafMarkers(*TheQuadTree, ownCount, builtCount);
    RoutingMarkerCount = ownCount + builtCount;
    TrackedDelete("octbuild", TheMarkerManager);
    TheMarkerManager = merged.release();
    if (!saveRoutingData((folder / (level + ".env")).c_str()))
    {
        LogError("octbuild", "level %s: its routing files cannot be written into %s", level.c_str(),
                 folder.c_str());
        return false;
    }
    return true;
}

// The game's own messages while the level starts: shown only when the
// octree file cannot be made, so a sound build stays quiet.
void KeepLine(LogSeverity severity, const char* where, const char* text, void* context)
{
    static_cast<std::vector<std::pair<LogSeverity, std::string>>*>(context)->emplace_back(
        severity, std::string(where) + ": " + text);
}

// What a run writes besides the octree file: the level's routing files into
// the folder, when one is given.
struct RoutingRequest
{
    std::vector<LevelMarker> own;
    fs::path folder;
    // The markers the run could not join soundly, told once the level is built.
    std::vector<std::string> warnings;
};

// The name the game starts the level by: its script's library when the
// plug-in folder holds one, else its environment.
std::string LevelStartName(const std::string& level)
{
    char path[1024];
    const std::string library = level + ".dll";
    return PluginPathForName(library.c_str(), path, sizeof path) ? library : level + ".env";
}

// The game system and the level, started in the current folder.
int32_t StartLevelQuietly(const std::string& level, RoutingRequest& routing)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BuildWindowProc;
    windowClass.lpszClassName = "OctBuild";
    if (!RegisterClassA(&windowClass))
        return 0;
    g_hInstance = GetModuleHandleA(nullptr);
    g_hMainWindow = CreateWindowExA(0, "OctBuild", "octbuild", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                                    g_hInstance, nullptr);
    if (!g_hMainWindow)
    {
        LogError("octbuild", "no window can be made");
        return 0;
    }
    ParseCommandLine("-u");
    int32_t started = initGameSystem();
    if (!started)
        LogError("octbuild", "the game system does not start");
    else
    {
        AppState = APPSTATE_IN_LEVEL;
        started = levelInitialise(LevelStartName(level).c_str());
        if (!started)
            LogError("octbuild", "level %s does not start: %s", level.c_str(), GetLevelStartFailure());
        else if (!routing.folder.empty() && !WriteRoutingData(level, routing.own, routing.folder, routing.warnings))
            started = 0;
        EndCurrentStage();
    }
    gameShutDown();
    DestroyWindow(g_hMainWindow);
    g_hMainWindow = nullptr;
    return started;
}

// Starts the game system and the level in the current folder; 1 when the
// level's octree file (and the routing files asked for) were written.
int32_t StartLevel(const std::string& level, RoutingRequest& routing)
{
    std::vector<std::pair<LogSeverity, std::string>> lines;
    const LogSinkBinding before = LogSetSink(KeepLine, &lines);
    const int32_t started = StartLevelQuietly(level, routing);
    LogSetSink(before.sink, before.context);
    if (!started)
        for (const auto& line : lines)
            LogMessage(line.first, "octbuild", "%s", line.second.c_str());
    for (const std::string& warning : routing.warnings)
        LogWarning("octbuild", "%s", warning.c_str());
    return started;
}

// The file of the folder named as the name says, letter case aside; empty
// when there is none.
fs::path FindNoCase(const fs::path& folder, const std::string& name)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (SameName(entry.path().filename().string(), name))
            return entry.path();
    return {};
}

// Copies the file the run wrote into the pack; false (and a message) when the
// run wrote none or it cannot be copied.
bool CopyOut(const fs::path& folder, const std::string& name, const fs::path& output,
             const std::string& level)
{
    std::error_code error;
    const fs::path found = FindNoCase(folder, name);
    if (found.empty())
    {
        LogError("octbuild", "level %s: the level start wrote no %s", level.c_str(), name.c_str());
        return false;
    }
    if (!fs::copy_file(found, output, fs::copy_options::overwrite_existing, error))
    {
        LogError("octbuild", "%s: cannot be written (%s)", output.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string plugins, startupStrings;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2)
    {
        if (std::string(argv[first]) == "-p")
            plugins = argv[first + 1];
        else if (std::string(argv[first]) == "-s")
            startupStrings = argv[first + 1];
        else
            break;
    }
    const int count = argc - first;
    if (count != 3 && count != 5)
    {
        LogError("octbuild",
                 "usage: octbuild [-p <plug-in folder>] [-s <start-up strings file>] <data folder> "
                 "<level name> <output file> [<manifest> <level folder>]");
        return 2;
    }
    char** args = argv + first;
    const fs::path data = fs::absolute(args[0]);
    const std::string level = args[1];
    const fs::path output = fs::absolute(args[2]);
    RoutingRequest routing;
    if (count == 5)
    {
        routing.folder = fs::absolute(args[4]);
        if (!ReadLevelMarkers(args[3], routing.own))
            return 1;
    }
    if (!plugins.empty())
        SetPluginFolder(fs::absolute(plugins).c_str());
    const fs::path startupOutput = startupStrings.empty() ? fs::path() : fs::absolute(startupStrings);

    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "q2-octbuild-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (error || !mkdtemp(name.data()))
    {
        LogError("octbuild", "no temporary folder can be made from %s", pattern.c_str());
        return 1;
    }
    const fs::path root = name.data();
    const fs::path work = root / "data";
    // The game's settings, user folder and lock files stay in the private folder.
    for (const char* folder : {"xdg-config", "xdg-runtime", "xdg-data"})
        fs::create_directories(root / folder, error);
    fs::permissions(root / "xdg-runtime", fs::perms::owner_all, error);
    setenv("XDG_CONFIG_HOME", (root / "xdg-config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "xdg-runtime").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    int result = 1;
    if (CopyLooseFiles(data, work))
    {
        const fs::path levelFolder = work / "Levels" / level;
        std::string upper = level;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        fs::current_path(work, error);
        if (error)
            LogError("octbuild", "%s: cannot be the current folder", work.c_str());
        // The level start names its files by the level's name in capitals;
        // the folder is searched without regard to case, as the game's
        // resolver does.
        else if (StartLevel(level, routing) && CopyOut(levelFolder, level + ".OCT", output, level) &&
                 (routing.folder.empty() ||
                  CopyOut(levelFolder, level + ".blf", routing.folder / (upper + ".blf"), level)) &&
                 (startupOutput.empty() || CopyOut(work, "Default.blf", startupOutput, level)))
            result = 0;
        fs::current_path(root.parent_path(), error);
    }
    fs::remove_all(root, error);
    return result;
}

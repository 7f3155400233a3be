// Every mission and training course starts from the pack as the build writes
// it, the same way from its loose files and from its catalogs ("-d"): the
// same world (its instances in order, its zones and the instances their
// octrees hold), its own briefing on the loading screen (the section text's
// header and text, not the demo's title), no error or warning line while it
// starts and plays a few frames, and nothing written into the data folder,
// which the game only reads.

#include "Tessaro3/Base/Hashes.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "platform/dsound/DSound.h"
#include "platform/module/Module.h"
#include "render/text/Locale.h"
#include "support/LogCapture.h"
#include "support/demo/DemoLevelSession.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"
#include "support/world/RoomLevel.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/OcTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
namespace fs = std::filesystem;

// The files of the folders a level start could write into, with their sizes
// and times.
std::map<std::string, std::string> FilesOf(const std::vector<fs::path>& folders)
{
    std::map<std::string, std::string> files;
    for (const fs::path& folder : folders)
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().string()] =
                    std::to_string(entry.file_size()) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
    return files;
}

void AddLeaves(const COcTree& node, const std::unordered_map<const CEnvInstance*, size_t>& numbers,
               std::string& out)
{
    if (const OcLeaf* leaf = node.GetLeafContents())
        for (uint32_t i = 0; i < leaf->count; ++i)
        {
            const auto found = numbers.find(leaf->entries[i]);
            out += found == numbers.end() ? "?" : std::to_string(found->second);
            out += ' ';
        }
    if (const COcTree* children = node.GetChildren())
        for (int32_t k = 0; k < 8; ++k)
            AddLeaves(children[k], numbers, out);
}

// The started level's world: each instance's object and place in list order
// (the names made for a level's soldiers count on from a start before), the
// number of high-level objects, and each zone's octree as the instance
// numbers its leaves hold.
std::string WorldOf()
{
    std::string world;
    std::unordered_map<const CEnvInstance*, size_t> numbers;
    char line[160];
    for (CEnvInstance* instance = g_pEnvironment->m_pInstances; instance; instance = instance->m_pNext)
    {
        FVEC3 at;
        instance->GetPosition(at);
        std::snprintf(line, sizeof line, "%s %.1f %.1f %.1f\n",
                      instance->m_pObject ? instance->m_pObject->GetName() : "-", at.x, at.y, at.z);
        world += line;
        numbers.emplace(instance, numbers.size());
    }
    int32_t objects = 0;
    for (int32_t type = 0; type < HLO_TYPE_COUNT; ++type)
        objects += g_pHLOManager->CountHLOs(type, 3, -1, 0);
    world += "objects " + std::to_string(objects) + "\n";
    for (uint32_t z = 0; z < g_pEnvironment->m_ZoneCount; ++z)
    {
        const CEnvInstance* zone = g_pEnvironment->m_ppZones[z];
        world += "zone " + std::string(zone->GetName()) + ": ";
        if (zone->m_pZone && zone->m_pZone->GetOcTree())
            AddLeaves(*zone->m_pZone->GetOcTree(), numbers, world);
        world += "\n";
    }
    return world;
}

// The started level's links of its own route markers (those of its
// manifest, which are no leaves of the ground's grid) that run one way only
// ("a>b" where b has no link back to a): a route could go along them and
// never come back.
std::string OneWayLinks()
{
    std::string out;
    const CMarkerManager* markers = TheMarkerManager;
    if (!markers)
        return "no route markers";
    auto linked = [markers](uint32_t a, uint32_t b)
    {
        for (int32_t slot = 0; slot < MARKER_LINKS; ++slot)
            if (markers->GetLink(a, slot) == uint16_t(b))
                return true;
        return false;
    };
    for (uint32_t a = 0; a < markers->GetCount(); ++a)
        for (int32_t slot = 0; slot < MARKER_LINKS; ++slot)
        {
            const uint16_t b = markers->GetLink(a, slot);
            const bool own = !(markers->GetMarker(a).flags & MARKER_LEAF) ||
                             (b < markers->GetCount() && !(markers->GetMarker(b).flags & MARKER_LEAF));
            if (b != 0xFFFF && b < markers->GetCount() && own && !linked(b, a))
                out += std::to_string(a) + ">" + std::to_string(b) + " ";
        }
    return out;
}

// The started level's text of the key, narrowed; "-" when it has none.
std::string TextOf(const char* key)
{
    const char16_t* text = g_pLocale ? g_pLocale->GetString(CLocale::GetTextId(key)) : nullptr;
    if (!text || std::u16string_view(text) == CLocale::GetMissingString())
        return "-";
    std::string narrow;
    for (; *text; ++text)
        narrow += char(*text);
    return narrow;
}

class PackLevelStart : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        m_plugins = GetPluginFolder();
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        m_here = fs::current_path();
        fs::current_path(DemoLevelSession::PackFolder());
        DirectSoundSetOffline(1);
    }
    void TearDown() override
    {
        if (m_here.empty())
            return;
        DirectSoundSetOffline(0);
        fs::current_path(m_here);
        SetPluginFolder(m_plugins.c_str());
        AppState = APPSTATE_FRONT_END;
    }

    // Starts the game and the level with the command line, plays a few
    // frames and gives the world as it was started.
    static std::string StartAndPlay(const char* commandLine)
    {
        const std::string level = std::string(GetParam()) + ".dll";
        std::string world;
        if (room_level::StartGameSystem(commandLine) != 1)
            ADD_FAILURE() << commandLine << ": the game system does not start";
        else
        {
            AppState = APPSTATE_IN_LEVEL;
            if (levelInitialise(level.c_str()) != 1)
                ADD_FAILURE() << commandLine << ": " << GetLevelStartFailure();
            else
            {
                world = WorldOf();
                // The loading screen's briefing: a header, its own text.
                const std::string header = TextOf("SECTIONHDR"), text = TextOf("SECTIONTEXT");
                EXPECT_NE(header, "-") << commandLine << ": the briefing has no header";
                EXPECT_GT(text.size(), 40u) << commandLine << ": the briefing's text: " << text;
                world += "briefing " + header + ": " + text + "\n";
                EXPECT_EQ(OneWayLinks(), "") << commandLine << ": route links with no way back";
                for (int32_t frame = 0; frame < 5; ++frame)
                    LevelFrame();
            }
        }
        room_level::StopGameSystem();
        return world;
    }

    fs::path m_here;
    std::string m_plugins;
};

TEST_P(PackLevelStart, StartsTheSameFromLooseFilesAndCatalogsWritingNothing)
{
    const fs::path pack = DemoLevelSession::PackFolder();
    const std::vector<fs::path> written = {pack / "Levels" / GetParam(), pack / "data" / "Characters" / "Anims"};
    const auto before = FilesOf(written);
    PrivateFolder settings("pack-start", "XDG_DATA_HOME");
    std::string loose, catalogs;
    {
        LogCapture log;
        loose = StartAndPlay("-u");
        EXPECT_EQ(log.Complaints(), "") << "from loose files";
    }
    {
        LogCapture log;
        catalogs = StartAndPlay("-u -d");
        EXPECT_EQ(log.Complaints(), "") << "from the catalogs";
    }
    EXPECT_FALSE(loose.empty());
    EXPECT_EQ(loose, catalogs) << "the two ways start different worlds";
    EXPECT_EQ(FilesOf(written), before) << "the level start wrote into the data folder";
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, PackLevelStart,
                         ::testing::Values("Tarvel01", "Tarvel02", "Tarvel03", "Tarvel04", "Tarvel05",
                                           "Tarvel06", "Tarvel07", "Tarvel08", "Tarvel09", "Tarvel10",
                                           "Drillon01", "Drillon02", "Drillon03", "Drillon04"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });
} // namespace

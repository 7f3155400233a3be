// Render effects files: entries applied to the loaded object definitions
// they name, and files that name what is not there or break off.

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "support/LogCapture.h"
#include "support/files/PrivateFolder.h"
#include "world/Glazier.h"
#include "world/LevelWorld.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <strings.h>

namespace
{
// Writes small effects files into a private folder, loads them with LoadRenderEffects and judges
// the outcome by the texture pages, log lines and glass manager state left behind. The constructor
// puts one object, barrel, into the world, so an entry for another name has nothing to act on. A
// page found through HasPage or Page shows that its entry was taken, which is why the entries are
// told apart by their map names. A LogCapture is made before the load whose lines it is to hold.
class RenderEffectsTest : public level_world::LevelWorld
{
protected:
    RenderEffectsTest() : m_Folder("rfx", "Q2_TEST_RFX_FOLDER")
    {
        AddObject("barrel");
        // Both switches are saved before they are forced to 1, so the tests do not depend on the
        // values they find and the destructor can put those back.
        m_SavedMaps = g_EnvironmentMaps;
        m_SavedDetail = g_DetailTextures;
        g_EnvironmentMaps = g_DetailTextures = 1;
    }
    ~RenderEffectsTest() override
    {
        g_EnvironmentMaps = m_SavedMaps;
        g_DetailTextures = m_SavedDetail;
    }

    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = (m_Folder.Path() / name).string();
        // The temporary stream dies with this statement, which closes the file before the caller
        // loads it. A second call with the same name replaces the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Whether a page of the name was asked for.
    bool HasPage(const char* name) const
    {
        for (int32_t i = 0; i < m_Textures.GetPageCount(); i++)
            if (const CTexturePage* page = m_Textures.GetPage(i))
                if (strcasecmp(page->GetName(), name) == 0)
                    return true;
        return false;
    }
    // The same scan as HasPage: empty slots are skipped, case is ignored, and null means no match.
    const CTexturePage* Page(const char* name) const
    {
        for (int32_t i = 0; i < m_Textures.GetPageCount(); i++)
            if (const CTexturePage* page = m_Textures.GetPage(i))
                if (strcasecmp(page->GetName(), name) == 0)
                    return page;
        return nullptr;
    }

    PrivateFolder m_Folder;
    int32_t m_SavedMaps = 0;
    int32_t m_SavedDetail = 0;
};

TEST_F(RenderEffectsTest, EntriesReachTheObjectsTheyNameAndUnknownNamesAreToldOnce)
{
    // The ghost entries come before the barrel ones, so a reader that lost its place while
    // skipping them would miss BarrelShine and BarrelDetail.
    const std::string path =
        Write("level.rfx",
              "REFX_REFLECT ghost 0.5 CUBE_MAP GhostCube\n"
              "REFX_DETAIL ghost SHADERMODE_DETAILADD BLEND_START 1 BLEND_RANGE 2 DETAIL_MAP GhostDetail\n"
              "REFX_DOT3_BUMP_REFLECT\n"
              "REFX_REFLECT barrel { Lid BLEND_FACTOR 0.4 ENV_MAP BarrelShine }\n"
              "REFX_DETAIL barrel { Side DETAIL_MODE SHADERMODE_DETAILBLEND BLEND_FACTOR 0.2\n"
              "  BLEND_START 0 BLEND_RANGE 9 UV_SCALE 4 V_SCALE 2 DETAIL_MAP BarrelDetail }\n"
              "REFX_END\nREFX_REFLECT barrel 0.5 ENV_MAP AfterTheEnd\n");
    LogCapture log;
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
    EXPECT_TRUE(HasPage("BarrelShine"));
    EXPECT_TRUE(HasPage("BarrelDetail"));
    EXPECT_FALSE(HasPage("GhostCube")) << "no map is loaded for an object that is not there";
    EXPECT_FALSE(HasPage("GhostDetail"));
    EXPECT_FALSE(HasPage("AfterTheEnd"));
    size_t told = 0;
    // Each test adds 0 or 1, so lines are counted, not occurrences. Two entries name ghost, yet
    // one line is expected, with the name in upper case.
    for (const std::string& line : log.Lines())
        told += line.find("\"GHOST\"") != std::string::npos;
    EXPECT_EQ(told, 1u) << log.Text();
}

TEST_F(RenderEffectsTest, BrokenEntriesKeepTheFileInStep)
{
    const std::string longWord(300, 'W');
    // The file names itself in its first line and has an entry after it, so FromInclude appears
    // only if the refused include does not end the reading.
    const std::string included = Write("loop.rfx", "#INCLUDE " + (m_Folder.Path() / "loop.rfx").string() +
                                                       "\nREFX_REFLECT barrel 0.5 ENV_MAP FromInclude\n");
    // LastOne stands after the include and behind REFX_NGCCLIPBUG on the same line, and so shows
    // that the outer file is still in step. The text then stops right after ENV_MAP, with no map
    // name to read.
    const std::string path = Write(
        "broken.rfx", "REFX_REFLECT barrel 0.5 SPHERE_MAP\n"
                      "REFX_REFLECT barrel 0.5 ENV_MAP AfterUnknownKind\n"
                      "REFX_REFLECT " +
                          longWord + " 0.5 ENV_MAP " + longWord +
                          "\n"
                          "REFX_DETAIL barrel SHADERMODE_DETAILADD BLEND_START 0 BLEND_RANGE 9 DETAIL_MAP " +
                          longWord + "\n#INCLUDE " + included +
                          "\n"
                          "REFX_NGCCLIPBUG x REFX_REFLECT barrel 0.5 ENV_MAP LastOne\n"
                          "REFX_REFLECT barrel 0.5 ENV_MAP");
    LogCapture log;
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
    // The unknown map kind has no map name: the next section is read as one.
    EXPECT_TRUE(HasPage("AfterUnknownKind"));
    EXPECT_TRUE(HasPage("FromInclude"));
    EXPECT_TRUE(log.Contains("includes itself")) << log.Text();
    EXPECT_TRUE(HasPage("LastOne"));
    // An over-long map name is cut to the map name buffer.
    EXPECT_TRUE(HasPage(std::string(127, 'W').c_str()));
    EXPECT_EQ(m_World->LoadRenderEffects((m_Folder.Path() / "absent.rfx").c_str(), nullptr), 0);
}

TEST_F(RenderEffectsTest, ADetailMapTakesItsBlendBytesAndItsModesTextureFlag)
{
    struct Case
    {
        const char* mode;
        uint32_t flag;
    };
    // Different modes may share a flag, and the last two set none although their maps are still
    // loaded with the blend distances. The first case carries its BLEND_FACTOR words inside the
    // mode string.
    const Case cases[] = {{"SHADERMODE_DETAILBLEND BLEND_FACTOR 0.2", 128},
                          {"SHADERMODE_DETAILMODULATE", 256},
                          {"SHADERMODE_DETAILMODULATE2X", 128},
                          {"SHADERMODE_DETAILADD", 512},
                          {"SHADERMODE_DETAILSUBTRACT", 512},
                          {"SHADERMODE_WATERBLEND", 0},
                          {"SHADERMODE_UNKNOWN", 0}};
    int32_t n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The textures outlive each pass, so every case needs a map name of its own or Page could
        // find an earlier one. The fourth case, n = 3, loads Detail3 and expects a fade start of
        // 4.
        const std::string map = "Detail" + std::to_string(n);
        const std::string path =
            Write("detail.rfx", "REFX_DETAIL barrel " + std::string(c.mode) + " BLEND_START " +
                                    std::to_string(n + 1) + " BLEND_RANGE 7 DETAIL_MAP " + map + "\n");
        ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
        const CTexturePage* page = Page(map.c_str());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetFadeStart(), n + 1);
        EXPECT_EQ(page->GetFadeCount(), 7);
        EXPECT_EQ(page->GetOptions() & CTexturePage::OPTION_FADES, c.flag);
        n++;
    }
}

TEST_F(RenderEffectsTest, TheGlassReflectionGoesToTheGlassManager)
{
    const std::string path =
        Write("glass.rfx", "REFX_DEFAULT_GLAZIER_REFLECT glass 0.3 ENV_MAP GlassShine\n");
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
    EXPECT_FALSE(HasPage("GlassShine")) << "no map without a glass manager";
    m_World->InitialiseGlassManager(4);
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
    ASSERT_NE(g_pGlazier, nullptr);
    EXPECT_EQ(g_pGlazier->GetDefaultReflection(), Page("GlassShine"));
    // Without this check the line above would also hold if both pointers were null.
    EXPECT_NE(g_pGlazier->GetDefaultReflection(), nullptr);
    EXPECT_FLOAT_EQ(g_pGlazier->GetDefaultReflectionBlend(), 0.3f);
}

TEST_F(RenderEffectsTest, AFileOfWordsOutsideAnySectionSaysSoNamingTheFile)
{
    std::string noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 400; i++)
    {
        // The unsigned product wraps at 32 bits and its top byte is taken. The fixed seed gives
        // the same 400 bytes on every run, the first being 0xD3.
        seed = seed * 1103515245u + 12345u;
        noise += char(seed >> 24);
    }
    const std::string path = Write("noise.rfx", noise);
    LogCapture log;
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), nullptr), 1);
    EXPECT_TRUE(log.Contains("noise.rfx")) << log.Text();
    EXPECT_TRUE(log.Contains("outside any section")) << log.Text();
    log.Clear();
    const std::string clean = Write("clean.rfx", "REFX_REFLECT barrel 0.5 ENV_MAP Shine\nREFX_END\n");
    ASSERT_EQ(m_World->LoadRenderEffects(clean.c_str(), nullptr), 1);
    EXPECT_FALSE(log.Contains("outside any section")) << log.Text();
}

TEST_F(RenderEffectsTest, WithAFilterOnlyThatObjectTakesItsEntries)
{
    CEnvObject* barrel = m_World->FindObjectByFileName("barrel");
    // A null filter lets every object take its entries, as in the other tests, so a failed lookup
    // must stop the test before the load.
    ASSERT_NE(barrel, nullptr);
    // Barrel is capitalised here though the object was added as barrel: the match ignores case.
    const std::string path = Write("filter.rfx", "REFX_REFLECT crate 0.5 ENV_MAP CrateShine\n"
                                                 "REFX_REFLECT Barrel 0.5 ENV_MAP BarrelShine\n");
    LogCapture log;
    ASSERT_EQ(m_World->LoadRenderEffects(path.c_str(), barrel), 1);
    EXPECT_TRUE(HasPage("BarrelShine"));
    EXPECT_FALSE(HasPage("CrateShine"));
    EXPECT_FALSE(log.Contains("no loaded object")) << "a filtered read names no missing object";
}
} // namespace

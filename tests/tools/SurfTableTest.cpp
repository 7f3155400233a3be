// The surface tool writes both tables from descriptions; the surface manager
// reads back what it wrote, and bad descriptions are refused without output.
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/textures/SurfaceManager.h"
#include "render/textures/TextureManager.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Runs the built surftable program as a separate process and judges it by its exit status and the
// file it leaves behind. Run writes a description into a scratch folder and starts the tool on it
// through the shell. The first test then loads both written tables through CSurfaceManager and
// compares what comes back with the description. The second expects a nonzero status and no output
// file for each faulty description.
class SurfTable : public ::testing::Test
{
protected:
    // Returns the raw result of std::system, whose nonzero values depend on the platform, so the
    // tests just compare it with 0. The tool's error text goes to the file err in the folder.
    int Run(const std::string& input, const char* text, const std::string& output)
    {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the tool opens it.
        std::ofstream(dir + "/" + input) << text;
        const std::string command = BinaryDir() + "/tools/surftable " + dir + "/" + input + " " + dir + "/" +
                                    output + " 2>" + dir + "/err";
        return std::system(command.c_str());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }

    LooseFileFolder folder{"surftable"};
    // Initialised from folder, so it must stay declared after it.
    const std::string dir = folder.Path();
};

TEST_F(SurfTable, WritesBothTablesTheManagerReads)
{
    // Colours are bare hexadecimal (FF102030 comes back as 0xFF102030), while the flag words carry
    // a 0x prefix and the values are signed decimals.
    ASSERT_EQ(Run("s.spldesc",
                  "version 5\n"
                  "surface \"Wood Floor\"  # a name with a space\n"
                  "colours FF102030 FF405060 0 0 1\n"
                  "material 0.5 0x40\n"
                  "flags 0x400\n"
                  "bank \"Wood\"\n"
                  "values 1 2 3 4 5 6 7 8 9 -10\n"
                  "burst 2 1 3 5.5 2.5 0.25 0.75\n"
                  "image IMAGE_SPLINTER 80FF8000\n",
                  "s.spl"),
              0);
    ASSERT_EQ(Run("d.sdldesc", "row \"Decals\\Wood\" 0.5 \"\" 0\n", "d.sdl"), 0);

    char* text = nullptr;
    int32_t length = 0;
    ASSERT_EQ(loadFile((dir + "/s.spl").c_str(), &text, &length, nullptr, MEMCAT_DEFAULT), 1);
    CSurfaceManager surfaces;
    const IdNameEntry images[] = {{7, "IMAGE_SPLINTER"}, {0, nullptr}};
    surfaces.SetImageNames(images);
    // Read gets the address of this copy, so text still holds the start of the buffer for the
    // delete.
    char* cursor = text;
    surfaces.Read(&cursor, 0);
    // Freed before the checks, so the surfaces must not point into the text, the bank name
    // included.
    TrackedDeleteArray("SurfTableTest", text);
    ASSERT_EQ(surfaces.GetSurfaceCount(), 1);
    const _SURFACEPROP* wood = surfaces.Find(0);
    EXPECT_EQ(wood->m_Colours[0], 0xFF102030u);
    EXPECT_EQ(wood->m_Colours[4], 1u);
    EXPECT_FLOAT_EQ(wood->m_MaterialValue, 0.5f);
    EXPECT_EQ(wood->m_MaterialFlags, 0x40u);
    EXPECT_STREQ(wood->m_SoundBankName, "Wood");
    EXPECT_EQ(wood->m_Values[9], -10);
    EXPECT_EQ(wood->m_Effect.m_ImageCount, 1);
    EXPECT_EQ(wood->m_Effect.m_ImageIds[0], 7);
    EXPECT_EQ(wood->m_Effect.m_ImageColours[0], 0x80FF8000u);
    EXPECT_EQ(wood->m_Effect.m_Flags, 2);
    EXPECT_EQ(wood->m_Effect.m_MinCount, 1);
    EXPECT_EQ(wood->m_Effect.m_MaxCount, 3);
    EXPECT_FLOAT_EQ(wood->m_Effect.m_SpeedStraight, 5.5f);
    EXPECT_FLOAT_EQ(wood->m_Effect.m_Speed45, 2.5f);
    EXPECT_FLOAT_EQ(wood->m_Effect.m_SizeLow, 0.25f);
    EXPECT_FLOAT_EQ(wood->m_Effect.m_SizeHigh, 0.75f);

    CTextureManager textures;
    ASSERT_EQ(surfaces.ReadDecals((dir + "/d.sdl").c_str(), &textures, 2, nullptr), 1);
    ASSERT_NE(surfaces.GetDecal(0, 0)->m_pPage, nullptr);
    EXPECT_STREQ(surfaces.GetDecal(0, 0)->m_pPage->GetName(), "Decals\\Wood");
    EXPECT_FLOAT_EQ(surfaces.GetDecal(0, 0)->m_Value, 0.5f);
    EXPECT_EQ(surfaces.GetDecal(0, 1)->m_pPage, nullptr);
}

TEST_F(SurfTable, RefusesBadDescriptions)
{
    struct Case
    {
        const char* text;
        const char* output;
    };
    // All cases share one folder, so each has an output name of its own; a file left by one case
    // cannot fail the next.
    const Case cases[] = {
        {"colours 1 2 3 4 5\n", "a.spl"},                                                // before any surface
        {"surface A\nmaterial 1.0\n", "b.spl"},                                          // a word short
        {"surface A\nbank \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"\n", "c.spl"},         // 36 characters
        {"surface A\nimage a 1\nimage b 1\nimage c 1\nimage d 1\nimage e 1\n", "d.spl"}, // five images
        {"", "e.spl"},                                                                   // no surface
        {"row \"Only\"\n", "f.sdl"}, // a name without value
        {"surface A\n", "g.txt"},    // unknown output
    };
    for (const Case& c : cases)
    {
        EXPECT_NE(Run("bad.desc", c.text, c.output), 0) << c.text;
        // A tool that failed after it had begun its output would pass the status check and be
        // caught here.
        EXPECT_FALSE(Exists(c.output)) << c.text;
    }
}

} // namespace

// The demo pack's string tables name every item and weapon of its stat
// tables by the record's name key, and hold the texts the players' item
// screens show (fire modes, the goggles' state, a refused transfer), read
// through the program's own localisation step.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "app/CommandLine.h"
#include "app/DataTables.h"
#include "game/stats/StatTables.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFilesMode.h"
#include "support/files/PrivateFolder.h"
#include "support/files/StatTablePack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Each test gets a freshly built locale, sound manager and set of stat tables, so a name is looked
// up exactly as the program would after loading the pack's tables.
class ItemNamesTest : public ::testing::Test
{
protected:
    // The string tables are loose files in the work folder.
    LooseFilesMode looseFiles;
    void SetUp() override
    {
        data = fs::path(BinaryDir()) / "gamedata";
        // GoogleTest still runs TearDown after a skip, which is why TearDown first checks that the
        // locale exists.
        if (!fs::exists(data / "InvStrs.loc"))
            GTEST_SKIP() << "the demo data pack is not built";
        g_pLocale = TrackedNew<CLocale>("ItemNamesTest", MEMCAT_DEFAULT).release();
        g_pSoundManager = TrackedNew<CSoundManager>("ItemNamesTest", MEMCAT_DEFAULT).release();
        ParseCommandLine("-d");
        for (const char* name : {"GenStrs.loc", "PCStrs.loc", "InvStrs.loc", "TitleStrs.loc"})
            fs::copy_file(data / name, work.Path() / name);
        // The current folder moves to the copies before SetWorkDirectory and LoadLocalisation,
        // which are given no folder here, and moves back straight after.
        here = fs::current_path();
        fs::current_path(work.Path());
        SetWorkDirectory();
        LoadLocalisation(nullptr, 1);
        fs::current_path(here);
        statsInit();
        ASSERT_EQ(LoadStatTableTexts(ReadStatTableTexts(SourceDir() + "/data/tree")), 1);
    }
    void TearDown() override
    {
        if (!g_pLocale)
            return;
        statsShutDown();
        TrackedDelete("ItemNamesTest", g_pLocale);
        TrackedDelete("ItemNamesTest", g_pSoundManager);
        ParseCommandLine("-d");
    }
    static bool Named(uint32_t id)
    {
        // A missing text can be null, the locale's shared placeholder or an empty string; the
        // placeholder is recognised by its address, not its wording.
        const char16_t* text = g_pLocale->GetString(id);
        return text && text != CLocale::GetMissingString() && text[0] != 0;
    }

    fs::path data, here;
    PrivateFolder work{"itemnames", "Q2_ITEM_NAMES_TEST"};
};
} // namespace

TEST_F(ItemNamesTest, ItemNamesEveryItemAndWeaponOfThePackHasItsName)
{
    // With an empty table the loops below would check nothing and still pass.
    ASSERT_GT(g_NumWeaponStats, 0u);
    ASSERT_GT(g_NumInventoryStats, 0u);
    for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
    {
        // Weapons of the fist class may go without a name.
        if (g_WeaponStats[i].weaponClass != WEAPON_FIST)
        {
            EXPECT_TRUE(Named(g_WeaponStats[i].nameKey)) << g_WeaponStats[i].name;
        }
    }
    for (uint32_t i = 0; i < g_NumInventoryStats; ++i)
        EXPECT_TRUE(Named(g_InventoryStats[i].nameKey)) << g_InventoryStats[i].name;
    // One exact text guards against keys that lead to the wrong, but non-empty, string.
    EXPECT_EQ(std::u16string(g_pLocale->GetString(g_WeaponStats[1].nameKey)), u"M16 assault rifle");
}

TEST_F(ItemNamesTest, ItemNamesTheItemScreensTextsAreInTheTables)
{
    // A failure prints the id in hexadecimal, so 75845 shows as 12845.
    for (uint32_t id : {0xd1326a9fu, 0xf87f6c4eu, 0x3b3a8607u, 0x221e1e6du, 75845u, 19422851u, 0x51defcc6u})
        EXPECT_TRUE(Named(id)) << std::hex << id;
}

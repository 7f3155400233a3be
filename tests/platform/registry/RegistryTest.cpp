#include "platform/registry/Registry.h"

#include "Tessaro3/Core/RegistryKey.h"
#include "support/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const char* const kDeviceSettings = "SOFTWARE\\Hollinby\\Quillon II\\Device Settings\\";
const char* const kProgramKey = "SOFTWARE\\Hollinby\\Quillon II\\";

// Each test gets its own settings folder.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override { RegistryReload(); }
    // The store loads again, lazily, once the settings folder is back.
    void TearDown() override { RegistryReload(); }
    fs::path SettingsFile() const { return folder / "QuillonII" / "registry.ini"; }
    std::string ReadSettings() const
    {
        std::ifstream in(SettingsFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    PrivateFolder settings{"registry", "XDG_CONFIG_HOME"};
    const fs::path folder = settings.Path();
};

TEST_F(Registry, ValuesSurviveAReloadFromTheSettingsFile)
{
    {
        CRegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDeviceSettings), 1);
        EXPECT_EQ(key.GetStatus(), 1);
        EXPECT_EQ(key.WriteDWORD("Shadows", 1), 1);
        EXPECT_EQ(key.WriteDWORD("DrawDistance", 0xFFFFFFFEu), 1);
        EXPECT_EQ(key.WriteDWORD("shadows", 0), 1); // names compare without case: this replaces Shadows
    }
    EXPECT_EQ(std::string(RegistryFilePath()), SettingsFile().string());
    const std::string text = ReadSettings();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Hollinby\\Quillon II\\Device Settings]"),
              std::string::npos);
    EXPECT_NE(text.find("\"DrawDistance\"=dword:fffffffe"), std::string::npos);
    // No temporary file is left behind by the atomic write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "QuillonII"), fs::directory_iterator()), 1);

    RegistryReload();
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "software\\hollinby\\QUILLON II\\device settings"), 1);
    uint32_t value = 7;
    EXPECT_EQ(key.ReadDWORD("SHADOWS", &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(key.ReadDWORD("DrawDistance", &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFEu);
    // The keys above a created key exist too.
    CRegistryKey above;
    EXPECT_EQ(above.Open(HKEY_LOCAL_MACHINE, kProgramKey), 1);
}

TEST_F(Registry, StatusNumbersTellWhatFailed)
{
    CRegistryKey key;
    uint32_t value = 1234;
    EXPECT_EQ(key.ReadDWORD("Language", &value), 0);
    EXPECT_EQ(key.GetStatus(), -1);
    EXPECT_EQ(value, 1234u);
    EXPECT_EQ(key.WriteDWORD("Language", 2), 0);
    EXPECT_EQ(key.GetStatus(), -1);
    EXPECT_EQ(key.Close(), 0);
    EXPECT_EQ(key.GetStatus(), -1);

    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKey), 0);
    EXPECT_EQ(key.GetStatus(), -2);
    EXPECT_EQ(key.IsOpen(), 0);
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kProgramKey), 1);
    EXPECT_EQ(key.ReadDWORD("Language", &value), 0);
    EXPECT_EQ(key.GetStatus(), -4);
    EXPECT_EQ(value, 1234u);
    EXPECT_EQ(key.Close(), 1);
    EXPECT_EQ(key.GetStatus(), 1);

    // A key that cannot be written: the settings folder is a file.
    fs::remove_all(folder / "QuillonII");
    std::ofstream(folder / "QuillonII") << "in the way";
    RegistryReload();
    EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other"), 0);
    EXPECT_EQ(key.GetStatus(), -3);
}

TEST_F(Registry, ValuesOfOtherTypesAreStoredAndSizesChecked)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const uint8_t bytes[6] = {1, 2, 3, 0xfe, 0, 9};
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    RegCloseKey(key);
    RegistryReload();

    CRegistryKey wrapper;
    ASSERT_EQ(wrapper.Open(HKEY_CURRENT_USER, "Test"), 1);
    uint32_t value = 0;
    // Six bytes do not fit the four of a DWORD read.
    EXPECT_EQ(wrapper.ReadDWORD("Blob", &value), 0);
    EXPECT_EQ(wrapper.GetStatus(), -4);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Test", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    uint8_t back[16] = {};
    uint32_t size = sizeof back;
    uint32_t type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "blob", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(0, memcmp(back, bytes, 6));
    RegCloseKey(key);
}

TEST_F(Registry, AGarbledFileReadsAsEmptyAndIsKeptAside)
{
    fs::create_directories(folder / "QuillonII");
    const char* garbled[] = {
        "=dword:00000001\n",                             // a value without a name
        "[HKEY_LOCAL_MACHINE\\A]\n\"X\"=dword:1\n",      // too few digits
        "[HKEY_LOCAL_MACHINE\\A]\n\"X\"=string:hello\n", // unknown type
        "[HKEY_LOCAL_MACHINE\\A\n",                      // unclosed section
        "[HKEY_LOCAL_MACHINE\\A]\n\"X=dword:00000001\n", // unclosed name
        "\x01\x02\xff\xfe garbage",
    };
    for (const char* text : garbled)
    {
        std::ofstream(SettingsFile(), std::ios::binary) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n" << text;
        RegistryReload();
        ::testing::internal::CaptureStderr();
        CRegistryKey key;
        EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept"), 0) << text;
        std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("garbled"), std::string::npos) << text;
    }
    // The first write keeps the garbled file aside, then writes a sound one.
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kProgramKey), 1);
    ASSERT_EQ(key.WriteDWORD("Language", 3), 1);
    EXPECT_TRUE(fs::exists(SettingsFile().string() + ".bad"));
    RegistryReload();
    uint32_t value = 0;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKey), 1);
    EXPECT_EQ(key.ReadDWORD("Language", &value), 1);
    EXPECT_EQ(value, 3u);
}

TEST_F(Registry, CommentsAndBlankLinesAreNotGarbage)
{
    fs::create_directories(folder / "QuillonII");
    std::ofstream(SettingsFile())
        << "; written by hand\n\n# another comment\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n"
        << "  \"Quote\\\"d\"=dword:0000002a\r\n";
    RegistryReload();
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\A"), 1);
    uint32_t value = 0;
    EXPECT_EQ(key.ReadDWORD("Quote\"d", &value), 1);
    EXPECT_EQ(value, 42u);
}
} // namespace

/*
 * Exercises the settings store through both of its interfaces: CRegistryKey, which answers 1 or 0
 * and keeps a status number, and the Reg calls, which return error codes and report sizes. Most
 * tests write values or plant a hand-made file, call RegistryReload so the store forgets what it
 * holds in memory, then read back what the file alone gives. The store is shared by the whole
 * process and loads lazily, so a reload has no visible effect until the next use. The fixture
 * therefore redirects the settings folder before the first use and reloads around each test.
 */
#include "platform/registry/Registry.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/RegistryKey.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* const kDeviceSettings = "SOFTWARE\\Hollinby\\Quillon II\\Device Settings\\";
const char* const kProgramKey = "SOFTWARE\\Hollinby\\Quillon II\\";

// Each test gets its own settings folder.
class Registry : public ::testing::Test
{
protected:
    // Runs after the members are built, so the folder is already redirected when the store forgets
    // what an earlier test loaded.
    void SetUp() override { RegistryReload(); }
    // The store loads again, lazily, once the settings folder is back.
    void TearDown() override { RegistryReload(); }
    // Spelled out here rather than asked of the store, so that the first test can compare the two
    // paths.
    fs::path SettingsFile() const { return folder / "QuillonII" / "registry.ini"; }
    // Reads the raw text past the store. A file that cannot be opened gives an empty string, which
    // makes the searches for expected text fail.
    std::string ReadSettings() const
    {
        std::ifstream in(SettingsFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // takes its path from this one.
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
        // The top bit is set, so a signed conversion on the way to the file or back would change
        // the value.
        EXPECT_EQ(key.WriteDWORD("DrawDistance", 0xFFFFFFFEu), 1);
        EXPECT_EQ(key.WriteDWORD("shadows", 0), 1); // names compare without case: this replaces Shadows
    }
    // No save is asked for: once the key has gone out of scope, its values must already be in the
    // file.
    EXPECT_EQ(std::string(RegistryFilePath()), SettingsFile().string());
    const std::string text = ReadSettings();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Hollinby\\Quillon II\\Device Settings]"),
              std::string::npos);
    EXPECT_NE(text.find("\"DrawDistance\"=dword:fffffffe"), std::string::npos);
    // No temporary file is left behind by the atomic write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "QuillonII"), fs::directory_iterator()), 1);

    RegistryReload();
    CRegistryKey key;
    // Differs from kDeviceSettings in case and lacks the final backslash, yet must reach the same
    // key.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "software\\hollinby\\QUILLON II\\device settings"), 1);
    // Starts at neither stored value, so a read that claims success without storing the 0 is
    // noticed.
    uint32_t value = 7;
    EXPECT_EQ(key.ReadDWORD("SHADOWS", &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(key.ReadDWORD("DrawDistance", &value), 1);
    EXPECT_EQ(value, 0xFFFFFFFEu);
    // The keys above a created key exist too.
    CRegistryKey above;
    EXPECT_EQ(above.Open(HKEY_LOCAL_MACHINE, kProgramKey), 1);
}

// Walks the status numbers: -1 when no key is open, -2 when the key to open does not exist, -3
// when a key cannot be created, -4 when a value cannot be read, and 1 after success. The calls
// themselves answer only 1 or 0, so the status is what tells the failures apart.
TEST_F(Registry, StatusNumbersTellWhatFailed)
{
    CRegistryKey key;
    uint32_t value = 1234;
    EXPECT_EQ(key.ReadDWORD("Language", &value), 0);
    EXPECT_EQ(key.GetStatus(), -1);
    // A failed read leaves the variable alone, so a caller can put a default in it beforehand.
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
    // The unnamed stream closes at the end of the statement, so the obstacle is on disk before the
    // store looks for its folder.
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
    // The zero and the byte above 0x7f would show up storage that treats the bytes as text.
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
    // Goes in as the room available, 16, and must come back as the bytes stored, 6.
    uint32_t size = sizeof back;
    uint32_t type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "blob", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(0, memcmp(back, bytes, 6));
    RegCloseKey(key);
}

// Each bad text follows a sound section named Kept. If the loader held on to what it had parsed
// before the bad line, Kept would open; it must not, so one bad line discards the whole file.
TEST_F(Registry, AGarbledFileReadsAsEmptyAndIsKeptAside)
{
    // Opening an output stream does not create folders, and the store has not saved anything here
    // yet.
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
        // Loading waits for the Open below, so the warning is printed while stderr is being
        // captured and not during the reload above.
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
    // The object was never closed after Create, so this also checks that Open works on one already
    // in use.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kProgramKey), 1);
    EXPECT_EQ(key.ReadDWORD("Language", &value), 1);
    EXPECT_EQ(value, 3u);
}

TEST_F(Registry, CommentsAndBlankLinesAreNotGarbage)
{
    fs::create_directories(folder / "QuillonII");
    // Mixes both line endings, leading spaces and an escaped quote. The last line must give the
    // name Quote"d and the value 0x2a, which is 42.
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

// Values up to the largest the store takes (1 MiB) and names up to 16383
// characters come back after a reload, however long their line in the file;
// anything larger is refused when it is set, with a message, and the file
// stays readable.
TEST_F(Registry, LongValuesAndNamesSurviveAReloadAndLargerOnesAreRefused)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Long", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The last size is the limit itself, 1048576 bytes; one byte more is refused further down.
    const uint32_t sizes[] = {2730, 2731, 2732, 8192, 100000, 1u << 20};
    // Builds contents that can be made again after the reload instead of being kept. The first
    // byte is the size modulo 256, so 2730 starts at 170 and 2731 at 171, and mixing up those
    // neighbours would be seen.
    auto Bytes = [](uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7 + size);
        return bytes;
    };
    // The temporary vector and name live until the whole call has returned, so the pointers passed
    // stay valid during it.
    for (uint32_t size : sizes)
        ASSERT_EQ(RegSetValueExA(key, ("V" + std::to_string(size)).c_str(), 0, REG_BINARY, Bytes(size).data(),
                                 size),
                  ERROR_SUCCESS)
            << size;
    // With a backslash before each quote, the name alone takes 32766 characters in the file.
    const std::string longName(16383, '"'); // every character escaped in the file
    const uint32_t one = 1;
    ASSERT_EQ(RegSetValueExA(key, longName.c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&one), 4),
              ERROR_SUCCESS);

    std::vector<std::string> errors;
    // The lambda captures nothing, so that it can be passed as a plain function; the vector
    // reaches it through the context pointer. The binding returned is needed to restore the
    // earlier sink.
    LogSinkBinding previous = LogSetSink(
        [](LogSeverity severity, const char*, const char* text, void* context)
        {
            if (severity == LogSeverity::Error)
                static_cast<std::vector<std::string>*>(context)->push_back(text);
        },
        &errors);
    std::vector<uint8_t> tooLarge((1u << 20) + 1);
    EXPECT_EQ(RegSetValueExA(key, "TooLarge", 0, REG_BINARY, tooLarge.data(), uint32_t(tooLarge.size())),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, std::string(16384, 'n').c_str(), 0, REG_DWORD,
                             reinterpret_cast<const uint8_t*>(&one), 4),
              ERROR_INVALID_PARAMETER);
    // Restored before the first ASSERT that follows: a failed ASSERT returns at once and would
    // leave the sink pointing at a vector that no longer exists.
    LogSetSink(previous.sink, previous.context);
    // One message for each refusal, in call order: the first names the value, the second gives the
    // length of the name.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("TooLarge"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("16384"), std::string::npos) << errors[1];
    RegCloseKey(key);

    RegistryReload();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Long", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (uint32_t size : sizes)
    {
        // One byte more than needed, so the returned count has to change from size + 1 to size; a
        // count left as it was fails the check.
        std::vector<uint8_t> back(size + 1);
        uint32_t got = uint32_t(back.size());
        ASSERT_EQ(
            RegQueryValueExA(key, ("V" + std::to_string(size)).c_str(), nullptr, nullptr, back.data(), &got),
            ERROR_SUCCESS)
            << size;
        ASSERT_EQ(got, size);
        back.resize(size);
        EXPECT_TRUE(back == Bytes(size)) << size;
    }
    uint32_t value = 0, got = 4;
    EXPECT_EQ(
        RegQueryValueExA(key, longName.c_str(), nullptr, nullptr, reinterpret_cast<uint8_t*>(&value), &got),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    // The refused value must have left no entry behind, not even an empty one.
    EXPECT_EQ(RegQueryValueExA(key, "TooLarge", nullptr, nullptr, nullptr, &got), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // A line longer than any the store writes is garbage.
    std::ofstream(SettingsFile(), std::ios::binary)
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"X\"=hex(3):" << std::string(4u << 20, 'a') << "\n";
    RegistryReload();
    ::testing::internal::CaptureStderr();
    CRegistryKey kept;
    EXPECT_EQ(kept.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept"), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("garbled at line 2"), std::string::npos);
}

TEST_F(Registry, AnEmptyValueReadsAsNoBytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Nothing", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // The first round reads the value from memory, the second from the file after the reload. The
    // key handle is not opened again, so it must also stay usable across a reload.
    for (int32_t reload = 0; reload < 2; ++reload)
    {
        // The nines show whether anything was copied: the size drops from 4 to 0 and the buffer
        // must stay untouched.
        uint8_t back[4] = {9, 9, 9, 9};
        uint32_t size = sizeof back;
        uint32_t type = 0;
        EXPECT_EQ(RegQueryValueExA(key, "Nothing", nullptr, &type, back, &size), ERROR_SUCCESS) << reload;
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, REG_BINARY);
        EXPECT_EQ(back[0], 9);
        RegistryReload();
    }
    RegCloseKey(key);
}

// Temporary files of saves that were killed before their rename go at the
// next load; the file of a process that still runs (it may be writing) stays.
TEST_F(Registry, TemporariesOfInterruptedSavesAreRemoved)
{
    const fs::path settingsFolder = folder / "QuillonII";
    fs::create_directories(settingsFolder);
    // A child that exits at once provides a process number that was real but no longer runs. It
    // leaves through _exit so that the exit handlers and buffered output inherited from the test
    // program are not run twice.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, an ended child still occupies its process number and could pass for
    // running.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string base = SettingsFile().string();
    const std::string dead = base + ".tmp." + std::to_string(child);
    // The parent of the test program stands in for another process that is still running.
    const std::string live = base + ".tmp." + std::to_string(getppid());
    // The ending is not a process number, so the file cannot be tied to an ended save and must be
    // left alone.
    const std::string other = base + ".tmp.notapid";
    for (const std::string& path : {dead, live, other})
        std::ofstream(path) << "[HKEY_LOCAL_MACHINE\\Half";

    RegistryReload();
    RegistryFilePath(); // loads
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));

    // Left again while the store is loaded: the next save takes it away.
    std::ofstream(dead) << "[HKEY_LOCAL_MACHINE\\Half";
    CRegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kProgramKey), 1);
    EXPECT_FALSE(fs::exists(dead));
    fs::remove(live);
    fs::remove(other);
}
} // namespace

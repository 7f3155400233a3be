/*
 * Loads a real plug-in, TestLevel.so, through calls shaped like the Windows ones, and checks which
 * names reach it, what it exports and which files are refused. The plug-in folder set by
 * SetPluginFolder outlives a test, so each test sets the folder it needs first, and those that
 * point it elsewhere set it back at their end. A name is turned into a path in that folder, the
 * file there is loaded, and ModuleLastError gives the reason when that fails.
 */
#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const std::string kPlugins = BinaryDir() + "/tests/plugins";
}

TEST(Module, DataNamesMapOntoThePluginFolderOnly)
{
    SetPluginFolder(kPlugins.c_str());
    char path[4096];
    const std::string expected = kPlugins + "/TestLevel.so";
    // Neither the case of the name nor a missing .dll matters: all four give the same path, in the
    // file's own spelling.
    for (const char* name : {"TestLevel.dll", "TESTLEVEL.DLL", "testlevel.Dll", "TestLevel"})
    {
        ASSERT_EQ(PluginPathForName(name, path, sizeof(path)), 1) << name;
        EXPECT_EQ(std::string(path), expected) << name;
    }
    // All but the last are refused for their form, even where TestLevel.so would be found by the
    // base name; Missing.dll is well formed but has no file.
    for (const char* name : {"", "../plugins/TestLevel.dll", "/tmp/TestLevel.dll", "sub/TestLevel.dll",
                             "sub\\TestLevel.dll", "C:TestLevel.dll", ".TestLevel.dll", "Missing.dll"})
    {
        EXPECT_EQ(PluginPathForName(name, path, sizeof(path)), 0) << name;
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    // "TestLevel.so" alone takes 12 characters and a terminator, so 8 bytes cannot hold the path
    // whatever the folder.
    EXPECT_EQ(PluginPathForName("TestLevel.dll", path, 8), 0) << "a path that does not fit is refused";
}

TEST(Module, LoadsByAbsolutePathAndExportsOnlyLevelSetup)
{
    SetPluginFolder(kPlugins.c_str());
    ModuleHandle module = LoadLibraryA("TestLevel.dll");
    ASSERT_NE(module, nullptr) << ModuleLastError();
    void* setup = GetProcAddress(module, "LevelSetup");
    EXPECT_NE(setup, nullptr);
    EXPECT_EQ(ModuleContainsAddress(module, setup), 1);
    EXPECT_EQ(ModuleContainsAddress(module, reinterpret_cast<const void*>(&LoadLibraryA)), 0);
    // The mangled form of LevelFrameLogic is asked for too, since a C++ function would be exported
    // under that name and the plain one would miss it.
    for (const char* hidden : {"LevelFrameLogic", "g_Script", "_Z15LevelFrameLogicv", "g_LevelDescription"})
        EXPECT_EQ(GetProcAddress(module, hidden), nullptr) << hidden;
    EXPECT_EQ(FreeLibrary(module), 1);
    EXPECT_EQ(FreeLibrary(nullptr), 0);
}

TEST(Module, TheFloatingPointEnvironmentSurvivesTheLoad)
{
    SetPluginFolder(kPlugins.c_str());
    const int before = std::fegetround();
    // Upward is not the default rounding, so a load that reset the environment to round-to-nearest
    // would be noticed.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    ModuleHandle module = LoadLibraryA("TestLevel.dll");
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // Restored before the assertion below, which leaves the test on failure and would let upward
    // rounding leak into later tests.
    std::fesetround(before);
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
}

TEST(Module, TheSearchPathIsNeverUsed)
{
    // A folder that holds nothing: a name that the library search path
    // would find (the C library itself) must not load.
    SetPluginFolder((BinaryDir() + "/tests").c_str());
    EXPECT_EQ(LoadLibraryA("libc.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);
    SetPluginFolder(kPlugins.c_str());
}

// A plug-in file cut inside what the loader maps, or no ELF library at all, is
// refused before it is loaded, with the reason; the whole file still loads.
TEST(Module, ACutOrForeignPluginFileIsRefusedBeforeItIsLoaded)
{
    PrivateFolder folder("modulecut", "Q2_MODULE_TEST_FOLDER");
    std::ifstream in(kPlugins + "/TestLevel.so", std::ios::binary);
    const std::vector<char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    // Where the last loaded segment's bytes end in the file.
    Elf64_Ehdr header;
    // Copied out because a char buffer promises no alignment for the ELF structures.
    std::memcpy(&header, whole.data(), sizeof header);
    size_t loadedEnd = 0;
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        std::memcpy(&segment, whole.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // The size in the file is used, not the size in memory, because zero-filled data takes up
        // no bytes in the file.
        if (segment.p_type == PT_LOAD)
            loadedEnd = std::max<size_t>(loadedEnd, segment.p_offset + segment.p_filesz);
    }
    ASSERT_GT(loadedEnd, 4096u);
    struct Case
    {
        const char* name;
        std::vector<char> bytes;
        const char* reason;
    };
    // 64 bytes hold the whole ELF header but no program headers; the next case lacks only the last
    // 16 loaded bytes; the text is longer than a header, so its content and not its length
    // decides.
    const std::vector<Case> cases = {
        {"Header", std::vector<char>(whole.begin(), whole.begin() + 64), "cut short"},
        {"Segment", std::vector<char>(whole.begin(), whole.begin() + std::ptrdiff_t(loadedEnd - 16)),
         "cut short"},
        {"Text", std::vector<char>(5000, 'x'), "not a 64-bit ELF"},
        {"Whole", whole, nullptr},
    };
    SetPluginFolder(folder.Path().c_str());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the load reads it.
        std::ofstream(folder.Path() / (std::string(c.name) + ".so"), std::ios::binary)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        ModuleHandle module = LoadLibraryA((std::string(c.name) + ".dll").c_str());
        if (!c.reason)
        {
            EXPECT_NE(module, nullptr) << ModuleLastError();
            FreeLibrary(module);
            continue;
        }
        EXPECT_EQ(module, nullptr);
        EXPECT_NE(std::string(ModuleLastError()).find(c.reason), std::string::npos) << ModuleLastError();
    }
    SetPluginFolder(kPlugins.c_str());
}

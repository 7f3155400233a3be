#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace
{
const std::string kPlugins = BinaryDir() + "/tests/plugins";
}

TEST(Module, DataNamesMapOntoThePluginFolderOnly)
{
    SetPluginFolder(kPlugins.c_str());
    char path[4096];
    const std::string expected = kPlugins + "/TestLevel.so";
    for (const char* name : {"TestLevel.dll", "TESTLEVEL.DLL", "testlevel.Dll", "TestLevel"})
    {
        ASSERT_EQ(PluginPathForName(name, path, sizeof(path)), 1) << name;
        EXPECT_EQ(std::string(path), expected) << name;
    }
    for (const char* name : {"", "../plugins/TestLevel.dll", "/tmp/TestLevel.dll", "sub/TestLevel.dll",
                             "sub\\TestLevel.dll", "C:TestLevel.dll", ".TestLevel.dll", "Missing.dll"})
    {
        EXPECT_EQ(PluginPathForName(name, path, sizeof(path)), 0) << name;
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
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
    for (const char* hidden : {"LevelFrameLogic", "g_Script", "_Z15LevelFrameLogicv", "g_LevelDescription"})
        EXPECT_EQ(GetProcAddress(module, hidden), nullptr) << hidden;
    EXPECT_EQ(FreeLibrary(module), 1);
    EXPECT_EQ(FreeLibrary(nullptr), 0);
}

TEST(Module, TheFloatingPointEnvironmentSurvivesTheLoad)
{
    SetPluginFolder(kPlugins.c_str());
    const int before = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    ModuleHandle module = LoadLibraryA("TestLevel.dll");
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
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

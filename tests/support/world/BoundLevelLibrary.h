#pragma once
// A level-script library (built beside the program) loaded for a test, with
// the recording table standing in for the game: Bind runs its LevelSetup as
// the game does at a level start.

#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <string>

class BoundLevelLibrary : public ::testing::Test
{
protected:
    // The folder is taken under the build folder: the game's plug-ins, or the
    // tests' own ("/tests/plugins").
    explicit BoundLevelLibrary(const char* library, const char* folder = "/Levels")
        : m_library(library), m_folder(folder)
    {
    }

    void SetUp() override
    {
        SetPluginFolder((BinaryDir() + m_folder).c_str());
        module = LoadLibraryA(m_library.c_str());
        ASSERT_NE(module, nullptr) << ModuleLastError();
        setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
        ASSERT_NE(setup, nullptr);
        // The library's version check passes.
        fake.SetAnswer(0, 1);
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }
    // The calls the bind makes stay recorded.
    void Bind()
    {
        fake.Clear();
        callbacks = setup(fake.Table());
        ASSERT_NE(callbacks, nullptr);
    }

    CRecordingScriptTable fake;
    ModuleHandle module = nullptr;
    LevelSetupFunction setup = nullptr;
    LevelCallbacks* callbacks = nullptr;

private:
    std::string m_library;
    std::string m_folder;
};

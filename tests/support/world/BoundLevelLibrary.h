#pragma once
// A level-script library (built beside the program) loaded for a test, with
// the recording table standing in for the game: Bind runs its LevelSetup as
// the game does at a level start.

#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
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

    // One 32-bit word of a saved state (at its byte offset in the state), the
    // value it is damaged to and the field the refusal names.
    struct DamagedWord
    {
        size_t offset;
        uint32_t word;
        const char* field;
    };
    // For each damaged word in turn, the state saved now with that word
    // damaged is loaded by the library bound afresh as a restored game: the
    // load refuses it with the reason naming the field, having asked the
    // game for nothing but the clock, and the state stays the one a fresh
    // bind gives. The undamaged state then loads.
    void ExpectDamagedStatesRefused(std::initializer_list<DamagedWord> damaged)
    {
        for (const DamagedWord& d : damaged)
            ExpectDamagedStateRefused(d.offset, d.word, d.field);
    }
    void ExpectDamagedStateRefused(size_t offset, uint32_t word, const char* field)
    {
        SCOPED_TRACE(field);
        constexpr size_t SLOT = LEVEL_SCRIPT_SAVE_SLOT_BYTES;
        uint8_t saved[SLOT] = {};
        ASSERT_EQ(callbacks->LevelSaveState(saved), saved + SLOT);
        uint8_t damaged[SLOT];
        std::memcpy(damaged, saved, SLOT);
        std::memcpy(damaged + offset, &word, sizeof word);
        fake.SetAnswer(SLOT_RESTORING_GAME, 1);
        Bind();
        const size_t size = size_t(callbacks->LevelStateSize());
        uint8_t fresh[SLOT] = {};
        callbacks->LevelSaveState(fresh);
        fake.Clear();
        EXPECT_EQ(callbacks->LevelLoadState(damaged), nullptr);
        const std::string reason(reinterpret_cast<const char*>(damaged),
                                 strnlen(reinterpret_cast<const char*>(damaged), SLOT));
        EXPECT_EQ(reason.rfind(std::string(field) + " is ", 0), 0u) << reason;
        for (const ScriptCall& call : fake.calls)
            EXPECT_EQ(call.slot, SLOT_GAME_CLOCK) << "the refused state made the library call the game";
        uint8_t after[SLOT] = {};
        callbacks->LevelSaveState(after);
        EXPECT_EQ(std::memcmp(after, fresh, size), 0) << "a refused state changed the library's state";
        EXPECT_EQ(callbacks->LevelLoadState(saved), saved + SLOT) << "the undamaged state is refused";
    }
    static uint32_t FloatWord(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }

    CRecordingScriptTable fake;
    ModuleHandle module = nullptr;
    LevelSetupFunction setup = nullptr;
    LevelCallbacks* callbacks = nullptr;

private:
    static constexpr int32_t SLOT_GAME_CLOCK = 48;
    static constexpr int32_t SLOT_RESTORING_GAME = 307;

    std::string m_library;
    std::string m_folder;
};

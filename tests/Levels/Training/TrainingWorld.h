#pragma once
// A training library bound to the recording table, with a small world behind
// the table's answers: a game clock, speakers who talk for a while after
// UnitSay, the dead and the missing, and per-object answers for the slots a
// course asks about. Frames run at 40 ms, as the walker plays them.

#include "platform/module/Module.h"
#include "support/files/CheckoutPaths.h"
#include "support/world/LevelScriptSlots.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace training_world
{
// Slots as the script function table numbers them.
enum : int32_t
{
    SLOT_GET_GAME_TIME = 48,
    SLOT_HAS_GAME_TIME_PASSED = 52,
    SLOT_UNIT_IS_IN_REGION = 105,
    SLOT_GRUNT_SPEAK = 208,
    SLOT_GET_PLAYER_UNIT_AREA = 294,
    SLOT_IS_IN_REGION = 297,
    SLOT_DOOR_SET_FLAGS = 333,
    SLOT_TARGET_SET_RAISED = 336,
    SLOT_NIGHT_VISION_OFF = 483,
    SLOT_GET_NAME_KEY = 568,
    SLOT_GRUNT_GET_AIM_DIRECTION = 631,
};

constexpr int32_t FRAME_MS = 40;

class TrainingWorld : public ::testing::Test
{
protected:
    void Load(const std::string& folder, const char* library)
    {
        SetPluginFolder((BinaryDir() + folder).c_str());
        module = LoadLibraryA(library);
        ASSERT_NE(module, nullptr) << ModuleLastError();
        setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
        ASSERT_NE(setup, nullptr);
        InstallWorld();
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }
    void Bind()
    {
        callbacks = setup(fake.Table());
        ASSERT_NE(callbacks, nullptr);
        Take();
    }

    // ---- The world behind the answers.

    int32_t now = 1000;
    int32_t lineLength = 1500;     // how long a said line plays
    std::set<HLOID> missing, dead; // UnitIsDead answers 1 for both
    std::set<HLOID> mute;          // UnitSay makes no sound for these
    std::map<HLOID, int32_t> talkingUntil;
    std::map<HLOID, ScriptVector3> positions;
    float aimPitch = 0.0f;
    // Answers by slot and first two arguments; slots without an entry answer
    // their default.
    std::map<std::tuple<int32_t, int64_t, int64_t>, int64_t> answers;
    std::map<int32_t, int64_t> defaults;

    void Set(int32_t slot, int64_t a0, int64_t a1, int64_t value) { answers[{slot, a0, a1}] = value; }
    // Whatever the second argument.
    void Set(int32_t slot, int64_t a0, int64_t value) { answers[{slot, a0, ANY}] = value; }
    static constexpr int64_t ANY = INT64_MIN;
    void Default(int32_t slot, int64_t value)
    {
        defaults[slot] = value;
        Keyed(slot);
    }
    // The slot answers from the table above.
    void Keyed(int32_t slot)
    {
        fake.SetHook(slot,
                     [this, slot](const ScriptCall& call)
                     {
                         auto found = answers.find({slot, call.Int(0), call.Int(1)});
                         if (found == answers.end())
                             found = answers.find({slot, call.Int(0), ANY});
                         const int64_t value = found != answers.end()
                                                   ? found->second
                                                   : (defaults.count(slot) ? defaults[slot] : 0);
                         fake.SetAnswer(slot, value);
                     });
    }

    int32_t Talking(HLOID unit) const
    {
        auto it = talkingUntil.find(unit);
        return it != talkingUntil.end() && it->second > now;
    }

    void InstallWorld()
    {
        fake.SetHook(SLOT_GET_GAME_TIME,
                     [this](const ScriptCall&) { fake.SetAnswer(SLOT_GET_GAME_TIME, now); });
        fake.SetHook(SLOT_HAS_GAME_TIME_PASSED, [this](const ScriptCall& call)
                     { fake.SetAnswer(SLOT_HAS_GAME_TIME_PASSED, int32_t(call.Int(0)) < now); });
        fake.SetHook(SLOT_UNIT_SAY,
                     [this](const ScriptCall& call)
                     {
                         const HLOID unit = HLOID(call.Int(0));
                         if (missing.count(unit) || Talking(unit))
                             return;
                         said.push_back({unit, int32_t(call.Int(1)), now});
                         if (!mute.count(unit))
                             talkingUntil[unit] = now + lineLength;
                     });
        fake.SetHook(SLOT_UNIT_IS_SPEAKING,
                     [this](const ScriptCall& call)
                     {
                         const HLOID unit = HLOID(call.Int(0));
                         fake.SetAnswer(SLOT_UNIT_IS_SPEAKING, missing.count(unit) ? 1 : Talking(unit));
                     });
        fake.SetHook(SLOT_UNIT_IS_DEAD,
                     [this](const ScriptCall& call)
                     {
                         const HLOID unit = HLOID(call.Int(0));
                         fake.SetAnswer(SLOT_UNIT_IS_DEAD, missing.count(unit) || dead.count(unit));
                     });
        fake.SetHook(SLOT_UNIT_GET_POSITION,
                     [this](const ScriptCall& call)
                     {
                         auto it = positions.find(HLOID(call.Int(0)));
                         fake.SetAnswerVector(SLOT_UNIT_GET_POSITION, it != positions.end()
                                                                          ? it->second
                                                                          : ScriptVector3{0.0f, 0.0f, 0.0f});
                     });
        fake.SetHook(SLOT_GRUNT_GET_AIM_DIRECTION,
                     [this](const ScriptCall& call)
                     {
                         float* out = static_cast<float*>(const_cast<void*>(call.Pointer(0)));
                         if (out)
                         {
                             out[0] = aimPitch;
                             out[1] = out[2] = 0.0f;
                         }
                         fake.SetAnswerPointer(SLOT_GRUNT_GET_AIM_DIRECTION, out);
                     });
    }

    // ---- What the script did, kept across frames.

    struct Said
    {
        HLOID speaker;
        int32_t line;
        int32_t at;
    };
    std::vector<Said> said;
    std::vector<ScriptCall> log; // every call since the last Take
    std::vector<ScriptCall> kept;

    // Moves the recorded calls into the log; the slots named by Keep stay in
    // `kept` for the whole test.
    std::set<int32_t> keepSlots = {SLOT_END_MISSION, SLOT_GRUNT_SPEAK, SLOT_NIGHT_VISION_OFF};
    void Take()
    {
        log = std::move(fake.calls);
        fake.Clear();
        for (const ScriptCall& call : log)
            if (keepSlots.count(call.slot))
                kept.push_back(call);
    }

    int32_t Event(int32_t code, std::vector<int32_t> block)
    {
        block.resize(std::max<size_t>(block.size(), 24), 0);
        const int32_t result = callbacks->LevelEvent(code, block.data());
        lastBlock = block;
        return result;
    }
    std::vector<int32_t> lastBlock;

    // One frame: the clock moves on, the script runs, the player reacts.
    std::function<void()> react;
    void Frame()
    {
        now += FRAME_MS;
        callbacks->LevelUpdate();
        Take();
        if (react)
        {
            react();
            // The frame's log holds what the player's actions made happen too.
            std::vector<ScriptCall> frame = std::move(log);
            Take();
            frame.insert(frame.end(), log.begin(), log.end());
            log = std::move(frame);
        }
    }
    void RunFor(int32_t ms)
    {
        for (int32_t end = now + ms; now < end;)
            Frame();
    }
    // Frames until the condition holds; false after the limit.
    bool RunUntil(const std::function<bool()>& done, int32_t limitMs)
    {
        for (int32_t end = now + limitMs; now < end;)
        {
            Frame();
            if (done())
                return true;
        }
        return false;
    }

    bool HasSaid(int32_t line) const
    {
        for (const Said& s : said)
            if (s.line == line)
                return true;
        return false;
    }
    int32_t Ended() const
    {
        for (const ScriptCall& call : kept)
            if (call.slot == SLOT_END_MISSION)
                return int32_t(call.Int(0));
        return 0;
    }
    size_t CountKept(int32_t slot) const
    {
        size_t n = 0;
        for (const ScriptCall& call : kept)
            n += call.slot == slot;
        return n;
    }
    // This frame's calls of the slot whose first argument is the value.
    bool Called(int32_t slot, int64_t first) const
    {
        for (const ScriptCall& call : log)
            if (call.slot == slot && call.Int(0) == first)
                return true;
        return false;
    }
    bool Prompted(uint32_t text) const { return Called(SLOT_SHOW_MESSAGE, int32_t(text)); }
    std::vector<HLOID> Raised() const
    {
        std::vector<HLOID> raised;
        for (const ScriptCall& call : log)
            if (call.slot == SLOT_TARGET_SET_RAISED && call.Float(1) != 0.0)
                raised.push_back(HLOID(call.Int(0)));
        return raised;
    }

    CRecordingScriptTable fake;
    ModuleHandle module = nullptr;
    LevelSetupFunction setup = nullptr;
    LevelCallbacks* callbacks = nullptr;
};
} // namespace training_world

#pragma once
// A script function table that records every call a level script makes, in
// order and with its arguments, and answers each slot as a test scripts it.
// Made from the same slot list as the game's table, so every slot exists with
// its real signature.

#include "script/LevelScriptInterface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScriptArg
{
    enum Kind : uint8_t
    {
        INT,
        FLOAT,
        POINTER,
        TEXT,
    };
    Kind kind = INT;
    int64_t i = 0;
    double f = 0.0;
    const void* p = nullptr;
    std::string text; // TEXT: the characters; a formatted slot's text after formatting
};

struct ScriptCall
{
    int32_t slot = -1;
    std::vector<ScriptArg> args;

    int64_t Int(size_t n) const { return n < args.size() ? args[n].i : 0; }
    double Float(size_t n) const { return n < args.size() ? args[n].f : 0.0; }
    const void* Pointer(size_t n) const { return n < args.size() ? args[n].p : nullptr; }
    std::string Text(size_t n) const { return n < args.size() ? args[n].text : std::string(); }
};

// What a slot answers: an integer, a float, a pointer or a vector, whichever
// the slot's result type takes.
struct ScriptAnswer
{
    int64_t i = 0;
    double f = 0.0;
    void* p = nullptr;
    ScriptVector3 v = {0.0f, 0.0f, 0.0f};
};

class CRecordingScriptTable
{
public:
    // Becomes the table that receives the calls (one at a time).
    CRecordingScriptTable();
    ~CRecordingScriptTable();
    CRecordingScriptTable(const CRecordingScriptTable&) = delete;
    CRecordingScriptTable& operator=(const CRecordingScriptTable&) = delete;

    const ScriptFunctionTable* Table() const;

    // Calls in order.
    std::vector<ScriptCall> calls;

    std::vector<int32_t> Slots() const;
    size_t Count(int32_t slot) const;
    // The first call of the slot, or null.
    const ScriptCall* Find(int32_t slot) const;
    void Clear() { calls.clear(); }

    void SetAnswer(int32_t slot, int64_t value);
    void SetAnswerFloat(int32_t slot, double value);
    void SetAnswerPointer(int32_t slot, void* value);
    void SetAnswerVector(int32_t slot, ScriptVector3 value);
    // Runs inside the slot's call, after it is recorded (a hook may raise
    // level events, as the game does from inside some slots).
    void SetHook(int32_t slot, std::function<void(const ScriptCall&)> hook);

    // Used by the generated slot bodies.
    static CRecordingScriptTable* Current();
    void Record(ScriptCall call);
    const ScriptAnswer& Answer(int32_t slot) const { return m_answers[slot]; }

private:
    ScriptAnswer m_answers[LEVEL_SCRIPT_SLOT_COUNT];
    std::function<void(const ScriptCall&)> m_hooks[LEVEL_SCRIPT_SLOT_COUNT];
    CRecordingScriptTable* m_previous = nullptr;
};

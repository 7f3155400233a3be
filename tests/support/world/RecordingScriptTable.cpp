/*
 * Gives every script slot a small static function that records its call, and gathers these
 * functions in one constant table. Such a function packs its arguments into a ScriptCall and
 * passes it to Finish, which hands it to the current CRecordingScriptTable and converts the stored
 * answer to the slot's result type. The functions carry no object, so they find the recorder
 * through s_current. Constructing a recorder makes it current and destroying it brings back the
 * one before, so recorders must go in the reverse order of their making.
 */
#include "support/world/RecordingScriptTable.h"

#include "script/ScriptFunctionTable.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace
{
CRecordingScriptTable* s_current = nullptr;

template <class T> ScriptArg ToArg(T value)
{
    ScriptArg arg;
    if constexpr (std::is_same_v<T, const char*>)
    {
        arg.kind = ScriptArg::TEXT;
        arg.p = value;
        // A std::string cannot be built from null, so null text is kept as empty; p still tells
        // the two apart.
        arg.text = value ? value : "";
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        arg.kind = ScriptArg::FLOAT;
        arg.f = value;
    }
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    {
        arg.kind = ScriptArg::INT;
        arg.i = int64_t(value);
    }
    else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
    {
        arg.kind = ScriptArg::POINTER;
        arg.p = reinterpret_cast<const void*>(value);
    }
    else
    {
        arg.kind = ScriptArg::POINTER;
        arg.p = static_cast<const void*>(value);
    }
    return arg;
}

// Reads just the field that fits R, so an answer set through another field is not seen: a pointer
// slot ignores SetAnswer.
template <class R> R ToResult(const ScriptAnswer& answer)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, ScriptVector3>)
        return answer.v;
    else if constexpr (std::is_floating_point_v<R>)
        return R(answer.f);
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(answer.p);
    else
        return R(answer.i);
}

template <class R> R Finish(ScriptCall call)
{
    CRecordingScriptTable* table = CRecordingScriptTable::Current();
    if (!table)
    {
        // With no recorder alive the call is dropped and the script gets a zero value.
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }
    // Read before the move below empties the call. Record comes before Answer so that a hook can
    // set the answer to the very call it runs in.
    int32_t slot = call.slot;
    table->Record(std::move(call));
    return ToResult<R>(table->Answer(slot));
}

template <int N, class Function> struct FakeSlot;

template <int N, class R, class... A> struct FakeSlot<N, R(A...)>
{
    static R Call(A... args)
    {
        ScriptCall call;
        call.slot = N;
        (call.args.push_back(ToArg(args)), ...);
        return Finish<R>(std::move(call));
    }
};

// Slots with a variable list: one fixed argument (a format, whose text is
// kept formatted after it, or a text id) or none.
template <int N, class R, class A0> struct FakeSlot<N, R(A0, ...)>
{
    static R Call(A0 first, ...)
    {
        ScriptCall call;
        call.slot = N;
        call.args.push_back(ToArg(first));
        // For a format "Lives %d" with 3, argument 0 is "Lives %d" and argument 1 is "Lives 3".
        // Text past 1023 characters is cut. After a text id, the variable arguments are not
        // recorded, as nothing here tells their types.
        if constexpr (std::is_same_v<A0, const char*>)
        {
            char text[1024];
            va_list list;
            va_start(list, first);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::vsnprintf(text, sizeof(text), first ? first : "", list);
#pragma GCC diagnostic pop
            va_end(list);
            ScriptArg formatted;
            formatted.kind = ScriptArg::TEXT;
            formatted.text = text;
            call.args.push_back(formatted);
        }
        return Finish<R>(std::move(call));
    }
};

template <int N, class R> struct FakeSlot<N, R(...)>
{
    static R Call(...)
    {
        ScriptCall call;
        call.slot = N;
        return Finish<R>(std::move(call));
    }
};

constexpr ScriptFunctionTable MakeFakeTable()
{
    // The entries fill the members by position, so the list must keep the order of
    // ScriptFunctionTable.
    return ScriptFunctionTable{
#define SCRIPT_SLOT(number, name, result, args, kind, family)                                                \
    &FakeSlot<number, std::remove_pointer_t<ScriptFn_##name>>::Call,
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
    };
}

constinit const ScriptFunctionTable s_fakeTable = MakeFakeTable();
} // namespace

CRecordingScriptTable::CRecordingScriptTable() : m_previous(s_current)
{
    s_current = this;
    // The version check answers as the game does, so a library built with
    // another triple is refused here too.
    SetHook(0,
            [this](const ScriptCall& call) {
                // Runs at each call of slot 0 and overwrites an answer set beforehand; to force
                // another result, replace the hook.
                SetAnswer(0, ScriptVersionMatches(int32_t(call.Int(0)), int32_t(call.Int(1)),
                                                  int32_t(call.Int(2))));
            });
}

CRecordingScriptTable::~CRecordingScriptTable()
{
    s_current = m_previous;
}

const ScriptFunctionTable* CRecordingScriptTable::Table() const
{
    // The table is the same for all recorders: calls go to the current one, whichever object
    // handed it out.
    return &s_fakeTable;
}

CRecordingScriptTable* CRecordingScriptTable::Current()
{
    return s_current;
}

void CRecordingScriptTable::Record(ScriptCall call)
{
    int32_t slot = call.slot;
    calls.push_back(std::move(call));
    if (slot >= 0 && slot < LEVEL_SCRIPT_SLOT_COUNT && m_hooks[slot])
    {
        // Copy: the hook may record further calls and move the vector.
        ScriptCall recorded = calls.back();
        m_hooks[slot](recorded);
    }
}

std::vector<int32_t> CRecordingScriptTable::Slots() const
{
    std::vector<int32_t> slots;
    for (const ScriptCall& call : calls)
        slots.push_back(call.slot);
    return slots;
}

size_t CRecordingScriptTable::Count(int32_t slot) const
{
    size_t count = 0;
    for (const ScriptCall& call : calls)
        count += call.slot == slot;
    return count;
}

const ScriptCall* CRecordingScriptTable::Find(int32_t slot) const
{
    // The pointer leads into calls, so a later recorded call or Clear can leave it dangling.
    for (const ScriptCall& call : calls)
        if (call.slot == slot)
            return &call;
    return nullptr;
}

void CRecordingScriptTable::SetAnswer(int32_t slot, int64_t value)
{
    // Both number fields are filled, so the slot may return an integer or a float.
    m_answers[slot].i = value;
    m_answers[slot].f = double(value);
}

void CRecordingScriptTable::SetAnswerFloat(int32_t slot, double value)
{
    m_answers[slot].f = value;
    // An integer slot gets the value cut toward zero: 2.75 answers 2.
    m_answers[slot].i = int64_t(value);
}

void CRecordingScriptTable::SetAnswerPointer(int32_t slot, void* value)
{
    m_answers[slot].p = value;
}

void CRecordingScriptTable::SetAnswerVector(int32_t slot, ScriptVector3 value)
{
    m_answers[slot].v = value;
}

void CRecordingScriptTable::SetHook(int32_t slot, std::function<void(const ScriptCall&)> hook)
{
    // An empty function removes the hook, since Record tests it before calling.
    m_hooks[slot] = std::move(hook);
}

#pragma once
// Generic bodies for slots of the script function table, made from each
// slot's own function type so that every entry is called with exactly the
// signature it was declared with.

#include "script/LevelScriptInterface.h"

#include <type_traits>

// Reports, once per slot, that a library called a slot whose body is a
// stand-in that does nothing.
void ReportPendingScriptSlot(int32_t slot);

template <class Function> struct ScriptSlotFill;

template <class R, class... A> struct ScriptSlotFill<R(A...)>
{
    static R Empty(A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
    static R One(A...) { return R(1); }
    static R Zero(A...) { return R{}; }
    template <int N> static R Pending(A...)
    {
        ReportPendingScriptSlot(N);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

template <class R, class... A> struct ScriptSlotFill<R(A..., ...)>
{
    static R Empty(A..., ...)
    {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
    static R One(A..., ...) { return R(1); }
    static R Zero(A..., ...) { return R{}; }
    template <int N> static R Pending(A..., ...)
    {
        ReportPendingScriptSlot(N);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

#define SCRIPT_SLOT_FUNCTION_TYPE(name) std::remove_pointer_t<ScriptFn_##name>

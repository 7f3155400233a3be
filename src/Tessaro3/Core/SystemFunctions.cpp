#include "Tessaro3/Core/SystemFunctions.h"

#include "Tessaro3/Base/Log.h"
#include "platform/system/PlatformSystem.h"

#include <cfenv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// No channel is on in a normal run; a developer build changes the constant.
constexpr uint32_t g_DebugChannelMask = 0;

// Our developers' login names. Empty: no machine gets the extra diagnostics.
const char* const g_DeveloperNames[] = {nullptr};

fenv_t g_SavedFPEnvironment;
bool g_FPEnvironmentSaved = false;

constexpr uint32_t ROUNDING_BITS = FE_TONEAREST | FE_DOWNWARD | FE_UPWARD | FE_TOWARDZERO;
constexpr uint32_t EXCEPTION_BITS = FE_ALL_EXCEPT;
static_assert((ROUNDING_BITS & EXCEPTION_BITS) == 0, "control word fields overlap");

int ReportErrorV(const char* format, va_list args)
{
    // Nothing is shown, as in the shipped game, but the text must not be lost:
    // a failed load has to be visible in a log or a test run.
    LogMessageV(LogSeverity::Error, "", format, args);
    return 1;
}
} // namespace

int ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = ReportErrorV(format, args);
    va_end(args);
    return result;
}

int ReportError(int type, const char* format, ...)
{
    (void)type;
    va_list args;
    va_start(args, format);
    int result = ReportErrorV(format, args);
    va_end(args);
    return result;
}

void DebugTrace(const char* format, ...)
{
#ifdef NDEBUG
    (void)format;
#else
    va_list args;
    va_start(args, format);
    LogMessageV(LogSeverity::Info, "DebugTrace", format, args);
    va_end(args);
#endif
}

uint32_t IsDebugChannelOn(uint32_t bits)
{
    return bits & g_DebugChannelMask;
}

int IsDeveloperMachine()
{
    if (!g_DeveloperNames[0])
        return 0;
    char name[256];
    uint32_t size = sizeof name;
    if (!GetUserNameA(name, &size))
        return 0;
    for (const char* const* developer = g_DeveloperNames; *developer; ++developer)
        if (strcasecmp(name, *developer) == 0)
            return 1;
    return 0;
}

void SaveFPUControlWord()
{
    g_FPEnvironmentSaved = std::fegetenv(&g_SavedFPEnvironment) == 0;
}

void RestoreFPUControlWord()
{
    if (g_FPEnvironmentSaved)
        std::fesetenv(&g_SavedFPEnvironment);
}

uint32_t GetFPUControlWord()
{
    return (uint32_t(std::fegetround()) & ROUNDING_BITS) | (uint32_t(fegetexcept()) & EXCEPTION_BITS);
}

void SetFPUControlWord(uint32_t word)
{
    std::fesetround(int(word & ROUNDING_BITS));
    uint32_t trapped = word & EXCEPTION_BITS;
    fedisableexcept(int(EXCEPTION_BITS & ~trapped));
    if (trapped)
        feenableexcept(int(trapped));
}

/*
 * Builds the table of function pointers that level scripts call through, and remembers how the
 * last version check went. Every row of the slot list is expanded several times here, into a table
 * entry, a null check, a shared-slot count and a descriptive record, so one edit to the list
 * reaches all of them. For a bind, the check state is reset, the library calls slot 0, and the
 * accessors then tell the outcome.
 */
#include "script/ScriptFunctionTable.h"
#include "Tessaro3/Base/Log.h"

#include "script/ScriptSlotFill.h"

#include "Tessaro3/Core/SystemFunctions.h"

#include <atomic>
#include <cstdio>

#define SCRIPT_ENTRY_BUILT(number, name) &Script_##name
// The slot number is a template argument, so each pending slot gets its own body that can report
// which one was called.
#define SCRIPT_ENTRY_PENDING(number, name)                                                                   \
    &ScriptSlotFill<SCRIPT_SLOT_FUNCTION_TYPE(name)>::template Pending<number>
#define SCRIPT_ENTRY_EMPTY(number, name) &ScriptSlotFill<SCRIPT_SLOT_FUNCTION_TYPE(name)>::Empty
#define SCRIPT_ENTRY_RETURNS_ONE(number, name) &ScriptSlotFill<SCRIPT_SLOT_FUNCTION_TYPE(name)>::One
#define SCRIPT_ENTRY_RETURNS_ZERO(number, name) &ScriptSlotFill<SCRIPT_SLOT_FUNCTION_TYPE(name)>::Zero
// Null only until MakeScriptFunctionTable copies the partner's pointer over it.
#define SCRIPT_ENTRY_SHARED(number, name) nullptr

namespace
{
constexpr ScriptFunctionTable MakeScriptFunctionTable()
{
    // The entries are positional, so the rows of the list must stand in the order of the table's
    // members.
    ScriptFunctionTable table = {
#define SCRIPT_SLOT(number, name, result, args, kind, family) SCRIPT_ENTRY_##kind(number, name),
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
    };
    // Three pairs of slots were always one function each; libraries call
    // either number.
    table.StopSoundStream2 = table.StopSoundStream;
    table.GetUnitPointer2 = table.GetUnitPointer;
    table.SetSoundMute2 = table.SetSoundMute;
    return table;
}

constexpr ScriptFunctionTable kScriptFunctionTable = MakeScriptFunctionTable();

// No slot may be left empty: a library calling it would jump to address 0.
// (The undefined-behaviour sanitizer makes function addresses non-constant, so
// that build leaves the check to the tests.)
#if !defined(Q2_SANITIZE)
#define SCRIPT_SLOT(number, name, result, args, kind, family) &&(kScriptFunctionTable.name != nullptr)
// Each row adds one "&& (entry != nullptr)" to the leading true, so a single null entry stops the
// build.
static_assert(true
#include "script/ScriptSlots.def"
              ,
              "every slot of the script function table has an entry");
#undef SCRIPT_SLOT
#endif

constexpr int32_t CountSharedSlots()
{
    int32_t count = 0;
#define SCRIPT_SLOT(number, name, result, args, kind, family)                                                \
    count += (SCRIPT_SLOT_##kind == SCRIPT_SLOT_SHARED);
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
    return count;
}
// Marking a fourth row as shared stops the build here until its assignment is added and this
// number raised.
static_assert(CountSharedSlots() == 3, "the shared pairs are filled by hand above");

// One flag per slot, not cleared by a level change, so a pending slot is logged once in a run.
std::atomic<uint8_t> s_pendingReported[LEVEL_SCRIPT_SLOT_COUNT];

struct ScriptVersionCheck
{
    int32_t called = 0;
    int32_t accepted = 0;
    char message[256] = {};
};
ScriptVersionCheck s_versionCheck;
} // namespace

constinit const ScriptFunctionTable g_ScriptFunctionTable = kScriptFunctionTable;

// Looked up by slot number as a plain index, which holds only while the rows run from 0 upwards
// without a gap.
const ScriptSlotInfo g_ScriptSlotInfo[LEVEL_SCRIPT_SLOT_COUNT] = {
#define SCRIPT_SLOT(number, name, result, args, kind, family) {number, SCRIPT_SLOT_##kind, #name, #family},
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
};

void ReportPendingScriptSlot(int32_t slot)
{
    if (slot < 0 || slot >= LEVEL_SCRIPT_SLOT_COUNT)
        return;
    // The exchange hands back the old flag in one atomic step, so of two threads calling the same
    // slot together only one logs.
    if (s_pendingReported[slot].exchange(1) == 0)
        LogWarning("ReportPendingScriptSlot", "script function %d %s (%s) is a stand-in that does nothing",
                   slot, g_ScriptSlotInfo[slot].name, g_ScriptSlotInfo[slot].family);
}

int32_t CountPendingScriptSlots()
{
    int32_t count = 0;
    for (const ScriptSlotInfo& info : g_ScriptSlotInfo)
        count += info.kind == SCRIPT_SLOT_PENDING;
    return count;
}

// All three values must be equal; a table of the right version but one entry longer is still
// refused.
int32_t ScriptVersionMatches(int32_t major, int32_t minor, int32_t tableBytes)
{
    return major == LEVEL_SCRIPT_VERSION_MAJOR && minor == LEVEL_SCRIPT_VERSION_MINOR &&
           tableBytes == LEVEL_SCRIPT_TABLE_BYTES;
}

// Must come before each bind, or a library that never calls slot 0 would inherit the previous
// one's answer.
void ResetScriptVersionCheck()
{
    s_versionCheck = ScriptVersionCheck{};
}

int32_t ScriptVersionChecked()
{
    return s_versionCheck.called;
}

int32_t ScriptVersionAccepted()
{
    return s_versionCheck.called && s_versionCheck.accepted;
}

// Has three outcomes: a fixed text when slot 0 was never called, an empty string after a match,
// the formatted mismatch otherwise. The last two point into the shared state, so the next check or
// reset changes them.
const char* ScriptVersionMessage()
{
    if (!s_versionCheck.called)
        return "Level script did not check its interface version";
    return s_versionCheck.message;
}

// Slot 0. A library built against another table would call the wrong slots,
// so a mismatch is never let through: the answer is 0 and the binder refuses
// the library with this message.
extern "C" int32_t Script_CheckScriptVersion(int32_t major, int32_t minor, int32_t tableBytes)
{
    s_versionCheck.called = 1;
    s_versionCheck.accepted = ScriptVersionMatches(major, minor, tableBytes);
    if (s_versionCheck.accepted)
    {
        s_versionCheck.message[0] = '\0';
        return 1;
    }
    std::snprintf(s_versionCheck.message, sizeof(s_versionCheck.message),
                  "Level script is out of date and needs re-building : game version %d.%d:%d, script version "
                  "%d.%d:%d",
                  int(LEVEL_SCRIPT_VERSION_MAJOR), int(LEVEL_SCRIPT_VERSION_MINOR),
                  int(LEVEL_SCRIPT_TABLE_BYTES), int(major), int(minor), int(tableBytes));
    ReportError("%s\n", s_versionCheck.message);
    return 0;
}

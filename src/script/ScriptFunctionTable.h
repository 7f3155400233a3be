#pragma once
// The game's side of the script function table.

#include "script/LevelScriptInterface.h"

enum ScriptSlotKind : uint8_t
{
    SCRIPT_SLOT_BUILT,
    SCRIPT_SLOT_PENDING,
    SCRIPT_SLOT_EMPTY,
    SCRIPT_SLOT_RETURNS_ONE,
    SCRIPT_SLOT_RETURNS_ZERO,
    SCRIPT_SLOT_SHARED,
};

struct ScriptSlotInfo
{
    int16_t number;
    ScriptSlotKind kind;
    const char* name;
    const char* family;
};

// The table handed to every library for the whole run; never changed.
extern const ScriptFunctionTable g_ScriptFunctionTable;
extern const ScriptSlotInfo g_ScriptSlotInfo[LEVEL_SCRIPT_SLOT_COUNT];

// The game's bodies of the slots marked BUILT.
#define SCRIPT_DECLARE_BUILT(result, name, args) extern "C" result Script_##name args;
#define SCRIPT_DECLARE_PENDING(result, name, args)
#define SCRIPT_DECLARE_EMPTY(result, name, args)
#define SCRIPT_DECLARE_RETURNS_ONE(result, name, args)
#define SCRIPT_DECLARE_RETURNS_ZERO(result, name, args)
#define SCRIPT_DECLARE_SHARED(result, name, args)
#define SCRIPT_SLOT(number, name, result, args, kind, family) SCRIPT_DECLARE_##kind(result, name, args)
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT

// 1 when a library's triple is the one this game was built with.
int32_t ScriptVersionMatches(int32_t major, int32_t minor, int32_t tableBytes);

// What slot 0 saw at the last bind: the binder refuses a library whose
// triple did not match, whatever its LevelSetup answered; one that never
// called slot 0 is bound on its callbacks.
void ResetScriptVersionCheck();
int32_t ScriptVersionChecked();
int32_t ScriptVersionAccepted();
const char* ScriptVersionMessage();

// Number of slots that still have no body (reported once each when called).
int32_t CountPendingScriptSlots();

#pragma once
// The developers' debug keys: the key mappings the start-up registers (with
// option 'M' only; the debug group is inactive until LSHIFT+/ switches it on).

#include <cstdint>

// Empties the key-mapping list, enables mapping processing with the debug
// mappings inactive and registers the debug table in its order.
void keyInitDebugMappings();

// The debug table's rows as registered: its description, modifier and key
// names (as the key files name them; no modifier: null), and whether it fires
// always (group 1) and while held.
struct DebugKeyRow
{
    const char* description;
    const char* modifier;
    const char* key;
    int32_t always;
    int32_t held;
    void (*effect)();
};
// The table and its length.
const DebugKeyRow* GetDebugKeyTable(int32_t* count);

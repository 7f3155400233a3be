#pragma once
// The key-mapping list: keys (with an optional Ctrl, Alt or Shift modifier)
// bound to callbacks, which the debug keys are built on. Only with option 'M'
// is anything added; the front-end and level frames process the list.

#include <cstdint>

// Triggers: while the key is held, when it went down, when it went up.
constexpr int32_t KEYMAP_HELD = 0;
constexpr int32_t KEYMAP_PRESSED = 1;
constexpr int32_t KEYMAP_RELEASED = 2;
// Group 0 fires only while the debug mappings are active.
constexpr int32_t KEYMAP_GROUP_DEBUG = 0;
// A key that never fires.
constexpr int32_t KEYMAP_KEY_NEVER = 512;

using KeyMappingCallback = void (*)();
using KeyModifierCallback = void (*)(int32_t modifier);

struct KeyMapping
{
    int32_t enabled;
    int32_t group;
    uint32_t timeAdded;
    int32_t modifier;       // 4422: none
    int32_t secondModifier; // 4422: none
    int32_t key;
    int32_t trigger;
    char* description;
    KeyMappingCallback callback;          // without a modifier
    KeyModifierCallback modifierCallback; // with one
    KeyMapping* next;
};

// The new node at the head of the list; null without option 'M'. A node
// with a modifier calls modifierCallback, one without calls callback.
KeyMapping* keyAddMapping(int32_t group, int32_t modifier, int32_t key, int32_t trigger,
                          KeyMappingCallback callback, KeyModifierCallback modifierCallback,
                          const char* description);
// 1 when the node was in the list and is gone.
int32_t keyRemoveMappingPt(KeyMapping* node);
void keyRemoveAllMappings();
// Nonzero: only the leading nodes of group 3.
void keyProcessMappings(int32_t leadingGroupThreeOnly);
void keySetMappingsEnabled(int32_t flag);
void keySetDebugMappingsActive(int32_t flag);
int32_t keyGetDebugMappingsActive();
int32_t keyGetMappingCount();
// The key and modifier that fired last (4422 for none).
int32_t keyGetLastFiredKey();
int32_t keyGetLastFiredModifier();

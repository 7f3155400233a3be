/*
 * Keeps a singly linked list of key bindings and fires their callbacks when it is polled. A new
 * binding goes in at the head, so the newest is looked at first, and the list owns each node and
 * its copied description until removal. Processing walks the list against the current keyboard
 * state and records the key and modifier that fired last. The switches for the whole list and for
 * the debug group are file state that removing nodes does not reset.
 */
#include "game/controls/KeyMappings.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Options.h"

#include <cstring>

namespace
{
KeyMapping* s_pHead = nullptr;
int32_t s_Count = 0;
int32_t s_Enabled = 1;
int32_t s_DebugActive = 0;
int32_t s_LastKey = KEY_NONE;
int32_t s_LastModifier = KEY_NONE;

// Both Ctrl, both Alt and both Shift keys.
constexpr int32_t MODIFIER_KEYS[] = {29, 285, 56, 312, 42, 54};

int32_t AnyModifierDown()
{
    for (int32_t key : MODIFIER_KEYS)
        if (KeyDown(key))
            return 1;
    return 0;
}

int32_t GroupMayFire(const KeyMapping& node)
{
    return node.group != KEYMAP_GROUP_DEBUG || s_DebugActive;
}

void FreeNode(KeyMapping*& node)
{
    TrackedDeleteArray("keyRemoveMappingPt", node->description);
    TrackedDelete("keyRemoveMappingPt", node);
}
} // namespace

KeyMapping* keyAddMapping(int32_t group, int32_t modifier, int32_t key, int32_t trigger,
                          KeyMappingCallback callback, KeyModifierCallback modifierCallback,
                          const char* description)
{
    if (!IsOptionSet('M'))
        return nullptr;
    TrackedPtr<KeyMapping> node = TrackedNew<KeyMapping>("keyAddMapping", MEMCAT_DEFAULT);
    const char* text = description ? description : "";
    const size_t length = std::strlen(text);
    // One byte more than the text, for the terminator that memcpy brings along: a text of 2
    // characters takes 3 bytes.
    TrackedArray<char> copy = TrackedNewArray<char>("keyAddMapping", MEMCAT_DEFAULT, length + 1);
    std::memcpy(copy.get(), text, length + 1);
    *node = KeyMapping{1,
                       group,
                       g_pGameClock ? g_pGameClock->m_Time : 0u,
                       modifier,
                       KEY_NONE,
                       key,
                       trigger,
                       copy.release(),
                       callback,
                       modifierCallback,
                       s_pHead};
    s_pHead = node.release();
    ++s_Count;
    return s_pHead;
}

int32_t keyRemoveMappingPt(KeyMapping* node)
{
    // Walking the links instead of the nodes means that unlinking the head needs no case of its
    // own. A pointer that is not in the list, null included, frees nothing and returns 0.
    for (KeyMapping** link = &s_pHead; *link; link = &(*link)->next)
        if (*link == node)
        {
            *link = node->next;
            FreeNode(node);
            --s_Count;
            return 1;
        }
    return 0;
}

void keyRemoveAllMappings()
{
    while (s_pHead)
    {
        KeyMapping* node = s_pHead;
        // The head moves on before the node is freed, because the next pointer lives inside the
        // node.
        s_pHead = node->next;
        FreeNode(node);
    }
    s_Count = 0;
}

void keyProcessMappings(int32_t leadingGroupThreeOnly)
{
    if (!IsOptionSet('M') || !s_pHead || !s_Enabled)
        return;
    const int32_t modifierDown = AnyModifierDown();
    for (KeyMapping* node = s_pHead; node && node->enabled;)
    {
        // A callback may remove its own node: the next one is taken first.
        KeyMapping* next = node->next;
        // With groups 3, 3, 1, 3 from the head, two nodes are handled and the walk stops at the 1.
        // A node of another group added later goes in front and ends the run at once.
        if (leadingGroupThreeOnly && node->group != 3)
            break;
        if (node->key == KEYMAP_KEY_NEVER || !GroupMayFire(*node))
        {
            node = next;
            continue;
        }
        if (node->modifier == KEY_NONE)
        {
            int32_t fires = 0;
            switch (node->trigger)
            {
            case KEYMAP_HELD:
                fires = KeyDown(node->key);
                break;
            case KEYMAP_PRESSED:
                fires = KeyPressed(node->key);
                break;
            case KEYMAP_RELEASED:
                fires = KeyReleased(node->key);
                break;
            default:
                LogWarning("keyProcessMappings", "Weirdy action on keymap processing");
                break;
            }
            // A plain binding stays silent while any Ctrl, Alt or Shift is down, so a combination
            // does not also set off the binding of its bare key.
            if (fires && !modifierDown)
            {
                s_LastKey = node->key;
                if (node->callback)
                    node->callback();
            }
        }
        else if (modifierDown && KeyPressed(node->key) &&
                 (KeyDown(node->modifier) ||
                  (node->secondModifier != KEY_NONE && KeyDown(node->secondModifier))))
        {
            // Only a fresh press gets here: a binding with a modifier does not look at its
            // trigger. The callback is handed node->modifier even when secondModifier was the one
            // held.
            s_LastKey = node->key;
            s_LastModifier = node->modifier;
            if (node->modifierCallback)
                node->modifierCallback(node->modifier);
        }
        node = next;
    }
}

void keySetMappingsEnabled(int32_t flag)
{
    s_Enabled = flag;
}

void keySetDebugMappingsActive(int32_t flag)
{
    s_DebugActive = flag;
}

int32_t keyGetDebugMappingsActive()
{
    return s_DebugActive;
}

int32_t keyGetMappingCount()
{
    return s_Count;
}

int32_t keyGetLastFiredKey()
{
    return s_LastKey;
}

// A plain binding that fires later changes the last key but leaves this value standing.
int32_t keyGetLastFiredModifier()
{
    return s_LastModifier;
}

/*
 * Collects typed characters in a ring and runs the callback of a registered word once the newest
 * characters spell it. CaptureKeys turns at most one key press per call into a character,
 * TypeCharacter stores it, and MatchTypedText offers the endings of the recent text to
 * ExecuteCheat. A match clears the ring, as does switching input off.
 */
#include "game/controls/Cheat.h"

#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

namespace
{
constexpr int32_t KEY_KEYPAD_ENTER = 284;

// The character a scan code types with no shift held, as the keyboard layout
// the game was written for gives it (DirectInput numbering); 0 for none.
char CharacterOfScanCode(int32_t code)
{
    static const char ROW_DIGITS[] = "1234567890-=";
    static const char ROW_Q[] = "qwertyuiop[]";
    static const char ROW_A[] = "asdfghjkl;'`";
    static const char ROW_Z[] = "zxcvbnm,./";
    // Each row is a run of consecutive codes, so the offset from its first code is the index: code
    // 18 gives ROW_Q[2], 'e'.
    if (code >= 2 && code <= 13)
        return ROW_DIGITS[code - 2];
    if (code >= 16 && code <= 27)
        return ROW_Q[code - 16];
    if (code >= 30 && code <= 41)
        return ROW_A[code - 30];
    if (code >= 44 && code <= 53)
        return ROW_Z[code - 44];
    if (code == 57)
        return ' ';
    return 0;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}
} // namespace

CCheat::CCheat()
{
    memset(m_Cheats, 0, sizeof m_Cheats);
    memset(m_Typed, 0, sizeof m_Typed);
    memset(m_KeyboardState, 0, sizeof m_KeyboardState);
}

CCheat::~CCheat()
{
    for (uint32_t i = 0; i < m_CheatCount; ++i)
        TrackedDeleteArray("CCheat::~CCheat", m_Cheats[i].name);
}

int32_t CCheat::AddCheat(const char* name, CheatCallback callback)
{
    return Add(name, callback, nullptr);
}

int32_t CCheat::AddCheat(const char* name, PlainCheatCallback callback)
{
    return Add(name, nullptr, callback);
}

int32_t CCheat::Add(const char* name, CheatCallback callback, PlainCheatCallback plainCallback)
{
    if (m_CheatCount >= MAX_CHEATS || !name)
        return 0;
    // The length limit holds m_LongestName to 255 at most, which MatchTypedText relies on for its
    // buffer and its start position.
    size_t length = strlen(name);
    // A word the ring cannot hold could never be typed in full.
    if (length == 0 || length >= RING_SIZE)
        return 0;
    Entry& entry = m_Cheats[m_CheatCount++];
    TrackedArray<char> copy = TrackedNewArray<char>("CCheat::AddCheat", MEMCAT_DEFAULT, length + 1);
    if (!copy)
    {
        // Gives the slot back, as the destructor frees the name of every counted entry.
        --m_CheatCount;
        return 0;
    }
    memcpy(copy.get(), name, length + 1);
    entry.name = copy.release();
    entry.callback = callback;
    entry.plainCallback = plainCallback;
    if (length > m_LongestName)
        m_LongestName = uint32_t(length);
    return 1;
}

void CCheat::ClearRing()
{
    memset(m_Typed, 0, sizeof m_Typed);
    m_WritePosition = 0;
}

void CCheat::SetInputEnabled(int32_t value)
{
    m_InputEnabled = uint32_t(value);
    if (value == 0)
        ClearRing();
}

void CCheat::CaptureKeys()
{
    // Checked before the enabled flag, and on release rather than press.
    if (KeyReleased(KEY_KEYPAD_ENTER))
    {
        m_InputEnabled = 0;
        ClearRing();
        return;
    }
    if (m_CheatCount == 0 || !m_InputEnabled)
        return;
    for (int32_t code = 0; code < KEY_STATE_COUNT; ++code)
    {
        if (!KeyPressed(code) || !IsAssignableKey(code))
            continue;
        char c = CharacterOfScanCode(code);
        if (c)
            TypeCharacter(c);
        // The first assignable key ends the scan even if it types nothing. When Q (16) and A (30)
        // go down in the same frame, only 'q' is typed.
        return;
    }
}

void CCheat::TypeCharacter(char c)
{
    m_Typed[m_WritePosition] = c;
    m_WritePosition = (m_WritePosition + 1) % RING_SIZE;
    MatchTypedText();
}

void CCheat::MatchTypedText()
{
    // The newest characters, as many as the longest name, oldest first; a
    // fresh ring gives zeros at the front, which no ending starts with.
    char text[RING_SIZE + 1];
    // Steps back from the write position and wraps: at position 2 with a longest name of 4, it
    // reads cells 254, 255, 0 and 1.
    uint32_t start = (m_WritePosition + RING_SIZE - m_LongestName) % RING_SIZE;
    for (uint32_t i = 0; i < m_LongestName; ++i)
        text[i] = m_Typed[(start + i) % RING_SIZE];
    text[m_LongestName] = 0;
    // Longer endings go first, so with "abcd" and "cd" both registered, typing "abcd" runs only
    // "abcd".
    for (uint32_t offset = 0; offset < m_LongestName; ++offset)
    {
        if (!text[offset])
            continue;
        if (ExecuteCheat(text + offset))
            return;
    }
}

int32_t CCheat::ExecuteCheat(const char* text)
{
    for (uint32_t i = 0; i < m_CheatCount; ++i)
    {
        if (!EqualsNoCase(m_Cheats[i].name, text))
            continue;
        // Cleared before the callback so the same letters cannot count towards another match. The
        // text being matched is MatchTypedText's own copy, which this leaves alone.
        ClearRing();
        if (m_Cheats[i].callback)
            m_Cheats[i].callback(0);
        else if (m_Cheats[i].plainCallback)
            m_Cheats[i].plainCallback();
        return 1;
    }
    return 0;
}

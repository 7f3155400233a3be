#pragma once
// Typed cheats: a table of cheat words with a callback each, and a ring of the
// characters typed while cheat input is on. A word typed in full runs its
// callback.

#include <cstdint>

using CheatCallback = void (*)(int32_t);
// The form of the start-up's do-nothing callbacks, which take no value.
using PlainCheatCallback = void (*)();

class CCheat
{
public:
    static constexpr uint32_t MAX_CHEATS = 64;
    static constexpr uint32_t RING_SIZE = 256;

    CCheat();
    virtual ~CCheat();
    CCheat(const CCheat&) = delete;
    CCheat& operator=(const CCheat&) = delete;

    // 1 when the word was registered; 0 when the table is full or the word
    // cannot be copied (or could never be typed: empty, or longer than the ring).
    int32_t AddCheat(const char* name, CheatCallback callback);
    int32_t AddCheat(const char* name, PlainCheatCallback callback);
    // 0 also clears the ring and its write position.
    void SetInputEnabled(int32_t value);
    // Each level frame: keypad Enter ends cheat input; otherwise the first key
    // pressed this frame that can be bound to a control is typed into the ring.
    void CaptureKeys();
    // Offers every ending of the newest typed characters to ExecuteCheat.
    void MatchTypedText();
    // Runs the first cheat whose name equals text, letter case aside; 1 when one ran.
    int32_t ExecuteCheat(const char* text);
    struct Entry
    {
        char* name;
        CheatCallback callback;
        PlainCheatCallback plainCallback;
    };

    Entry m_Cheats[MAX_CHEATS];
    uint32_t m_InputEnabled = 0; // while set, the level frame leaves player input alone
    uint32_t m_CheatCount = 0;
    char m_Typed[RING_SIZE];
    uint32_t m_WritePosition = 0;
    uint32_t m_LongestName = 0;
    uint8_t m_KeyboardState[256];

private:
    int32_t Add(const char* name, CheatCallback callback, PlainCheatCallback plainCallback);
    void ClearRing();
    // Types one character into the ring and looks for a match.
    void TypeCharacter(char c);
};

// Made by the start-up.
extern CCheat* g_pCheat;

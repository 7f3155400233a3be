#pragma once
// The control mapper: which physical input (a key, a controller axis or
// button, a mouse button) drives each of the game's 81 controls, in three
// slots per control and player; the ".key" text files that store it; and the
// text names of controls and inputs.
//
// An input code keeps its kind in the high 16 bits and its value in the low:
// 0 key (the game's key code), 1 controller axis, 2 controller button, 3 hat
// direction (never written to a file), 4 mouse button; -1 is no input.

#include <cstddef>
#include <cstdint>

constexpr int32_t INPUT_KIND_KEY = 0;
constexpr int32_t INPUT_KIND_JOY_AXIS = 1;
constexpr int32_t INPUT_KIND_JOY_BUTTON = 2;
constexpr int32_t INPUT_KIND_JOY_HAT = 3;
constexpr int32_t INPUT_KIND_MOUSE_BUTTON = 4;
constexpr int32_t INPUT_NONE = -1;
// The longest key file line kept; the rest of a longer line is passed over.
constexpr size_t KEY_FILE_LINE_SIZE = 256;

constexpr int32_t MakeInputCode(int32_t kind, int32_t value)
{
    return int32_t((uint32_t(kind) << 16) | (uint32_t(value) & 0xFFFFu));
}
constexpr int32_t InputKind(int32_t code)
{
    return int32_t(uint32_t(code) >> 16);
}
constexpr int32_t InputValue(int32_t code)
{
    return int32_t(uint32_t(code) & 0xFFFFu);
}

class CControlMapper
{
public:
    CControlMapper() = default;
    ~CControlMapper();
    CControlMapper(const CControlMapper&) = delete;
    CControlMapper& operator=(const CControlMapper&) = delete;

    // Every code of the players x slots x controls grid becomes -1; 0 when
    // the sizes are not positive.
    int32_t Create(int32_t players, int32_t slots, int32_t controls);
    void Destroy();
    void SetMapping(int32_t player, int32_t slot, int32_t control, int32_t code);
    // -1 for none and for a place outside the grid.
    int32_t GetMapping(int32_t player, int32_t slot, int32_t control) const;
    // The code of the first slot whose kind is the device kind; -1 when none.
    int32_t FindDeviceMapping(int32_t player, int32_t kind, int32_t control) const;
    void ClearPlayer(int32_t player);
    // 1 when any code of the player is bound.
    int32_t HasMappings(int32_t player) const;

    // The control's id, looked up without regard to case; -1 when unknown.
    static int32_t ControlFromName(const char* name);
    // The control's name; null for an id outside the table.
    static const char* ControlName(int32_t control);
    // The key code of an exact key name; -1 when unknown.
    static int32_t KeyFromName(const char* name);
    // "KEY_<name>", "JOY_AXIS_<n>", "JOY_BUTTON_<n>" or "MOUSE_BUTTON_<n>" in
    // any letter case; -1 for anything else.
    static int32_t InputFromName(const char* text);
    // Appends the code's text form to the zero-ended text (of size bytes);
    // 0 for a code that has none (a hat direction, a code above 0x4FFFF, a
    // key without a name) or when it does not fit.
    static int32_t AppendInputName(char* text, size_t size, int32_t code);

    // Binds the file's lines into the player's slots; 0 when the file cannot
    // be opened (the grid unchanged).
    int32_t LoadKeyFile(const char* file, int32_t player);
    // Writes the player's bindings in place of the file as a whole; 0 when
    // it cannot be written (the old file unchanged).
    int32_t SaveKeyFile(const char* file, int32_t player) const;
    // Binds the lines of a key file's text (size bytes) into the player's
    // slots; the number of bindings made. Lines that bind nothing are counted
    // in *skipped, the first of them (from 1) in *firstSkipped.
    int32_t ReadKeyText(const char* text, size_t size, int32_t player, int32_t* skipped = nullptr,
                        int32_t* firstSkipped = nullptr);
    // Applies one line (without its line end); 1 when it bound a code.
    int32_t ReadLine(const char* line, int32_t player);
    // The player's bindings as key file text (lines ended by CR LF); the
    // length it needed (it wrote at most size - 1 bytes and a zero).
    size_t WriteKeyText(char* out, size_t size, int32_t player) const;

    int32_t m_Players = 0;
    int32_t m_Slots = 0;
    int32_t m_Controls = 0;

private:
    int32_t* m_pGrid = nullptr;
};

extern CControlMapper* g_pControlMapper;

// The key's name; "UnknownKey" when the code has none.
const char* keyNameFromCode(int32_t code);

// Makes the mapper (1 player, 3 slots, 81 controls), binds the default key
// file of the detected pad from the program folder, then the player's
// matching current key file from the user folder over it. 1 when made.
int32_t CreateControlMapper();
void DestroyControlMapper();
// The default and current key file names for the pad the input layer found.
const char* GetDefaultKeyFileName();
const char* GetCurrentKeyFileName();

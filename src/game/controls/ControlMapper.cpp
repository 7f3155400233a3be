/*
 * Keeps a grid of input codes per player, slot and control, and converts it to and from key file
 * text. Loading goes from LoadKeyFile through ReadKeyText to ReadLine, which looks up both names
 * and stores the code with SetMapping; saving walks the grid in WriteKeyText and replaces the file
 * in one step. CreateControlMapper builds the one shared mapper and lays the player's file over
 * the defaults. The two name tables serve both directions, so what is written can be read back.
 */
#include "game/controls/ControlMapper.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/UserFolder.h"
#include "game/controls/ControlIds.h"
#include "platform/fs/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>

CControlMapper* g_pControlMapper = nullptr;

namespace
{
// A row of either name table. Lookups run from the top in both directions, so where a name or code
// occurs twice the first row answers.
struct NamedCode
{
    const char* name;
    int32_t code;
};

// The control table in its own order: a name looks up the first match, an
// id searches the ids.
const NamedCode CONTROL_NAMES[] = {
    {"FIRE", 0},
    {"ACTION", 2},
    {"NEXT_GRUNT", 1},
    {"PREV_GRUNT", 3},
    {"GO", 4},
    {"STANCE", 5},
    {"PAUSE", 6},
    {"OBJECTIVES", 7},
    {"STRAFE_LEFT", 8},
    {"STRAFE_RIGHT", 9},
    {"TURN_RIGHT", 10},
    {"TURN_LEFT", 11},
    {"FORWARD", 12},
    {"BACKWARD", 13},
    {"AIM_YAW_AXIS", 14},
    {"AIM_PITCH_AXIS", 15},
    {"TARGET_LEFT", 16},
    {"TARGET_RIGHT", 17},
    {"TARGET_NEXT", 18},
    {"WALK", 19},
    {"HEAD_TOGGLE", 20},
    {"HEAD_YAW_AXIS", 21},
    {"HEAD_PITCH_AXIS", 22},
    {"HEAD_ZOOM_IN", 23},
    {"HEAD_ZOOM_OUT", 24},
    {"HEAD_ZOON_NEXT", 25},
    {"ORDER", 26},
    {"ORDER_UP", 27},
    {"ORDER_DOWN", 28},
    {"ORDER_FOLLOW", 29},
    {"ORDER_HOLD", 30},
    {"ORDER_ADVANCE", 31},
    {"ORDER_ALL_FOLLOW_TOGGLE", 32},
    {"ORDER_ALL_FOLLOW", 33},
    {"ORDER_ALL_HOLD", 34},
    {"ORDER_ALL_PRONE", 35},
    {"ORDER_FIRE_AT_WILL_TOGGLE", 36},
    {"ORDER_ADVANCE_YAW_AXIS", 38},
    {"ORDER_ADVANCE_PITCH_AXIS", 37},
    {"ORDER_ADVANCE_DIRVEC_X_AXIS", 39},
    {"ORDER_ADVANCE_DIRVEC_Y_AXIS", 40},
    {"ORDER_ADVANCE_ROTATE_LEFT", 41},
    {"ORDER_ADVANCE_ROTATE_RIGHT", 42},
    {"INVENTORY", 43},
    {"INVENTORY_UP", 44},
    {"INVENTORY_DOWN", 45},
    {"INVENTORY_USE", 46},
    {"INVENTORY_MODE_LEFT", 47},
    {"INVENTORY_MODE_RIGHT", 48},
    {"INVENTORY_DROP", 49},
    {"GIVE_TAKE_WEAPON_AMMO", 50},
    {"GIVE_TAKE_AMMO", 51},
    {"PEEK_LEFT", 52},
    {"PEEK_RIGHT", 53},
    {"MOVIE_CANCEL", 54},
    {"OBJECTIVE_NEXT", 55},
    {"OBJECTIVE_PREV", 56},
    {"OBJECTIVE_SCROLL_UP", 57},
    {"OBJECTIVE_SCROLL_DOWN", 58},
    {"OBJECTIVE_SCROLL_LEFT", 59},
    {"OBJECTIVE_SCROLL_RIGHT", 60},
    {"MENU_UP", 61},
    {"MENU_DOWN", 62},
    {"MENU_LEFT", 63},
    {"MENU_RIGHT", 64},
    {"MENU_BACK", 65},
    {"MENU_FORWARD", 66},
    {"GRUNT_1", 67},
    {"GRUNT_2", 68},
    {"GRUNT_3", 69},
    {"GRUNT_4", 70},
    {"GRUNT_FOLLOW_HALT_1", 71},
    {"GRUNT_FOLLOW_HALT_2", 72},
    {"GRUNT_FOLLOW_HALT_3", 73},
    {"GRUNT_FOLLOW_HALT_4", 74},
    {"QUICK_SAVE", 75},
    {"SHORTCUT_1", 76},
    {"SHORTCUT_2", 77},
    {"SHORTCUT_3", 78},
    {"SHORTCUT_4", 79},
    {"SHORTCUT_5", 80},
};
// Catches a missing or extra row, but not a wrong id. These names are also the text stored in key
// files: a renamed control no longer matches lines saved under its old name.
static_assert(std::size(CONTROL_NAMES) == CONTROL_COUNT);

// Key names and the game's key codes (DirectInput scan codes, extended keys
// 256 on).
const NamedCode KEY_NAMES[] = {
    {"ESC", 1},
    {"1", 2},
    {"2", 3},
    {"3", 4},
    {"4", 5},
    {"5", 6},
    {"6", 7},
    {"7", 8},
    {"8", 9},
    {"9", 10},
    {"0", 11},
    {"MINUS", 12},
    {"EQUALS", 13},
    {"BACKSPACE", 14},
    {"TAB", 15},
    {"Q", 16},
    {"W", 17},
    {"E", 18},
    {"R", 19},
    {"T", 20},
    {"Y", 21},
    {"U", 22},
    {"I", 23},
    {"O", 24},
    {"P", 25},
    {"LBRACE", 26},
    {"RBRACE", 27},
    {"RETURN", 28},
    {"LCTRL", 29},
    {"A", 30},
    {"S", 31},
    {"D", 32},
    {"F", 33},
    {"G", 34},
    {"H", 35},
    {"J", 36},
    {"K", 37},
    {"L", 38},
    {"SEMICOLON", 39},
    {"QUOTE", 40},
    {"BACKQUOTE", 41},
    {"LSHIFT", 42},
    {"BACKSLASH", 43},
    {"Z", 44},
    {"X", 45},
    {"C", 46},
    {"V", 47},
    {"B", 48},
    {"N", 49},
    {"M", 50},
    {"COMMA", 51},
    {"FULLSTOP", 52},
    {"FORWARDSLASH", 53},
    {"RSHIFT", 54},
    {"KP_STAR", 55},
    {"LALT", 56},
    {"SPACE", 57},
    {"CAPSLOCK", 58},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    {"NUMLOCK", 69},
    {"SCROLLLOCK", 70},
    {"KP_7", 71},
    {"KP_8", 72},
    {"KP_9", 73},
    {"KP_MINUS", 74},
    {"KP_4", 75},
    {"KP_5", 76},
    {"KP_6", 77},
    {"KP_PLUS", 78},
    {"KP_1", 79},
    {"KP_2", 80},
    {"KP_3", 81},
    {"KP_0", 82},
    {"KP_FULLSTOP", 83},
    {"KP_FULLSTOP", 83},
    {"SLASH", 86},
    {"F11", 87},
    {"F12", 88},
    {"RCTRL", 285},
    {"KP_BACKSLASH", 309},
    {"RALT", 312},
    {"HOME", 327},
    {"UPARROW", 328},
    {"PAGEUP", 329},
    {"LEFTARROW", 331},
    {"RIGHTARROW", 333},
    {"END", 335},
    {"DOWNARROW", 336},
    {"PAGEDOWN", 337},
    {"INSERT", 338},
    {"DELETE", 339},
    {"KPENTER", 284},
    {"IGNORE", 4422},
};
// The count includes both KP_FULLSTOP rows. The second never answers a lookup, but removing it
// means lowering this number.
static_assert(std::size(KEY_NAMES) == 102);

struct NumberedInput
{
    const char* prefix;
    int32_t kind;
};
// No prefix here is the beginning of another, so the order of the rows does not affect which one
// matches.
const NumberedInput NUMBERED_INPUTS[] = {
    {"JOY_AXIS_", INPUT_KIND_JOY_AXIS},
    {"JOY_BUTTON_", INPUT_KIND_JOY_BUTTON},
    {"MOUSE_BUTTON_", INPUT_KIND_MOUSE_BUTTON},
};

// Key files are small; anything far larger is no key file.
constexpr size_t KEY_FILE_MAX = 1u << 20;

// Adds one formatted piece behind the text already in the buffer. A non-null name is passed to the
// format, otherwise the value is, so the format must hold %s or %d to match.
int32_t Append(char* text, size_t size, const char* format, const char* name, int32_t value)
{
    // A result equal to size means there is no ending zero inside the buffer, hence no place to
    // append.
    const size_t used = strnlen(text, size);
    if (used >= size)
        return 0;
    const int wrote = name ? std::snprintf(text + used, size - used, format, name)
                           : std::snprintf(text + used, size - used, format, value);
    if (wrote < 0 || size_t(wrote) >= size - used)
    {
        // Cuts off a partly written piece, leaving the text as it was before the call.
        text[used] = 0;
        return 0;
    }
    return 1;
}

// A relative name is looked for in the program folder (the file layer's
// working directory).
std::string FullPath(const char* file)
{
    if (file[0] == '/')
        return file;
    // Joined without adding a separator, so the working directory has to end with one. While the
    // user folder is entered, relative names resolve there instead.
    return std::string(GetWorkDirectory()) + file;
}
} // namespace

CControlMapper::~CControlMapper()
{
    Destroy();
}

// Sizes the grid and empties every place. The old grid goes first, even when the new sizes are
// then refused, so a failed call leaves a mapper with no places at all.
int32_t CControlMapper::Create(int32_t players, int32_t slots, int32_t controls)
{
    Destroy();
    if (players <= 0 || slots <= 0 || controls <= 0)
        return 0;
    // Widened before multiplying, so the product is not computed in 32-bit int. The game's mapper
    // needs 1 x 3 x 81 = 243 codes.
    const size_t count = size_t(players) * size_t(slots) * size_t(controls);
    m_pGrid = TrackedNewArray<int32_t>("CControlMapper::Create", MEMCAT_DEFAULT, count).release();
    for (size_t i = 0; i < count; ++i)
        m_pGrid[i] = INPUT_NONE;
    m_Players = players;
    m_Slots = slots;
    m_Controls = controls;
    return 1;
}

// With the pointer null and the sizes zero, the loops over slots run no times and GetMapping
// answers INPUT_NONE, so an emptied mapper can still be queried.
void CControlMapper::Destroy()
{
    TrackedDeleteArray("CControlMapper::Destroy", m_pGrid);
    m_pGrid = nullptr;
    m_Players = m_Slots = m_Controls = 0;
}

void CControlMapper::SetMapping(int32_t player, int32_t slot, int32_t control, int32_t code)
{
    // Each index is checked on its own, because a bad one could still give a valid place: with 81
    // controls, control 81 of slot 0 would be control 0 of slot 1.
    if (!m_pGrid || player < 0 || player >= m_Players || slot < 0 || slot >= m_Slots || control < 0 ||
        control >= m_Controls)
        return;
    // A player's slots lie together, and within a slot its controls. With 3 slots and 81 controls,
    // player 0, slot 2, control 4 is place (2 + 0) * 81 + 4 = 166. GetMapping must use the same
    // formula.
    m_pGrid[(slot + player * m_Slots) * m_Controls + control] = code;
}

int32_t CControlMapper::GetMapping(int32_t player, int32_t slot, int32_t control) const
{
    if (!m_pGrid || player < 0 || player >= m_Players || slot < 0 || slot >= m_Slots || control < 0 ||
        control >= m_Controls)
        return INPUT_NONE;
    return m_pGrid[(slot + player * m_Slots) * m_Controls + control];
}

// Slots are searched from 0 upwards, so when two slots hold inputs of the same device kind the
// lower slot wins.
int32_t CControlMapper::FindDeviceMapping(int32_t player, int32_t kind, int32_t control) const
{
    for (int32_t slot = 0; slot < m_Slots; ++slot)
    {
        const int32_t code = GetMapping(player, slot, control);
        if (code != INPUT_NONE && InputKind(code) == kind)
            return code;
    }
    return INPUT_NONE;
}

// Empties the player's places one by one through SetMapping, so a player outside the grid changes
// nothing.
void CControlMapper::ClearPlayer(int32_t player)
{
    for (int32_t slot = 0; slot < m_Slots; ++slot)
        for (int32_t control = 0; control < m_Controls; ++control)
            SetMapping(player, slot, control, INPUT_NONE);
}

// Stops at the first bound place. A player outside the grid reads as INPUT_NONE everywhere and so
// gives 0.
int32_t CControlMapper::HasMappings(int32_t player) const
{
    for (int32_t slot = 0; slot < m_Slots; ++slot)
        for (int32_t control = 0; control < m_Controls; ++control)
            if (GetMapping(player, slot, control) != INPUT_NONE)
                return 1;
    return 0;
}

int32_t CControlMapper::ControlFromName(const char* name)
{
    if (!name)
        return -1;
    for (const NamedCode& entry : CONTROL_NAMES)
        if (strcasecmp(entry.name, name) == 0)
            return entry.code;
    return -1;
}

// Searches by id rather than indexing, because the table is not in id order: ACTION (2) stands
// before NEXT_GRUNT (1).
const char* CControlMapper::ControlName(int32_t control)
{
    for (const NamedCode& entry : CONTROL_NAMES)
        if (entry.code == control)
            return entry.name;
    return nullptr;
}

// The match is case-sensitive and the table is in capitals, so InputFromName raises the text to
// capitals before calling this.
int32_t CControlMapper::KeyFromName(const char* name)
{
    if (!name)
        return -1;
    for (const NamedCode& entry : KEY_NAMES)
        if (std::strcmp(entry.name, name) == 0)
            return entry.code;
    return -1;
}

// Never returns null, so the result can be printed directly. A caller that needs to know whether
// the key has a name compares with "UnknownKey", as AppendInputName does.
const char* keyNameFromCode(int32_t code)
{
    for (const NamedCode& entry : KEY_NAMES)
        if (entry.code == code)
            return entry.name;
    return "UnknownKey";
}

// Turns an input's text into its code by prefix: "key_w" becomes "KEY_W", then key 17, which with
// kind 0 is code 17. Nothing is trimmed, so a space before or after the name makes it unknown.
int32_t CControlMapper::InputFromName(const char* text)
{
    if (!text)
        return -1;
    char upper[KEY_FILE_LINE_SIZE];
    size_t length = 0;
    for (; text[length]; ++length)
    {
        // Text that does not fit with its ending zero is refused rather than cut, since a cut name
        // could match a different input.
        if (length + 1 >= sizeof(upper))
            return -1;
        const unsigned char c = static_cast<unsigned char>(text[length]);
        // Only a to z are changed, so the result does not depend on the locale.
        upper[length] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    upper[length] = 0;
    if (std::strncmp(upper, "KEY_", 4) == 0)
    {
        const int32_t key = KeyFromName(upper + 4);
        return key < 0 ? -1 : MakeInputCode(INPUT_KIND_KEY, key);
    }
    for (const NumberedInput& input : NUMBERED_INPUTS)
    {
        const size_t prefix = std::strlen(input.prefix);
        if (std::strncmp(upper, input.prefix, prefix) != 0)
            continue;
        const char* digits = upper + prefix;
        // strtoul would also accept leading spaces and a sign, so the first character has to be a
        // digit.
        if (*digits < '0' || *digits > '9')
            return -1;
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits, &end, 10);
        // Anything left after the number refuses the whole name: "JOY_AXIS_2x" is no input.
        if (*end)
            return -1;
        // The kind goes above the low 16 bits: "JOY_BUTTON_3" gives 2 * 65536 + 3 = 131075.
        return MakeInputCode(input.kind, int32_t(value & 0xFFFFu));
    }
    return -1;
}

int32_t CControlMapper::AppendInputName(char* text, size_t size, int32_t code)
{
    // INPUT_NONE is negative and stops here. 0x4FFFF is the last code of kind 4, the mouse
    // buttons; a hat direction passes this test and is refused by the default case.
    if (code < 0 || code > 0x4FFFF)
        return 0;
    const int32_t value = InputValue(code);
    switch (InputKind(code))
    {
    case INPUT_KIND_KEY:
    {
        // A key without a name would be written as one the reader cannot
        // take back; such a binding has no text form.
        const char* name = keyNameFromCode(value);
        if (std::strcmp(name, "UnknownKey") == 0)
            return 0;
        return Append(text, size, "KEY_%s", name, 0);
    }
    case INPUT_KIND_JOY_AXIS:
        return Append(text, size, "JOY_AXIS_%d", nullptr, value);
    case INPUT_KIND_JOY_BUTTON:
        return Append(text, size, "JOY_BUTTON_%d", nullptr, value);
    case INPUT_KIND_MOUSE_BUTTON:
        return Append(text, size, "MOUSE_BUTTON_%d", nullptr, value);
    default:
        return 0;
    }
}

// Splits a line at its first comma and first equals sign: control name, slot, input.
// "STANCE,1=KEY_C" puts code 46 into slot 1 of control 5. The line must end in a zero and is not
// changed.
int32_t CControlMapper::ReadLine(const char* line, int32_t player)
{
    const char* comma = std::strchr(line, ',');
    const char* equals = std::strchr(line, '=');
    if (!comma || !equals)
        return 0;
    char name[KEY_FILE_LINE_SIZE];
    const size_t nameLength = size_t(comma - line);
    // The name is copied out because ControlFromName needs a zero-ended string; one that would not
    // fit the copy is refused.
    if (nameLength >= sizeof(name))
        return 0;
    std::memcpy(name, line, nameLength);
    name[nameLength] = 0;
    const int32_t control = ControlFromName(name);
    // atoi stops at the equals sign. With no digits there it gives 0, so such a line binds slot 0.
    const int32_t slot = std::atoi(comma + 1);
    const int32_t code = InputFromName(equals + 1);
    // A slot outside the grid binds nothing (it would land on another
    // control's or player's codes).
    if (control < 0 || code < 0 || slot < 0 || slot >= m_Slots)
        return 0;
    SetMapping(player, slot, control, code);
    return 1;
}

// Cuts the text into lines and hands each to ReadLine. Bindings go straight into the grid, so a
// later line for the same slot and control replaces an earlier one, and places no line names keep
// their codes.
int32_t CControlMapper::ReadKeyText(const char* text, size_t size, int32_t player, int32_t* skipped,
                                    int32_t* firstSkipped)
{
    int32_t bound = 0;
    int32_t lineNumber = 0;
    int32_t unbound = 0;
    int32_t firstUnbound = 0;
    char line[KEY_FILE_LINE_SIZE];
    size_t length = 0;
    bool overlong = false;
    // Runs one step past the end, where a line end is supplied, so a last line without one is
    // still read. When the text does end in a newline, this only adds an empty line, which counts
    // as nothing.
    for (size_t i = 0; i <= size; ++i)
    {
        const char c = i < size ? text[i] : '\n';
        // Dropped wherever it occurs, so files with CR LF and with plain LF read alike.
        if (c == '\r')
            continue;
        if (c != '\n')
        {
            // Keeps one byte for the ending zero, so up to 255 characters are stored; one more
            // marks the line as overlong.
            if (length + 1 < sizeof(line))
                line[length++] = c;
            else
                overlong = true;
            continue;
        }
        // An empty line is passed over: the bindings after it still count.
        // A line too long for any binding is dropped whole.
        line[length] = 0;
        // Empty and overlong lines are numbered too, so the reported number agrees with a text
        // editor's.
        ++lineNumber;
        const int32_t made = (length && !overlong) ? ReadLine(line, player) : 0;
        bound += made;
        // The increment runs only for a line that had content and bound nothing, and its old value
        // of 0 picks out the first. A good line followed by two bad ones gives 1 bound, 2 skipped,
        // first skipped 2.
        if ((length || overlong) && !made && !unbound++)
            firstUnbound = lineNumber;
        length = 0;
        overlong = false;
    }
    if (skipped)
        *skipped = unbound;
    if (firstSkipped)
        *firstSkipped = firstUnbound;
    return bound;
}

// Adds the file's bindings to what the grid already holds; a caller wanting only the file's
// bindings clears the player first. It answers 1 once the file was opened, even if no line bound
// anything.
int32_t CControlMapper::LoadKeyFile(const char* file, int32_t player)
{
    if (!file || !file[0])
        return 0;
    const std::string path = FullPath(file);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return 0;
    std::string text;
    char chunk[4096];
    size_t got;
    // Reading stops once the limit is reached, so a huge file is never held in memory whole.
    while ((got = std::fread(chunk, 1, sizeof(chunk), in)) > 0 && text.size() < KEY_FILE_MAX)
        text.append(chunk, got);
    std::fclose(in);
    if (text.size() >= KEY_FILE_MAX)
    {
        LogWarning("CControlMapper::LoadKeyFile", "%s: larger than any key file, read no further",
                   path.c_str());
        // A short read can make the chunks end beyond the limit; this cuts the text back to it.
        text.resize(KEY_FILE_MAX);
    }
    int32_t skipped = 0, firstSkipped = 0;
    const int32_t bound = ReadKeyText(text.data(), text.size(), player, &skipped, &firstSkipped);
    // Lines that name no control or input are passed over; a file of them is
    // damaged or no key file at all, which the player should hear of.
    if (skipped)
        LogWarning("CControlMapper::LoadKeyFile",
                   "%s: %d line(s) bind no control (the first is line %d); %d binding(s) read", path.c_str(),
                   skipped, firstSkipped, bound);
    return 1;
}

// Builds the whole text first, then copies what fits. The returned length leaves out the ending
// zero and does not depend on size, so a call with a null buffer measures and a second one fills.
size_t CControlMapper::WriteKeyText(char* out, size_t size, int32_t player) const
{
    std::string text;
    // Goes by id, not by table row, then by slot. The output order is therefore fixed, and equal
    // bindings give equal files.
    for (int32_t control = 0; control < CONTROL_COUNT; ++control)
    {
        const char* name = ControlName(control);
        for (int32_t slot = 0; name && slot < m_Slots; ++slot)
        {
            const int32_t code = GetMapping(player, slot, control);
            if (code == INPUT_NONE)
                continue;
            // Built as "FORWARD,0=" and completed by AppendInputName to "FORWARD,0=KEY_W" for code
            // 17.
            char line[KEY_FILE_LINE_SIZE];
            std::snprintf(line, sizeof(line), "%s,%d=", name, slot);
            // A code without a text form leaves out its whole line, so no half-written binding
            // reaches the file.
            if (AppendInputName(line, sizeof(line), code))
                text.append(line).append("\r\n");
        }
    }
    if (out && size)
    {
        // Too small a buffer gets size - 1 bytes and a zero: 10 bytes of text into 8 copies 7.
        const size_t copied = text.size() < size ? text.size() : size - 1;
        std::memcpy(out, text.data(), copied);
        out[copied] = 0;
    }
    return text.size();
}

int32_t CControlMapper::SaveKeyFile(const char* file, int32_t player) const
{
    if (!file || !file[0])
        return 0;
    const std::string path = FullPath(file);
    const size_t length = WriteKeyText(nullptr, 0, player);
    // One byte more than the text, for the zero WriteKeyText adds. Only length bytes are written,
    // so that zero stays out of the file.
    std::string text(length + 1, '\0');
    WriteKeyText(text.data(), text.size(), player);
    if (!FsWriteFileAtomic(path.c_str(), text.data(), length))
    {
        LogError("CControlMapper::SaveKeyFile", "%s: cannot be written (%s)", path.c_str(),
                 std::strerror(errno));
        return 0;
    }
    return 1;
}

// The rumblepad flag is tested first and wins if both are set. GetCurrentKeyFileName tests in the
// same order, which keeps each default file paired with its own current file.
const char* GetDefaultKeyFileName()
{
    if (g_PadIsRumblepad)
        return "wingmanrumble.key";
    if (g_PadIsWingman)
        return "wingman.key";
    return "default.key";
}

const char* GetCurrentKeyFileName()
{
    if (g_PadIsRumblepad)
        return "rcurrent.key";
    if (g_PadIsWingman)
        return "wcurrent.key";
    return "current.key";
}

// Replaces any earlier mapper, so it can be called again to go back to the files' bindings. The
// user folder must not be entered at this point, because the default file's relative name resolves
// against the working directory.
int32_t CreateControlMapper()
{
    DestroyControlMapper();
    TrackedPtr<CControlMapper> mapper = TrackedNew<CControlMapper>("CreateControlMapper", MEMCAT_DEFAULT);
    // On failure the TrackedPtr still owns the mapper and the global stays null.
    if (!mapper->Create(1, 3, CONTROL_COUNT))
        return 0;
    g_pControlMapper = mapper.release();
    // A missing default file is only logged: the mapper then starts unbound and the call still
    // succeeds.
    if (!g_pControlMapper->LoadKeyFile(GetDefaultKeyFileName(), 0))
        LogWarning("CreateControlMapper", "%s%s: the default key file cannot be read", GetWorkDirectory(),
                   GetDefaultKeyFileName());
    char current[4096];
    // Loaded second so that its bindings replace the defaults place by place; a slot it does not
    // name keeps the default. It is skipped when initUserFolder has not succeeded or the path
    // would be cut, and a file that cannot be opened is passed over silently.
    if (GetUserFolder()[0] && std::snprintf(current, sizeof(current), "%s/%s", GetUserFolder(),
                                            GetCurrentKeyFileName()) < int(sizeof(current)))
        g_pControlMapper->LoadKeyFile(current, 0);
    return 1;
}

void DestroyControlMapper()
{
    TrackedDelete("DestroyControlMapper", g_pControlMapper);
    // Reset so that a later destroy or create does not free the same mapper twice.
    g_pControlMapper = nullptr;
}

// The script functions that put text on the screen: the script message in
// its pulsing box (drawn once a frame by the level renderer), the names of
// the keys bound to a control, the full-screen timed message and the two
// movie text lines, and the message that waits for a key.

#include "script/ScriptMessages.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/WideString.h"
#include "game/GameOptions.h"
#include "game/GameServices.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"
#include "game/mission/Mission.h"
#include "movie/MovieInput.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/DebugDraw.h"
#include "render/text/Locale.h"
#include "render/text/TextRender.h"
#include "render/text/TextTicker.h"
#include "script/CutSceneControl.h"
#include "script/ScriptFunctionTable.h"
#include "units/InputLabels.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Puts script text on the screen by several routes. The script message is written into
// g_ScriptMessage, drawn by DrawScriptMessages and then erased, so a script must show it again for
// each frame it is to stay, unless Script_ShowTextAndWait holds it. That wait stops the game clock
// until ScriptMessageWaitUpdate sees a key. Full-screen messages and movie lines are handed to the
// screen effects and the tickers, and control names are built in static buffers used in turn.
ScriptMessageState g_ScriptMessage;

namespace
{
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t TRAINING_LEVELS_FROM = 10;
constexpr uint32_t UNBOUND_CONTROL_TEXT = 0x46400DED;
constexpr int32_t KEY_NAME_BUFFERS = 4;
constexpr int32_t KEY_NAME_LENGTH = 64;

// The controls a script names by index. Indexes 17 and 18 both name the
// follow toggle: the training scripts ask for it by either.
constexpr int32_t KEY_INDEX_TABLE[SCRIPT_KEY_INDEX_COUNT] = {
    CONTROL_FORWARD,
    CONTROL_BACKWARD,
    CONTROL_STRAFE_LEFT,
    CONTROL_STRAFE_RIGHT,
    CONTROL_TURN_LEFT,
    CONTROL_STANCE,
    CONTROL_ACTION,
    CONTROL_INVENTORY,
    CONTROL_FIRE,
    CONTROL_TARGET_LEFT,
    CONTROL_TARGET_RIGHT,
    CONTROL_HEAD_TOGGLE,
    CONTROL_HEAD_YAW_AXIS,
    CONTROL_HEAD_ZOOM_NEXT,
    CONTROL_AIM_YAW_AXIS,
    CONTROL_OBJECTIVES,
    CONTROL_ORDER,
    CONTROL_ORDER_ALL_FOLLOW_TOGGLE,
    CONTROL_ORDER_ALL_FOLLOW_TOGGLE,
    CONTROL_ORDER_FOLLOW,
    CONTROL_ORDER_HOLD,
    CONTROL_ORDER_ADVANCE,
    CONTROL_ORDER_ADVANCE_ROTATE_LEFT,
    CONTROL_NEXT_GRUNT,
    CONTROL_GO,
    CONTROL_GIVE_TAKE_WEAPON_AMMO,
    CONTROL_HEAD_ZOOM_IN,
    CONTROL_HEAD_ZOOM_OUT,
    CONTROL_TARGET_NEXT,
};

// Script_GetControlKeyName returns pointers into these. A name survives the next three calls and
// is overwritten by the fourth, so one message can hold up to four names.
char16_t s_KeyNames[KEY_NAME_BUFFERS][KEY_NAME_LENGTH];
// Counts calls and is reduced modulo 4 when used. As 4 divides 2^32, the turn stays in step even
// when the counter wraps.
uint32_t s_KeyNameTurn = 0;

// Appends as much of the text as fits the buffer with its terminator; 0
// when part of it was cut.
int32_t AppendBounded(char16_t* buffer, int32_t size, const char16_t* text)
{
    int32_t length = int32_t(WideStrLen(buffer));
    for (; text && *text; ++text)
    {
        // With a size of 64 the last character goes to index 62. Index 63 never receives one and
        // keeps the 0 it has from the static storage of s_KeyNames.
        if (length >= size - 1)
            return 0;
        buffer[length++] = *text;
    }
    buffer[length] = 0;
    return 1;
}

// Lists the names of all slots mapped to the control, separated by commas, after whatever the
// buffer already holds. The caller must have terminated the buffer, since appending starts at its
// current end.
void AppendControlNames(char16_t* buffer, int32_t control)
{
    int32_t appended = 0;
    const CControlMapper* mapper = g_pControlMapper;
    for (int32_t slot = 0; mapper && slot < mapper->m_Slots; ++slot)
    {
        const int32_t code = mapper->GetMapping(0, slot, control);
        if (code == -1)
            continue;
        // The upper half of a code is its kind: 0x10005 >> 16 is 1 and is left out unless
        // g_CheatMode is on, while 0x1E gives 0 and is named. An empty slot, -1, is dropped before
        // this.
        const int32_t kind = code >> 16;
        if ((kind == 1 || kind == 2) && !g_CheatMode)
            continue;
        if (appended++)
            AppendBounded(buffer, KEY_NAME_LENGTH, u", ");
        AppendBounded(buffer, KEY_NAME_LENGTH, GetLocalisedLabel(code));
    }
    // Also reached when there is no mapper, or when every mapping was left out because of its
    // kind.
    if (!appended)
        AppendBounded(buffer, KEY_NAME_LENGTH, g_pLocale ? g_pLocale->GetString(UNBOUND_CONTROL_TEXT) : u"");
}

int32_t ScreenWidth()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
}

int32_t ScreenHeight()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
}

const char16_t* LocalText(int32_t textId)
{
    return g_pLocale ? g_pLocale->GetString(uint32_t(textId)) : u"*no string*";
}
} // namespace

// On an 800 by 600 screen the box runs from 200 to 600 across and from 108 down to 600. This also
// takes back the wider box that Script_ShowMessage sets on later levels.
void ResetScriptMessageState()
{
    const int32_t w = ScreenWidth(), h = ScreenHeight();
    g_ScriptMessage.box =
        TextBox{int32_t(0.25f * float(w)), int32_t(0.18f * float(h)), int32_t(0.75f * float(w)), h};
    g_ScriptMessage.text[0] = 0;
    g_ScriptMessage.waiting = 0;
    g_ScriptMessage.clockWasRunning = 0;
}

// An empty first character is what DrawScriptMessages takes as no message. The box and the waiting
// flag are not touched, so this alone does not end a wait.
void ClearScriptMessage()
{
    g_ScriptMessage.text[0] = 0;
}

// The text is formatted into the message and cut at its end, however long
// the text or its arguments.
void FormatScriptMessage(int32_t textId, va_list args)
{
    WideVSnprintf(g_ScriptMessage.text, SCRIPT_MESSAGE_LENGTH, LocalText(textId), args);
}

extern "C" void Script_ShowMessage(int32_t textId, ...)
{
    // While a full-screen message is up, the script message is dropped, not queued.
    if (g_pScreenEffects && g_pScreenEffects->IsMessageActive())
        return;
    // From this level index on the box is widened, at a width of 800 from 200..600 to about
    // 80..720. It stays wide until ResetScriptMessageState.
    if (g_pMission && g_pMission->m_LevelIndex >= TRAINING_LEVELS_FROM)
    {
        const int32_t w = ScreenWidth();
        g_ScriptMessage.box.left = int32_t(0.1f * float(w));
        g_ScriptMessage.box.right = int32_t(0.9f * float(w));
    }
    va_list args;
    va_start(args, textId);
    FormatScriptMessage(textId, args);
    va_end(args);
}

extern "C" const char16_t* Script_GetControlKeyName(int32_t index)
{
    char16_t* buffer = s_KeyNames[s_KeyNameTurn % KEY_NAME_BUFFERS];
    buffer[0] = 0;
    s_KeyNameTurn++;
    // The turn has already moved on, so a bad index uses up a buffer as well and yields an empty
    // name, never null.
    if (index < 0 || index >= SCRIPT_KEY_INDEX_COUNT)
    {
        LogWarning("GetControlKeyName", "key index %d is outside 0..%d", int(index),
                   SCRIPT_KEY_INDEX_COUNT - 1);
        return buffer;
    }
    const int32_t control = KEY_INDEX_TABLE[index];
    AppendControlNames(buffer, control);
    // These two are the left halves of pairs, and the right half is added after a plus sign. With
    // A on turn left and D on turn right the result is "A+D".
    if (control == CONTROL_TURN_LEFT || control == CONTROL_ORDER_ADVANCE_ROTATE_LEFT)
    {
        AppendBounded(buffer, KEY_NAME_LENGTH, u"+");
        AppendControlNames(buffer, control == CONTROL_TURN_LEFT ? CONTROL_TURN_RIGHT
                                                                : CONTROL_ORDER_ADVANCE_ROTATE_RIGHT);
    }
    return buffer;
}

void DrawScriptMessages(CTextRender* font)
{
    CRenderDevice* device = g_pRenderDevice;
    // Dropping the text here keeps an old message from turning up once a device and a font exist.
    if (!device || !font)
    {
        ClearScriptMessage();
        return;
    }
    const uint32_t depth = device->SetZEnable(0);
    font->SetColour(0xFFE5E5E5u);
    // On any other screen the message is not drawn but is still erased below, so unless it is held
    // it does not appear later.
    if (g_CurrentScreenId == SCREEN_IN_GAME && g_ScriptMessage.text[0])
    {
        TextBox measured = g_ScriptMessage.box;
        // This first pass is for the measured box, which sizes the backdrop. The text itself is
        // drawn after the backdrop, or the backdrop would cover it.
        font->DrawTextBox(g_ScriptMessage.text, &g_ScriptMessage.box, 20, 0, 0, &measured, 0, nullptr, -1);
        measured.left -= 4;
        measured.right += 4;
        measured.bottom += 6;
        const uint32_t phase = g_pGameClock ? g_pGameClock->GetCyclePhase(1000, 100) : 0;
        // Half a sine wave over the cycle: phase 0 gives 64, phase 25 gives 154 and phase 50 gives
        // 192. For phases from 0 to 100 the value stays within a byte, as the shift by 24
        // requires.
        const uint32_t alpha = uint32_t(64.0f + 128.0f * std::sin(3.14159265f * float(phase) / 100.0f));
        if (g_pScreenEffects)
        {
            g_pScreenEffects->DrawRectFromRect(measured.left, measured.top, measured.right, measured.bottom,
                                               alpha << 24 | 0x333333u, 1, 0);
            g_pScreenEffects->DrawRectFromRect(measured.left, measured.top, measured.right, measured.bottom,
                                               0xFF7F7F7Fu, 0, 0);
        }
        font->DrawTextBox(g_ScriptMessage.text, &g_ScriptMessage.box, 20, 0, 1, nullptr, 0, nullptr, -1);
        g_ScriptMessage.lastAlpha = alpha;
        g_ScriptMessage.drawnFrames++;
    }
    device->SetZEnable(depth);
    // A message held while a key is awaited stays until that key.
    if (!g_ScriptMessage.waiting)
        ClearScriptMessage();
}

// The message is shown and the game clock held while the level frame goes
// on drawing; the first key or mouse button ends the wait
// (ScriptMessageWaitUpdate). Nothing waits inside the call, so the window
// stays alive and an unattended run is never held.
extern "C" void Script_ShowTextAndWait(int32_t textId, int32_t)
{
    const char16_t* text = LocalText(textId);
    int32_t i = 0;
    // The text is copied without formatting, so a percent sign appears as it stands. One place is
    // kept for the terminator.
    for (; i < SCRIPT_MESSAGE_LENGTH - 1 && text[i]; ++i)
        g_ScriptMessage.text[i] = text[i];
    g_ScriptMessage.text[i] = 0;
    // During a wait a second call only replaces the text. Going on would read the clock that the
    // first call stopped, store 0 in clockWasRunning, and the key would then leave the game
    // stopped. With option 'u' the text is shown but nothing is held.
    if (IsOptionSet('u') || g_ScriptMessage.waiting)
        return;
    g_ScriptMessage.waiting = 1;
    // Must be read before the clock is stopped just below.
    g_ScriptMessage.clockWasRunning = g_pGameClock && g_pGameClock->m_Running ? 1 : 0;
    if (g_pGameClock)
        g_pGameClock->SetRunning(0);
}

// The clock is started again only if it was running when the wait began, so a message shown while
// a script holds the clock does not release it.
void ScriptMessageWaitUpdate()
{
    if (!g_ScriptMessage.waiting || !IsAnyKeyPressed())
        return;
    g_ScriptMessage.waiting = 0;
    ClearScriptMessage();
    if (g_ScriptMessage.clockWasRunning && g_pGameClock)
        g_pGameClock->SetRunning(1);
}

int32_t ScriptMessageWaiting()
{
    return g_ScriptMessage.waiting;
}

extern "C" int32_t Script_ShowScreenText(int32_t textId, int32_t time)
{
    if (!g_pScreenEffects)
        return 0;
    g_pScreenEffects->ShowMessage(LocalText(textId), time);
    return 1;
}

extern "C" int32_t Script_ShowScreenTextRaw(const char* text, int32_t time)
{
    if (!g_pScreenEffects || !text)
        return 0;
    g_pScreenEffects->ShowMessageA(text, time);
    return 1;
}

namespace
{
// Null means either a bad line number, which is logged under the caller's name, or a ticker that
// does not exist, which is not. Callers have to test the result.
CTextTicker* MovieLine(int32_t line, const char* caller)
{
    if (line < 0 || line > 1)
    {
        LogWarning(caller, "movie text line %d is neither 0 nor 1", int(line));
        return nullptr;
    }
    return g_pTextTicker[line];
}
} // namespace

extern "C" void Script_SetMovieText(int32_t textId, int32_t line)
{
    if (CTextTicker* ticker = MovieLine(line, "SetMovieText"))
    {
        ticker->SetDelay(10.0f);
        ticker->AddText(LocalText(textId));
    }
}

extern "C" void Script_ClearMovieText()
{
    for (CTextTicker* ticker : g_pTextTicker)
        if (ticker)
            ticker->Clear();
}

extern "C" int32_t Script_SetMovieTextColour(int32_t line, float red, float green, float blue)
{
    CTextTicker* ticker = MovieLine(line, "SetMovieTextColour");
    if (!ticker)
        return 0;
    ticker->SetColour(red, green, blue);
    return 1;
}

extern "C" void Script_debugTextPrintf(const char* format, ...)
{
    if (!format)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut at 1023 characters, with the terminator in the last place.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument and not as the format: "100%%" has become "100%"
    // by now, and its percent sign would otherwise be read as a directive.
    debugTextPrintf("%s", text);
}

#pragma once
// Switching between menu screens: the current and previous screen, the
// 300 ms fades on the real clock, the switch lock, the front-end flow code and
// return screen, the interface sounds of a switch, and what the screens draw
// with (fonts, the interface sprite sheet, the interface sound bank).

#include <cstdint>

class CTextRender;
class CSpriteRender;
class CSoundBank;
class CMenuScreen;

struct MenuRenderContext
{
    CTextRender* smallFont = nullptr;
    CTextRender* mediumFont = nullptr;
    CTextRender* largeFont = nullptr;
    CSpriteRender* sheet = nullptr;
    CSoundBank* sounds = nullptr;
};
extern MenuRenderContext g_MenuContext;
// The start-up hands over the fonts and the interface sprite sheet.
void SetMenuFonts(CTextRender* small, CTextRender* medium, CTextRender* large, CSpriteRender* sheet);

// Milliseconds of the real clock (the interface clock; it runs while the game is paused).
uint32_t RealTimeNow();

// Interface sound events of a switch.
constexpr uint16_t SOUND_LEAVE_SCREEN = 1582;
constexpr uint16_t SOUND_TO_GAME = 16;
constexpr uint16_t SOUND_MENU_MOVE = 2324;
void playInterfaceSound(uint16_t event);
// Where the interface sounds go; the default plays them in 2D from the
// interface sound bank through the sound manager.
using InterfaceSoundPlayer = void (*)(uint16_t event);
extern InterfaceSoundPlayer g_pfnPlayInterfaceSound;

// The switch state read by the effects, the ticker and the delay screen.
extern int32_t g_SwitchLocked;
extern uint8_t g_FadeOutPending;
extern uint8_t g_FadeInPending;
extern uint32_t g_FadeStartTime;
extern float g_FadeProgress;
extern int16_t g_FadePhase;
extern uint8_t g_SelectionHighlight;

// How the front end turns the application's menu mode on and off; the
// program entry installs it.
using MenuModeSwitch = void (*)(int32_t on);
extern MenuModeSwitch g_pfnSetMenuMode;

int32_t getCurrentScreen();
int32_t getPreviousScreen();
void setScreenSwitchLocked(int32_t locked);
int32_t isScreenSwitchLocked();
void setMenuFlow(int32_t flow);
int32_t getMenuFlow();
void setMenuReturnScreen(int32_t id);
int32_t getMenuReturnScreen();

bool screenWantsFadeIn(int32_t id);
bool screenWantsFadeOut(int32_t id, int32_t next);
void leaveScreen(int32_t old, int32_t next);
void enterScreen(int32_t id);
int32_t updateScreenFade();
int32_t resetMenuFlow();
void menuInputConsumed();
void clearSelectionHighlight();
int32_t isGameViewScreen();
// While the briefing (25) or objectives (18) screen is current: its map view
// one page back or forward, and what the screen answers; else 0.
int32_t mapViewPageBack();
int32_t mapViewPageForward();

// The shell's front-end-menu flag: the next go-to-shell result of a front-end
// screen first switches to screen 2; the front-end entry clears it.
extern int32_t g_ShellFrontEndMenu;
// Back to the starting state (no screen, no fade, no lock); used when the
// front end is entered.
void resetScreenSwitch();

#pragma once
// The screens without a screen object that the frame loops run during play:
// the two small in-game menus (screens 16 and 17, two widgets of four entries
// that the registry owns; Tab moves the selection from one to the other, any
// choice or MENU_BACK opens the options), and screen 49, which tells the
// level script that play starts and goes on to the in-game screen.

#include <cstdint>

class COrvaneMenu;

constexpr int32_t SCREEN_SMALL_MENU_A = 16;
constexpr int32_t SCREEN_SMALL_MENU_B = 17;
constexpr int32_t SCREEN_PLAY_STARTS = 49;
constexpr int32_t SMALL_MENU_ENTRIES = 4;
constexpr int16_t SMALL_MENU_A_FIRST_ID = 3071;
constexpr int16_t SMALL_MENU_B_FIRST_ID = 3081;
// The key (as the keyboard's scan codes number it) that moves between the two menus.
constexpr int32_t SMALL_MENU_SWITCH_KEY = 15;
// The text drawn over the two menus.
constexpr uint32_t SMALL_MENU_TEXT = 0xF7D72E4Bu;
// The entries' texts, in entry order, of the first and the second menu.
extern const uint32_t g_SmallMenuTexts[2][SMALL_MENU_ENTRIES];

// Makes the two widgets with their four entries (the registry, after its
// screens); a widget that cannot be made stays null and the rest is not made.
void createSmallMenus();
void shutDownSmallMenus();
// Gives both widgets the interface sound bank and the menu line height (the
// start of the front end and of a level, once the bank is loaded).
void setSmallMenuRenderContexts();
// 0: the first menu (screen 16), 1: the second (17); null when not made.
COrvaneMenu* getSmallMenu(int32_t which);

// The frame of screen 16 and 17 with the id the widget chose (0: none).
int32_t smallMenuAProcess(int32_t chosen);
int32_t smallMenuBProcess(int32_t chosen);
// One frame of screen 16 (which 0) or 17 (1): the widget's update, then its process.
int32_t smallMenuFrame(int32_t which);
// Both widgets and the text above them.
void renderSmallMenus();
// The frame of screen 49.
int32_t playStartsProcess();

// How the menus reach what lies above them; the program entry installs
// these. A key pressed in this frame (the input layer's test by default).
using SmallMenuKeyTest = int32_t (*)(int32_t key);
extern SmallMenuKeyTest g_pfnSmallMenuKeyPressed;
// Sends a level event to the bound level script; 0 when none is bound.
using LevelEventSender = int32_t (*)(int32_t code, int32_t* args);
extern LevelEventSender g_pfnSendLevelEvent;
// 1 while the front end runs (not a level).
using FrontEndTest = int32_t (*)();
extern FrontEndTest g_pfnMenusInFrontEnd;

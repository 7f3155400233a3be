/*
 * Runs the pause menu, the mission-failed and mission-completed menus and the mission list. Each
 * Setup builds entries with numeric ids; each Process updates the widget once, takes the chosen id
 * from it and turns that into a screen switch or a step of the mission sequence. The pause menu
 * stores a flow number with some of its switches, and the completed menu and the mission list
 * choose their behaviour by that number. The list keeps its last pick in file-level variables, so
 * it can be read without the menu object.
 */
#include "Screens/ingame/PauseResultMenus.h"

#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/OptionsMenus.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "movie/MoviePause.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"
#include "sound/SoundManager.h"

#include <cstdio>

namespace
{
constexpr uint16_t ENABLED = 0x880;
constexpr uint16_t DISABLED = 0x882;
constexpr int32_t EVENT_QUERY_TRAINING = 72;
constexpr int32_t SCREEN_ADVANCE_CAMPAIGN = 41;
constexpr int32_t QUESTION_QUIT_TO_FRONT_END = 33;
constexpr int32_t QUESTION_RESTART = 35;
constexpr int32_t QUESTION_PLAY_MISSION = 37;
constexpr int16_t MISSION_FIRST_ID = 4100;
// The text routine draws at most this many characters of an entry's text.
constexpr int32_t ALL_CHARACTERS = 32767;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;

// Zero-based, and -1 until a mission is picked; it changes together with the name below.
int32_t s_ChosenMission = -1;
char s_ChosenName[16] = {};

bool LevelScriptBound()
{
    return g_QuestionCalls.levelScriptBound() != 0;
}

// A bound level script's answer to EVENT_QUERY_TRAINING (0 without one).
int32_t AnswersTraining()
{
    int32_t args[2] = {0, 0};
    // Without a bound script the event is not sent at all, so callers can ask at any time and read
    // 0 as no.
    return LevelScriptBound() ? g_pfnSendLevelEvent(EVENT_QUERY_TRAINING, args) : 0;
}

int32_t Chosen(CMenuScreen* screen)
{
    COrvaneMenu* widget = screen->GetWidget();
    // The result 0 matches no entry id, so a screen without a widget falls through to the default
    // case of its Process.
    return widget ? widget->Update() : 0;
}

// The save entry of the pause menu: open without a level script; with one,
// only while the script keeps a state, saves are left, no failure deadline
// runs and the difficulty is not the hardest.
uint16_t PauseSaveFlags()
{
    if (!LevelScriptBound())
        return ENABLED;
    const bool hardest = g_MissionCalls.difficultyLevel() == 3;
    if (g_MissionCalls.levelStateSize() == 0 || g_MissionCalls.savesLeft() == 0 ||
        g_MissionCalls.failureDeadlineArmed() || hardest)
        return DISABLED;
    return ENABLED;
}

void MissionEntryCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    // The widget hands the callback an id and a position but no menu object, so the list is found
    // through its screen id. The remaining parameters are there for the callback's signature.
    if (auto* list = static_cast<CMissionListMenu*>(getMenuScreen(SCREEN_MISSION_LIST)))
        list->DrawEntry(id, x, y);
}
} // namespace

int32_t g_MenusTakePauseControl = 1;
// Starts as a function that does nothing, so the pause menu can call it without a null check;
// whoever replaces it must not store null.
SpriteLayerRescale g_pfnRescaleSpriteLayer = [] {};

void togglePauseScreen()
{
    // Switches just between these two screens. From a sub-screen such as the save menu or a
    // question it does nothing, so the toggle cannot drop the player out of one.
    if (g_CurrentScreenId == SCREEN_IN_GAME)
        goToScreen(SCREEN_PAUSE);
    else if (g_CurrentScreenId == SCREEN_PAUSE)
        goToScreen(SCREEN_IN_GAME);
}

void formatBestTime(uint32_t milliseconds, char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    // Zero stands for no recorded time and gives dashes. A time of 1 to 999 milliseconds still
    // counts as a time and prints as 00:00:00.
    if (milliseconds == 0)
    {
        std::snprintf(out, size_t(size), "-- / -- / --");
        return;
    }
    // Part seconds are cut off, not rounded. For example 3725999 ms becomes 3725 seconds: 3725 /
    // 3600 is 1 hour, 62 % 60 is 2 minutes and 3725 % 60 is 5 seconds, so 01:02:05.
    const uint32_t seconds = milliseconds / 1000u;
    std::snprintf(out, size_t(size), "%02u:%02u:%02u", seconds / 3600u, seconds / 60u % 60u, seconds % 60u);
}

const char* missionListChosenName()
{
    // Points into the static buffer: empty before the first pick, and overwritten by the next one,
    // so a caller that needs the name for longer must copy it.
    return s_ChosenName;
}

// The pause menu.
bool CPauseMenu::Setup()
{
    if (!widget)
        return false;
    // Greys out entry 1047, the way to the level results, on a training level and also when no
    // level script is bound.
    const bool training = g_MissionCalls.isTrainingLevel() || !LevelScriptBound();
    const ItemDef defs[7] = {
        {1047, 0x975E56E7u, 0xDE0A5593u, uint16_t(training ? DISABLED : ENABLED)},
        {1042, 0x9E456DC8u, 0x7204C787u, ENABLED},
        {1041, 0xB6C0DE9Bu, 0xE49F2449u, PauseSaveFlags()},
        {1045, 0x5AB7F860u, 0xB8E3129Cu, ENABLED},
        {1043, 0x29257EAEu, 0x66C69E69u, ENABLED},
        {1044, 0x6768B71Du, 0x7D1FA167u, ENABLED},
        {1046, 0xC274AD4Du, 0xD43842ACu, ENABLED},
    };
    SetupItems(defs, 7, 1048, 0, 1, 0x0556F2D1u, 1);
    widget->SetInputCallbacks(pauseMenuSelectPressed, menuUpPressed, menuDownPressed, nullptr, nullptr, 0, 0,
                              0, 0, 0);
    // The music is paused here and the effects in Enter; Leave resumes both, but only on the way
    // back into the game. Coming back from a sub-screen therefore repeats the pause.
    if (g_pSoundManager)
        g_pSoundManager->PauseMusic(1);
    return true;
}

void CPauseMenu::Enter()
{
    Setup();
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
    g_pfnRescaleSpriteLayer();
    g_pMenuProfile->SelectPlayerProfile();
    setPauseMenuSelectWait(1);
    if (g_pSoundManager)
        g_pSoundManager->PauseEffects(1);
}

void CPauseMenu::Leave(int32_t next)
{
    // Its sub-screens (load, save, options, questions) keep everything paused.
    if (next != SCREEN_IN_GAME)
        return;
    PauseGameForMovie(0, 0);
    g_pfnRescaleSpriteLayer();
    if (g_pSoundManager)
    {
        g_pSoundManager->PauseEffects(0);
        g_pSoundManager->PauseMusic(0);
    }
}

int32_t CPauseMenu::Process()
{
    const int32_t chosen = Chosen(this);
    g_pMenuProfile->SelectPlayerProfile();
    // Checked before the chosen entry, so if both arrive in the same call the back press wins and
    // the choice is dropped. With the flag at 0 this menu ignores back.
    if (g_MenusTakePauseControl && menuBackPressed(0))
    {
        togglePauseScreen();
        return 0;
    }
    switch (chosen)
    {
    case 1047:
        // The flow number is stored ahead of the switch, so it is already in place whenever the
        // next screen reads it.
        setMenuFlow(10);
        goToScreen(SCREEN_LEVEL_RESULTS);
        break;
    case 1042:
        goToScreen(SCREEN_LOAD_GAME);
        break;
    case 1041:
        goToScreen(15);
        break;
    case 1045:
        setMenuFlow(12);
        goToScreen(QUESTION_RESTART);
        break;
    case 1043:
        setMenuFlow(9);
        goToScreen(SCREEN_GAME_OPTIONS);
        setMenuReturnScreen(SCREEN_PAUSE);
        break;
    case 1044:
        setMenuFlow(11);
        goToScreen(QUESTION_QUIT_TO_FRONT_END);
        break;
    case 1046:
        goToScreen(SCREEN_QUIT_QUESTION);
        break;
    default:
        break;
    }
    return 0;
}

// The mission-failed menu.
bool CFailedMenu::Setup()
{
    const ItemDef defs[3] = {
        {1091, 0x5AB7F860u, 0xB8E3129Cu, ENABLED},
        {1093, 0x9E456DC8u, 0xAF33D92Au, ENABLED},
        {1092, 0x6768B71Du, 0x741E7661u, ENABLED},
    };
    SetupItems(defs, 3, 1094, 0, 1, 0x1D93FBD5u, 1);
    return true;
}

void CFailedMenu::Enter()
{
    Setup();
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
}

int32_t CFailedMenu::Process()
{
    const int32_t chosen = Chosen(this);
    // With this option set the mission restarts at once, without the restart question, and
    // whatever the widget returned is ignored.
    if (IsOptionSet('u'))
    {
        g_pMissionSequence->Restart(0);
        menuMission().Reset();
        return SCREEN_RESULT_SHELL;
    }
    switch (chosen)
    {
    case 1091:
        goToScreen(QUESTION_RESTART);
        break;
    case 1093:
        goToScreen(SCREEN_LOAD_GAME);
        break;
    case 1092:
        goToScreen(QUESTION_QUIT_TO_FRONT_END);
        break;
    default:
        break;
    }
    return 0;
}

// The mission-completed menu.
bool CSuccessMenu::Setup()
{
    // The same class serves two screens, and the current screen id tells them apart. The one after
    // the statistics offers more entries and a way back to the results.
    const bool afterStats = g_CurrentScreenId == SCREEN_COMPLETED_AFTER_STATS;
    const int32_t level = g_MissionCalls.levelIndex();
    // Entries are appended, so the ones left out leave no gap. The most is four: after the
    // statistics on level 3, with training answered, they are 3051, 3052, 3053 and 3054. A further
    // entry needs a larger array.
    ItemDef defs[4];
    int32_t count = 0;
    if (afterStats && level != 9)
    {
        // On level 9 the save entry is missing altogether; on higher levels, or once the
        // mission-end save was made, it is shown but disabled.
        const bool closed = level > 9 || g_MissionCalls.savedAtMissionEnd();
        defs[count++] = {3051, 0xB6C0DE9Bu, 0xE49F2449u, uint16_t(closed ? DISABLED : ENABLED)};
    }
    defs[count++] = {3052, 0x43191BEAu, 0x88F4AA75u, ENABLED};
    if (AnswersTraining() && level != 13)
        defs[count++] = {3053, 0x6768B71Du, 0x7D1FA167u, ENABLED};
    if (afterStats)
        defs[count++] = {3054, 0xC274AD4Du, 0xD43842ACu, ENABLED};
    SetupItems(defs, count, 1026, 0, 1, 0xEB4EEB36u, 1);
    return true;
}

uint32_t CSuccessMenu::GetLeftHint()
{
    // Matches Process, which takes the back press only on the screen after the statistics; on the
    // other screen no hint is given.
    return g_CurrentScreenId == SCREEN_COMPLETED_AFTER_STATS ? g_MenuHintLeft : 0;
}

int32_t CSuccessMenu::Process()
{
    const int32_t chosen = Chosen(this);
    const bool afterStats = g_CurrentScreenId == SCREEN_COMPLETED_AFTER_STATS;
    if (IsOptionSet('u'))
    {
        goToScreen(SCREEN_ADVANCE_CAMPAIGN);
        return 0;
    }
    if (afterStats && menuBackPressed(0))
    {
        goToScreen(SCREEN_LEVEL_RESULTS);
        return 0;
    }
    switch (chosen)
    {
    case 3051:
        if (g_MissionCalls.levelIndex() != 9)
            goToScreen(15);
        return 0;
    case 3053:
        goToScreen(QUESTION_QUIT_TO_FRONT_END);
        return 0;
    case 3054:
        goToScreen(SCREEN_QUIT_QUESTION);
        return 0;
    // Continuing is the one choice that leaves the switch. Where it leads is decided below by the
    // first condition that holds: shell front end, statistics not yet shown, a flow of the mission
    // list, and last the next mission.
    case 3052:
        break;
    default:
        return 0;
    }
    if (g_ShellFrontEndMenu)
    {
        goToScreen(SCREEN_MAIN_MENU);
        g_UniformVariant = 0;
        return SCREEN_RESULT_SHELL;
    }
    if (!afterStats)
    {
        goToScreen(AnswersTraining() ? SCREEN_ADVANCE_CAMPAIGN : SCREEN_SHOWCASE_WAIT);
        // Night vision is cleared in each view before the next screens are shown; a view slot may
        // be null.
        for (CScreenEffects* view : g_pViewScreenEffects)
            if (view)
                view->ClearNightVision();
        return 0;
    }
    const int32_t flow = getMenuFlow();
    // These are the four flows for which the mission list has titles of its own, so a mission
    // played under them ends back at the list and the sequence does not advance.
    if (flow == 13 || flow == 14 || flow == 16 || flow == 17)
    {
        goToScreen(SCREEN_MISSION_LIST);
        return resetMenuFlow();
    }
    goToScreen(SCREEN_IN_GAME);
    g_pMissionSequence->Advance();
    menuMission().Reset();
    return SCREEN_RESULT_SHELL;
}

// The mission list.
bool CMissionListMenu::Setup()
{
    if (!widget)
        return false;
    BeginItemSetup();
    const int32_t flow = getMenuFlow();
    const uint32_t title = flow == 13 || flow == 16   ? 0x46FA75EEu
                           : flow == 14 || flow == 17 ? 0x81C42CCEu
                                                      : 0x90F21D08u;
    ComputeLayout();
    widget->SetCellWidth(int16_t(hintRight - hintLeft));
    // DrawEntry repeats this height as a literal 25 for its text and highlight boxes, so the two
    // must change together.
    widget->SetCellHeight(25);
    for (int32_t m = 0; m < MISSION_COUNT; ++m)
    {
        // The id is 4100 plus the mission index, and the index itself goes along as the entry's
        // value. Process and DrawEntry work from that value, not from the id.
        items[m]->Setup(int16_t(MISSION_FIRST_ID + m), -1, 0, 0, 0x80, 0, m, MissionEntryCallback, 0, nullptr,
                        96);
        widget->CountEntry(items[m]);
    }
    widget->SelectFirstEnabled();
    SetupFrame(0, title, 0);
    return true;
}

void CMissionListMenu::Enter()
{
    Setup();
    keySetMappingsEnabled(0);
}

int32_t CMissionListMenu::Process()
{
    const int32_t chosen = Chosen(this);
    if (menuBackPressed(0))
    {
        goToScreen(SCREEN_CHEAT);
        return 0;
    }
    if (chosen < MISSION_FIRST_ID || chosen > MISSION_FIRST_ID + MISSION_COUNT)
        return 0;
    const int32_t mission = widget->GetItemValue(int16_t(chosen));
    if (mission < 0 || mission >= MISSION_COUNT)
        return 0;
    s_ChosenMission = mission;
    // File names count from 1 while the index counts from 0, so mission 0 gives Tarvel01.dll. That
    // is 12 characters and a terminator, within the 16 of the buffer.
    std::snprintf(s_ChosenName, sizeof(s_ChosenName), "Tarvel%02d.dll", mission + 1);
    goToScreen(QUESTION_PLAY_MISSION);
    return 0;
}

const char* CMissionListMenu::GetChosenLevelName()
{
    return s_ChosenName;
}

int32_t CMissionListMenu::GetChosenMission()
{
    return s_ChosenMission;
}

void CMissionListMenu::DrawEntry(int16_t id, int32_t x, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    CTextRender* font = g_MenuContext.mediumFont;
    // The entry or the font may not exist, and then nothing is drawn.
    if (!item || !font)
        return;
    const int32_t cellWidth = hintRight - hintLeft;
    const bool selected = widget->GetSelectedId() == id;
    font->SetColour(ITEM_NORMAL);
    if (selected)
    {
        // The box behind the selected entry is 33 high, 8 more than the cell, so it reaches into
        // the space below the row.
        drawDarkBox(float(x), float(y), float(x + cellWidth), float(y + 25 + 8), 192);
        font->SetColour(ITEM_HIGHLIGHT);
    }
    const TextBox box{x + 6, y, x + cellWidth - 6, y + 25};
    const char16_t* title = MenuText(missionTitleText(item->m_Value));
    // Best times appear under flow 14 alone; flow 17 shares its title but lists just the mission
    // names. Name and time are drawn into the same box and differ in the third argument.
    if (getMenuFlow() == 14)
    {
        font->DrawTextClipped(title, &box, 4, 0, 1, ALL_CHARACTERS);
        char time[32];
        formatBestTime(g_pMenuProfile->GetBestTime(item->m_Value), time, int32_t(sizeof(time)));
        char16_t text[32];
        menuNameFromEdit(time, text, 32);
        font->DrawTextClipped(text, &box, 5, 0, 1, ALL_CHARACTERS);
    }
    else
        font->DrawTextClipped(title, &box, 3, 0, 1, ALL_CHARACTERS);
    // The font is shared through the menu context and keeps its colour, so it is set back to white
    // for whatever draws next.
    font->SetColour(0xFFFFFFFFu);
}

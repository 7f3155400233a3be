/*
 * Asks the user things on two screens: a message box whose answers run functions the caller
 * supplied, and the yes/no questions, whose actions are picked by g_CurrentScreenId. Both build
 * their items in Setup, and Process turns the chosen item id into a callback or into
 * yesNoAnswerYes or yesNoAnswerNo. Those either switch screens with goToScreen or hand a result to
 * the delay screen. The game, the mission and the profile file are reached through
 * g_QuestionCalls, whose defaults let the menus run before anything is installed. SetMessage has
 * to come before the box's Setup, which reads the stored answers.
 */
#include "Screens/MessageMenus.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/OptionsMenus.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "movie/MoviePause.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"

namespace
{
constexpr int32_t QUESTION_FIRST = 26;
constexpr int32_t QUESTION_LAST = 40;

// Indexed by id - QUESTION_FIRST, so the order follows the ids and a new question needs its entry
// at the matching place. A 0 means no title, as for 26, 27 and 34.
const uint32_t s_Titles[QUESTION_LAST - QUESTION_FIRST + 1] = {
    0, 0,           0x56CA8EE9u, 0x96347F37u, 0xFD08B1E6u, 0x56CA8EE9u, 0xAAA1C8F3u, 0x6553AF95u,
    0, 0x7EE62761u, 0x83B199AEu, 0xDED68828u, 0x345FA1BAu, 0xAAA1C8F3u, 0x58BE158Eu,
};

constexpr int32_t SCREEN_IN_LEVEL_PAUSE = 20;
constexpr int32_t SCREEN_SAVE_GAME = 15;
constexpr int32_t QUESTION_PLAY_MISSION = 37;
constexpr uint32_t TEXT_PROFILE_NOT_LOADED = 0x982A70B9u;
constexpr uint32_t TEXT_PROFILE_NOT_SAVED = 0x6BCB99A8u;
constexpr uint32_t TEXT_LEAVE_WITH_PROFILE = 0x345FA1BAu;

// Lets menuMission hand out a reference even when no mission is installed. It is one shared
// object, so what the answers write to it stays there.
CMission s_NoMission;
CGame* NoGame()
{
    return nullptr;
}
CMission* NoMission()
{
    return &s_NoMission;
}
// Stands for three calls: for the profile's load and save the 0 means failure, for
// levelScriptBound it means that no script is bound.
int32_t Fails()
{
    return 0;
}
const char16_t* NoName()
{
    return u"";
}

CMission& Mission()
{
    return menuMission();
}

// The screen a result screen's question goes back to: the failed or
// completed screen once the mission has ended, else the pause screen.
int32_t BackToResultScreen()
{
    switch (Mission().m_State)
    {
    case 1:
        return 22;
    case 2:
        return 23;
    default:
        return SCREEN_IN_LEVEL_PAUSE;
    }
}

// The profile screen's answer to its message: back to the profile list.
int32_t ProfileMessageBack()
{
    // The 0 returned below becomes the result of CMessageMenu::Process, so the screen change rests
    // on this call alone.
    goToScreen(SCREEN_PROFILE);
    return 0;
}

// A mission the pack lacks: back to the mission list.
int32_t BackToMissionList()
{
    goToScreen(13);
    return 0;
}

// A profile that could not be written: back to its options, where it stays unsaved.
int32_t ProfileNotSavedBack()
{
    goToScreen(SCREEN_PROFILE_OPTIONS);
    return 0;
}

// Question 28: the save-game screen's name, written in the user folder.
void SaveUnderSelectedName()
{
    CMenuItem* item = getSelectedSaveGameItem();
    CGame* game = g_QuestionCalls.game();
    // Without an entry, a typed name or a game, nothing is saved and no other screen is asked for.
    if (!item || !item->m_pEditBuffer || !item->m_pEditBuffer[0] || !game)
        return;
    enterUserFolder();
    int32_t saved = game->SaveGame(item->m_pEditBuffer, 0);
    // Comes before the result is tested, so that a failed save leaves the user folder too.
    leaveUserFolder();
    if (!saved)
        return;
    CMission& mission = Mission();
    // In state 0 the mission still runs: the save is counted and play can go on from the pause
    // screen. In the other states the count stays as it is and screen 24 follows.
    if (mission.m_State == 0)
    {
        ++mission.m_SavesMade;
        goToScreen(SCREEN_IN_LEVEL_PAUSE);
    }
    else
        goToScreen(24);
}

// Question 30: the current profile read again from its file.
void LoadCurrentProfile()
{
    // Read in the new-campaign flow, the profile goes on to the flow's next
    // screen; otherwise, read or not, the message box acknowledges it.
    if (g_QuestionCalls.loadProfile() && getMenuFlow() == 4)
    {
        goToScreen(getMenuReturnScreen());
        return;
    }
    // The cast is unchecked: the screen registered as SCREEN_MESSAGE must be a CMessageMenu.
    CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    box->SetMessage(ProfileMessageBack, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_PROFILE_NOT_LOADED, 0);
    goToScreen(SCREEN_MESSAGE);
}

// Question 31: the current profile written to its file.
void SaveCurrentProfile()
{
    // A failed write returns before StoreProfile, so the menu's copy is stored only after the file
    // has been written.
    if (!g_QuestionCalls.saveProfile())
    {
        CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
        box->SetMessage(ProfileNotSavedBack, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_PROFILE_NOT_SAVED, 0);
        goToScreen(SCREEN_MESSAGE);
        return;
    }
    g_pMenuProfile->StoreProfile();
    if (g_ProfileOptionsReturnMarker == 1)
        goToScreen(7);
    else
        goToScreen(g_pfnMenusInFrontEnd() ? SCREEN_OPTIONS : 6);
}
} // namespace

// Filled by position in the order of QuestionCalls. loadProfile, saveProfile and levelScriptBound
// have the same type, so swapping them would still compile.
QuestionCalls g_QuestionCalls = {NoGame, NoMission, Fails, Fails, NoName, Fails};
uint8_t g_ProfileOptionsReturnMarker = 0;

uint32_t yesNoTitle(int32_t id)
{
    // Keeps the index inside the table: id 41 would give 15, one past the last entry.
    if (id < QUESTION_FIRST || id > QUESTION_LAST)
        return 0;
    return s_Titles[id - QUESTION_FIRST];
}

// The message box.
bool CMessageMenu::Allocate()
{
    return AllocateItems(8, 3);
}

// A text id of 0 leaves that answer out. The answers are kept as ids and looked up later, but the
// message is looked up here and only its pointer is kept, so that text must stay in place while
// the box is shown.
void CMessageMenu::SetMessage(MessageCallback first, MessageCallback second, MessageCallback third,
                              uint32_t firstText, uint32_t secondText, uint32_t thirdText,
                              uint32_t messageText, int16_t defaultIndex)
{
    m_Callbacks[0] = first;
    m_Callbacks[1] = second;
    m_Callbacks[2] = third;
    m_AnswerTexts[0] = firstText;
    m_AnswerTexts[1] = secondText;
    m_AnswerTexts[2] = thirdText;
    m_DefaultIndex = defaultIndex;
    m_pMessage = MenuText(messageText);
}

// Packs the used answers together while m_AnswerIds remembers which slot each item came from. With
// only the first and third texts given, the ids become 2001, 0 and 2002, so item 2002 still runs
// the third callback.
bool CMessageMenu::Setup()
{
    ItemDef defs[3];
    int32_t count = 0;
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        m_AnswerIds[slot] = 0;
        if (!m_AnswerTexts[slot])
            continue;
        m_AnswerIds[slot] = int16_t(2001 + count);
        defs[count++] = {m_AnswerIds[slot], m_AnswerTexts[slot], m_AnswerTexts[slot], 0x880};
    }
    SetupItems(defs, count, 2004, 3, 1, 0, 1);
    COrvaneMenu* menu = GetWidget();
    if (!menu)
        return true;
    int32_t cell = int32_t(getMenuItemHeight());
    // Moves the list down by five cells and shortens it by as much, which frees the top for the
    // message. With a cell of 20 the list starts 100 pixels below areaTop and the message box is
    // 94 high, leaving a gap of 6.
    menu->SetArea(int16_t(areaLeft), int16_t(areaTop + 5.0f * float(cell)), int16_t(innerRight - innerLeft),
                  int16_t(contentBottom - contentTop - 5 * cell));
    m_MessageRect = {int32_t(areaLeft), int32_t(areaTop), int32_t(areaLeft) + 256,
                     int32_t(areaTop) + 5 * cell - 6};
    menu->SelectFirstEnabled();
    // The default index counts steps from the first enabled answer, not slots: with the second
    // slot empty, index 1 selects the third slot's answer.
    for (int16_t i = 0; i < m_DefaultIndex; ++i)
        menu->SelectNext();
    return true;
}

void CMessageMenu::SelectDefaultItem()
{
    if (COrvaneMenu* menu = GetWidget())
    {
        // Goes one step past the first enabled answer; m_DefaultIndex is applied in Setup instead.
        menu->SelectFirstEnabled();
        menu->SelectNext();
    }
}

int32_t CMessageMenu::Process()
{
    COrvaneMenu* menu = GetWidget();
    int32_t chosen = menu ? menu->Update() : 0;
    // An empty slot has id 0, the same value as no choice, hence the test of chosen first. An
    // answer without a callback gives 0 and the box stays.
    for (int32_t slot = 0; slot < 3; ++slot)
        if (chosen && chosen == m_AnswerIds[slot] && m_Callbacks[slot])
            return m_Callbacks[slot]();
    return 0;
}

void CMessageMenu::Render()
{
    CMenuScreen::Render();
    // The message appears once the answers have begun to open.
    COrvaneMenu* menu = GetWidget();
    if (!menu || menu->m_RevealProgress <= 0.14f)
        return;
    drawDarkBox(float(m_MessageRect.left), float(m_MessageRect.top), float(m_MessageRect.right),
                float(m_MessageRect.bottom), 192);
    // The dark box is already drawn here, so a missing font or message leaves it empty.
    CTextRender* font = g_MenuContext.mediumFont;
    if (!font || !m_pMessage)
        return;
    TextBox box{m_MessageRect.left + 6, m_MessageRect.top, m_MessageRect.right, m_MessageRect.bottom};
    font->SetColour(0xFFFFFFFFu);
    font->DrawTextBox(m_pMessage, &box, 12, 0, 1, nullptr, 0, nullptr, -1);
}

// The yes/no questions.
bool CYesNoMenu::Allocate()
{
    return AllocateItems(8, 2);
}

bool CYesNoMenu::Setup()
{
    // Process compares against these two ids. The title passed to SetupItems is 0 because Render
    // draws the question itself, with names filled in.
    const ItemDef defs[2] = {{5301, TEXT_YES, 0, 0x880}, {5302, TEXT_NO, 0, 0x880}};
    SetupItems(defs, 2, 5303, 0, 1, 0, 1);
    return true;
}

void CYesNoMenu::Enter()
{
    // In a level the question stops the game; the real clock keeps the menu moving.
    if (!g_pfnMenusInFrontEnd())
        PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK | PAUSE_BLACKOUT);
    Setup();
    COrvaneMenu* menu = GetWidget();
    if (!menu)
        return;
    menu->SelectFirstEnabled();
    // The cursor starts on Yes and moves to No when coming from screen 28, or from 22 to question
    // 35. Going from 23 to 35 therefore starts on Yes. g_CurrentScreenId must already be the
    // question's id when this runs.
    int32_t previous = g_PreviousScreenId;
    if (previous == 28 || (previous == 22 && g_CurrentScreenId == 35))
        menu->SelectNext();
}

int32_t CYesNoMenu::Process()
{
    COrvaneMenu* menu = GetWidget();
    int32_t chosen = menu ? menu->Update() : 0;
    int32_t result = 0;
    // Backing out counts as No, so it also performs that answer's action.
    if (menuBackPressed(0))
        result = yesNoAnswerNo();
    if (chosen == 5301)
        result = yesNoAnswerYes();
    else if (chosen == 5302)
        result = yesNoAnswerNo();
    // Runs on each call, with 0 while nothing has been answered.
    return CDelayScreen::Start(result);
}

void CYesNoMenu::Render()
{
    CMenuScreen::Render();
    char16_t text[256];
    if (yesNoTitleText(g_CurrentScreenId, text, 256))
        DrawTitle(text);
}

// Questions 38 and 37 are tested before the general case because they also have table entries;
// taken there, their "%s" would stay in the title unfilled. The text is emptied first, so an
// answer of 0 leaves a valid empty string.
int32_t yesNoTitleText(int32_t id, char16_t* out, size_t size)
{
    if (!out || !size)
        return 0;
    out[0] = 0;
    if (id == 38)
        formatWithName(out, size, MenuText(TEXT_LEAVE_WITH_PROFILE), g_QuestionCalls.profileName());
    else if (id == QUESTION_PLAY_MISSION)
        // The question names the mission the list's entry named.
        formatWithName(out, size, MenuText(yesNoTitle(id)),
                       MenuText(missionTitleText(CMissionListMenu::GetChosenMission())));
    else if (uint32_t title = yesNoTitle(id))
        formatWithNames(out, size, MenuText(title), nullptr, 0);
    else
        return 0;
    return 1;
}

CMenuItem* getSelectedSaveGameItem()
{
    CMenuScreen* screen = getMenuScreen(SCREEN_SAVE_GAME);
    COrvaneMenu* menu = screen ? screen->GetWidget() : nullptr;
    return menu ? menu->FindItem(menu->GetSelectedId()) : nullptr;
}

void formatWithName(char16_t* out, size_t size, const char16_t* format, const char16_t* name)
{
    formatWithNames(out, size, format, &name, 1);
}

void formatWithNames(char16_t* out, size_t size, const char16_t* format, const char16_t* const* names,
                     int32_t count)
{
    if (!out || !size)
        return;
    size_t n = 0;
    int32_t used = 0;
    // Keeps the last unit free for the terminator and drops what does not fit: with size 4, "Anna"
    // becomes "Ann".
    auto put = [&](char16_t c)
    {
        if (n + 1 < size)
            out[n++] = c;
    };
    for (const char16_t* p = format ? format : u""; *p; ++p)
    {
        // Once the names are used up, a "%s" is copied like other text: "%s of %s" with the single
        // name "A" gives "A of %s". Reading p[1] is in bounds, as p[0] is not the terminator.
        if (used < count && p[0] == u'%' && (p[1] == u's' || p[1] == u'S'))
        {
            const char16_t* name = names ? names[used] : nullptr;
            for (const char16_t* q = name ? name : u""; *q; ++q)
                put(*q);
            ++used;
            ++p;
        }
        else
            put(*p);
    }
    out[n] = 0;
}

int32_t yesNoAnswerYes()
{
    int32_t result = 0;
    // Must be set before questions 35, 36, 37 and 40 are answered with Yes, which call through it.
    CMissionSequence* sequence = g_pMissionSequence;
    switch (g_CurrentScreenId)
    {
    case 26:
        goToScreen(SCREEN_SAVE_GAME);
        break;
    case 27:
        goToScreen(SCREEN_LOAD_GAME);
        break;
    case 28:
        SaveUnderSelectedName();
        break;
    case 30:
        LoadCurrentProfile();
        break;
    case 31:
        SaveCurrentProfile();
        break;
    case 32:
    case 39:
        result = SCREEN_RESULT_QUIT;
        break;
    case 33:
        result = resetMenuFlow();
        break;
    case 35:
        if (g_QuestionCalls.levelScriptBound())
            sequence->Restart(0);
        else
            sequence->RequestLoad();
        // m_Replay is written after Reset, so it ends as 1 here and as 0 in question 36 whatever
        // Reset does to it.
        Mission().Reset();
        Mission().m_Replay = 1;
        result = SCREEN_RESULT_SHELL;
        break;
    case 36:
        sequence->Advance();
        Mission().Reset();
        Mission().m_Replay = 0;
        result = SCREEN_RESULT_SHELL;
        break;
    case 37:
        sequence->SelectByName(missionListChosenName());
        // The mission is selected before this check. When the check fails, the function returns
        // before the mission state is touched and without starting the delay screen.
        if (!frontEndUpcomingLevelInPack(BackToMissionList))
            return 0;
        Mission().m_SingleMission = 1;
        Mission().Reset();
        keyProcessMappings(1);
        result = SCREEN_RESULT_SHELL;
        break;
    case 38:
        Mission().LeaveMissionEnd(1);
        break;
    case 40:
        sequence->m_FrontEndReturn = 1;
        sequence->SelectByName("AMODE");
        result = SCREEN_RESULT_SHELL;
        break;
    default:
        break;
    }
    return CDelayScreen::Start(result);
}

int32_t yesNoAnswerNo()
{
    int32_t result = 0;
    // Every question from 26 to 40 has a case here, mostly leading back to the screen it belongs
    // to.
    switch (g_CurrentScreenId)
    {
    case 26:
    case 28:
        goToScreen(SCREEN_SAVE_GAME);
        break;
    case 27:
    case 34:
        goToScreen(SCREEN_LOAD_GAME);
        break;
    case 29:
    case 31:
        goToScreen(7);
        break;
    case 30:
        goToScreen(SCREEN_PROFILE);
        break;
    case 32:
        goToScreen(SCREEN_MAIN_MENU);
        break;
    case 33:
    // The way back depends on the mission's state, since these questions can be asked from the
    // pause screen or after the end.
    case 35:
        goToScreen(BackToResultScreen());
        break;
    case 36:
    case 40:
        goToScreen(11);
        break;
    case 37:
        goToScreen(13);
        break;
    case 38:
        Mission().LeaveMissionEnd(0);
        result = SCREEN_RESULT_SHELL;
        break;
    case 39:
        if (g_PreviousScreenId == 24)
            goToScreen(24);
        else
            goToScreen(g_pfnMenusInFrontEnd() ? SCREEN_MAIN_MENU : SCREEN_IN_LEVEL_PAUSE);
        break;
    default:
        break;
    }
    return CDelayScreen::Start(result);
}

CMission& menuMission()
{
    // Asked anew on each call, so a mission installed later is picked up at once.
    CMission* mission = g_QuestionCalls.mission();
    return mission ? *mission : s_NoMission;
}

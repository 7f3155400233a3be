/*
 * Carries the player from the main menu through profile, difficulty, uniform and training choices
 * to the start of a level. Each Process polls its widget for the id of the chosen item and answers
 * with goToScreen. The paths that start a level select it in g_pMissionSequence and reset the
 * mission, and most then pass SCREEN_RESULT_SHELL to CDelayScreen::Start, which holds that result
 * until the fade is over. The menu flow number and the return screen, set along the way, tell
 * later screens where they were reached from and where to go next. Option 'u' takes each menu's
 * path without waiting for a choice.
 */
#include "Screens/FlowMenus.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/ProfileMenu.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/mission/LevelPack.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "movie/MoviePause.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "sound/SoundManager.h"

#include <cstring>

// 0 or 1, following the highlighted uniform. LoadSquadModels picks its names by it, and
// setLanguageVariant the English speech.
int32_t g_UniformVariant = 0;
// Nonzero adds the fourth row to the difficulty menu.
int32_t CDifficultyMenu::s_HardestUnlocked = 0;

namespace
{
// These two stand in for the hooks g_pfnResetProfileSettings and g_pfnSetDifficultyLevel until
// real ones are installed, so callers need no null test.
void NoAction() {}
void NoDifficulty(int32_t) {}

constexpr uint16_t FLAGS = 0x880;
constexpr uint16_t FLAGS_WIDE = 0x8A0;

// The custom level entry hands the shell no campaign entry, so that it shows
// the level list of the data folder and starts the level chosen there.
constexpr int32_t FRONT_END_CUSTOM_LEVEL = 1030;
const CMenuScreen::ItemDef s_FrontEndItems[] = {
    {1021, 0x52B21CC9u, 0x78CFAFFEu, FLAGS}, {1022, 0x7204C787u, 0x9E456DC8u, FLAGS},
    {1023, 0x0153A13Au, 0xE2B366E1u, FLAGS}, {FRONT_END_CUSTOM_LEVEL, 0x3C7D2B15u, 0x3C7D2B16u, FLAGS},
    {1024, 0x66C69E69u, 0x29257EAEu, FLAGS}, {1025, 0xD43842ACu, 0xC274AD4Du, FLAGS},
};
// Allocate and Setup both take the count from the table, so a new row needs only its entry here
// and a case in Process.
constexpr int32_t FRONT_END_ITEM_COUNT = int32_t(sizeof(s_FrontEndItems) / sizeof(s_FrontEndItems[0]));
const CMenuScreen::ItemDef s_SinglePlayerItems[] = {
    {2021, 0x52B21CC9u, 0x1A281699u, FLAGS},
    {2022, 0x7204C787u, 0x9E456DC8u, FLAGS_WIDE},
    {2023, 0x0153A13Au, 0xE2B366E1u, FLAGS_WIDE},
};
const CMenuScreen::ItemDef s_DifficultyItems[] = {
    {2051, 0xB244A5A6u, 0x902CE6D7u, FLAGS},
    {2052, 0x4BA91F45u, 0x149E7D58u, FLAGS},
    {2053, 0x449F11FFu, 0xEFC891ADu, FLAGS},
    {2054, 0xD2F5F693u, 0x1125A390u, FLAGS},
};
const CMenuScreen::ItemDef s_UniformItems[] = {
    {2081, 0xB02682FBu, 0x0108DE63u, FLAGS},
    {2082, 0x026EF586u, 0x085E4368u, FLAGS},
};
const CMenuScreen::ItemDef s_TrainingItems[] = {
    {4011, 0xC70A0146u, 0x2562F7B8u, FLAGS_WIDE},
    {4012, 0xC70A01ABu, 0x2562F70Eu, FLAGS_WIDE},
    {4013, 0xC70A01F0u, 0x2562F7D5u, FLAGS_WIDE},
    {4014, 0xC70A012Bu, 0x2562F755u, FLAGS_WIDE},
};
const CMenuScreen::ItemDef s_ExtraItems[] = {{6001, 0x4B1FC490u, 0x1A281699u, FLAGS_WIDE}};

// Updates the widget and returns the id of the item chosen in this call. Without a widget it
// returns 0, which matches no item id.
int32_t Chosen(CMenuScreen* screen)
{
    COrvaneMenu* widget = screen->GetWidget();
    return widget ? widget->Update() : 0;
}

// Asks whether to go on with a new profile: yes runs the given callback, and the other answer goes
// back to the screen that asked. The box is filled before the switch, so its text is ready when it
// is shown.
void NoProfileMessage(MessageCallback yes)
{
    CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    box->SetMessage(yes, frontEndNewProfileBack, nullptr, 0x000128A8u, 0x43C36EACu, 0, 0x656461C6u, 0);
    goToScreen(SCREEN_MESSAGE);
}

constexpr uint32_t TEXT_LEVEL_NOT_IN_PACK = 0x4DA1A68Au;

} // namespace

void frontEndShowLevelNotInPack(int32_t (*back)())
{
    CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    box->SetMessage(back, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_LEVEL_NOT_IN_PACK, 0);
    goToScreen(SCREEN_MESSAGE);
}

// Has the signature of a message callback; returning 0 means there is no result for the shell.
int32_t frontEndBackToMainMenu()
{
    goToScreen(SCREEN_MAIN_MENU);
    return 0;
}

// Call it after selecting a level and before resetting the mission. It returns 1 when the level
// may start, and also when the sequence gives no level name. On 0 it has already undone the
// selection and put up a message, so the caller must return without starting anything.
int32_t frontEndUpcomingLevelInPack(int32_t (*back)())
{
    const char* level = g_pMissionSequence->GetUpcomingLevelName();
    if (!level || IsLevelInPack(level))
        return 1;
    LogWarning("CFrontEnd", "level %s: not in the data pack", level);
    g_pMissionSequence->SelectFrontEnd();
    frontEndShowLevelNotInPack(back);
    return 0;
}

// The variant is stored first, so it changes even when the speech does not. With English text,
// flag 0 selects speech language 0 and flag 1 selects 6; any other flag leaves the speech alone.
void setLanguageVariant(int32_t flag)
{
    g_UniformVariant = flag;
    // The English speech follows the variant; other languages keep theirs.
    if (!g_pLocale || g_pLocale->m_CurrentLanguage != 0 || !g_pSoundManager)
        return;
    if (flag == 0)
        g_pSoundManager->speechLanguage = 0;
    else if (flag == 1)
        g_pSoundManager->speechLanguage = 6;
}

MenuAction g_pfnResetProfileSettings = NoAction;
DifficultySetter g_pfnSetDifficultyLevel = NoDifficulty;

namespace
{
constexpr uint32_t TEXT_DEFAULT_PROFILE_NAME = 0x62B0DFE5u;

// The no-profile message's promise kept: the profile, reset to its defaults,
// is named with the default name and written to the user folder at once, so
// that later visits find it (an unwritten profile was asked for again).
void MakeDefaultProfile()
{
    g_pfnResetProfileSettings();
    const char16_t* name = MenuText(TEXT_DEFAULT_PROFILE_NAME);
    // Falls back to a fixed name when the text table gives an empty one, so that the profile file
    // does not get an empty name.
    g_pMenuProfile->SetName(name[0] ? name : u"Player");
    g_pMenuProfile->SetUnnamed(0);
    // The profile is stored only after it was written. A failed write is just logged, and the
    // player goes on with the profile in memory.
    if (g_pMenuProfile->SaveProfile(g_pMenuProfile->GetName()))
        g_pMenuProfile->StoreProfile();
    else
        LogWarning("CFrontEnd", "the new profile could not be written to the user folder");
}
} // namespace

int32_t frontEndNewProfileYes()
{
    MakeDefaultProfile();
    // The main menu sets the return screen to the difficulty or load screen before the player can
    // answer; 0 means none was set.
    int32_t back = getMenuReturnScreen();
    goToScreen(back ? back : SCREEN_DIFFICULTY);
    return 0;
}

int32_t frontEndNewProfileBack()
{
    goToScreen(g_PreviousScreenId);
    return 0;
}

// Goes straight to training and ignores the return screen, which the main menu sets for training
// only when profiles exist.
int32_t frontEndTrainingYes()
{
    MakeDefaultProfile();
    goToScreen(SCREEN_TRAINING);
    return 0;
}

// The front-end main menu.
bool CFrontEndMenu::Allocate()
{
    return AllocateItems(8, FRONT_END_ITEM_COUNT);
}

bool CFrontEndMenu::Setup()
{
    ComputeLayout();
    SetupItems(s_FrontEndItems, FRONT_END_ITEM_COUNT, 1026, 0, 1, 0x0105850Eu, 1);
    return true;
}

void CFrontEndMenu::Enter()
{
    // The counterpart of keyProcessMappings(1), which the paths that start a level call before
    // they leave the menus.
    keyProcessMappings(0);
    Setup();
}

int32_t CFrontEndMenu::Process()
{
    int32_t chosen = Chosen(this);
    // Tested before the chosen item, so with the option set this menu passes on at once whatever
    // the player picks.
    if (IsOptionSet('u'))
    {
        goToScreen(SCREEN_SINGLE_PLAYER);
        return 0;
    }
    switch (chosen)
    {
    case 1021:
        setMenuFlow(4);
        // With profiles on disk the player picks one first; otherwise the message offers to make
        // one. The return screen set afterwards is in time, because it is read only once the
        // player has answered.
        if (CProfileMenu::ListProfiles())
            goToScreen(SCREEN_PROFILE);
        else
            NoProfileMessage(frontEndNewProfileYes);
        setMenuReturnScreen(SCREEN_DIFFICULTY);
        break;
    case 1022:
        if (CProfileMenu::ListProfiles())
            goToScreen(SCREEN_PROFILE);
        else
            NoProfileMessage(frontEndNewProfileYes);
        setMenuReturnScreen(SCREEN_LOAD_GAME);
        setMenuFlow(4);
        break;
    case 1023:
        if (CProfileMenu::ListProfiles())
        {
            goToScreen(SCREEN_PROFILE);
            setMenuReturnScreen(SCREEN_TRAINING);
        }
        else
            NoProfileMessage(frontEndTrainingYes);
        setMenuFlow(4);
        break;
    case 1024:
        // The options screens read both: no profile-options save is pending,
        // and their way back leads to this menu.
        g_ProfileOptionsReturnMarker = 0;
        setMenuReturnScreen(SCREEN_MAIN_MENU);
        setMenuFlow(1);
        goToScreen(SCREEN_OPTIONS);
        break;
    case 1025:
        goToScreen(SCREEN_QUIT_QUESTION);
        break;
    case FRONT_END_CUSTOM_LEVEL:
        g_pMissionSequence->Select(-1, 0);
        menuMission().Reset();
        keyProcessMappings(1);
        // Start itself returns 0; the shell receives its result later, from the delay screen's
        // Process.
        return CDelayScreen::Start(SCREEN_RESULT_SHELL);
    default:
        break;
    }
    return 0;
}

// The single-player menu.
bool CSinglePlayerMenu::Allocate()
{
    return AllocateItems(8, 3);
}

bool CSinglePlayerMenu::Setup()
{
    SetupItems(s_SinglePlayerItems, 3, 2024, 0, 1, 0xA08F3D1Bu, 1);
    return true;
}

int32_t CSinglePlayerMenu::Process()
{
    int32_t chosen = Chosen(this);
    if (IsOptionSet('u'))
        goToScreen(SCREEN_TRAINING);
    else if (menuBackPressed(0))
        goToScreen(SCREEN_MAIN_MENU);
    else if (chosen == 2021)
        goToScreen(SCREEN_DIFFICULTY);
    else if (chosen == 2022)
        goToScreen(SCREEN_LOAD_GAME);
    else if (chosen == 2023)
    {
        goToScreen(SCREEN_TRAINING);
        setMenuFlow(4);
    }
    return 0;
}

// The difficulty choice.
bool CDifficultyMenu::Allocate()
{
    return AllocateItems(12, 4);
}

bool CDifficultyMenu::Setup()
{
    // Without the unlock the fourth row is left out, though Allocate has reserved room for it
    // either way.
    SetupItems(s_DifficultyItems, s_HardestUnlocked ? 4 : 3, 2055, 8, 1, 0x4EFFD929u, 1);
    return true;
}

// Moves the highlight from the first enabled row to the next one. With all rows enabled that is
// item 2052, which Process turns into level 1. If no item is found at that index, the explicit
// selection is skipped.
void CDifficultyMenu::SelectDefaultItem()
{
    if (COrvaneMenu* menu = GetWidget())
    {
        menu->SelectFirstEnabled();
        const int32_t selection = menu->SelectNext();
        if (const CMenuItem* item = GetOwnedItem(selection))
            menu->SetSelection(selection, item->m_Id);
    }
}

// The layout puts the highlight on the first entry, the easiest level; a
// player who takes the difficulty as it stands gets the default one, the
// same level a game started without this screen plays at.
void CDifficultyMenu::Enter()
{
    Setup();
    SelectDefaultItem();
}

int32_t CDifficultyMenu::Process()
{
    int32_t chosen = Chosen(this);
    if (IsOptionSet('u'))
        goToScreen(SCREEN_UNIFORM);
    else if (menuBackPressed(0))
    {
        // Flow 15 is set by the extra modes menu, so back leads there. Otherwise it leads to the
        // profile list, or to the main menu when there are no profiles to list.
        if (getMenuFlow() == 15)
            goToScreen(SCREEN_EXTRA_MODES);
        else if (CProfileMenu::ListProfiles())
            goToScreen(SCREEN_PROFILE);
        else
            goToScreen(SCREEN_MAIN_MENU);
    }
    else if (chosen >= 2051 && chosen <= 2054)
    {
        // The ids are consecutive, so 2051 to 2054 become levels 0 to 3.
        g_pfnSetDifficultyLevel(chosen - 2051);
        goToScreen(SCREEN_UNIFORM);
    }
    return 0;
}

// The uniform choice.
bool CUniformMenu::Allocate()
{
    return AllocateItems(8, 2);
}

bool CUniformMenu::Setup()
{
    SetupItems(s_UniformItems, 2, 2083, 8, 1, 0xE2DE8A49u, 1);
    if (COrvaneMenu* menu = GetWidget())
        menu->SelectFirstEnabled();
    return true;
}

void CUniformMenu::Enter()
{
    // Each visit starts from variant 0, matching the first row that Setup highlights.
    g_UniformVariant = 0;
    Setup();
}

int32_t CUniformMenu::Process()
{
    COrvaneMenu* menu = GetWidget();
    int32_t chosen = Chosen(this);
    // Follows the highlight and not the choice, so the variant is already right when a row is
    // chosen and setLanguageVariant is called with it.
    if (menu && menu->GetSelectedId() == 2081)
        g_UniformVariant = 0;
    else if (menu && menu->GetSelectedId() == 2082)
        g_UniformVariant = 1;
    int32_t flow = getMenuFlow();
    // In these flows the mission was already picked from the mission list. Selecting the campaign
    // start would replace it, so that step is skipped, and back returns to screen 13.
    bool missionList = flow == 13 || flow == 14 || flow == 16 || flow == 17;
    if (IsOptionSet('u'))
    {
        g_pMissionSequence->SelectCampaignStart();
        menuMission().Reset();
        menuMission().ClearSquadRecords();
        keyProcessMappings(1);
        return CDelayScreen::Start(SCREEN_RESULT_SHELL);
    }
    if (menuBackPressed(0))
    {
        goToScreen(missionList ? 13 : SCREEN_DIFFICULTY);
        return 0;
    }
    if (chosen == 2081 || chosen == 2082)
    {
        // Has to precede the pack check, which looks at the upcoming level of the sequence.
        if (!missionList)
            g_pMissionSequence->SelectCampaignStart();
        if (!frontEndUpcomingLevelInPack(frontEndNewProfileBack))
            return 0;
        // A new campaign drops the squad records; a mission from the list keeps them and resets
        // only the mission.
        if (!missionList)
        {
            menuMission().Reset();
            menuMission().ClearSquadRecords();
        }
        else
            menuMission().Reset();
        keyProcessMappings(1);
        setLanguageVariant(g_UniformVariant);
        return CDelayScreen::Start(SCREEN_RESULT_SHELL);
    }
    return 0;
}

// The training level choice.
bool CTrainingMenu::Allocate()
{
    return AllocateItems(8, 4);
}

bool CTrainingMenu::Setup()
{
    SetupItems(s_TrainingItems, 4, 4015, 0, 1, 0xE2B366E1u, 1);
    return true;
}

int32_t CTrainingMenu::Process()
{
    int32_t chosen = Chosen(this);
    int32_t result = 0;
    if (IsOptionSet('u'))
    {
        g_pMissionSequence->SelectTrainingLevel(0);
        setLanguageVariant(1);
        menuMission().Reset();
        keyProcessMappings(1);
        result = SCREEN_RESULT_SHELL;
    }
    if (menuBackPressed(0))
    {
        // Coming from the message box means there was no profile to pick, so the profile screen is
        // passed over on the way back.
        goToScreen(g_PreviousScreenId == SCREEN_MESSAGE ? SCREEN_MAIN_MENU : SCREEN_PROFILE);
        return result;
    }
    if (chosen >= 4011 && chosen <= 4014)
    {
        // Ids 4011 to 4014 become training levels 0 to 3.
        g_pMissionSequence->SelectTrainingLevel(chosen - 4011);
        if (!frontEndUpcomingLevelInPack(frontEndNewProfileBack))
            return 0;
        // Training uses variant 1 whatever uniform was chosen before.
        setLanguageVariant(1);
        menuMission().Reset();
        keyProcessMappings(1);
        result = SCREEN_RESULT_SHELL;
    }
    // In most calls the result is still 0, for which Start does nothing, so this line is reached
    // harmlessly every frame.
    return CDelayScreen::Start(result);
}

// The extra modes menu.
bool CExtraModesMenu::Allocate()
{
    return AllocateItems(8, 1);
}

bool CExtraModesMenu::Setup()
{
    SetupItems(s_ExtraItems, 1, 6002, 0, 1, 0x3A3A57C9u, 1);
    return true;
}

int32_t CExtraModesMenu::Process()
{
    int32_t chosen = Chosen(this);
    int32_t result = 0;
    if (IsOptionSet('u'))
    {
        keyProcessMappings(1);
        result = SCREEN_RESULT_SHELL;
    }
    if (chosen == 6001)
    {
        // Marks the route, so that back in the difficulty menu returns here.
        setMenuFlow(15);
        goToScreen(SCREEN_DIFFICULTY);
        result = 0;
    }
    if (menuBackPressed(0))
        goToScreen(SCREEN_PROFILE);
    return result;
}

// The delay screen.
void CDelayScreen::Enter()
{
    // The game clock stops for the wait; the real clock counts the fades.
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
    Setup();
}

// Hands a result to the delay screen and switches to it. It returns 0 in every case, so a caller
// can return its value directly and the shell sees nothing until the wait is over. A result of 0
// means there is nothing to deliver, and the screen does not change.
int32_t CDelayScreen::Start(int32_t result)
{
    if (result == 0)
        return 0;
    CDelayScreen* delay = static_cast<CDelayScreen*>(getMenuScreen(SCREEN_DELAY));
    delay->m_Result = result;
    goToScreen(SCREEN_DELAY);
    return 0;
}

int32_t CDelayScreen::Process()
{
    // The counter does not run while a fade is in progress, so the wait begins only once the fade
    // progress is back at 0.
    if (g_FadeProgress != 0.0f)
        return 0;
    // A counter of 3 delivers the result on the third call. It then rests at 0, where the first
    // test fails, so the result is returned just once.
    if (m_Counter > 0 && --m_Counter == 0)
        return m_Result;
    return 0;
}

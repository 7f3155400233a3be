/*
 * Runs the front-end options, the in-game options and the profile options, with the naming and
 * saving steps between them. The first two share a Process that turns a chosen item id into an
 * entry number for Act; the profile options handle their ids themselves. Questions and name entry
 * are not waited for: a step opens the message box or the keyboard with callbacks, and the chosen
 * callback carries on later. A typed name travels through s_EditedName, and edits stay in the
 * current profile until a save or a discard brings it level with the stored copy.
 */
#include "Screens/options/OptionsMenus.h"

#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/options/FileListMenus.h"
#include "Screens/options/KeyBindMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/WideString.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "sound/SoundManager.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint16_t ENABLED = 0x880;
constexpr uint16_t DISABLED = 0x882;
constexpr uint32_t TEXT_PROFILE_LABEL = 0x008A9B3Du;
constexpr uint32_t TEXT_OPTIONS_TITLE = 0x29257EAEu;
constexpr uint32_t TEXT_NAME_TAKEN = 0x302A8281u;
constexpr uint32_t TEXT_SAVE_CHANGES = 0x5B2DB680u;
constexpr uint32_t TEXT_DEFAULT_NAME = 0x62B0DFE5u;
constexpr uint32_t TEXT_PROFILE_SAVED = 0x0796922Bu;
constexpr uint32_t TEXT_PROFILE_NOT_SAVED = 0x6BCB99A8u;
constexpr uint32_t TEXT_HEADER = 0x50CD1547u;
constexpr uint32_t TEXT_UNNAMED = 0x68DCDB2Cu;
constexpr int32_t SCREEN_LEAVE_WITH_PROFILE = 38;
constexpr int32_t VOLUME_STEPS = 16;
constexpr int32_t NAME_CHARS = MENU_PROFILE_NAME_CHARS;
const char* const DEFAULT_KEYS = "default.key";

// The name the keyboard edits; its accept step hands it to the profile.
char16_t s_EditedName[MENU_PROFILE_NAME_CHARS + 1];

bool InFrontEnd()
{
    return g_pfnMenusInFrontEnd() != 0;
}

int32_t OptionsScreen()
{
    return InFrontEnd() ? SCREEN_OPTIONS : SCREEN_GAME_OPTIONS;
}

CMessageMenu* MessageBox()
{
    return static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
}

void Plain(CMenuItem* item, int16_t id, uint32_t text, uint32_t description, uint32_t label, uint16_t flags)
{
    item->Setup(id, int32_t(text), int32_t(description), 0, flags, int32_t(label), 0, drawMenuItemCallback, 0,
                nullptr, 96);
}

// Returns the address of the value so that slider setup and SetVolume work on the same float: 0 is
// the effects volume, anything else the music volume. With no sound manager a static pair takes
// its place, so the sliders still keep their positions between visits.
float* Volume(int32_t which)
{
    static float s_NoSound[2] = {1.0f, 0.5f};
    if (!g_pSoundManager)
        return &s_NoSound[which];
    return which ? &g_pSoundManager->musicVolume : &g_pSoundManager->effectsVolume;
}

void VolumeSlider(CMenuItem* item, int16_t id, uint32_t description, uint32_t label, int32_t which)
{
    item->InitSlider();
    item->Setup(id, -1, int32_t(description), 0, ENABLED, int32_t(label), 0, drawSliderItemCallback, 0,
                nullptr, 96);
    item->m_SliderMax = VOLUME_STEPS;
    // Cut down to a whole step: 0.5 gives 8, and 0.7 gives 11.2, shown as 11. Showing the slider
    // does not change the volume; 0.7 becomes 11/16 only once SetVolume runs.
    item->m_SliderValue = float(int32_t(*Volume(which) * float(VOLUME_STEPS)));
}

void SetVolume(CMenuItem* item, int32_t which)
{
    // The inverse of the slider setup: step 8 of 16 gives 0.5. The null test covers an id the
    // widget does not find.
    if (item)
        *Volume(which) = item->m_SliderValue / float(VOLUME_STEPS);
}

void BeginOptions(CMenuScreen* screen)
{
    screen->BeginValueItemSetup(512);
    screen->GetWidget()->SetWideCellWidth(512);
}

void LoadDefaultKeys()
{
    g_MapperCalls.loadKeyFile(DEFAULT_KEYS, 0);
}

int32_t ToProfileOptionsReset()
{
    goToScreen(SCREEN_PROFILE_OPTIONS);
    // The stored copy goes back to the defaults and so lacks the new name. Leaving the profile
    // options then finds a change and offers to save, and the empty stored name keeps SaveProfile
    // from removing any old files.
    g_pMenuProfile->ResetStoredProfile();
    LoadDefaultKeys();
    return 0;
}

int32_t BackToOptions()
{
    goToScreen(SCREEN_OPTIONS);
    return 0;
}

int32_t BackToProfileOptions()
{
    goToScreen(SCREEN_PROFILE_OPTIONS);
    return 0;
}

int32_t RenameAccepted()
{
    // Only the current record is renamed here. The files on disk follow at the next save, which
    // compares this name with the stored one.
    g_pMenuProfile->SetName(s_EditedName);
    g_pMenuProfile->SetUnnamed(0);
    goToScreen(SCREEN_PROFILE_OPTIONS);
    return 0;
}

int32_t SaveNameCancelled()
{
    goToScreen(InFrontEnd() ? SCREEN_OPTIONS : SCREEN_PROFILE_OPTIONS);
    return 0;
}

// After a save: the finished campaign moves on, else back to the options.
int32_t AfterSave()
{
    // campaignFinished reads the level index and the mission state, so it is asked before the
    // sequence advances and the mission is reset. This step runs either directly from SaveProfile
    // or as the OK callback of the "saved" message.
    if (campaignFinished())
    {
        goToScreen(SCREEN_IN_GAME);
        g_pMissionSequence->Advance();
        menuMission().Reset();
        return SCREEN_RESULT_SHELL;
    }
    goToScreen(OptionsScreen());
    return 0;
}

// The keyboard on the profile's name (the locale's default name while unnamed).
void OpenNameKeyboard(KeyboardCallback accept, KeyboardCallback cancel, bool defaultWhenUnnamed)
{
    // Emptied first, because the copy below writes a terminator only after a character; an empty
    // name would otherwise leave the previous text in place.
    WideStrCpy(s_EditedName, u"");
    const char16_t* name = g_pMenuProfile->GetName();
    if (defaultWhenUnnamed && g_pMenuProfile->IsUnnamed())
        name = MenuText(TEXT_DEFAULT_NAME);
    // The terminator moves along with each character. The eleventh goes to index 10 and its
    // terminator to index 11, the last unit of the buffer.
    for (int32_t n = 0; name[n] && n < NAME_CHARS; ++n)
        s_EditedName[n] = name[n], s_EditedName[n + 1] = 0;
    // The accept callbacks read the buffer after this function has returned, which is why it is
    // static and not a local.
    CVirtualKeyboardMenu::Open(NAME_CHARS, s_EditedName, accept, cancel, 1);
}
} // namespace

int32_t campaignFinished()
{
    // The saving steps ask this repeatedly to pick the message, the completed mark and the next
    // screen, so the answer has to stay the same until AfterSave resets the mission.
    return g_MissionCalls.levelIndex() == 9 && menuMission().m_State == 2 ? 1 : 0;
}

int32_t newProfileNameAccepted()
{
    // The name is set before the check for an existing file, so the Yes callback only has to
    // switch screens and reset the stored copy.
    g_pMenuProfile->SetName(s_EditedName);
    char path[1024];
    if (menuProfilePath(s_EditedName, ".qpf", path, sizeof(path)) && FileExistsOnDisk(path))
    {
        MessageBox()->SetMessage(ToProfileOptionsReset, BackToOptions, nullptr, TEXT_YES, TEXT_NO, 0,
                                 TEXT_NAME_TAKEN, 0);
        goToScreen(SCREEN_MESSAGE);
    }
    else
    {
        goToScreen(SCREEN_PROFILE_OPTIONS);
        g_pMenuProfile->ResetStoredProfile();
    }
    LoadDefaultKeys();
    return 0;
}

// The shared options handling.
uint32_t COptionsScreenBase::GetRightHint()
{
    // A selected id of 0 counts as no selection, and there may be no widget yet.
    CMenuItem* item = widget && widget->GetSelectedId() ? widget->FindItem(widget->GetSelectedId()) : nullptr;
    if (!item)
        return 0;
    return item->m_Kind == CMenuItem::KIND_SLIDER ? 0 : g_MenuHintRight;
}

void COptionsScreenBase::RestoreSelection()
{
    // The first enabled entry is the fallback. The remembered row replaces it only if it still
    // exists and can be chosen: the list is shorter without the cheat entry, and the profile
    // entries are disabled when no profile is listed.
    widget->SelectFirstEnabled();
    if (m_SavedSelection >= 0 && m_SavedSelection < widget->GetEntryCount() && m_SavedSelection < itemCount &&
        !(items[m_SavedSelection]->m_Flags & CMenuItem::FLAG_DISABLED))
        widget->SetSelection(m_SavedSelection, items[m_SavedSelection]->m_Id);
}

int32_t COptionsScreenBase::Process()
{
    // The widget is updated before the back test, so a back press wins over an entry chosen in the
    // same call.
    const int32_t chosen = widget ? widget->Update() : 0;
    if (menuBackPressed(0))
    {
        goToScreen(getMenuReturnScreen());
        // Leaving by back forgets the row, while leaving through an entry keeps it, so returning
        // from a sub-screen lands on the entry that opened it.
        m_SavedSelection = -1;
        return 0;
    }
    // Nothing chosen (0) and ids outside the seven from m_FirstId are dropped here. With a first
    // id of 2031, the slider 2035 reaches Act as entry 4.
    if (chosen < m_FirstId || chosen > m_FirstId + 6)
        return 0;
    m_SavedSelection = widget->GetSelection();
    Act(chosen - m_FirstId);
    return 0;
}

// The front-end options.
bool COptionsMenu::Allocate()
{
    m_SavedSelection = -1;
    return AllocateItems(15, 6);
}

bool COptionsMenu::Setup()
{
    if (!widget)
        return false;
    BeginOptions(this);
    // Both entries need an existing profile to act on. The list is read again at each Setup, so
    // they follow profiles that were added or removed.
    const uint16_t listed = CProfileMenu::ListProfiles() ? ENABLED : DISABLED;
    Plain(items[0], 2031, 0xECB389FFu, 0xFDF8BB51u, TEXT_PROFILE_LABEL, ENABLED);
    Plain(items[1], 2032, 0x2152F403u, 0x171BA000u, TEXT_PROFILE_LABEL, listed);
    Plain(items[2], 2033, 0xAF0787A6u, 0x892D3CEDu, TEXT_PROFILE_LABEL, listed);
    VolumeSlider(items[3], 2035, 0x3E4B0452u, 0xFCBF1A72u, 0);
    VolumeSlider(items[4], 2036, 0x127E975Eu, 0x6A1A1879u, 1);
    int32_t count = 5;
    // The cheat entry takes the last row but has id 2034, between the profile entries and the
    // sliders. Act goes by id and not by row, so its cases do not shift when the entry is absent.
    if (g_CheatMode)
        Plain(items[count++], 2034, 0xEE1A0D13u, 0x4455EEF3u, 0xEE1A0D13u, ENABLED);
    for (int32_t i = 0; i < count; ++i)
        widget->CountEntry(items[i]);
    // Has to follow the counting above, since the remembered row is checked against the widget's
    // entry count.
    RestoreSelection();
    SetupFrame(1, TEXT_OPTIONS_TITLE, 0);
    AddFillerItems(2038, 0, 8);
    return true;
}

void COptionsMenu::Enter()
{
    // Puts back the flow that Act changed to 2 or 3 before it opened a sub-screen.
    setMenuFlow(1);
    Setup();
}

void COptionsMenu::Act(int32_t entry)
{
    switch (entry)
    {
    case 0:
        // SetDefaults marks the profile unnamed. The mark is cleared at once because
        // newProfileNameAccepted sets only the name.
        g_pMenuProfile->SetDefaults();
        g_pMenuProfile->SetUnnamed(0);
        OpenNameKeyboard(newProfileNameAccepted, BackToOptions, false);
        break;
    case 1:
        // This entry and the next open the same screen; the flow number, 1 here and 3 there, is
        // what tells them apart.
        setMenuFlow(1);
        goToScreen(SCREEN_PROFILE);
        break;
    case 2:
        goToScreen(SCREEN_PROFILE);
        setMenuFlow(3);
        break;
    case 3:
        goToScreen(SCREEN_CHEAT);
        setMenuFlow(2);
        break;
    case 4:
        // A slider reports its id like a chosen entry, and its new position is then read from the
        // item.
        SetVolume(widget->FindItem(2035), 0);
        break;
    case 5:
        SetVolume(widget->FindItem(2036), 1);
        break;
    default:
        break;
    }
}

// The in-game options.
bool CGameOptionsMenu::Allocate()
{
    m_SavedSelection = -1;
    return AllocateItems(13, 4);
}

bool CGameOptionsMenu::Setup()
{
    if (!widget)
        return false;
    BeginOptions(this);
    Plain(items[0], 2431, 0x2152F403u, 0x171BA000u, TEXT_PROFILE_LABEL, ENABLED);
    // The current profile's name replaces the entry's fixed text. Setup has to run again for a
    // changed name to show.
    items[0]->SetText(g_pMenuProfile->GetName());
    VolumeSlider(items[1], 2433, 0x3E4B0452u, 0xFCBF1A72u, 0);
    VolumeSlider(items[2], 2434, 0x127E975Eu, 0x6A1A1879u, 1);
    int32_t count = 3;
    // As in the front end, the last row has an id from the middle of the range: 2432 reaches Act
    // as entry 1, ahead of the sliders.
    if (g_CheatMode)
        Plain(items[count++], 2432, 0xEE1A0D13u, 0x4455EEF3u, 0xEE1A0D13u, ENABLED);
    for (int32_t i = 0; i < count; ++i)
        widget->CountEntry(items[i]);
    RestoreSelection();
    SetupFrame(1, TEXT_OPTIONS_TITLE, 0);
    AddFillerItems(2436, 0, 8);
    return true;
}

void CGameOptionsMenu::Act(int32_t entry)
{
    switch (entry)
    {
    case 0:
        goToScreen(SCREEN_PROFILE_OPTIONS);
        // Takes the copy that later edits are measured against. If they are discarded, the profile
        // returns to this state.
        g_pMenuProfile->StoreProfile();
        break;
    case 1:
        goToScreen(SCREEN_CHEAT);
        break;
    case 2:
        SetVolume(widget->FindItem(2433), 0);
        break;
    case 3:
        SetVolume(widget->FindItem(2434), 1);
        break;
    default:
        break;
    }
}

// The profile options.
bool CProfileOptionsMenu::Setup()
{
    if (!widget)
        return false;
    BeginItemSetup();
    widget->SetWideCellWidth(512);
    // These ids repeat those of the front-end options with other meanings: 2034 saves the profile
    // here but opens the cheats there. They are told apart by each screen having its own Process.
    Plain(items[0], 2031, 0xF7D72E4Bu, 0xC567BA0Du, 0, ENABLED);
    Plain(items[1], 2032, 0xE443B70Bu, 0x3C87556Bu, 0, ENABLED);
    Plain(items[2], 2033, 0xAC4ABB64u, 0x9C148D41u, 0, ENABLED);
    Plain(items[3], 2034, 0x0617EF96u, 0x305EBB95u, 0, ENABLED);
    for (int32_t i = 0; i < 4; ++i)
        widget->CountEntry(items[i]);
    widget->SelectFirstEnabled();
    // No title is given to the frame, because Render draws one containing the profile's name.
    SetupFrame(1, 0, 1);
    AddFillerItems(2035, 0, 8);
    return true;
}

void CProfileOptionsMenu::Render()
{
    char16_t header[256];
    // Built anew at each draw, so a rename or a cleared unnamed mark shows without another Setup.
    formatWithName(header, 256, MenuText(TEXT_HEADER),
                   g_pMenuProfile->IsUnnamed() ? MenuText(TEXT_UNNAMED) : g_pMenuProfile->GetName());
    DrawTitle(header);
    CMenuScreen::Render();
}

void CProfileOptionsMenu::Enter()
{
    // Paired with leaveUserFolder in Leave; the two must stay balanced.
    enterUserFolder();
    g_pMenuProfile->SelectPlayerProfile();
    Setup();
    g_ProfileOptionsReturnMarker = 0;
}

void CProfileOptionsMenu::Leave(int32_t)
{
    leaveUserFolder();
}

int32_t CProfileOptionsMenu::Process()
{
    const int32_t chosen = widget ? widget->Update() : 0;
    if (menuBackPressed(0))
    {
        // Yes leads to RequestProfileSave and No to DiscardProfileChanges. An unchanged profile
        // leaves without a question.
        if (g_pMenuProfile->ProfileChanged())
        {
            MessageBox()->SetMessage(RequestProfileSave, DiscardProfileChanges, nullptr, TEXT_YES, TEXT_NO, 0,
                                     TEXT_SAVE_CHANGES, 0);
            goToScreen(SCREEN_MESSAGE);
        }
        else
            goToScreen(OptionsScreen());
        return 0;
    }
    switch (chosen)
    {
    case 2031:
        OpenNameKeyboard(RenameAccepted, BackToProfileOptions, true);
        break;
    case 2032:
        goToScreen(SCREEN_KEY_BINDINGS);
        break;
    case 2033:
        goToScreen(SCREEN_MOUSE);
        break;
    case 2034:
        g_ProfileOptionsReturnMarker = 1;
        // 0 asks for the "saved" message first; its OK button then runs AfterSave.
        return SaveProfile(0);
    default:
        break;
    }
    return 0;
}

int32_t CProfileOptionsMenu::RequestProfileSave()
{
    // The keyboard's accept step, NameAccepted, clears the unnamed mark and calls this method
    // again, so the second pass goes on to the save.
    if (g_pMenuProfile->IsUnnamed())
    {
        OpenNameKeyboard(NameAccepted, SaveNameCancelled, true);
        return 0;
    }
    // A finished campaign shows the "saved" message before moving on; otherwise the save returns
    // to the options directly.
    return SaveProfile(campaignFinished() ? 0 : 1);
}

int32_t CProfileOptionsMenu::NameAccepted()
{
    g_pMenuProfile->SetName(s_EditedName);
    g_pMenuProfile->SetUnnamed(0);
    // Has to come before the save below so that the written profile carries the mark.
    if (campaignFinished())
        g_pMenuProfile->SetCampaignCompleted();
    LoadDefaultKeys();
    return RequestProfileSave();
}

int32_t CProfileOptionsMenu::DiscardProfileChanges()
{
    // Brings back the whole stored record, so the name and the mouse settings are undone together.
    g_pMenuProfile->RestoreProfile();
    goToScreen(campaignFinished() ? SCREEN_LEAVE_WITH_PROFILE : OptionsScreen());
    return 0;
}

int32_t CProfileOptionsMenu::SaveProfile(int32_t continueAfter)
{
    // The two methods call each other but cannot loop: RequestProfileSave comes back here only
    // when the profile has a name.
    if (g_pMenuProfile->IsUnnamed())
        return RequestProfileSave();
    // This can run from the message box, outside this screen's own Enter and Leave, so it enters
    // the user folder itself. Each return below has to leave it again.
    enterUserFolder();
    const char16_t* name = g_pMenuProfile->GetName();
    const char16_t* stored = g_pMenuProfile->GetStoredName();
    char path[1024];
    const bool renamed = WideStrCmpI(name, stored) != 0;
    // Renamed: a name another profile has is decided by question 31.
    if (renamed && menuProfilePath(name, ".qpf", path, sizeof(path)) && FileExistsOnDisk(path))
    {
        // Nothing has been written or removed yet, so both profiles' files are untouched while the
        // player decides.
        goToScreen(31);
        leaveUserFolder();
        return 0;
    }
    int32_t result = 0;
    if (g_pMenuProfile->SaveProfile(name))
    {
        // The old name's files go once the new name's are written (a failed
        // write keeps the profile under its old name).
        if (renamed && stored[0])
            for (const char* extension : {".qpf", ".key"})
            {
                char written[1024];
                // Two different names can still lead to the same path. Without the comparison, the
                // file just written would be deleted as the old one.
                if (menuProfilePath(stored, extension, path, sizeof(path)) &&
                    !(menuProfilePath(name, extension, written, sizeof(written)) &&
                      std::strcmp(path, written) == 0))
                    std::remove(path);
            }
        // Must follow the removal above, which still needs the old stored name. From here the
        // saved state is the one later edits are compared with.
        g_pMenuProfile->StoreProfile();
        if (continueAfter)
            result = AfterSave();
        else
        {
            MessageBox()->SetMessage(AfterSave, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_PROFILE_SAVED, 0);
            goToScreen(SCREEN_MESSAGE);
        }
    }
    else
    {
        // The player is told; the profile stays as it is in the menus, unsaved.
        MessageBox()->SetMessage(BackToProfileOptions, nullptr, nullptr, TEXT_OK, 0, 0,
                                 TEXT_PROFILE_NOT_SAVED, 0);
        // StoreProfile is skipped on this path, so edits still count as unsaved and leaving the
        // screen asks about them again.
        goToScreen(SCREEN_MESSAGE);
    }
    leaveUserFolder();
    return result;
}

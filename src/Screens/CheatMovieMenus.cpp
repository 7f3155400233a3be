/*
 * Builds and runs two menu screens, one for the cheat options and one that lists the game's
 * movies. Each Setup fills the widget's items, and each Process updates the widget and acts on the
 * item it reports. Cheat choices go straight to the game options. The movie list is built once
 * from the mission sequence and shown through a window of eight rows; m_FirstVisible ties rows to
 * movies for both choosing and drawing.
 */
#include "Screens/CheatMovieMenus.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "game/GameOptions.h"
#include "game/GameServices.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"

#include <algorithm>
#include <cstdio>

namespace
{
void NoMovieStage() {}

constexpr uint16_t ITEM_FLAGS = 0x880;
// No and yes; the item reads a full table of choices.
constexpr int32_t NO_YES[CMenuItem::MAX_CHOICES] = {0x0001F3F3, 0x017E33D4, -1, -1, -1, -1, -1, -1};
// The ids must span exactly ROWS rows: 21020 to 21027 is eight. Setup, Process and DrawRow all
// turn ids into rows by distance from FIRST_ROW.
constexpr int16_t FIRST_ROW = 21020, LAST_ROW = 21027;
constexpr int32_t ROWS = 8;
constexpr uint8_t MEMCAT_SCREENS = 38;

// A row of the movie selection menu, drawn by that screen.
void movieRowCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    // The callback is given no object, so the screen is looked up by its id on every draw.
    if (auto* menu = static_cast<CMovieSelectionMenu*>(getMenuScreen(SCREEN_MOVIE_SELECTION)))
        menu->DrawRow(id, x, y);
}

void SetupChoice(CMenuItem* item, int16_t id, uint32_t label, uint32_t description, int32_t value)
{
    item->InitChoice();
    item->Setup(id, -1, int32_t(description), 0, ITEM_FLAGS, int32_t(label), 0, drawChoiceItemCallback, 0,
                nullptr, 96);
    item->SetChoices(NO_YES);
    // Any value above 0 selects yes; 0 and negative values select no.
    item->m_ChoiceIndex = uint8_t(value > 0 ? 1 : 0);
}
} // namespace

// Process calls this without a null test, so it must hold a function at all times; the default
// does nothing.
MovieStageStarter g_pfnEnterMovie = NoMovieStage;

// The ids 2061 to 2066 given here are the ones Process switches on, so change both together.
bool CCheatMenu::Setup()
{
    if (!widget)
        return false;
    BeginValueItemSetup(512);
    SetupChoice(items[0], 2061, 0xAEABF00E, 0xFAA88419, getCheatOption1());
    SetupChoice(items[1], 2062, 0x1D20C2CA, 0x57D7BF44, getCheatOption2());
    CMenuItem* slider = items[2];
    slider->InitSlider();
    slider->Setup(2063, -1, int32_t(0x56346341), 0, ITEM_FLAGS, int32_t(0x549B67A4), 0,
                  drawSliderItemCallback, 0, nullptr, 96);
    slider->m_SliderMax = 9;
    // Shown as a float and cut back to a whole number in Process: 3.7 is stored as 3.
    slider->m_SliderValue = float(getCheatLevelBonus());
    SetupChoice(items[3], 2064, 0x9E81D0D2, 0x7E460BE4, getCheatOption4());
    items[4]->Setup(2065, int32_t(0x1EFE6943), int32_t(0x90F21D08), 0, ITEM_FLAGS, int32_t(0x90F21D08), 0,
                    drawMenuItemCallback, 0, nullptr, 96);
    // The sixth item, which leads to screen 36, is offered only outside the front end. Items that
    // were not set up must not be counted below.
    const int32_t own = g_pfnMenusInFrontEnd() ? 5 : 6;
    if (own == 6)
        items[5]->Setup(2066, int32_t(0x3E941593), int32_t(0x08DD4190), 0, ITEM_FLAGS, int32_t(0x08DD4190), 0,
                        drawMenuItemCallback, 0, nullptr, 96);
    for (int32_t i = 0; i < own; ++i)
        widget->CountEntry(items[i]);
    widget->SelectFirstEnabled();
    SetupFrame(1, 0xEE1A0D13, 0);
    // Filler ids start right after the menu's own last id, 2066.
    AddFillerItems(2067, 0, 8);
    return true;
}

int32_t CCheatMenu::Process()
{
    const int32_t chosen = widget ? widget->Update() : 0;
    // Tested before the chosen item, so going back in the same frame drops that choice.
    if (menuBackPressed(0))
    {
        goToScreen(g_pfnMenusInFrontEnd() ? SCREEN_OPTIONS : 6);
        return 0;
    }
    CMenuItem* item = chosen >= 2061 && chosen <= 2066 ? widget->FindItem(int16_t(chosen)) : nullptr;
    if (!item)
        return 0;
    switch (chosen)
    {
    case 2061:
        setCheatOption1(item->m_ChoiceIndex > 0 ? 1 : 0);
        break;
    case 2062:
        setCheatOption2(item->m_ChoiceIndex > 0 ? 1 : 0);
        break;
    case 2063:
        setCheatLevelBonus(int16_t(item->m_SliderValue));
        break;
    case 2064:
        setCheatOption4(item->m_ChoiceIndex > 0 ? 1 : 0);
        break;
    case 2065:
        goToScreen(13);
        break;
    case 2066:
        goToScreen(36);
        break;
    }
    return 0;
}

uint32_t CCheatMenu::GetRightHint()
{
    const int16_t selected = widget ? widget->GetSelectedId() : 0;
    // Only the two rows that open another screen show the right-hand hint.
    return selected == 2065 || selected == 2066 ? g_MenuHintRight : 0;
}

CMovieSelectionMenu::~CMovieSelectionMenu()
{
    // The screen owns the list from the moment Setup releases it into m_pMovies.
    TrackedDeleteArray("CMovieSelectionMenu::~CMovieSelectionMenu", m_pMovies);
}

bool CMovieSelectionMenu::Setup()
{
    if (!widget)
        return false;
    BeginItemSetup();
    widget->SetState(COrvaneMenu::STATE_ACTIVE);
    widget->SetCellWidth(524);
    for (int32_t row = 0; row < ROWS; ++row)
    {
        // No text is given here: movieRowCallback draws the row, and DrawRow works out its label
        // each time, so scrolling needs no new setup.
        items[row]->Setup(int16_t(FIRST_ROW + row), -1, 0, 0, 0x804, 0, row, movieRowCallback, 0, nullptr,
                          96);
        widget->CountEntry(items[row]);
    }
    widget->SelectFirstEnabled();
    SetupFrame(0, 0x6E0F325F, 0);
    // The window returns to the top on every Setup, even when the list is kept from before.
    m_FirstVisible = m_Current = m_Previous = 0;
    if (m_pMovies)
        return true;
    CMissionSequence* sequence = g_pMissionSequence;
    const char* name = nullptr;
    int32_t kind = 0;
    int32_t count = 0;
    // First pass, for the size alone: a briefing movie takes one record and a story movie two, so
    // three briefings and two stories need 7. The limit of 256 matches the uint8_t that stores the
    // entry index.
    for (int32_t i = 0; i < 256 && sequence->FindLevel(i, &name, &kind); ++i)
        count += kind == ENTRY_KIND_BRIEFING_MOVIE ? 1 : kind == ENTRY_KIND_STORY_MOVIE ? 2 : 0;
    // At least one record is allocated, so an empty list still leaves a pointer that marks it as
    // built.
    TrackedArray<Movie> list =
        TrackedNewArray<Movie>("CMovieSelectionMenu::Setup", MEMCAT_SCREENS, size_t(std::max(count, 1)));
    if (!list)
        return false;
    m_pMovies = list.release();
    m_MovieCount = 0;
    // The second pass also stops at count, so it cannot write past the array.
    for (int32_t i = 0; i < 256 && m_MovieCount < count && sequence->FindLevel(i, &name, &kind); ++i)
    {
        if (kind == ENTRY_KIND_BRIEFING_MOVIE || kind == ENTRY_KIND_STORY_MOVIE)
            m_pMovies[m_MovieCount++] = Movie{uint8_t(i), 0};
        // The second record of a story movie differs in its variant, which picks the label and the
        // uniform when it is played.
        if (kind == ENTRY_KIND_STORY_MOVIE && m_MovieCount < count)
            m_pMovies[m_MovieCount++] = Movie{uint8_t(i), 1};
    }
    return true;
}

int32_t CMovieSelectionMenu::Process()
{
    if (!widget)
        return 0;
    const int32_t chosen = widget->Update();
    m_Previous = m_Current;
    m_Current = widget->GetSelection();
    // A jump of more than one row is taken for a wrap. The selection is put back on the edge row
    // and m_Current restored, so the next frame does not see a second jump.
    if (m_Current - m_Previous > 1)
    {
        // Wrapped from the first row to the last: the window moves up.
        m_FirstVisible = std::max(m_FirstVisible - 1, 0);
        widget->SetSelection(0, FIRST_ROW);
        m_Current = m_Previous;
    }
    else if (m_Current - m_Previous < -1)
    {
        // Wrapped from the last row to the first: the window moves down.
        m_FirstVisible = std::max(std::min(m_FirstVisible + 1, m_MovieCount - ROWS), 0);
        widget->SetSelection(ROWS - 1, LAST_ROW);
        m_Current = m_Previous;
    }
    if (menuBackPressed(0))
    {
        goToScreen(SCREEN_CHEAT);
        return 0;
    }
    if (chosen < FIRST_ROW || chosen > LAST_ROW)
        return 0;
    // With the window at 3, row id 21022 means movie 5.
    const int32_t index = m_FirstVisible + (chosen - FIRST_ROW);
    // A row past the last movie plays nothing.
    if (index >= m_MovieCount)
        return 0;
    m_Chosen = index;
    const Movie& movie = m_pMovies[index];
    const char* name = nullptr;
    int32_t kind = 0;
    if (!g_pMissionSequence->FindLevel(movie.entry, &name, &kind))
        return 0;
    // Variant, movie flag and selected entry are all set before the starter runs.
    g_UniformVariant = movie.variant == 1 ? 1 : 0;
    g_pMissionSequence->m_MovieFlag = 1;
    g_pMissionSequence->SelectByName(name);
    g_pfnEnterMovie();
    return 0;
}

void CMovieSelectionMenu::GetRowLabel(int32_t row, char* out, int32_t size) const
{
    if (size <= 0)
        return;
    // Emptied first, so every early return below leaves a valid empty string.
    out[0] = 0;
    const int32_t index = m_FirstVisible + row;
    const char* name = nullptr;
    int32_t kind = 0;
    // The row and index tests come first because they guard the read of m_pMovies.
    if (row < 0 || row >= ROWS || index >= m_MovieCount ||
        !g_pMissionSequence->FindLevel(m_pMovies[index].entry, &name, &kind))
        return;
    // A story entry named INTRO reads INTROPALUK or INTROPALUS, a briefing just INTROPAL.
    const char* variant = kind == ENTRY_KIND_STORY_MOVIE ? (m_pMovies[index].variant == 1 ? "US" : "UK") : "";
    std::snprintf(out, size_t(size), "%s%s%s", name, "PAL", variant);
}

void CMovieSelectionMenu::DrawRow(int16_t id, int32_t x, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item)
        return;
    char label[CMenuItem::TEXT_UNITS];
    GetRowLabel(id - FIRST_ROW, label, int32_t(sizeof(label)));
    char16_t text[CMenuItem::TEXT_UNITS] = {};
    // Going through uint8_t keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it.
    // Stopping one short leaves the final zero in place.
    for (int32_t i = 0; label[i] && i < CMenuItem::TEXT_UNITS - 1; ++i)
        text[i] = char16_t(uint8_t(label[i]));
    item->SetText(text);
    // The same width that Setup gave the cells.
    DrawItemBox(id, x, y, 524);
}

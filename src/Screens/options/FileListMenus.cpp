/*
 * Builds and runs three list screens over the user folder's files: loading a game, saving one and
 * choosing a profile. Each entry runs the screen's Setup again, which scans the folder into one
 * shared file table and gives each row an item whose value is its table index; drawing and Process
 * go from the item or its id back to the name by that index. As the table is shared, a scan for
 * one screen replaces what another had listed. Rows are drawn through a callback that finds the
 * current screen, and choices come back from the scroll bar's Run as item ids.
 */
#include "Screens/options/FileListMenus.h"
#include "Screens/MenuHelpers.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/options/MenuProfile.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/WideString.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "movie/MoviePause.h"
#include "platform/fs/PlatformFs.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"
#include "world/ValueAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{
// A row's id less its list's first id gives the table index for saves and profiles (5201 and 5401
// are entry 0). The load list starts at entry 1, so 5101 is entry 1 there and Process adds the 1
// back.
constexpr int16_t LOAD_FIRST_ID = 5101;
constexpr int16_t SAVE_FIRST_ID = 5201;
constexpr int16_t PROFILE_FIRST_ID = 5401;
constexpr uint16_t ROW_FLAGS = 0x840;
constexpr int32_t EDIT_NAME_CHARS = 30;
constexpr uint32_t ITEM_NORMAL = 0xFF8CB48Cu;
constexpr uint32_t ITEM_HIGHLIGHT = 0xFFC0E6C0u;
constexpr uint32_t TEXT_LOAD_HEADING = 0x574BD4A1u;
constexpr uint32_t TEXT_SAVES_LEFT = 0x9ACF61C3u;
constexpr uint32_t TEXT_DELETE_PROFILE = 0xDD2E48FAu;
constexpr uint32_t TEXT_PROFILE_NOT_READ = 0x982A70B9u;
// The columns are shares of the list width: with a width of 500 the name has 0 to 340, the date
// starts at 340 and the time at 413.5. Frames, text and the cut of long names all use these two,
// so they stay in line when one is changed.
constexpr float DATE_COLUMN = 0.68f;
constexpr float TIME_COLUMN = 0.827f;
constexpr int32_t SCREEN_GAME_OPTIONS = 6;
constexpr int32_t SCREEN_PROFILE_OPTIONS = 7;
constexpr int32_t SCREEN_CLOSING_SPLASH = 4;

// Bare file names with extension, newest first. Entries below the scan's first index stay empty.
char s_FileNames[FILE_TABLE_SIZE][FILE_NAME_UNITS + 1];
int32_t s_FileCount = 0;
// scanUserFolder holds this to FILE_TABLE_SIZE at most, and InsertByTime relies on that for its
// writes into the table.
int32_t s_FileLimit = 0;
// The save list's items edit these buffers in place, and Process reads the typed name straight
// from them.
char s_EditNames[FILE_TABLE_SIZE][FILE_NAME_UNITS + 1];
char16_t s_ProfileNames[FILE_TABLE_SIZE][MENU_PROFILE_NAME_CHARS + 1];

std::string UserPath(const char* fileName)
{
    return std::string(GetUserFolder()) + "/" + fileName;
}

// The new file goes before the first listed file it was written after, the
// rest moving down (the last falls off at the limit); else it is appended
// while there is room.
void InsertByTime(const char* fileName, int32_t first)
{
    const std::string path = UserPath(fileName);
    int32_t at = s_FileCount;
    for (int32_t i = first; i < s_FileCount; ++i)
        if (IsFileNewer(path.c_str(), UserPath(s_FileNames[i]).c_str()))
        {
            at = i;
            break;
        }
    // A full table with no older file in it leaves the position at the limit, so the file is
    // dropped.
    if (at >= s_FileLimit)
        return;
    // With a limit of 4, a count of 4 and a place at 2, last is 3: entry 2 moves to 3, the old
    // entry 3 is lost and the count stays 4. With a count of 3, entry 2 moves into the free entry
    // 3 and the count becomes 4.
    const int32_t last = std::min(s_FileCount, s_FileLimit - 1);
    // The move runs from the end down, so that each name is copied on before it is written over.
    for (int32_t i = last; i > at; --i)
        std::memcpy(s_FileNames[i], s_FileNames[i - 1], sizeof(s_FileNames[i]));
    std::snprintf(s_FileNames[at], sizeof(s_FileNames[at]), "%s", fileName);
    s_FileCount = std::min(s_FileCount + 1, s_FileLimit);
}

// Carries the scan's first index through the folder walk's user pointer, so that sorting leaves
// the reserved entries before it alone.
struct ScanState
{
    int32_t first;
};

int ListOne(const char* path, void* user)
{
    // The walk joins the folder and the name with a backslash.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // A name too long for a table entry is left out rather than cut, since a cut name would no
    // longer find its file.
    if (std::strlen(name) <= size_t(FILE_NAME_UNITS))
        InsertByTime(name, static_cast<ScanState*>(user)->first);
    return 0;
}

// One UTF-8 sequence as a 16-bit character (a character beyond 16 bits or a
// broken sequence gives U+FFFD); the bytes it took.
int32_t DecodeUtf8(const unsigned char* p, char16_t* out)
{
    if (p[0] < 0x80)
    {
        *out = p[0];
        return 1;
    }
    // The lead byte tells the length. A byte at or above 0x80 that is no lead byte gives 1 and
    // ends as U+FFFD below.
    const int32_t length = (p[0] & 0xE0) == 0xC0   ? 2
                           : (p[0] & 0xF0) == 0xE0 ? 3
                           : (p[0] & 0xF8) == 0xF0 ? 4
                                                   : 1;
    // The shift leaves just the lead byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. E2 82 AC thus gives 2, then 0x82, then 0x20AC.
    uint32_t c = p[0] & (0x7F >> length);
    for (int32_t i = 1; i < length; ++i)
    {
        // A string's closing zero fails this test too, so a sequence cut short is not read past
        // its end. Returning i leaves the byte that broke the sequence to be decoded anew; i is at
        // least 1, so the caller always moves on.
        if ((p[i] & 0xC0) != 0x80)
        {
            *out = 0xFFFD;
            return i;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    *out = length == 1 || c > 0xFFFF ? char16_t(0xFFFD) : char16_t(c);
    return length;
}

CTextRender* ListFont()
{
    return g_MenuContext.smallFont;
}

// A row's drawing for the list screen that owns it; while another screen is
// current (a fade draws the one it leaves) nothing is drawn.
template <class Screen>
void DrawRowCallback(int16_t id, int32_t, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (auto* screen = dynamic_cast<Screen*>(getMenuScreen(g_CurrentScreenId)))
        screen->DrawRow(id, y);
}

bool InFrontEnd()
{
    return g_pfnMenusInFrontEnd() != 0;
}

// The screen the options lead back to: 5 in the front end, 6 in a level.
int32_t OptionsScreen()
{
    return InFrontEnd() ? SCREEN_OPTIONS : SCREEN_GAME_OPTIONS;
}

// Shared entry of the lists. Setup runs here on each entry, so files written or deleted since the
// last visit show up. With typing set, the key mappings go off and text input starts, as the names
// are typed on the keyboard.
void EnterFileList(CMenuScreen* screen, bool typing)
{
    if (!InFrontEnd())
        PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK | PAUSE_BLACKOUT);
    enterUserFolder();
    screen->Setup();
    if (typing)
    {
        keySetMappingsEnabled(0);
        StartTextInput();
    }
}

// Date and time columns of a listed file.
void DrawFileTime(const char* fileName, float listWidth, float x, float y)
{
    CTextRender* font = ListFont();
    FsLocalTime time{};
    // A file whose time can't be read keeps its row, with the two columns left blank.
    if (!font || !FsGetLastWriteLocalTime(UserPath(fileName).c_str(), &time))
        return;
    char16_t text[32];
    char narrow[32];
    // Day, month and the year's last two digits: 5 March 2024 gives "05.03.24".
    std::snprintf(narrow, sizeof(narrow), "%02d.%02d.%02d", time.day, time.month, time.year % 100);
    menuNameFromEdit(narrow, text, 32);
    font->DrawString(text, x + DATE_COLUMN * listWidth + 6.0f, y);
    std::snprintf(narrow, sizeof(narrow), "%02d:%02d", time.hour, time.minute);
    menuNameFromEdit(narrow, text, 32);
    font->DrawString(text, x + TIME_COLUMN * listWidth + 6.0f, y);
}

float FontWidth(const char16_t* text, int32_t count, const void* user)
{
    // The measured piece may end in the middle of the text, while GetStringWidth takes a
    // terminated string, so the piece is copied first.
    const std::u16string part(text, size_t(std::max(count, 0)));
    return float(static_cast<const CTextRender*>(user)->GetStringWidth(part.c_str()));
}

// A name cut at the width with "..." appended.
std::u16string FitName(const char16_t* name, float width)
{
    std::u16string text(name);
    CTextRender* font = ListFont();
    if (!font || float(font->GetStringWidth(text.c_str())) <= width)
        return text;
    // The dots are measured along with the text, so the result fits with them. If even one
    // character is too wide, the dots alone remain.
    while (!text.empty() && float(font->GetStringWidth((text + u"...").c_str())) > width)
        text.pop_back();
    return text + u"...";
}

// The message box of the whole-game actions: it says they are not offered
// and leads back to the list.
int16_t s_ListScreen = SCREEN_LOAD_GAME;
int32_t BackToListScreen()
{
    goToScreen(s_ListScreen);
    return 0;
}
// The box's callback takes no arguments, so the list to go back to is kept in s_ListScreen, which
// must be set before the box is answered.
void SayUnavailable(int16_t listScreen)
{
    s_ListScreen = listScreen;
    auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    box->SetMessage(BackToListScreen, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_GAME_FILES_UNAVAILABLE, 0);
    goToScreen(SCREEN_MESSAGE);
}

// The typed name (Latin-1 bytes, as the edit boxes hold it) in UTF-8, the
// form the user folder's file names are made from.
std::string EditNameUtf8(const char* edit)
{
    std::string out;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(edit); *c; ++c)
        if (*c < 0x80)
            out += char(*c);
        else
        {
            // Latin-1 ends at 0xFF, so two bytes are always enough: 0xE9 gives 0xC3 (0xC0 with 3)
            // and 0xA9 (0x80 with 0x29).
            out += char(0xC0 | (*c >> 6));
            out += char(0x80 | (*c & 0x3F));
        }
    return out;
}

// The name a listed file was saved under, in UTF-8; empty when it is no name
// the game made.
std::string ListedSaveName(int32_t index)
{
    char stem[FILE_NAME_UNITS + 1];
    std::snprintf(stem, sizeof(stem), "%s", fileTableName(index));
    // Only the last dot starts the extension, since the name itself may hold dots.
    if (char* dot = std::strrchr(stem, '.'))
        *dot = 0;
    char name[FILE_NAME_UNITS + 1];
    return ReadSafeFileName(stem, name, sizeof(name)) ? std::string(name) : std::string();
}

int32_t ProfileListAgain()
{
    goToScreen(SCREEN_PROFILE);
    return 0;
}
} // namespace

const char* fileTableName(int32_t index)
{
    // An index out of range gives an empty string and not null, so callers can pass the result
    // straight to string functions.
    return index >= 0 && index < s_FileCount ? s_FileNames[index] : "";
}

int32_t fileTableCount()
{
    return s_FileCount;
}

int32_t scanUserFolder(const char* pattern, int32_t first, int32_t limit)
{
    for (auto& name : s_FileNames)
        name[0] = 0;
    // Counting starts at first, so the result is one past the last used entry and not the number
    // of files: with first 1 and three files it is 4, the files being at 1 to 3. A result equal to
    // first means that none was found.
    s_FileCount = first;
    s_FileLimit = std::min(limit, FILE_TABLE_SIZE);
    ScanState state{first};
    if (GetUserFolder()[0])
        ForEachFileInFolder(0, GetUserFolder(), "", pattern, ListOne, &state);
    return s_FileCount;
}

void fileDisplayName(const char* fileName, char16_t* out, int32_t units)
{
    if (!out || units <= 0)
        return;
    // Emptied before anything can fail, so a name that ReadSafeFileName refuses shows as empty
    // text and not as what the buffer held before.
    out[0] = 0;
    char stem[FILE_NAME_UNITS + 1];
    std::snprintf(stem, sizeof(stem), "%s", fileName ? fileName : "");
    // Names may hold dots of their own: the extension is after the last.
    if (char* dot = std::strrchr(stem, '.'))
        *dot = 0;
    char name[FILE_NAME_UNITS + 1];
    if (!ReadSafeFileName(stem, name, sizeof(name)))
        return;
    int32_t n = 0;
    // Each decoded character takes one unit, and the loop stops one short of units to leave room
    // for the closing zero.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p && n < units - 1;)
        p += DecodeUtf8(p, &out[n++]);
    out[n] = 0;
}

EditTextView ScrollEditText(const char16_t* text, int32_t cursor, float width, TextWidthFn measure,
                            const void* user)
{
    const int32_t length = text ? int32_t(std::char_traits<char16_t>::length(text)) : 0;
    cursor = std::clamp(cursor, 0, length);
    // Without a way to measure, the whole text is the view.
    if (!measure)
        return EditTextView{0, length, cursor};
    // Finds the longest tail of the text that fits. Text that fits whole gives 0, so it is not
    // scrolled.
    int32_t first = length;
    while (first > 0 && measure(text + first - 1, length - first + 1, user) <= width)
        --first;
    // With 30 characters of which 10 fit, first is 20: a cursor at 25 shows characters 20 to 29
    // with the cursor at 5 in the view.
    if (cursor >= first)
        return EditTextView{first, length - first, cursor - first};
    // A cursor left of that tail becomes the view's first character, followed by as many as fit:
    // in the same text, a cursor at 8 shows 8 to 17 with the cursor at 0.
    int32_t end = cursor;
    while (end < length && measure(text + cursor, end + 1 - cursor, user) <= width)
        ++end;
    return EditTextView{cursor, end - cursor, 0};
}

// The shared list set-up.
void CFileListScreen::SetupList(int32_t left, int32_t width, int32_t cellWidth)
{
    // The list unrolls as its reveal grows and takes input once wholly shown.
    BeginItemSetup();
    ComputeLayout();
    // The offsets put the area's lower edge 6 below listBottom whatever the top is: listTop 100
    // and listBottom 400 give a top of 155 and a height of 251, ending at 406.
    widget->SetArea(int16_t(left), int16_t(listTop + 55), int16_t(width), int16_t(listBottom - listTop - 49));
    widget->SetCellWidth(int16_t(cellWidth));
    widget->SetCellHeight(15);
}

void CFileListScreen::FrameList(uint32_t title, bool fileColumns)
{
    // The area that SetupList gave is kept over SetupFrame and put back after it, so the list's
    // place holds whatever the frame set-up does to the widget. SetupList must therefore have run
    // before.
    const int16_t x = widget->GetAreaX(), y = widget->GetAreaY();
    const int16_t width = widget->GetAreaWidth(), height = widget->GetAreaHeight();
    SetupFrame(0, title, 0);
    widget->SetArea(x, y, width, height);
    const int32_t top = listTop + 43;
    auto column = [&](int32_t columnLeft, int32_t columnRight, float delay)
    {
        // Each frame's grow value is animated to 1 after its own delay; the rising delays open the
        // columns from left to right.
        if (float* grow = g_pFeEffects->AddFrame(columnLeft, top, columnRight, listBottom, 0))
            g_ValueAnimator.Start(grow, 1.0f, delay, 0.3f, 0);
    };
    if (!fileColumns)
    {
        column(hintLeft, hintRight - 46, 0.3f);
        column(hintRight - 40, hintRight, 0.4f);
        // The bar stands in the middle of its 40 wide frame; with file columns the frame is 30
        // wide and the bar 15 from the right.
        m_ScrollBar.Set(widget, hintRight - 20, top, listBottom);
        return;
    }
    // The same width as in DrawFileRow, which keeps the frames of the date and time columns over
    // their texts.
    const float listWidth = float(hintRight - hintLeft - 48);
    column(hintLeft, hintRight - 36, 0.3f);
    column(hintLeft + int32_t(DATE_COLUMN * listWidth), hintRight - 36, 0.35f);
    column(hintLeft + int32_t(TIME_COLUMN * listWidth), hintRight - 36, 0.4f);
    column(hintRight - 30, hintRight, 0.45f);
    m_ScrollBar.Set(widget, hintRight - 15, top, listBottom);
}

// Counterpart of enterUserFolder in EnterFileList; a derived Leave has to call it.
void CFileListScreen::Leave(int32_t)
{
    leaveUserFolder();
}

void CFileListScreen::Render()
{
    CMenuScreen::Render();
    m_ScrollBar.Draw();
}

// Draws a row of the load or save list. A cursor of -1 marks a name that is not edited; file index
// 0 is the save list's new entry, which has no file and so gets no date and time.
void CFileListScreen::DrawFileRow(int16_t id, int32_t y, const char16_t* name, int32_t cursor,
                                  int32_t fileIndex)
{
    CTextRender* font = ListFont();
    if (!font)
        return;
    const bool selected = widget->GetSelectedId() == id;
    const float width = float(hintRight - hintLeft - 48);
    if (selected)
        DrawRowOutline(y, int32_t(width));
    font->SetColour(selected ? ITEM_HIGHLIGHT : ITEM_NORMAL);
    if (selected && cursor >= 0)
    {
        // The edited name scrolls within its column so that the cursor stays in view.
        const EditTextView view = ScrollEditText(name, cursor, DATE_COLUMN * width, FontWidth, font);
        // Only the visible part is handed on, so the cursor passed with it is the view's and not
        // the one in the full name.
        const std::u16string shown(name + view.first, size_t(view.count));
        font->DrawStringWithCursor(shown.c_str(), float(hintLeft + 12), float(y + 9), view.cursor, 3);
    }
    else
        font->DrawString(FitName(name, DATE_COLUMN * width).c_str(), float(hintLeft + 12), float(y + 9));
    if (fileIndex > 0)
        DrawFileTime(fileTableName(fileIndex), width, float(hintLeft), float(y + 9));
    // The font is shared with other drawing, so its colour goes back to white.
    font->SetColour(0xFFFFFFFFu);
}

void CFileListScreen::DrawRowOutline(int32_t y, int32_t width)
{
    if (!g_pScreenEffects)
        return;
    const int32_t grey = frontEndPulseGrey();
    g_pScreenEffects->DrawRect(float(hintLeft + 6), float(y - 7), float(width), 20.0f, grey, grey, grey, 255,
                               0, 1);
}

// The load game list.
bool CLoadGameMenu::Setup()
{
    if (!widget)
        return false;
    SetupList(hintLeft + 6, hintRight - hintLeft - 42, hintRight - hintLeft - 48);
    // Entry 0 stays empty, as in the save list, so that a row's value is above 0 whenever it
    // stands for a file, which is what DrawFileRow tests.
    scanUserFolder("*.sav", 1, FILE_TABLE_SIZE);
    for (int32_t i = 1; i < s_FileCount && i < itemCount; ++i)
    {
        // File i sits in item i - 1 but carries i as its value: file 3 has id 5103, and Process
        // gets back 5103 - 5101 + 1 = 3.
        items[i - 1]->Setup(int16_t(LOAD_FIRST_ID + i - 1), -1, 0, 0, ROW_FLAGS, 0, i,
                            DrawRowCallback<CLoadGameMenu>, 0, nullptr, 15);
        widget->CountEntry(items[i - 1]);
    }
    widget->SelectFirstEnabled();
    FrameList(0x9E456DC8u, true);
    m_HeadingAlpha = 0.0f;
    g_ValueAnimator.Start(&m_HeadingAlpha, 255.0f, 1.4f, 4.0f, 0);
    return true;
}

void CLoadGameMenu::Render()
{
    CFileListScreen::Render();
    if (CTextRender* font = g_MenuContext.mediumFont)
    {
        TextBox box{hintLeft, listTop, hintRight, listTop + 37};
        // The animated alpha goes into the colour's top byte, held to 0-255 so that it can't spill
        // over: 127.5 gives 0x7FFFFFFF.
        font->SetColour((uint32_t(std::clamp(m_HeadingAlpha, 0.0f, 255.0f)) << 24) | 0xFFFFFFu);
        font->DrawTextBox(MenuText(TEXT_LOAD_HEADING), &box, 12, 0, 1, nullptr, 0, nullptr, -1);
        font->SetColour(0xFFFFFFFFu);
    }
}

void CLoadGameMenu::DrawRow(int16_t id, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item)
        return;
    char16_t name[FILE_NAME_UNITS + 1];
    fileDisplayName(fileTableName(item->m_Value), name, FILE_NAME_UNITS + 1);
    DrawFileRow(id, y, name, -1, item->m_Value);
}

void CLoadGameMenu::Enter()
{
    EnterFileList(this, false);
}

void CLoadGameMenu::Leave(int32_t next)
{
    CFileListScreen::Leave(next);
    clearViewportCameraFlags();
}

int32_t CLoadGameMenu::Process()
{
    // The list takes its step before the back key is looked at, but back wins when both come in
    // the same frame.
    const int32_t chosen = widget ? m_ScrollBar.Run() : 0;
    if (menuBackPressed(0))
    {
        if (InFrontEnd())
            goToScreen(SCREEN_MAIN_MENU);
        else
            goToScreen(menuMission().m_State == 1 ? 22 : 20);
        return 0;
    }
    if (chosen < LOAD_FIRST_ID || chosen >= LOAD_FIRST_ID + FILE_TABLE_SIZE)
        return 0;
    // A loaded game goes to the shell, which makes its level again; a file
    // that is refused has shown why.
    CGame* game = g_QuestionCalls.game();
    // Copied out of the shared table and turned back into the name the game was saved under, as
    // LoadGame takes that name and not the file's.
    const std::string name = ListedSaveName(chosen - LOAD_FIRST_ID + 1);
    if (!game || name.empty())
    {
        SayUnavailable(SCREEN_LOAD_GAME);
        return 0;
    }
    if (game->LoadGame(name.c_str()))
    {
        // A game saved after its mission was won holds no level: the campaign
        // goes on to what follows that mission, for which the mission record
        // (the squad's kept) starts anew.
        if (menuMission().m_State == MISSION_STATE_COMPLETED)
        {
            g_pMissionSequence->Advance();
            menuMission().Reset();
        }
        // The shell makes the level again within this frame, before the fade
        // away from this list would have let Leave run: the program folder
        // comes back here, or the level's files are looked for among the
        // user's saved games.
        leaveUserFolder();
        // Input still waiting from the list is dropped, so that the key or click that chose the
        // file does not act in the level.
        FlushMouseInput();
        ClearKeyStates();
        return SCREEN_RESULT_SHELL;
    }
    // When the refusal has already led to a screen of its own, that one stays; the general message
    // comes only while the list is still current.
    if (getCurrentScreen() == SCREEN_LOAD_GAME)
        SayUnavailable(SCREEN_LOAD_GAME);
    return 0;
}

// The save game list.
char* CSaveGameMenu::GetEditName(int32_t index)
{
    // Gives null out of range, where fileTableName gives an empty string: the buffer is for
    // writing.
    return index >= 0 && index < FILE_TABLE_SIZE ? s_EditNames[index] : nullptr;
}

bool CSaveGameMenu::Setup()
{
    if (!widget)
        return false;
    SetupList(hintLeft - 58, hintRight - hintLeft - 42, hintRight - hintLeft - 48);
    for (auto& name : s_EditNames)
        name[0] = 0;
    // The scan starts at 1 to keep entry 0 for the new save, whose suggested name is made below.
    // There is thus a row to save to even when the folder holds no saved game.
    scanUserFolder("*.sav", 1, FILE_TABLE_SIZE);
    // Held to the byte it is stored in: 300 left would show as 255.
    m_SavesLeft = uint8_t(std::clamp(g_MissionCalls.savesLeft(), 0, 255));
    g_MissionCalls.makeSaveName(s_EditNames[0], int32_t(sizeof(s_EditNames[0])));
    for (int32_t i = 0; i < s_FileCount && i < itemCount; ++i)
    {
        if (i > 0)
        {
            // Goes from the file's stored form to the readable name and then to the edit box's
            // bytes, so the player edits the name and not the file name.
            char16_t name[FILE_NAME_UNITS + 1];
            fileDisplayName(s_FileNames[i], name, FILE_NAME_UNITS + 1);
            menuNameToEdit(name, s_EditNames[i], EDIT_NAME_CHARS + 1);
        }
        CMenuItem* item = items[i];
        item->InitEdit();
        item->Setup(int16_t(SAVE_FIRST_ID + i), -1, 0, 0, ROW_FLAGS, 0, i, DrawRowCallback<CSaveGameMenu>, 0,
                    nullptr, 15);
        // Only the new name's width is held to its column; a longer name of a
        // saved game scrolls within it as it is edited.
        item->SetEditBuffer(s_EditNames[i], EDIT_NAME_CHARS + 1,
                            i == 0 ? int16_t(DATE_COLUMN * float(hintRight - hintLeft - 48)) : int16_t(0));
        widget->CountEntry(item);
    }
    widget->SelectFirstEnabled();
    FrameList(0xB6C0DE9Bu, true);
    m_HeadingAlpha = 0.0f;
    g_ValueAnimator.Start(&m_HeadingAlpha, 255.0f, 1.4f, 4.0f, 0);
    return true;
}

void CSaveGameMenu::Render()
{
    CFileListScreen::Render();
    CTextRender* font = g_MenuContext.mediumFont;
    // The number of saves left is shown only in state 0, the state in which Process counts a save
    // against the allowance.
    if (!font || menuMission().m_State != 0)
        return;
    char16_t text[256];
    WideSprintf(text, MenuText(TEXT_SAVES_LEFT), int32_t(m_SavesLeft));
    TextBox box{hintLeft, listTop, hintRight, listTop + 37};
    font->SetColour((uint32_t(std::clamp(m_HeadingAlpha, 0.0f, 255.0f)) << 24) | 0xFFFFFFu);
    font->DrawTextBox(text, &box, 12, 0, 1, nullptr, 0, nullptr, -1);
    font->SetColour(0xFFFFFFFFu);
}

void CSaveGameMenu::DrawRow(int16_t id, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item || !item->m_pEditBuffer)
        return;
    char16_t name[EDIT_NAME_CHARS + 2];
    menuNameFromEdit(item->m_pEditBuffer, name, EDIT_NAME_CHARS + 2);
    // The item's value is the table index, so the new entry's 0 leaves its date and time blank.
    DrawFileRow(id, y, name, item->m_Cursor, item->m_Value);
}

void CSaveGameMenu::Enter()
{
    EnterFileList(this, true);
}

int32_t CSaveGameMenu::Process()
{
    const int32_t chosen = widget ? m_ScrollBar.Run() : 0;
    if (menuBackPressed(0))
    {
        goToScreen(menuMission().m_State != 0 ? 24 : 20);
        return 0;
    }
    if (chosen < SAVE_FIRST_ID || chosen >= SAVE_FIRST_ID + FILE_TABLE_SIZE)
        return 0;
    // A chosen entry with an empty name does nothing; a saved game goes back
    // to where the list was opened from.
    const char* typed = s_EditNames[chosen - SAVE_FIRST_ID];
    if (!typed[0])
        return 0;
    CGame* game = g_QuestionCalls.game();
    // The text in the row decides the name saved under, not the file the row was listed for: a row
    // whose name was changed saves under the changed name.
    if (game && game->SaveGame(EditNameUtf8(typed).c_str(), 0))
    {
        // A save made while the mission runs counts against its allowance.
        CMission& mission = menuMission();
        if (mission.m_State == 0)
            ++mission.m_SavesMade;
        goToScreen(mission.m_State != 0 ? 24 : 20);
    }
    else if (game && game->GetSaveWriteError())
    {
        // The folder is at fault, not the game: the player is told so.
        s_ListScreen = SCREEN_SAVE_LIST;
        // SayUnavailable is not used because the text differs, which is why s_ListScreen is set by
        // hand above.
        auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
        box->SetMessage(BackToListScreen, nullptr, nullptr, TEXT_OK, 0, 0,
                        CLocale::GetTextId("MSG_SAVE_NOT_WRITTEN"), 0);
        goToScreen(SCREEN_MESSAGE);
    }
    else
        SayUnavailable(SCREEN_SAVE_LIST);
    return 0;
}

// The profile list.
const char16_t* CProfileMenu::GetProfileName(int32_t index) const
{
    return index >= 0 && index < m_ProfileCount ? s_ProfileNames[index] : u"";
}

// Tells whether there is a profile at all, not how many: the callback returns 1 on the first match
// to end the walk, and the result is 0 or 1.
int32_t CProfileMenu::ListProfiles()
{
    int32_t count = 0;
    if (GetUserFolder()[0])
        ForEachFileInFolder(
            0, GetUserFolder(), "", "*.qpf",
            [](const char*, void* user)
            {
                ++*static_cast<int32_t*>(user);
                return 1;
            },
            &count);
    return count > 0 ? 1 : 0;
}

uint32_t CProfileMenu::MakeProfileId()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const uint32_t accumulated = RealTimeNow();
    // On 5 March with the clock at 1000 this is 3 * 31 + 1000 * 512 + 5 = 512098. The sum is
    // unsigned, so a clock from 8388608 on wraps round.
    return uint32_t(local.tm_mon + 1) * 31u + accumulated * 512u + uint32_t(local.tm_mday);
}

bool CProfileMenu::Setup()
{
    if (!widget)
        return false;
    m_ChooseMode = getMenuFlow() == 1 ? 1 : 0;
    SetupList(hintLeft - 58, hintRight - hintLeft - 52, hintRight - hintLeft - 58);
    m_ProfileCount = scanUserFolder("*.qpf", 0, PROFILE_LIST_LIMIT);
    for (int32_t c = 0; c < m_ProfileCount && c < itemCount; ++c)
    {
        // The file table holds stored names with their extension, so the readable ones are kept
        // apart; DrawRow and Process use these by the same index.
        fileDisplayName(s_FileNames[c], s_ProfileNames[c], MENU_PROFILE_NAME_CHARS + 1);
        items[c]->Setup(int16_t(PROFILE_FIRST_ID + c), -1, 0, 0, ROW_FLAGS, 0, c,
                        DrawRowCallback<CProfileMenu>, 0, nullptr, 15);
        widget->CountEntry(items[c]);
    }
    widget->SelectFirstEnabled();
    FrameList(0xA628E6ABu, false);
    return true;
}

void CProfileMenu::DrawRow(int16_t id, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    CTextRender* font = ListFont();
    if (!item || !font)
        return;
    const bool selected = widget->GetSelectedId() == id;
    if (selected)
        DrawRowOutline(y, hintRight - hintLeft - 58);
    font->SetColour(selected ? ITEM_HIGHLIGHT : ITEM_NORMAL);
    font->DrawString(GetProfileName(item->m_Value), float(hintLeft + 12), float(y + 9));
    font->SetColour(0xFFFFFFFFu);
}

void CProfileMenu::Enter()
{
    EnterFileList(this, true);
}

// Answers yes to the question asked by Process, which has put the chosen name into the menu
// profile beforehand; that name picks the files. The list comes back only while a profile is left,
// otherwise the options do.
int32_t CProfileMenu::DeleteProfile()
{
    char path[1024];
    // The results of remove are not looked at, so a profile without one of the two files is
    // deleted all the same.
    for (const char* extension : {".qpf", ".key"})
        if (menuProfilePath(g_pMenuProfile->GetName(), extension, path, sizeof(path)))
            std::remove(path);
    goToScreen(ListProfiles() ? SCREEN_PROFILE : OptionsScreen());
    return 0;
}

int32_t CProfileMenu::Process()
{
    const int32_t chosen = widget ? m_ScrollBar.Run() : 0;
    const int32_t flow = getMenuFlow();
    if (menuBackPressed(0))
    {
        // The menu flow tells what the list was opened for and so where back leads. A flow not
        // named here ignores the back key.
        switch (flow)
        {
        case 1:
        case 3:
        case 9:
            goToScreen(OptionsScreen());
            break;
        case 4:
        case 13:
        case 14:
            goToScreen(SCREEN_MAIN_MENU);
            leaveUserFolder();
            break;
        case 5:
            // The way out of the program: the closing splash screens.
            goToScreen(SCREEN_CLOSING_SPLASH);
            return SCREEN_RESULT_SPLASH;
        default:
            break;
        }
        return 0;
    }
    if (chosen < PROFILE_FIRST_ID || chosen >= PROFILE_FIRST_ID + PROFILE_LIST_LIMIT)
        return CDelayScreen::Start(0);
    CMenuItem* item = widget->FindItem(int16_t(chosen));
    // The id range covers the list's limit, which may be more than the profiles found, so the item
    // and its index are checked as well.
    if (!item || item->m_Value >= m_ProfileCount)
        return 0;
    // Flow 3 asks about deleting and needs only the name, so the current settings are left as they
    // are. The other flows load a profile and begin from the defaults.
    if (flow != 3)
    {
        g_pMenuProfile->SetDefaults();
        g_pMenuProfile->SetUnnamed(0);
    }
    // Has to come before the question below, as DeleteProfile takes the name from the menu
    // profile.
    g_pMenuProfile->SetName(s_ProfileNames[item->m_Value]);
    auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    if (flow == 3)
    {
        box->SetMessage(DeleteProfile, ProfileListAgain, nullptr, TEXT_YES, TEXT_NO, 0, TEXT_DELETE_PROFILE,
                        0);
        goToScreen(SCREEN_MESSAGE);
    }
    else if (g_pMenuProfile->LoadProfile(s_ProfileNames[item->m_Value]))
    {
        g_pMenuProfile->StoreProfile();
        // Flow 4 goes back to the screen kept as the return screen; the others go on to the
        // profile's options.
        goToScreen(flow == 4 ? getMenuReturnScreen() : SCREEN_PROFILE_OPTIONS);
    }
    else
    {
        box->SetMessage(ProfileListAgain, nullptr, nullptr, TEXT_OK, 0, 0, TEXT_PROFILE_NOT_READ, 0);
        goToScreen(SCREEN_MESSAGE);
    }
    return CDelayScreen::Start(0);
}

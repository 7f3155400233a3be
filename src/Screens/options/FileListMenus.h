#pragma once
// The screens that list files of the user folder: the load game list (14,
// saved games "*.sav", newest first, with date and time), the save game
// list (15, the same as editable names under a new name) and the profile list
// (1, "*.qpf", to choose or delete a profile). They share one table of the
// file names found.

#include "Screens/ListScrollBar.h"
#include "Screens/MenuScreen.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t SCREEN_SAVE_LIST = 15;
constexpr int32_t FILE_TABLE_SIZE = 45;
constexpr int32_t FILE_NAME_UNITS = 255;
constexpr int32_t PROFILE_LIST_LIMIT = 16;

// The module-wide file name table: the names as found (entry 0 stays empty
// for the saved games, whose list starts at 1) and its count.
const char* fileTableName(int32_t index);
int32_t fileTableCount();
// Clears the table to count first (0 or 1), then lists the user folder's
// files of the pattern, newest first, up to limit entries; returns the count.
int32_t scanUserFolder(const char* pattern, int32_t first, int32_t limit);
// The display name of a listed file: the player's name it was made from,
// without the extension; empty when the name cannot be read.
void fileDisplayName(const char* fileName, char16_t* out, int32_t units);

// The part of an edited name that its field shows: measured from the text's
// end back while it fits the width, so that the end and the cursor behind it
// stay in view; a cursor before that part starts the shown part itself, cut
// where it no longer fits. The first shown character, how many are shown and
// the cursor within them.
struct EditTextView
{
    int32_t first, count, cursor;
};
// The width in pixels of the first count characters of a text.
using TextWidthFn = float (*)(const char16_t* text, int32_t count, const void* user);
EditTextView ScrollEditText(const char16_t* text, int32_t cursor, float width, TextWidthFn measure,
                            const void* user);

class CFileListScreen : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(FILE_TABLE_SIZE, FILE_TABLE_SIZE); }
    void SelectDefaultItem() override {}
    // The user folder stays the file layer's folder from Enter to Leave.
    void Leave(int32_t) override;
    // The list with its scroll bar drawn beside it.
    void Render() override;
    const CListScrollBar& GetScrollBar() const { return m_ScrollBar; }

protected:
    // The list widget's common set-up: column layout, 24 visible rows, the
    // area and cell width given, cell height 15.
    void SetupList(int32_t left, int32_t width, int32_t cellWidth);
    // The common end of a list's set-up: the frame with its title, the list
    // keeping the area SetupList gave it below the heading (the frame's
    // standard area would lay the rows over it) and the outlines of its
    // columns, each growing in: name, date, time and scroll bar for saved
    // games; list and scroll bar for profiles.
    void FrameList(uint32_t title, bool fileColumns);
    // A saved game's row: the pulsing outline when selected, the name (with
    // the cursor at the given place, or cut to the name column when -1) and
    // the file's date and time (none for file index 0).
    void DrawFileRow(int16_t id, int32_t y, const char16_t* name, int32_t cursor, int32_t fileIndex);
    // The selected row's pulsing outline.
    void DrawRowOutline(int32_t y, int32_t width);
    float m_HeadingAlpha = 0.0f;
    CListScrollBar m_ScrollBar;
};

class CLoadGameMenu final : public CFileListScreen
{
public:
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void Enter() override;
    // Back in the program folder; the viewport cameras' flags cleared.
    void Leave(int32_t next) override;
    void DrawRow(int16_t id, int32_t y);
};

class CSaveGameMenu final : public CFileListScreen
{
public:
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void Enter() override;
    void DrawRow(int16_t id, int32_t y);
    // The edited names (8-bit edit fields), entry 0 the new name.
    char* GetEditName(int32_t index);

private:
    uint8_t m_SavesLeft = 0;
};

class CProfileMenu final : public CFileListScreen
{
public:
    bool Setup() override;
    int32_t Process() override;
    void Enter() override;
    void DrawRow(int16_t id, int32_t y);
    int32_t GetProfileCount() const { return m_ProfileCount; }
    // The listed profile names.
    const char16_t* GetProfileName(int32_t index) const;

    // A new profile id.
    static uint32_t MakeProfileId();
    // 1 when at least one profile file lies in the user folder.
    static int32_t ListProfiles();
    // The message box's first answer when deleting: the current profile's
    // name's ".qpf" and ".key" files go; then the list again while one is
    // left, else the options.
    static int32_t DeleteProfile();

private:
    int32_t m_ProfileCount = 0;
    uint8_t m_ChooseMode = 0;
};

// The text the load and save lists show for the whole-game actions the game
// does not offer (the message box says so).
constexpr uint32_t TEXT_GAME_FILES_UNAVAILABLE = 0x5A9E0C31u;

#pragma once
// The cheat menu (screen 11: the cheat options as editable items, the mission
// list and the question that skips the mission) and the movie selection
// menu (screen 12: every movie entry of the campaign sequence, eight rows at
// a time, the chosen one played at once).

#include "Screens/MenuScreen.h"

#include <cstdint>

constexpr int32_t SCREEN_CHEAT = 11;
constexpr int32_t SCREEN_MOVIE_SELECTION = 12;

// How the movie menu starts the shell's movie stage for the current entry;
// the program entry installs it.
using MovieStageStarter = void (*)();
extern MovieStageStarter g_pfnEnterMovie;

class CCheatMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 6); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
    uint32_t GetRightHint() override;
};

class CMovieSelectionMenu final : public CMenuScreen
{
public:
    ~CMovieSelectionMenu() override;
    bool Allocate() override { return AllocateItems(8, 8); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }

    // A movie of the list: the campaign sequence entry and its variant.
    struct Movie
    {
        uint8_t entry;
        uint8_t variant;
    };
    int32_t GetMovieCount() const { return m_MovieCount; }
    int32_t GetFirstVisible() const { return m_FirstVisible; }
    const Movie* GetMovies() const { return m_pMovies; }
    // The label of a row's movie ("B01PAL", "FINPALUS"), the stem of the file
    // the movie stage plays; empty for a row with no movie.
    void GetRowLabel(int32_t row, char* out, int32_t size) const;
    // The movie row callback draws through this.
    void DrawRow(int16_t id, int32_t x, int32_t y);

private:
    int32_t m_FirstVisible = 0;
    int32_t m_Current = 0;
    int32_t m_Previous = 0;
    int32_t m_MovieCount = 0;
    int32_t m_Chosen = 0;
    [[maybe_unused]] int32_t m_Display = 0;
    Movie* m_pMovies = nullptr;
};

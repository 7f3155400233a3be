#pragma once
// The list menus around play: the pause menu (20), the mission-failed menu
// (22), the mission-completed menu (one object for 23, right after the
// mission, and 24, after the statistics) and the mission list (13), which
// plays one of the ten missions on its own.

#include "Screens/MenuScreen.h"
#include "game/mission/Mission.h"

#include <cstdint>

constexpr int32_t SCREEN_MISSION_LIST = 13;
constexpr int32_t SCREEN_PAUSE = 20;
constexpr int32_t SCREEN_FAILED = 22;
constexpr int32_t SCREEN_COMPLETED = 23;
constexpr int32_t SCREEN_COMPLETED_AFTER_STATS = 24;

// While set, MENU_BACK on the in-game screen opens the pause menu and on the
// pause menu goes back to play: the screens take the player's pause control
// for as long as no player record takes it (the player controls clear it).
extern int32_t g_MenusTakePauseControl;
// The pause control: 19 to 20 and back.
void togglePauseScreen();
// Rescales the 2D sprite layer to the screen as play draws it; the pause
// menu calls it as it is entered and as it gives the screen back to play.
// The game system installs it; until then it leaves the layer as it is.
using SpriteLayerRescale = void (*)();
extern SpriteLayerRescale g_pfnRescaleSpriteLayer;

class CPauseMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 7); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override;
    void Leave(int32_t next) override;
    uint32_t GetLeftHint() override { return 0xF287B40Bu; }
};

class CFailedMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 3); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override;
    uint32_t GetLeftHint() override { return 0; }
};

class CSuccessMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 4); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
    uint32_t GetLeftHint() override;
};

class CMissionListMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(10, MISSION_COUNT); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override;
    void DrawEntry(int16_t id, int32_t x, int32_t y);

    // The level library of the chosen mission ("Tarvel01.dll" for mission 0);
    // empty before a mission is chosen.
    static const char* GetChosenLevelName();
    static int32_t GetChosenMission();
};

// A best time as the list shows it: "%02d:%02d:%02d", or "-- / -- / --" for 0.
void formatBestTime(uint32_t milliseconds, char* out, int32_t size);
// The name of the mission the mission list has chosen; empty when none.
const char* missionListChosenName();

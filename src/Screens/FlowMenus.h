#pragma once
// The screens leading from the front-end main menu to a campaign or a
// training level, and the delay screen through which every stage change
// reaches the frame loop.

#include "Screens/MenuScreen.h"

// Ids of the screens.
constexpr int32_t SCREEN_PROFILE = 1;
constexpr int32_t SCREEN_SINGLE_PLAYER = 3;
constexpr int32_t SCREEN_OPTIONS = 5;
constexpr int32_t SCREEN_DIFFICULTY = 8;
constexpr int32_t SCREEN_MESSAGE = 9;
constexpr int32_t SCREEN_UNIFORM = 10;
constexpr int32_t SCREEN_LOAD_GAME = 14;
constexpr int32_t SCREEN_TRAINING = 50;
constexpr int32_t SCREEN_EXTRA_MODES = 51;
constexpr int32_t SCREEN_DELAY = 53;
constexpr int32_t SCREEN_QUIT_QUESTION = 39;

// The game-wide variant flag the uniform choice sets.
extern int32_t g_UniformVariant;
// Sets the variant flag; while the language is English the speech takes the
// variant's voices (6 for 1, 0 for 0).
void setLanguageVariant(int32_t flag);
// How the menus reach what lies above them: the profile reset. The program
// entry installs it.
using MenuAction = void (*)();
extern MenuAction g_pfnResetProfileSettings;
// The difficulty settings the start-up made take the chosen level (0-3).
using DifficultySetter = void (*)(int32_t level);
extern DifficultySetter g_pfnSetDifficultyLevel;

class CFrontEndMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override;
    bool WantsFadeOut(int32_t next) override { return next != 2; }
};

class CSinglePlayerMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
};

class CDifficultyMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override;
    // Laid out again, which highlights the first entry; then the default
    // entry highlighted again.
    void Enter() override;
    // 1 when the current profile has the hardest level unlocked.
    static int32_t s_HardestUnlocked;
};

class CUniformMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override;
};

class CTrainingMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
};

class CExtraModesMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override { CMenuScreen::Render(); }
    void SelectDefaultItem() override {}
    void Enter() override { Setup(); }
};

class CDelayScreen final : public CMenuScreen
{
public:
    bool Allocate() override { return true; }
    bool Setup() override
    {
        m_Counter = 30;
        return true;
    }
    int32_t Process() override;
    void Render() override {}
    void SelectDefaultItem() override {}
    void Enter() override;
    bool WantsFadeOut(int32_t) override { return false; }
    // Stores a non-zero result and goes to the delay screen; returns 0.
    static int32_t Start(int32_t result);

    int32_t m_Counter = 0;
    int32_t m_Result = 0;
};

int32_t frontEndNewProfileYes();
int32_t frontEndNewProfileBack();
// 1 when the level the current campaign entry leads to (if any) is in the data
// pack; otherwise the player is told on the message screen, whose OK calls
// back, the front end's own entry is current again, and the answer is 0.
int32_t frontEndUpcomingLevelInPack(int32_t (*back)());
// The message that the level is not in the data pack, its OK leading on
// through back.
void frontEndShowLevelNotInPack(int32_t (*back)());
// Back to the main menu (a message's answer).
int32_t frontEndBackToMainMenu();
int32_t frontEndTrainingYes();

#pragma once
// The options around the profile and the sound volumes: the front-end
// options (5: new, choose or delete a profile, two volume sliders, the cheat
// menu), the in-game options (6: the profile, the volumes, the cheat menu) and
// the profile options (7: rename, key bindings, mouse, save the profile).

#include "Screens/MenuScreen.h"

#include <cstdint>

constexpr int32_t SCREEN_GAME_OPTIONS = 6;
constexpr int32_t SCREEN_PROFILE_OPTIONS = 7;

// The options screens share their item handling: the front-end screen's ids
// start at 2031, the in-game screen's at 2431.
class COptionsScreenBase : public CMenuScreen
{
public:
    void SelectDefaultItem() override {}
    uint32_t GetRightHint() override;
    int32_t Process() override;
    int32_t GetSavedSelection() const { return m_SavedSelection; }

protected:
    // The chosen entry's action (the id less the screen's first id).
    virtual void Act(int32_t entry) = 0;
    // Restores the selection kept when an entry was chosen.
    void RestoreSelection();
    int16_t m_FirstId = 0;
    int32_t m_SavedSelection = -1;
};

class COptionsMenu final : public COptionsScreenBase
{
public:
    COptionsMenu() { m_FirstId = 2031; }
    bool Allocate() override;
    bool Setup() override;
    void Render() override { CMenuScreen::Render(); }
    void Enter() override;

private:
    void Act(int32_t entry) override;
};

class CGameOptionsMenu final : public COptionsScreenBase
{
public:
    CGameOptionsMenu() { m_FirstId = 2431; }
    bool Allocate() override;
    bool Setup() override;
    void Render() override { CMenuScreen::Render(); }
    void Enter() override { Setup(); }

private:
    void Act(int32_t entry) override;
};

class CProfileOptionsMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 4); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    void Leave(int32_t next) override;

    // The message box's answers and the keyboard's accept step of a save.
    static int32_t RequestProfileSave();
    static int32_t NameAccepted();
    static int32_t DiscardProfileChanges();
    // Writes the current profile (renamed: the old name's files go first;
    // a name taken by another profile asks question 31 instead).
    static int32_t SaveProfile(int32_t continueAfter);
};

// The keyboard's accept step of a new profile (the options' first entry).
int32_t newProfileNameAccepted();
// 1 once the campaign is finished (the last mission completed).
int32_t campaignFinished();

#pragma once
// The soldier review (screen 21): one squad member at a time with a
// two-page statistics panel (the combat figures of this mission and in
// total; the service record), reached from the pause menu and the
// mission-end screens, and left with MENU_BACK.

#include "Screens/MenuScreen.h"

#include <cstdint>

constexpr int32_t SCREEN_SOLDIER_REVIEW = 21;

// The figures of the soldier shown: the nine per-mission counters (shots
// fired, hits, head hits, body hits, kills, vehicles destroyed, times hit,
// times fallen, milliseconds in the mission) and the squad's tallies of them.
struct SoldierFigures
{
    uint32_t mission[9];
    uint32_t total[9];
};

// What the review asks of the squad. The units install it; until then no
// soldier is shown.
struct ReviewCalls
{
    // The figures of the soldier shown (1), or 0 when there is none.
    int32_t (*figures)(SoldierFigures* out);
};
extern ReviewCalls g_ReviewCalls;

// "%d %%" of the hits per shot (0 without a shot), never above 100.
int32_t statsAccuracy(uint32_t shots, uint32_t hits);
// Milliseconds as "%02d:%02d:%02d".
void statsTimeText(uint32_t milliseconds, char* out, int32_t size);

// The statistics panel of the review.
class CStatsPanelScreen final : public CMenuScreen
{
public:
    bool Allocate() override { return true; }
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    // 0 toggles between the pages, 1 or 2 sets one; the lines appear again.
    void SetPage(int32_t n);
    int32_t GetPage() const { return m_Page; }

private:
    int32_t m_Page = 2;
    float m_Reveal = 0.0f;
};

class CMissionMenu final : public CMenuScreen
{
public:
    bool Allocate() override { return AllocateItems(8, 0); }
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    uint32_t GetRightHint() override { return 0x8EABF5BDu; }
    uint32_t GetLeftHint() override { return 0x94194683u; }
    CStatsPanelScreen& Panel() { return m_Panel; }

private:
    CStatsPanelScreen m_Panel;
    uint8_t m_FromPauseMenu = 0;
};

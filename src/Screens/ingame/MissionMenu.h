#pragma once
// The soldier review (screen 21): one squad member at a time with a
// two-page statistics panel (the combat figures of this mission and in
// total; the service record), reached from the pause menu and the
// mission-end screens, and left with MENU_BACK.

#include "Screens/MenuScreen.h"

#include <cstdint>
#include <string>

class CHLO;
class CHLOGrunt;
class CTextTicker;

constexpr int32_t SCREEN_SOLDIER_REVIEW = 21;

// The two on-screen text tickers the review clears as it is left (n 0 or 1;
// null for none). The start-up installs the look-up.
using ScreenTextTickerLookup = CTextTicker* (*)(int32_t n);
extern ScreenTextTickerLookup g_pfnScreenTextTicker;

// The figures of the soldier shown: the nine per-mission counters (shots
// fired, hits, head hits, body hits, kills, vehicles destroyed, times hit,
// times fallen, milliseconds in the mission) and the squad's tallies of them.
struct SoldierFigures
{
    uint32_t mission[9];
    uint32_t total[9];
};

// What the review asks of the squad. The units install it; until then no
// soldier has figures and nothing changed for anyone in the mission.
struct ReviewCalls
{
    // The figures of the soldier shown (1), or 0 when there is none.
    int32_t (*figures)(SoldierFigures* out);
    // What changed for a soldier since the mission recorded him for the squad
    // display at its start: his rank rose, his experience level differs, he
    // gained an award, one of his eleven skills differs (1 each; 0 none).
    int32_t (*promoted)(CHLOGrunt* soldier);
    int32_t (*expLevelChanged)(CHLOGrunt* soldier);
    int32_t (*awardGained)(CHLOGrunt* soldier);
    int32_t (*skillsChanged)(CHLOGrunt* soldier);
};
extern ReviewCalls g_ReviewCalls;

// The service record of a soldier as page 2 shows it.
struct ServiceRecord
{
    int32_t missions;       // the squad member's missions count
    int32_t rank;           // 1-11
    uint32_t bestSkills[3]; // skill bits, best first
    uint8_t bestLevels[3];
    int32_t expLevel;  // 0-9
    float expFraction; // the way to the next level, 0-1
    uint32_t awards;   // award bits 1-64
};
// The soldier's three best skills: each time the skill with the highest
// level among those left (the lowest bit on equal levels; bit 1 when none is
// above 0), which is then taken out.
void reviewBestSkills(uint32_t skills, const uint8_t* levels, uint32_t* bits, uint8_t* bestLevels);
// The share of the way from the threshold of a level to the next one's that
// the points have gone, kept within 0..1; 1 when the two thresholds are equal.
float reviewExperienceFraction(float points, float levelThreshold, float nextThreshold);
// The record of a soldier (his missions from the mission's squad records).
void reviewServiceRecord(CHLOGrunt* soldier, ServiceRecord* out);
// Text ids of the record's names: by rank 1-11, experience level 0-9, skill
// bit and award bit (the variant flag chooses between two ids of some);
// 0 for none.
uint32_t reviewRankText(int32_t rank, int32_t variant);
uint32_t reviewExperienceText(int32_t level);
uint32_t reviewSkillText(uint32_t bit);
uint32_t reviewAwardText(uint32_t bit, int32_t variant);
// Text id of the rank's abbreviation (1-11; the variant flag chooses the
// other uniform's where its rank differs); 0 for none.
uint32_t reviewRankShortText(int32_t rank, int32_t variant);
// The review header's line: the soldier's rank abbreviation and name.
std::u16string reviewHeaderText(const CHLOGrunt& soldier);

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
    // The messages of what changed for the soldier shown start again.
    void RestartMessages();
    // After the mission: the next message once the wait is over and the
    // ticker is free.
    void UpdateMessages();
    int32_t GetMessageStep() const { return m_MessageStep; }
    // The soldier the panel shows (local player 1's unit).
    static CHLOGrunt* ShownSoldier();

    // Where the page arrow was last drawn (empty while no page is offered).
    const ScreenRect& GetArrowBox() const { return m_ArrowBox; }

private:
    void RenderFigures();
    void RenderServiceRecord(int32_t x, int32_t y);
    // The blinking arrow to the other page, centred under the panel.
    void RenderPageArrow();
    int32_t m_Page = 2;
    ScreenRect m_ArrowBox{};
    float m_Reveal = 0.0f;
    uint32_t m_MessageWait = 0;
    int32_t m_MessageStep = 100;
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
    void Leave(int32_t next) override;
    uint32_t GetRightHint() override { return 0x8EABF5BDu; }
    uint32_t GetLeftHint() override { return 0x94194683u; }
    CStatsPanelScreen& Panel() { return m_Panel; }
    // Local player 1 takes the next (or previous) squad member, wrapping; 1
    // when that is another soldier.
    int32_t StepSoldier(int32_t backwards);

    // The showcase model (MissionMenuModel): the pose animation slot of a
    // squad position (0-3), by whether the squad display recorded the
    // position and whether its weapon is of category 1.
    static int32_t ShowcasePoseSlot(int32_t position, int32_t recorded, int32_t categoryOne);
    // The squad position whose soldier the model is dressed as, -1 for none.
    int32_t GetShownPosition() const { return m_ShownPosition; }

private:
    void RenderHeader();
    // Local player 1's soldier shown on the showcase model: the model wears
    // his squad position's model, pose, uniform kit and weapon.
    void ShowSoldier(CHLOGrunt* soldier);
    void DressModel();
    // While the backdrop is dark it brightens again, the model re-dressed.
    void UpdateModelFade();
    // The backdrop fades out to show another soldier, dressed once dark.
    void FadeOutModel(CHLOGrunt* soldier);
    // On leaving, the model sheds what it took of the level (the member's
    // model, kit and weapon), which the level's end frees.
    void UndressModel();
    int8_t m_ShownPosition = -1;
    CStatsPanelScreen m_Panel;
    uint8_t m_FromPauseMenu = 0;
    uint8_t m_TickerPending = 0;
    CHLO* m_EnteredUnits[4] = {};
    ScreenRect m_NextBox{}, m_PreviousBox{};
};

#pragma once
// The in-game squad screen (19), current while the player plays: a column of
// up to four squad panels in each local player's view, one per soldier of
// the squad (face panel, health bar, order state, class), built from the
// local side's soldiers. Its list is also the one the player controls walk
// when the player switches soldiers.

#include "Screens/MenuScreen.h"

#include <cstdint>

class CHLOGrunt;
class CLocalPlayer;

constexpr int32_t SQUAD_PANEL_COUNT = 4;
constexpr int16_t FIRST_SQUAD_ITEM = 1201;

class CSoldierMenu final : public CMenuScreen
{
public:
    bool Allocate() override;
    bool Setup() override;
    int32_t Process() override;
    void Render() override;
    void SelectDefaultItem() override {}
    void Enter() override;
    bool WantsFadeIn(int32_t) override { return false; }
    bool WantsFadeOut(int32_t) override { return false; }
    uint32_t GetRightHint() override { return 0; }
    uint32_t GetLeftHint() override { return 0; }

    // The n-th soldier in squad order (n from 1); null for none.
    CHLOGrunt* GetSquadMember(int32_t n) const;
    // Selects the item that shows the unit; nothing when none shows it.
    void SelectUnit(const void* unit);
    // From the selected item, item by item forward (backwards 0) or back with
    // wrapping: the first soldier the player may take over (really dead ones
    // never, dying ones only with allowDying); the selected item's soldier
    // when the walk comes back to it; without a selection the player's unit.
    CHLOGrunt* CycleSquadMember(CLocalPlayer* player, int32_t backwards, int32_t allowDying);
    // From the last item to the first: the first living soldier the player
    // may take over, or null.
    CHLOGrunt* FirstAvailable(CLocalPlayer* player);
    // As CycleSquadMember, from the item that shows the player's order
    // target and over living soldiers only; the order target when no other
    // qualifies.
    CHLOGrunt* NextAfterCurrent(CLocalPlayer* player, int32_t backwards);
    // One frame of the player's open pop-up screens: each open screen's
    // widget steps and its result goes to the player's handler of it.
    static void FeedPlayerScreens(CLocalPlayer* player);
    // The soldier of an item id, null for none.
    CHLOGrunt* ItemSoldier(int16_t id) const;
    int32_t GetSquadCount() const { return m_Count; }
    // Draws one soldier's panel at the item's cell.
    void DrawSquadPanel(int16_t id, int32_t x, int32_t y);

    // A player may take the soldier over: his type may be played, no local
    // player controls him, and he belongs to the player's squad slot.
    static bool MayTakeOver(const CLocalPlayer* player, CHLOGrunt* soldier);
    // The alphas of the control indicator's sprites 89, 88, 87 and 86 for a
    // row 0-9 of the real clock.
    static const uint8_t* ControlIndicatorAlphas(int32_t row);
    // The health bar's widths (in pixels of a bar full widths wide): the filled
    // part, and the health within it; dying soldiers and the dead give their
    // own (the red part of a dying soldier, 0 for the dead).
    struct HealthBar
    {
        float filled;
        float health;
    };
    static HealthBar MeasureHealthBar(CHLOGrunt* soldier, float fullWidth, uint32_t now);

private:
    void ColumnBox(int32_t* x, int32_t* y) const;
    void DrawHealthBar(CHLOGrunt* soldier, float x, float y, float scaleX, float scaleY);
    void DrawControlIndicator(float x, float y, float scaleX);

    CHLOGrunt* m_Soldiers[SQUAD_PANEL_COUNT] = {};
    int32_t m_Count = 0;
    CLocalPlayer* m_pDrawing = nullptr;
    int16_t m_ColumnX = 0, m_ColumnY = 0;
};

// The player controls' squad queries (screen 19's list).
CHLOGrunt* getSquadMember(int32_t n);
CHLOGrunt* cycleSquadMember(CLocalPlayer* player, int32_t backwards, int32_t allowDying);
CHLOGrunt* firstAvailableSquadMember(CLocalPlayer* player);
CHLOGrunt* nextSquadMember(CLocalPlayer* player, int32_t backwards);
// The in-game screen selects the soldier the player now controls.
void refreshGameScreenUnit(CLocalPlayer* player);
// Screen 19's Setup (the level's game screens rebuild the squad list).
void setupGameScreen();

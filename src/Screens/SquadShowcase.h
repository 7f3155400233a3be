#pragma once
// The squad showcase of the wait screen 48 after a mission: it shows a squad
// member (the squad scene's model, posed and animated on the backdrop's
// clock) and steps through what he gained, then hands on to the results.
// The steps time themselves on the game clock and wait out the member's
// countdown; a forward press or key 1 moves on at once.

#include <cstdint>

class CSquadShowcase
{
public:
    static constexpr uint8_t STEP_IDLE = 99;
    static constexpr uint8_t STEP_FIRST = 100;
    static constexpr uint8_t STEP_LAST = 105;
    static constexpr uint8_t STEP_FINISHED = 106;

    // The member is shown: countdown 1, nothing to show, the first step.
    void StartSoldier();
    // 1 when the member is done.
    int32_t Step();
    // From screen 48: 1 once the showcase has finished.
    int32_t Process();
    void End();
    // Screen 48's drawing: the member's model in the squad scene.
    void Render();

    uint8_t GetStep() const { return m_Step; }
    float GetCountdown() const { return m_Countdown; }
    int32_t HasSoldier() const { return m_HasSoldier; }

private:
    uint8_t m_Step = STEP_IDLE;
    uint32_t m_NextStepTime = 0;
    int32_t m_HasSoldier = 0;
    float m_Countdown = 0.0f;
    int32_t m_NothingToShow = 0;
    int32_t m_SkillIcon = 0;
    uint32_t m_SkillBits = 0;
    float m_IconX = 0.0f, m_IconY = 0.0f;
};

extern CSquadShowcase* g_pSquadShowcase;

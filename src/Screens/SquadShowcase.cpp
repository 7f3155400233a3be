#include "Screens/SquadShowcase.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "render/RenderDevice.h"

namespace
{
CSquadShowcase s_Showcase;

// Key 1 as DirectInput numbers the keys.
constexpr int32_t KEY_1 = 2;
// The countdown runs at 0.5 a second for a member with nothing to show, at
// 0.2 for one with news.
constexpr float QUIET_RATE = 0.5f, NEWS_RATE = 0.2f;

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0u;
}

float GameFrameDelta()
{
    return g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
}
} // namespace

CSquadShowcase* g_pSquadShowcase = &s_Showcase;

void CSquadShowcase::StartSoldier()
{
    m_HasSoldier = 1;
    m_Countdown = 1.0f;
    m_NothingToShow = 1;
    m_SkillIcon = 0;
    m_SkillBits = 0;
    m_Step = STEP_FIRST;
    m_NextStepTime = 0;
    // The member's model is shown in the squad scene at full brightness.
    g_pFeEffects->ShowSquadScene();
    g_pFeEffects->SetBackdropFadeRate(0.0f);
    g_pFeEffects->SetBackdropLevel(1);
}

int32_t CSquadShowcase::Step()
{
    m_Countdown -= GameFrameDelta() * (m_NothingToShow ? QUIET_RATE : NEWS_RATE);
    if (m_Countdown < 0.0f)
        m_Countdown = 0.0f;
    if (GameNow() < m_NextStepTime)
        return 0;
    const uint8_t step = m_Step;
    if (step < STEP_LAST)
    {
        // Rank, experience, extra skills and skills: a member whose record
        // holds nothing new says nothing and moves on at once.
        ++m_Step;
        return 0;
    }
    if (step == STEP_LAST && m_Countdown > 0.0f)
        return 0;
    ++m_Step;
    return 1;
}

int32_t CSquadShowcase::Process()
{
    // Each visit of the wait screen starts the walk again.
    if (m_Step == STEP_IDLE || m_Step == STEP_FINISHED)
        StartSoldier();
    if (!m_HasSoldier)
    {
        End();
        return 1;
    }
    if (!Step() && !menuSelectPressed(0) && g_KeyStates[KEY_1] != BUTTON_PRESSED)
        return 0;
    // The squad model stands for every member: after it the walk is back at
    // its first member and ends.
    End();
    return 1;
}

void CSquadShowcase::End()
{
    m_Step = STEP_FINISHED;
    m_Countdown = 0.0f;
    m_HasSoldier = 0;
    g_pFeEffects->SetBackdropLevel(0);
    g_pFeEffects->StartTransition();
}

void CSquadShowcase::Render()
{
    if (!m_HasSoldier)
        return;
    // The model stands in front of the level's picture.
    if (g_pRenderDevice)
        g_pRenderDevice->Clear(0);
    g_pFeEffects->Render();
}

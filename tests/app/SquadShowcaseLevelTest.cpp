// The squad showcase on the demo level as the program starts it: the wait
// screen 48 walks over the level's four squad soldiers by squad slot, hands
// each to the first local player with his camera following, announces what a
// soldier gained on the heads-up ticker with its sound, draws his card over
// the level, and hands on to the results once the last soldier is done.

#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/SquadShowcase.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "platform/d3d9/D3D9.h"
#include "render/RenderDevice.h"
#include "render/text/TextTicker.h"
#include "support/demo/DemoLevelSession.h"
#include "units/SquadDisplay.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

std::vector<uint16_t> s_Sounds;
void RecordSound(uint16_t event)
{
    s_Sounds.push_back(event);
}

class SquadShowcaseLevel : public DemoLevelTestBase
{
protected:
    explicit SquadShowcaseLevel(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase("showcase", "Demo.env", DemoDisplay::Full, pixels)
    {
    }
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        savedSound = g_pfnPlayInterfaceSound;
        g_pfnPlayInterfaceSound = RecordSound;
        s_Sounds.clear();
        // Nothing recorded of the squad: nobody has news.
        resetSquadDisplay();
        // The unattended option skips the wait; a player watches it here.
        ClearOption('u');
        goToScreen(SCREEN_SHOWCASE_WAIT);
        g_pGameClock->m_FrameDelta = 0.1f;
    }
    void TearDown() override
    {
        if (session.Started())
        {
            g_pfnPlayInterfaceSound = savedSound;
            g_pSquadShowcase->End();
        }
        DemoLevelTestBase::TearDown();
    }

    // One 100 ms frame of the wait screen, with the heads-up tickers typing
    // as the level's drawing has them; the soldier shown after it.
    int32_t Frame()
    {
        g_pGameClock->m_Time += 100;
        processCurrentScreen();
        for (CTextTicker* ticker : g_pTextTicker)
            if (ticker)
                ticker->Update();
        return g_pSquadShowcase->GetSoldierId();
    }
    // Frames until the soldier shown changes or the screen is left (at most limit).
    int32_t FramesWith(int32_t soldier, int32_t limit)
    {
        int32_t frames = 0;
        while (g_CurrentScreenId == SCREEN_SHOWCASE_WAIT && g_pSquadShowcase->GetSoldierId() == soldier &&
               frames < limit)
        {
            Frame();
            ++frames;
        }
        return frames;
    }
    static CLocalPlayer& Player() { return g_pPlayerManager->m_Players[0]; }

    InterfaceSoundPlayer savedSound = nullptr;
};
// The same, for the tests that read the picture.
class SquadShowcaseLevelSeen : public SquadShowcaseLevel
{
protected:
    SquadShowcaseLevelSeen() : SquadShowcaseLevel(DemoPixels::Filled) {}
};
} // namespace

TEST_F(SquadShowcaseLevel, TheWalkShowsEachSquadSoldierBySlotWithTheCameraFollowingAndEndsInTheResults)
{
    // The squad slots of the demo squad: rifleman 0, sniper 1, heavy 2, engineer 3.
    for (HLOID id : {401, 402, 403, 404})
        EXPECT_EQ(showcaseSquadSlot(g_pHLOManager->GetHLOByID(id)), id - 401) << id;

    // The engineer lies and the sniper kneels; the walk stands each up to run
    // when it comes to him.
    auto* sniper = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(402));
    auto* engineer = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(404));
    EXPECT_EQ(sniper->stance, STANCE_KNEEL);
    EXPECT_EQ(engineer->stance, STANCE_CRAWL);
    std::vector<int32_t> stances;

    std::vector<int32_t> shown;
    int32_t soldier = Frame();
    ASSERT_EQ(soldier, 401) << "the walk starts at squad slot 0";
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SHOWCASE_WAIT) << g_PreviousScreenId;
    while (g_CurrentScreenId == SCREEN_SHOWCASE_WAIT && shown.size() < 8)
    {
        shown.push_back(soldier);
        CHLO* unit = g_pHLOManager->GetHLOByID(soldier);
        stances.push_back(static_cast<CHLOGrunt*>(unit)->stance);
        EXPECT_EQ(Player().m_pControlledUnit, unit) << soldier;
        ASSERT_NE(Player().m_pCamera, nullptr);
        EXPECT_EQ(Player().m_pCamera->m_pTarget, unit) << "the camera follows " << soldier;
        // Nothing new: 0.5 of the countdown a second, so 20 frames of 100 ms
        // (the first soldier's first frame is the one that started the walk).
        const int32_t frames = FramesWith(soldier, 60) + (soldier == 401 ? 1 : 0);
        EXPECT_EQ(frames, 20) << soldier;
        soldier = g_pSquadShowcase->GetSoldierId();
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{401, 402, 403, 404}));
    EXPECT_EQ(stances[1], STANCE_RUN);
    EXPECT_EQ(stances[3], STANCE_RUN);
    EXPECT_GE(sniper->stanceHoldTime, 200u);
    EXPECT_LE(sniper->stanceHoldTime, 800u);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);
    EXPECT_EQ(g_pSquadShowcase->GetStep(), CSquadShowcase::STEP_FINISHED);
    // The first squad member is the player's again.
    EXPECT_EQ(Player().m_pControlledUnit, g_pHLOManager->GetHLOByID(401));
    // Nothing new, nothing announced.
    for (uint16_t sound :
         {SHOWCASE_SOUND_RANK, SHOWCASE_SOUND_EXPERIENCE, SHOWCASE_SOUND_EXTRA_SKILL, SHOWCASE_SOUND_SKILLS})
        EXPECT_EQ(std::count(s_Sounds.begin(), s_Sounds.end(), sound), 0) << sound;
}

TEST_F(SquadShowcaseLevel, APromotedSoldierIsAnnouncedWithHisRankAndNewSkillAndTakesLonger)
{
    // The mission end recorded the sniper as he was; since then he was
    // promoted and earned the medic award.
    CHLOGrunt* sniper = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(402));
    recordSquadRank(sniper);
    recordSquadExperience(sniper);
    recordSquadSkillBits(sniper);
    recordSquadSkills(sniper);
    sniper->listPriority = int8_t(sniper->listPriority + 1);
    sniper->awards |= 64u;
    ASSERT_EQ(sniper->GetRankAboveClassDefault(), 1);
    ASSERT_EQ(sniper->GetExtraSkills(), 64u);
    const std::u16string promotion = std::u16string(u"Promoted to ") + showcaseRankName(sniper->listPriority);

    Frame();
    ASSERT_EQ(FramesWith(401, 60), 19);
    ASSERT_EQ(g_pSquadShowcase->GetSoldierId(), 402);
    EXPECT_EQ(g_pSquadShowcase->HasNothingToShow(), 0);
    EXPECT_EQ(g_pSquadShowcase->HasSkillIcon(), 1);

    CTextTicker* ticker = g_pTextTicker[0];
    ASSERT_NE(ticker, nullptr);
    // The promotion and the new skill, each typed on the heads-up ticker.
    auto typed = [&](const std::u16string& text)
    {
        for (int32_t line = 0; line < CTextTicker::LINES; ++line)
            if (std::u16string(ticker->GetLine(line)).find(text) != std::u16string::npos)
                return true;
        return false;
    };
    int32_t frames = 0;
    while (s_Sounds.size() < 2 && frames < 400)
        frames += FramesWith(402, 1);
    while (ticker->IsShowing() && frames < 400)
        frames += FramesWith(402, 1);
    EXPECT_TRUE(typed(promotion));
    EXPECT_TRUE(typed(u"New skill: Medic"));
    frames += FramesWith(402, 400);
    EXPECT_EQ(g_pSquadShowcase->GetSoldierId(), 403);
    EXPECT_EQ(s_Sounds, (std::vector<uint16_t>{SHOWCASE_SOUND_RANK, SHOWCASE_SOUND_EXTRA_SKILL}));
    // With news the countdown runs at 0.2 a second: at least 50 frames, and
    // each text holds the walk while it is typed and 1.5 s after.
    EXPECT_GE(frames, 50);
    EXPECT_EQ(ticker->GetQueued(), 0) << "the next soldier starts with an empty ticker";
}

TEST_F(SquadShowcaseLevel, AForwardPressOrKeyOneMovesOnAtOnceAndHiddenSoldiersAreLeftOut)
{
    // The heavy weapons man is hidden from the squad: the walk passes him by.
    CHLO* heavy = g_pHLOManager->GetHLOByID(403);
    ASSERT_NE(heavy->instance, nullptr);
    heavy->instance->m_Flags |= EIFLAG_20000;
    EXPECT_EQ(nextShowcaseMember(static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(402)))->id, 404);
    EXPECT_EQ(previousShowcaseMember(static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(404)))->id, 402);

    EXPECT_EQ(Frame(), 401);
    g_KeyStates[2] = BUTTON_PRESSED; // key 1
    EXPECT_EQ(Frame(), 402);
    g_KeyStates[2] = 0;
    EXPECT_EQ(Frame(), 402);
    g_KeyStates[2] = BUTTON_PRESSED;
    EXPECT_EQ(Frame(), 404);
    EXPECT_EQ(Frame(), 0) << "after the last soldier the walk is back at the first and ends";
    g_KeyStates[2] = 0;
    EXPECT_EQ(g_CurrentScreenId, SCREEN_LEVEL_RESULTS);
    heavy->instance->m_Flags &= ~EIFLAG_20000;
}

TEST_F(SquadShowcaseLevelSeen, TheLevelFrameDrawsTheSoldiersCardOverTheLevel)
{
    // The level's own frame runs the wait screen and draws the level through
    // the camera that follows the first squad soldier, with his card on top.
    LevelFrame();
    ASSERT_NE(g_pSquadShowcase->GetSoldierId(), 0);
    const uint32_t width = g_pRenderDevice->GetWidth();
    const uint32_t height = g_pRenderDevice->GetHeight();
    LevelFrame();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SHOWCASE_WAIT);
    const std::vector<uint32_t> card = DemoLevelSession::Picture();
    // The same view without the showcase: the in-game screen.
    g_pSquadShowcase->End();
    goToScreen(SCREEN_IN_GAME);
    LevelFrame();
    const std::vector<uint32_t> plain = DemoLevelSession::Picture();

    const float W = width < 800 ? 800.0f : float(width);
    const int32_t left = int32_t(W * 58.0f / 800.0f), top = int32_t(W * 44.0f / 800.0f);
    auto changed = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        int32_t count = 0;
        for (int32_t y = y0; y < y1 && y < int32_t(height); ++y)
            for (int32_t x = x0; x < x1 && x < int32_t(width); ++x)
            {
                const uint32_t a = card[size_t(y) * width + size_t(x)],
                               b = plain[size_t(y) * width + size_t(x)];
                int32_t d = 0;
                for (int32_t shift = 0; shift < 24; shift += 8)
                    d += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
                count += d > 60;
            }
        return count;
    };
    // The card's box and its two lines of text differ from the level behind.
    EXPECT_GT(changed(left, top, left + 280, top + 58), 2000);
    // Far from the card the two pictures are the same level view.
    EXPECT_LT(changed(0, int32_t(height) - 60, int32_t(width), int32_t(height)), int32_t(width) * 6);
}

TEST_F(SquadShowcaseLevel, EachSquadSoldierMadeGivesTheFrontEndHisModelBySlot)
{
    // The demo squad's classes: rifleman 0, sniper 1, heavy weapons 2, engineer 3.
    const HLOID ids[4] = {401, 402, 403, 404};
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        CHLO* soldier = g_pHLOManager->GetHLOByID(ids[slot]);
        ASSERT_NE(soldier, nullptr) << slot;
        ASSERT_NE(soldier->instance, nullptr) << slot;
        EXPECT_EQ(g_pFeEffects->GetSquadMemberModel(slot), soldier->instance->m_pObject) << slot;
    }
    EXPECT_EQ(g_pFeEffects->GetSquadMemberModel(4), nullptr);
}

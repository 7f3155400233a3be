// Menu texts on the demo level: the soldier review's header shows the
// shown soldier's rank abbreviation before his name, from the pack's string
// tables, in either uniform's ranks, and is drawn without a text the pack
// lacks; leaving the review opens the player's head camera as wide as the
// item in hand allows; the save list offers a new name that carries the
// difficulty's name.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MissionMenu.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/Options.h"
#include "game/DifficultySettings.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "movie/CameraManager.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/DemoMenuFrames.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
class DemoMenuTexts : public DemoLevelTestBase
{
protected:
    DemoMenuTexts() : DemoLevelTestBase("demomenutexts") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        savedVariant = g_UniformVariant;
        wasUnattended = IsOptionSet('u');
        // A player looks at the review (the unattended option skips it).
        ClearOption('u');
    }
    void TearDown() override
    {
        if (g_CurrentScreenId == SCREEN_SOLDIER_REVIEW)
        {
            goToScreen(SCREEN_IN_GAME);
            Settle();
        }
        if (wasUnattended)
            SetOption('u', 0);
        g_UniformVariant = savedVariant;
        DemoLevelTestBase::TearDown();
    }
    static void Frame() { DrawAndProcessScreenFrame(); }
    static void Settle() { SettleScreenFades(); }
    int32_t savedVariant = 0;
    int32_t wasUnattended = 0;
};

std::u16string Wide(const char* text)
{
    std::u16string out;
    for (const char* c = text; c && *c; ++c)
        out += char16_t(uint8_t(*c));
    return out;
}
} // namespace

TEST_F(DemoMenuTexts, TheBriefingNamesTheDemosObjectives)
{
    ASSERT_NE(g_pLocale, nullptr);
    // The demo's own texts, as its script loads them.
    g_ScriptFunctionTable.LoadStringTable("DemoStrs.loc");
    const char16_t* briefing = g_pLocale->GetString(CLocale::GetTextId("SECTIONTEXT"));
    ASSERT_NE(briefing, nullptr);
    const std::u16string text = briefing;
    // The level's objectives: destroy the crate stack, reach the yard.
    EXPECT_NE(text.find(u"crate stack"), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(text.find(u"yard"), std::u16string::npos) << std::string(text.begin(), text.end());
}

// The ACTION key's prompt is the text of its context action, from the pack's
// string tables: manning and leaving a gun on its stand, giving and taking
// items, keys, the radio, defusing and repairing each show their words, not
// the missing-string text. Code 13 has a second text for wire cutters.
TEST_F(DemoMenuTexts, EveryContextActionsPromptHasItsText)
{
    ASSERT_NE(g_pLocale, nullptr);
    std::vector<uint32_t> ids;
    for (uint32_t code = 1; code <= 25; ++code)
        if (const uint32_t id = getContextPromptText(code, nullptr))
            ids.push_back(id);
    ids.push_back(0x1ae20daau);
    for (uint32_t id : ids)
        EXPECT_NE(g_pLocale->GetString(id), CLocale::GetMissingString()) << std::hex << id;
}

// A screen's title is drawn from the header's left and "Quillon II" ends at
// its right before the emblem: every front-end title ends before the tail
// starts. Some titles are other texts as well (the training entry's
// description titles the training screen).
TEST_F(DemoMenuTexts, EveryScreenTitleEndsBeforeTheHeadersTail)
{
    CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
    ASSERT_NE(screen, nullptr);
    screen->ComputeLayout();
    CTextRender* font = g_MenuContext.largeFont;
    ASSERT_NE(font, nullptr);
    ASSERT_NE(g_MenuContext.sheet, nullptr);
    const char16_t* tail = MenuText(0x4CAF4A91u);
    ASSERT_NE(tail, nullptr);
    const float tailLeft = float(screen->innerRight) - g_MenuContext.sheet->GetWidth(9) - 6.0f -
                           float(font->GetStringWidth(tail));
    // Main menu and name entry, single player, difficulty, uniform, training,
    // extra modes, pause, objectives, mission failed and complete.
    const uint32_t titles[] = {0x0105850Eu, 0xA08F3D1Bu, 0x4EFFD929u, 0xE2DE8A49u, 0xE2B366E1u,
                               0x3A3A57C9u, 0x0556F2D1u, 0x76E4969Du, 0x1D93FBD5u, 0xEB4EEB36u};
    for (uint32_t id : titles)
    {
        const char16_t* title = MenuText(id);
        ASSERT_NE(title, nullptr) << std::hex << id;
        EXPECT_LT(float(screen->innerLeft + 6 + font->GetStringWidth(title)), tailLeft - 8.0f)
            << std::hex << id;
    }
}

TEST_F(DemoMenuTexts, TheHeaderShowsTheRankAbbreviationBeforeTheName)
{
    ASSERT_NE(g_pLocale, nullptr);
    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    CHLOGrunt* soldier = CStatsPanelScreen::ShownSoldier();
    ASSERT_NE(soldier, nullptr);
    const uint8_t savedRank = soldier->listPriority;

    struct Case
    {
        uint8_t rank;
        int32_t variant;
        const char16_t* abbreviation;
    };
    // The variant uniform names ranks 2, 5 and 8 its own way; a rank out of
    // the table reads as the nearest one.
    const Case cases[] = {
        {1, 0, u"Tpr"},  {2, 0, u"LCpl"}, {2, 1, u"PFC"}, {3, 1, u"Cpl"},  {4, 0, u"Sgt"}, {5, 0, u"SSgt"},
        {5, 1, u"SFC"},  {6, 0, u"WO"},   {7, 1, u"2Lt"}, {8, 0, u"Lt"},   {8, 1, u"1Lt"}, {9, 0, u"Capt"},
        {10, 1, u"Maj"}, {11, 0, u"Col"}, {0, 0, u"Tpr"}, {12, 1, u"Col"},
    };
    const std::u16string name = Wide(soldier->GetDisplayName());
    ASSERT_FALSE(name.empty());
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        soldier->listPriority = cases[n].rank;
        g_UniformVariant = cases[n].variant;
        EXPECT_EQ(reviewHeaderText(*soldier), cases[n].abbreviation + (u" " + name)) << n;
        const uint32_t misses = g_pLocale->GetMissCount();
        Frame();
        EXPECT_EQ(g_pLocale->GetMissCount(), misses) << n;
    }
    soldier->listPriority = savedRank;
}

// The review's footer names the key that leaves it, whether it was opened
// from the pause menu or on the way through the mission's end screens: that
// key, pressed as a player presses it, leaves for the screen after it.
TEST_F(DemoMenuTexts, TheReviewsFooterNamesTheKeyThatLeavesIt)
{
    struct Case
    {
        int32_t from, to;
    };
    const Case cases[] = {{SCREEN_PAUSE, SCREEN_PAUSE}, {SCREEN_COMPLETED, SCREEN_COMPLETED_AFTER_STATS}};
    struct Named
    {
        const char16_t* name;
        int32_t key;
    };
    const Named keys[] = {{u"Esc", recorded_input::KEY_ESC}, {u"Enter", 28}, {u"Space", 57}};
    for (const Case& c : cases)
    {
        goToScreen(c.from);
        Settle();
        goToScreen(SCREEN_SOLDIER_REVIEW);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW) << c.from;
        const std::u16string hint = MenuText(getMenuScreen(SCREEN_SOLDIER_REVIEW)->GetLeftHint());
        const std::u16string named = hint.substr(0, hint.find(u':'));
        const Named* key = nullptr;
        for (const Named& k : keys)
            if (named == k.name)
                key = &k;
        ASSERT_NE(key, nullptr) << "the footer names no key: " << std::string(hint.begin(), hint.end());
        // The player looks at the screen a moment, then presses the key.
        recorded_input::Frames(5);
        recorded_input::Tap(key->key);
        Settle();
        EXPECT_EQ(g_CurrentScreenId, c.to)
            << "from " << c.from << " with " << std::string(named.begin(), named.end());
    }
}

// The description of a yes-or-no mouse switch stays under it whichever
// answer is shown, so it says what each answer does.
TEST_F(DemoMenuTexts, TheInvertLookDescriptionSaysWhatEachAnswerDoes)
{
    const std::u16string text = MenuText(0xFF3B48B8u);
    for (const char16_t* answer : {u"Yes", u"No"})
        EXPECT_NE(text.find(answer), std::u16string::npos) << std::string(text.begin(), text.end());
}

TEST_F(DemoMenuTexts, LeavingTheReviewOpensTheHeadCameraAsWideAsTheItemInHand)
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_pCamera, nullptr);
    ASSERT_NE(g_pCameraManager, nullptr);
    ASSERT_NE(player->m_pControlledUnit, nullptr);
    CPlayerCamera& camera = *player->m_pCamera;
    const int32_t savedMode = camera.m_Mode;
    const float savedFov = g_pCameraManager->GetFieldOfView(camera.m_CameraId);
    int32_t zooms = 0;
    float narrowest = 0.0f, widest = 0.0f;
    player->GetItemZoom(&zooms, &narrowest, &widest);
    // Taking a unit over sets 70 degrees; the item in hand allows another width.
    ASSERT_NE(widest, 70.0f);
    ASSERT_NE(widest, 12.5f);
    // In the head camera, zoomed in before the review.
    camera.m_Mode = PLAYER_CAMERA_HEAD;
    g_pCameraManager->SetFieldOfView(camera.m_CameraId, 12.5f);

    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    goToScreen(SCREEN_IN_GAME);
    Settle();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera.m_CameraId), widest);
    camera.m_Mode = savedMode;
    g_pCameraManager->SetFieldOfView(camera.m_CameraId, savedFov);
}

TEST_F(DemoMenuTexts, TheSaveListsNewNameCarriesTheDifficultysName)
{
    ASSERT_NE(g_pLocale, nullptr);
    ASSERT_NE(g_pDifficultySettings, nullptr);
    const int32_t savedDifficulty = g_pDifficultySettings->level;
    const char* const names[] = {"Recruit", "Regular", "Veteran", "Elite"};
    for (int32_t difficulty = 0; difficulty < 4; ++difficulty)
    {
        g_pDifficultySettings->level = difficulty;
        ASSERT_EQ(getDifficultyLevel(), difficulty);
        goToScreen(SCREEN_SAVE_LIST);
        Settle();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_SAVE_LIST);
        CMenuItem* entry = getMenuScreen(SCREEN_SAVE_LIST)->GetWidget()->FindItem(5201);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->m_pEditBuffer, nullptr);
        EXPECT_NE(std::string(entry->m_pEditBuffer).find(std::string("(") + names[difficulty] + ")"),
                  std::string::npos)
            << entry->m_pEditBuffer;
        goToScreen(SCREEN_IN_GAME);
        Settle();
    }
    g_pDifficultySettings->level = savedDifficulty;
}

namespace
{
using DemoTitleEmblem = DemoLevelIn<"demotitleemblem", DemoDisplay::Full, DemoPixels::Filled>;
} // namespace

// The emblem at the right of every title, beside "Quillon II", is a sign
// drawn on the header, not a filled box: its corners show what lies under it
// and its middle is drawn.
TEST_F(DemoTitleEmblem, TheTitlesEmblemIsASignNotABox)
{
    CMenuScreen* screen = getMenuScreen(SCREEN_MAIN_MENU);
    ASSERT_NE(screen, nullptr);
    CSpriteRender* sheet = g_MenuContext.sheet;
    ASSERT_NE(sheet, nullptr);
    screen->ComputeLayout();
    screen->titleReveal = 256.0f;
    screen->emblemGrey = 255.0f;
    CRenderDevice* device = g_pRenderDevice;
    device->SetClearColour(0xFF000000u);
    device->Clear(1);
    device->BeginScene();
    screen->DrawTitle(u"Title");
    device->EndScene();
    const std::vector<uint32_t> pixels = DemoLevelSession::Picture();
    const int32_t width = int32_t(device->GetWidth());
    const int32_t w = int32_t(sheet->GetWidth(9)), h = int32_t(sheet->GetHeight(9));
    const int32_t left = screen->headerBox.right - w - 6;
    const int32_t top = (screen->headerBox.top + screen->headerBox.bottom) / 2 - h / 2;
    auto lit = [&](int32_t x, int32_t y)
    { return (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu) != 0; };
    EXPECT_TRUE(lit(left + w / 2, top + h / 2)) << "the middle";
    for (auto [x, y] : {std::pair{left + 1, top + 1},
                        {left + w - 2, top + 1},
                        {left + 1, top + h - 2},
                        {left + w - 2, top + h - 2}})
        EXPECT_FALSE(lit(x, y)) << "a corner at " << x << "," << y;
}

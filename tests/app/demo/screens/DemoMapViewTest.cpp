// The demo level's mission on the map screens, as the program reaches them:
// the level start reads Demo.env (from a copy of the built data folder, the
// current folder while the test runs) with its mission script information
// and its world image; the objectives screen then lists the mission's open
// objective beside the level's map, with a marker for each squad member, and
// the squad screen lists the squad.

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/mission/Mission.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/ValueAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class DemoMapView : public DemoLevelTestBase
{
protected:
    explicit DemoMapView(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase("demomapview", "Demo.env", DemoDisplay::Full, pixels)
    {
    }
    // The screen's opening animations at their end (each 20 s of the
    // interface clock apart).
    static void FinishAnimations()
    {
        for (int32_t i = 0; i < 3; ++i)
        {
            g_pInterfaceClock->m_Time += 20000;
            g_ValueAnimator.Update();
        }
    }
    static std::vector<uint32_t> DrawScreen()
    {
        CRenderDevice* device = g_pRenderDevice;
        device->SetClearColour(0xFF000000u);
        device->Clear(1);
        device->BeginScene();
        renderCurrentScreen();
        device->EndScene();
        return DemoLevelSession::Picture();
    }

    // The objectives screen drawn with a listed objective of each title id
    // (-1: no text), in its list or its detail view.
    static std::vector<uint32_t> DrawObjectiveList(std::vector<int32_t> titles, bool detailView = false)
    {
        static std::vector<int32_t> s_Titles;
        s_Titles = std::move(titles);
        const MapMissionCalls saved = g_MapMissionCalls;
        g_MapMissionCalls.objective = [](int32_t n, MapObjective* out)
        {
            if (n < 0 || size_t(n) >= s_Titles.size())
                return 0;
            *out = MapObjective{};
            out->textIds[0] = s_Titles[size_t(n)];
            out->textIds[1] = out->textIds[2] = out->textIds[3] = -1;
            out->flags = 2;
            return 1;
        };
        goToScreen(SCREEN_IN_GAME);
        goToScreen(SCREEN_OBJECTIVES);
        setObjectiveDetailView(detailView ? 1 : 0);
        FinishAnimations();
        std::vector<uint32_t> picture = DrawScreen();
        g_MapMissionCalls = saved;
        return picture;
    }

    // The page's compressed colours come back within a few levels.
    static bool Near(uint32_t colour, uint32_t expected)
    {
        for (int32_t shift = 0; shift < 24; shift += 8)
        {
            const int32_t a = int32_t((colour >> shift) & 0xFF), b = int32_t((expected >> shift) & 0xFF);
            if (a - b > 4 || b - a > 4)
                return false;
        }
        return true;
    }
};
// The same, for the tests that read the picture.
class DemoMapViewSeen : public DemoMapView
{
protected:
    DemoMapViewSeen() : DemoMapView(DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoMapViewSeen, TheObjectivesScreenListsTheDemoMissionBesideTheLevelsMap)
{
    // The level's world image is the map, over the environment's bounds.
    ASSERT_NE(g_pMapImageSheet, nullptr);
    EXPECT_EQ(g_MapViewState.imageIndex, 0);
    EXPECT_GT(g_MapViewState.mapWidth, 250.0f);
    EXPECT_GT(g_MapViewState.worldExtent.x, 3000.0f);

    goToScreen(SCREEN_OBJECTIVES);
    ASSERT_EQ(g_CurrentScreenId, SCREEN_OBJECTIVES);
    auto* objectives = static_cast<CObjectiveMenu*>(getMenuScreen(SCREEN_OBJECTIVES));
    COrvaneMenu* widget = objectives->GetWidget();
    // The crate stack's objective is open and listed; the yard's waits.
    std::vector<uint32_t> listed;
    for (int16_t id = 1081; id < 1088; ++id)
        if (CMenuItem* item = widget->FindItem(id))
            listed.push_back(uint32_t(item->m_User1));
    EXPECT_EQ(listed, std::vector<uint32_t>{CLocale::GetTextId("DEMO_OBJ_CRATES")});
    EXPECT_EQ(widget->GetSelectedId(), 1081);
    // Its detail pages are its texts, looked up in the locale.
    setObjectiveDetailView(1);
    const char16_t* hint = objectives->GetPageText(0);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(std::u16string(hint), std::u16string(u"The stack stands by the north wall"));
    setObjectiveDetailView(0);
    MapObjective shown{};
    ASSERT_TRUE(objectives->SelectedObjective(&shown));
    EXPECT_EQ(shown.hasMarker, 1);
    EXPECT_FLOAT_EQ(shown.marker.x, 1500.0f);

    // Every squad member has a squad marker (the player's own soldier his
    // own); the map itself is drawn.
    int32_t squadMarkers = 0;
    for (CHLO* object = g_pHLOManager->GetFirstActive(0, HLOTYPE_GRUNT); object; object = object->next)
    {
        const int32_t sprite = CMapViewScreen::UnitMarkerSprite(object);
        squadMarkers += sprite == 61 || sprite == 64 ? 1 : 0;
    }
    EXPECT_EQ(squadMarkers, 4);

    FinishAnimations();
    const std::vector<uint32_t> pixels = DrawScreen();
    const int32_t width = int32_t(g_pRenderDevice->GetWidth());
    // Room A's floor, 30 image pixels into the map from its top left.
    const float left = float(objectives->pictureBox.left + 128) - g_MapViewState.mapWidth / 2.0f;
    const float top = float(objectives->pictureBox.top + 128) - g_MapViewState.mapHeight / 2.0f;
    const uint32_t floor =
        pixels[size_t(int32_t(top) + 40) * size_t(width) + size_t(int32_t(left) + 40)] & 0xFFFFFFu;
    EXPECT_TRUE(Near(floor, 0x9A968Au)) << std::hex << floor;
    // The yard's ground lies south of the rooms.
    const uint32_t ground =
        pixels[size_t(int32_t(top) + 150) * size_t(width) + size_t(int32_t(left) + 40)] & 0xFFFFFFu;
    EXPECT_TRUE(Near(ground, 0x4E6A3Cu)) << std::hex << ground;
}

TEST_F(DemoMapView, TheSquadScreenListsTheDemoSquad)
{
    auto* squad = static_cast<CSoldierMenu*>(getMenuScreen(SCREEN_IN_GAME));
    ASSERT_NE(squad, nullptr);
    ASSERT_EQ(squad->GetSquadCount(), 4);
    const char* types[] = {"SAS_Rifleman", "SAS_Sniper", "SAS_Heavy", "SAS_Engineer"};
    for (int32_t n = 1; n <= 4; ++n)
    {
        CHLOGrunt* soldier = squad->GetSquadMember(n);
        ASSERT_NE(soldier, nullptr);
        ASSERT_NE(soldier->GetHumanStats(), nullptr);
        EXPECT_STREQ(soldier->GetHumanStats()->name, types[n - 1]);
    }
}

// An objective's title that one line cannot hold wraps before the row's check
// box and stays in its own row; one too long for the row's two lines is cut
// short there instead of running over the rows below or under the map.
TEST_F(DemoMapViewSeen, LongObjectiveTitlesStayInTheirRowsLeftOfTheCheckBoxes)
{
    const int32_t wraps = int32_t(CLocale::GetTextId("DEMO_OBJ_CRATES"));
    const int32_t tooLong = int32_t(CLocale::GetTextId("MSG_SAVE_NOT_WRITTEN"));
    ASSERT_GT(std::u16string(MenuText(uint32_t(tooLong))).size(), 70u);
    auto* objectives = static_cast<CObjectiveMenu*>(getMenuScreen(SCREEN_OBJECTIVES));
    const int32_t width = int32_t(g_pRenderDevice->GetWidth());
    const std::vector<uint32_t> bare = DrawObjectiveList(std::vector<int32_t>(7, -1));
    COrvaneMenu* widget = objectives->GetWidget();
    const int32_t checkBoxLeft = objectives->hintLeft + widget->GetCellWidth() - 28;
    const int32_t cell = widget->GetCellHeight();
    for (int32_t title : {wraps, tooLong})
        for (int32_t row : {0, 3, 6})
        {
            std::vector<int32_t> titles(7, -1);
            titles[size_t(row)] = title;
            const std::vector<uint32_t> drawn = DrawObjectiveList(titles);
            int32_t left = width, right = -1, top = 1 << 20, bottom = -1;
            // The list's column, up to the map and above the hints (the map's
            // markers and the hints' reveal move on between two drawings).
            for (size_t i = 0; i < drawn.size(); ++i)
                if (int32_t(i) % width < objectives->pictureBox.left &&
                    int32_t(i) / width < objectives->footerBox.top &&
                    (drawn[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu))
                {
                    const int32_t x = int32_t(i) % width, y = int32_t(i) / width;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            SCOPED_TRACE("title " + std::to_string(title) + ", row " + std::to_string(row));
            ASSERT_GE(right, 0) << "the title is drawn";
            EXPECT_GE(left, objectives->hintLeft);
            EXPECT_LT(right, checkBoxLeft - 1);
            EXPECT_LE(bottom - top + 1, cell);
            // Two lines: it wrapped.
            EXPECT_GT(bottom - top + 1, cell / 2);
        }
}

// The detail view shows the chosen objective alone over its text box: the
// list's other rows, empty or not, are not drawn through it, so the column
// looks the same however many objectives the list holds.
TEST_F(DemoMapViewSeen, TheDetailViewDrawsNoOtherRowsThroughItsTextBox)
{
    // Titles without text: only the rows' boxes are drawn.
    auto* objectives = static_cast<CObjectiveMenu*>(getMenuScreen(SCREEN_OBJECTIVES));
    const std::vector<uint32_t> one = DrawObjectiveList({-1}, true);
    const std::vector<uint32_t> seven = DrawObjectiveList(std::vector<int32_t>(7, -1), true);
    setObjectiveDetailView(0);
    const int32_t width = int32_t(g_pRenderDevice->GetWidth());
    int32_t differing = 0;
    for (size_t i = 0; i < one.size(); ++i)
        if (int32_t(i) % width < objectives->pictureBox.left &&
            int32_t(i) / width < objectives->footerBox.top && (one[i] & 0xFFFFFFu) != (seven[i] & 0xFFFFFFu))
            ++differing;
    EXPECT_EQ(differing, 0);
}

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

#include <filesystem>
#include <string>
#include <vector>

namespace
{
class DemoMapView : public DemoLevelTestBase
{
protected:
    DemoMapView() : DemoLevelTestBase("demomapview", "Demo.env", DemoDisplay::Full) {}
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
} // namespace

TEST_F(DemoMapView, TheObjectivesScreenListsTheDemoMissionBesideTheLevelsMap)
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

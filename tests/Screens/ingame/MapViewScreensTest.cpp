// The briefing and objectives screens: the map view's world-to-map mapping
// and centring, the text pages, the objective list and the briefing's way
// into play.

#include "Screens/ingame/MapViewScreens.h"
#include "Screens/MenuInput.h"
#include "Screens/MessageMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "game/GameServices.h"
#include "movie/MoviePause.h"
#include "render/text/MenuItem.h"
#include "support/demo/MenuDriver.h"
#include "support/devices/DeviceFixtures.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::u16string> s_Texts;
std::vector<MapObjective> s_Objectives;
std::vector<int32_t> s_Events;
// Objective number and direction of each stepMarker call, where 1 means backwards.
std::vector<std::pair<int32_t, int32_t>> s_MarkerSteps;
int32_t s_Bound = 0;

// Replaces the mission, question and level event hooks with lambdas that answer from the vectors
// above. The lambdas capture nothing, which is why their data lives at namespace scope and has to
// be cleared for each test.
class MapViewScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCalls = g_MapMissionCalls;
        savedQuestions = g_QuestionCalls;
        savedEvent = g_pfnSendLevelEvent;
        s_Texts.clear();
        s_Objectives.clear();
        s_Events.clear();
        s_Bound = 0;
        g_MapMissionCalls.text = [](int32_t kind, int32_t index) -> const char16_t*
        {
            // Texts start at index 3, so index 3 gives s_Texts[0]. A smaller index wraps to a huge
            // n here, and the index >= 3 test below keeps it from being used. Past the last text
            // the answer is null.
            const size_t n = size_t(index - 3);
            return kind == 3 && index >= 3 && n < s_Texts.size() ? s_Texts[n].c_str() : nullptr;
        };
        g_MapMissionCalls.objective = [](int32_t n, MapObjective* out)
        {
            // A number outside the list returns 0 and leaves the caller's objective untouched.
            if (n < 0 || size_t(n) >= s_Objectives.size())
                return 0;
            *out = s_Objectives[size_t(n)];
            return 1;
        };
        g_MapMissionCalls.stepMarker = [](int32_t n, int32_t backwards)
        {
            // Recorded before the range check, so a step asked of an objective that does not exist
            // would show up too.
            s_MarkerSteps.emplace_back(n, backwards);
            if (n < 0 || size_t(n) >= s_Objectives.size())
                return 0;
            // Moves the marker along x by 50, half the width of the map that Box sets up, so one
            // step changes the centring visibly.
            s_Objectives[size_t(n)].marker.x += backwards ? -50.0f : 50.0f;
            return 1;
        };
        s_MarkerSteps.clear();
        g_QuestionCalls.levelScriptBound = [] { return s_Bound; };
        g_pfnSendLevelEvent = [](int32_t code, int32_t*)
        {
            s_Events.push_back(code);
            return 0;
        };
        CMapViewScreen::ClearMapViewState();
        setObjectiveDetailView(0);
    }
    void TearDown() override
    {
        g_MapMissionCalls = savedCalls;
        g_QuestionCalls = savedQuestions;
        g_pfnSendLevelEvent = savedEvent;
        CMapViewScreen::ClearMapViewState();
        setObjectiveDetailView(0);
        // The page is static and would otherwise carry over into the next test.
        CMapViewScreen::s_Page = 0;
    }
    // A map of the box (0, 0, 0) .. (100, 10, 200).
    static void Box()
    {
        // The image index has to be set first: without a map image SetWorldBox leaves the box
        // empty and later mappings fail.
        g_MapViewState.imageIndex = 0;
        CMapViewScreen::SetWorldBox(FVEC3(100, 10, 200), FVEC3(0, 0, 0));
        // Zoom 2 shows half of the map each way, hence the visible fraction of 0.5. The centring
        // checks rest on these two values agreeing.
        g_MapViewState.zoom = 2.0f;
        g_MapViewState.visibleU = g_MapViewState.visibleV = 0.5f;
    }

    MenuDriver menus;
    MapMissionCalls savedCalls{};
    QuestionCalls savedQuestions{};
    LevelEventSender savedEvent = nullptr;
};

MapObjective Objective(int32_t text, uint8_t flags)
{
    MapObjective objective{};
    // Only the first text id is used; the other three stay at -1. In the flags, 2 puts an
    // objective on the list and 4 marks it completed, so 2 | 4 is listed but closed.
    objective.textIds[0] = text;
    objective.textIds[1] = objective.textIds[2] = objective.textIds[3] = -1;
    objective.flags = flags;
    return objective;
}
} // namespace

TEST_F(MapViewScreensTest, WorldPointsMapIntoTheBoxWithNorthAtTheTop)
{
    // Without a map image the box stays empty: nothing but its corner maps.
    CMapViewScreen::SetWorldBox(FVEC3(100, 10, 200), FVEC3(0, 0, 0));
    FVEC3 point(50, 0, 50);
    EXPECT_FALSE(CMapViewScreen::WorldToMap(&point, false));
    // A point that does not map keeps its world coordinates, so callers must look at the result
    // before using it as a map position.
    EXPECT_EQ(point.x, 50.0f);

    Box();
    struct Row
    {
        FVEC3 world;
        bool inside;
        float u, v;
    };
    // With this box u is x / 100 and v is 1 - z / 200, as larger z lies further up the map. So
    // (25, 5, 150) gives u 0.25 and v 1 - 0.75 = 0.25; the height plays no part. The corners
    // themselves count as inside, and the last two rows miss by half a unit.
    const Row rows[] = {
        {FVEC3(0, 0, 0), true, 0.0f, 1.0f},      {FVEC3(100, 0, 200), true, 1.0f, 0.0f},
        {FVEC3(25, 5, 150), true, 0.25f, 0.25f}, {FVEC3(-0.5f, 0, 10), false, 0, 0},
        {FVEC3(10, 0, 200.5f), false, 0, 0},
    };
    for (const Row& row : rows)
    {
        FVEC3 map = row.world;
        ASSERT_EQ(CMapViewScreen::WorldToMap(&map, false), row.inside) << row.world.x << " " << row.world.z;
        if (!row.inside)
            continue;
        EXPECT_FLOAT_EQ(map.x, row.u);
        EXPECT_FLOAT_EQ(map.z, row.v);
    }

    // The detail view zooms into the window that centring chose, kept in the map.
    setObjectiveDetailView(1);
    // The scroll is the map position less half the visible part. This point lies at (0.25, 0.25),
    // and 0.25 - 0.25 puts the window at the map's edge; the next one lies at (0.5, 0.5) and gives
    // 0.25.
    CMapViewScreen::CentreOn(FVEC3(25, 0, 150));
    EXPECT_FLOAT_EQ(g_MapViewState.scrollU, 0.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.scrollV, 0.0f);
    CMapViewScreen::CentreOn(FVEC3(50, 0, 100));
    EXPECT_FLOAT_EQ(g_MapViewState.scrollU, 0.25f);
    EXPECT_FLOAT_EQ(g_MapViewState.scrollV, 0.25f);
    // In the detail view the window is stretched over the whole map area: (0.5 - 0.25) * 2 = 0.5,
    // so the centred point comes out in the middle.
    FVEC3 centre(50, 0, 100);
    ASSERT_TRUE(CMapViewScreen::WorldToMap(&centre, false));
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.z, 0.5f);
    // A point outside the box resets the scroll to 0; it neither keeps the 0.25 from before nor
    // stops at the far edge, which would be 0.5.
    CMapViewScreen::CentreOn(FVEC3(500, 0, 100));
    EXPECT_EQ(g_MapViewState.scrollU, 0.0f);
}

TEST_F(MapViewScreensTest, TheBriefingPagesItsTextsAndLeadsIntoPlay)
{
    // Enough texts for more than one page of the text box.
    for (int32_t i = 0; i < 6; ++i)
        s_Texts.push_back(u"A line of the briefing " + std::u16string(1, char16_t(u'0' + i)));
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_BRIEFING);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_BRIEFING);
    EXPECT_EQ(IsMoviePlaying(), 1);
    auto* briefing = static_cast<CBriefingMenu*>(getMenuScreen(SCREEN_BRIEFING));
    MenuDriver::s_Sounds.clear();
    // On the first page there is nothing to go back to, so the call returns 0 and no sound is
    // played.
    EXPECT_EQ(briefing->PageBack(), 0);
    EXPECT_TRUE(MenuDriver::s_Sounds.empty());
    int32_t pages = 1;
    // The limit of 10 keeps the test from looping for ever should PageForward never return 0.
    while (briefing->PageForward() && pages < 10)
        ++pages;
    EXPECT_GT(pages, 1);
    // Pages are counted from 1 here, while s_Page starts at 0.
    EXPECT_EQ(CMapViewScreen::s_Page, pages - 1);
    // On the last page forward does nothing and plays nothing.
    const size_t sounds = MenuDriver::s_Sounds.size();
    EXPECT_EQ(briefing->PageForward(), 0);
    EXPECT_EQ(MenuDriver::s_Sounds.size(), sounds);
    EXPECT_EQ(briefing->PageBack(), 1);
    EXPECT_EQ(MenuDriver::s_Sounds.back(), 20);

    // From here on the level script counts as bound. Going back then leads to play and sends event
    // 50 exactly once, the same code that the play-start screen sends.
    s_Bound = 1;
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_IN_GAME);
    EXPECT_EQ(s_Events, std::vector<int32_t>{50});
    menus.Settle();
    // The pause seen on entering the briefing is over once play has settled.
    EXPECT_EQ(IsMoviePlaying(), 0);
}

TEST_F(MapViewScreensTest, TheObjectiveListShowsTheFirstSevenListedAndSelectsTheFirstOpenOne)
{
    // Ten of these eleven objectives are listed, since the one with text 12 has no flags. The list
    // has room for seven, so texts 25, 26 and 27 fall off the end.
    s_Objectives = {Objective(11, 2 | 4), Objective(12, 0), Objective(13, 2)};
    for (int32_t i = 0; i < 8; ++i)
        s_Objectives.push_back(Objective(20 + i, 2));
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_OBJECTIVES);
    menus.Settle();
    COrvaneMenu* widget = menus.Widget();
    std::vector<int32_t> texts;
    // Ids follow the rows of the list, not the objective numbers: text 13 belongs to objective 2
    // but sits in the second row, 1082, because objective 1 is left out.
    for (int16_t id = 1081; id < 1088; ++id)
        if (CMenuItem* item = widget->FindItem(id))
            texts.push_back(item->m_User1);
    EXPECT_EQ(texts, (std::vector<int32_t>{11, 13, 20, 21, 22, 23, 24}));
    EXPECT_TRUE(widget->FindItem(1081)->m_Flags & CMenuItem::FLAG_DISABLED);
    // The first row is completed and therefore disabled, so the selection starts on the second.
    EXPECT_EQ(widget->GetSelectedId(), 1082);

    // With every objective completed no open one is chosen: the selection
    // rests on a closed entry.
    s_Objectives = {Objective(11, 2 | 4), Objective(12, 2 | 4)};
    // Leaving for play and coming back makes the screen build its list again from the changed
    // objectives.
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_OBJECTIVES);
    menus.Settle();
    CMenuItem* selected = menus.Widget()->FindItem(menus.Widget()->GetSelectedId());
    EXPECT_TRUE(!selected || (selected->m_Flags & CMenuItem::FLAG_DISABLED));
}

TEST_F(MapViewScreensTest, TheObjectiveMarkersStepAndTheDetailViewOpensAndCloses)
{
    Box();
    MapObjective open = Objective(13, 2);
    open.hasMarker = 1;
    open.marker = FVEC3(25, 0, 150);
    // The open objective is number 1 and stands in the second row, so it is the one selected on
    // entry.
    s_Objectives = {Objective(11, 2 | 4), open};
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_OBJECTIVES);
    menus.Settle();
    ASSERT_EQ(menus.Widget()->GetSelectedId(), 1082);

    // OBJECTIVE_NEXT steps the selected objective's marker and centres on it.
    MenuDriver::s_Sounds.clear();
    MenuDriver::s_Controls[0][CONTROL_OBJECTIVE_NEXT] = CONTROL_PRESSED;
    menus.Frame();
    EXPECT_EQ(s_MarkerSteps, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
    // The marker went from x 25 to 75, which is u 0.75; less half the visible part, 0.25, that
    // leaves 0.5.
    EXPECT_FLOAT_EQ(g_MapViewState.scrollU, 0.5f);
    EXPECT_EQ(MenuDriver::s_Sounds, std::vector<uint16_t>{2324});
    MenuDriver::s_Controls[0][CONTROL_OBJECTIVE_PREV] = CONTROL_PRESSED;
    menus.Frame();
    EXPECT_EQ(s_MarkerSteps.back(), std::make_pair(1, 1));

    // MENU_FORWARD opens the detail view, MENU_BACK closes it; a toggle goes
    // to page 0, a key that toggles nothing leaves the page.
    struct Step
    {
        int32_t control;
        int32_t detail;
        uint8_t page;
    };
    const Step steps[] = {{CONTROL_MENU_FORWARD, 1, 0},
                          {CONTROL_MENU_FORWARD, 1, 3},
                          {CONTROL_MENU_BACK, 0, 0},
                          {CONTROL_MENU_BACK, 0, 3}};
    for (const Step& step : steps)
    {
        // Set to 3 before each press, so that a reset to page 0 can be told from a page left
        // alone. The second press of each control finds the view already in the wanted state and
        // must keep the 3.
        CMapViewScreen::s_Page = 3;
        MenuDriver::s_Controls[0][step.control] = CONTROL_PRESSED;
        menus.Frame();
        EXPECT_EQ(isObjectiveDetailView(), step.detail) << step.control;
        EXPECT_EQ(CMapViewScreen::s_Page, step.page) << step.control;
    }
    EXPECT_EQ(getCurrentScreen(), SCREEN_OBJECTIVES);
}

namespace
{
class MapViewUnitMarkersTest : public SquadPlayerWorld
{
protected:
    void TearDown() override
    {
        // The debug mappings are a global switch that the test turns on for one case, so it is
        // cleared here for whatever runs next.
        keySetDebugMappingsActive(0);
        SquadPlayerWorld::TearDown();
    }
};
} // namespace

TEST_F(MapViewUnitMarkersTest, UnitsShowByWhoTheyAreAndWhetherTheSideSpottedThem)
{
    const auto [own, controlled, enemy, villager] =
        Squad({{"SAS_Rifleman", 0}, {"SAS_Sniper", 0}, {"Enemy_Soldier", 1}, {"Villager", 2}});
    ASSERT_TRUE(own && controlled && enemy && villager);
    // Being the controlled unit is what gives this soldier sprite 64 instead of the 61 of other
    // squad members.
    player->m_pControlledUnit = controlled;
    struct Case
    {
        const char* name;
        CHLOGrunt* unit;
        float health; // fraction of the maximum
        bool reallyDead, hidden, spotted, debug;
        int32_t sprite;
    };
    const Case cases[] = {
        {"a squad member", own, 1.0f, false, false, false, false, 61},
        {"the player's soldier", controlled, 1.0f, false, false, false, false, 64},
        {"a dying squad member still shows", own, 0.0f, false, false, false, false, 61},
        {"a really dead one does not", own, 0.0f, true, false, false, false, -1},
        {"nor one hidden from the squad display", own, 1.0f, false, true, false, false, -1},
        {"an enemy nobody has seen", enemy, 1.0f, false, false, false, false, -1},
        {"an enemy a squad member tracks", enemy, 1.0f, false, false, true, false, 63},
        {"an enemy under the debug keys", enemy, 1.0f, false, false, false, true, 63},
        {"a dead enemy, seen", enemy, 0.0f, false, false, true, false, -1},
        {"a civilian, seen", villager, 1.0f, false, false, true, false, 62},
    };
    // The cases share four units, so each one sets all of its unit's state again. The order
    // matters as well: the last case on the squad member brings it back to full health, and it is
    // the one that tracks the enemy and the villager in the cases after it.
    for (const Case& c : cases)
    {
        // No health alone hides an enemy, but a squad member disappears only with the really dead
        // flag.
        c.unit->health = c.health * c.unit->GetMaxHealth();
        c.unit->flags2 =
            c.reallyDead ? (c.unit->flags2 | GRUNT2_REALLY_DEAD) : (c.unit->flags2 & ~GRUNT2_REALLY_DEAD);
        c.unit->instance->m_Flags = c.hidden ? 0x20000u : 0u;
        // A unit counts as spotted when a squad member holds it in a threat slot; null empties the
        // slot again for the next case.
        own->threats[0].object = c.spotted ? c.unit : nullptr;
        keySetDebugMappingsActive(c.debug ? 1 : 0);
        EXPECT_EQ(CMapViewScreen::UnitMarkerSprite(c.unit), c.sprite) << c.name;
    }
}

TEST_F(MapViewUnitMarkersTest, TheDetailViewOfAnObjectiveWithoutMarkerCentresOnThePlayersUnit)
{
    const auto [controlled] = Squad({{"SAS_Rifleman", 0}});
    ASSERT_NE(controlled, nullptr);
    player->m_pControlledUnit = controlled;
    // This fixture does not save the mission hooks, so the test keeps a copy itself and puts it
    // back at the end.
    const MapMissionCalls savedCalls = g_MapMissionCalls;
    MenuDriver menus;
    s_Objectives = {Objective(13, 2)};
    g_MapMissionCalls.objective = [](int32_t n, MapObjective* out)
    {
        if (n != 0)
            return 0;
        *out = s_Objectives[0];
        return 1;
    };
    // A box around the unit: it stands in the middle of the map.
    CMapViewScreen::ClearMapViewState();
    g_MapViewState.imageIndex = 0;
    const FVEC3 at = controlled->GetPosition();
    // The box reaches 100 to each side of the unit, which places it at u = v = 0.5 wherever the
    // world put it.
    CMapViewScreen::SetWorldBox(FVEC3(at.x + 100, at.y + 10, at.z + 100),
                                FVEC3(at.x - 100, at.y - 10, at.z - 100));
    g_MapViewState.zoom = 2.0f;
    g_MapViewState.visibleU = g_MapViewState.visibleV = 0.5f;
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_OBJECTIVES);
    menus.Settle();
    ASSERT_EQ(menus.Widget()->GetSelectedId(), 1081);
    // Opening the list does not centre the map, so the scroll checked further down comes from
    // opening the detail view.
    EXPECT_EQ(g_MapViewState.scrollU, 0.0f);

    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED;
    menus.Frame();
    menus.Frame();
    EXPECT_EQ(isObjectiveDetailView(), 1);
    // The objective has no marker, so the unit's position is used: 0.5 - 0.25 = 0.25. The
    // tolerance allows for rounding in the unit's world coordinates.
    EXPECT_NEAR(g_MapViewState.scrollU, 0.25f, 1e-4f);
    EXPECT_NEAR(g_MapViewState.scrollV, 0.25f, 1e-4f);

    setObjectiveDetailView(0);
    CMapViewScreen::ClearMapViewState();
    CMapViewScreen::s_Page = 0;
    g_MapMissionCalls = savedCalls;
}

namespace
{
class MapViewObjectivesDeviceTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        // The base sets up first, so the device is ready before the global points to it; TearDown
        // runs the other way round, so the global never points to a device already taken down.
        HeadlessRenderTest::SetUp();
        saved = g_pRenderDevice;
        g_pRenderDevice = &device;
    }
    void TearDown() override
    {
        g_pRenderDevice = saved;
        HeadlessRenderTest::TearDown();
    }
    CRenderDevice* saved = nullptr;
};
} // namespace

TEST_F(MapViewObjectivesDeviceTest, TheObjectivesScreenClearsToBlack)
{
    // Starts from a colour other than 0, so the final check can pass only if the screen changed
    // it.
    device.SetClearColour(0xFF336699u);
    MenuDriver menus;
    goToScreen(SCREEN_IN_GAME);
    goToScreen(SCREEN_OBJECTIVES);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_OBJECTIVES);
    EXPECT_EQ(device.GetClearColour(), 0u);
}

// The player message lines (their order, life and fade on the game clock)
// and the radar of the heads-up display, read back from the real device: the
// units of a hand-made layout appear at the places and in the colours their
// positions, sides and states give.

#include "Screens/ingame/PlayerMessages.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameServices.h"
#include "support/demo/MenuFrameFixture.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class RadarObject : public CHLO
{
public:
    using CHLO::CHLO;
    // Where the object stands: an instance of its own.
    void Stand(float x, float z)
    {
        place.SetPosition(FVEC3(x, 0.0f, z), 0);
        instance = &place;
    }
    ~RadarObject() override { instance = nullptr; }
    CEnvInstance place;
    float health = 1.0f;
    int32_t noticed = 1;
    int32_t reallyDead = 0;
};

CHLO* BuildRadarObject(HLOPlacement* placement)
{
    return TrackedNew<RadarObject>("PlayerMessagesTest", MEMCAT_DEFAULT, *placement, nullptr).release();
}

CHLO* s_Own = nullptr;
float s_Heading = 0.0f;

class PlayerMessagesTest : public MenuFrameFixture
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        savedClock = g_pGameClock;
        g_pGameClock = &clock;
        clock.m_Time = 0;
        clearPlayerMessages();
        D3DVIEWPORT9* viewport = device.GetViewportRecord(0);
        *viewport = D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f};
    }
    void TearDown() override
    {
        clearPlayerMessages();
        g_pGameClock = savedClock;
        MenuFrameFixture::TearDown();
    }

    std::u16string Line(int32_t n) { return getPlayerMessage(0, n)->text; }

    CGameClock clock;
    CGameClock* savedClock = nullptr;
};

class RadarTest : public PlayerMessagesTest
{
protected:
    void SetUp() override
    {
        PlayerMessagesTest::SetUp();
        manager = TrackedNew<CHLOManager>("PlayerMessagesTest", MEMCAT_DEFAULT, 3, 10, 1);
        manager->factory = BuildRadarObject;
        g_pHLOManager = manager.get();
        savedCalls = g_HudCalls;
        g_HudCalls.controlledUnit = [](int32_t) { return s_Own; };
        g_HudCalls.heading = [](CHLO*) { return s_Heading; };
        g_HudCalls.isNoticed = [](CHLO* unit) { return static_cast<RadarObject*>(unit)->noticed; };
        g_HudCalls.health = [](CHLO* unit) { return static_cast<RadarObject*>(unit)->health; };
        g_HudCalls.isReallyDead = [](CHLO* unit) { return static_cast<RadarObject*>(unit)->reallyDead; };
        g_HudCalls.radarRange = [] { return 1000.0f; };
        savedScreen = g_CurrentScreenId;
        g_CurrentScreenId = 19;
        s_Heading = 0.0f;
        s_Own = Place(0, 1, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        g_CurrentScreenId = savedScreen;
        g_HudCalls = savedCalls;
        manager->PurgeHLOs();
        g_pHLOManager = nullptr;
        s_Own = nullptr;
        PlayerMessagesTest::TearDown();
    }

    RadarObject* Place(uint8_t side, uint32_t type, float x, float z)
    {
        HLOPlacement placement{};
        placement.bytes[0] = side;
        placement.objectType = type;
        placement.objectFlags = HLOFLAG_ACTIVE | 0x200;
        auto* object = static_cast<RadarObject*>(CreateHLO_callback(&placement));
        object->Stand(x, z);
        return object;
    }

    // The radar's centre (icon slot 5 of the first layout on 800 x 600) and the
    // pixel offset of a unit at distance d with the range 1000 and 40 pixels.
    static constexpr float kRadarX = 0.88f * 800.0f, kRadarY = 0.18f * 600.0f;
    static float Offset(float d) { return std::sin(d * d / 1e6f * 1.5707963f) * 40.0f; }

    // The brightest level of a channel in a 5 x 5 square around a point.
    static uint32_t Around(const std::vector<uint32_t>& px, float x, float y, int32_t shift)
    {
        return Brightest(px, int32_t(x) - 2, int32_t(y) - 2, int32_t(x) + 3, int32_t(y) + 3, shift);
    }

    TrackedPtr<CHLOManager> manager;
    HudCalls savedCalls = {};
    int32_t savedScreen = 0;
};
} // namespace

TEST_F(PlayerMessagesTest, MessagesFillFreeEntriesAndTheFourthPushesOutTheOldest)
{
    for (const char16_t* text : {u"one", u"two", u"three"})
        pushPlayerMessage(text, 0);
    EXPECT_EQ(Line(0), u"one");
    EXPECT_EQ(Line(2), u"three");
    clock.m_Time = 100;
    pushPlayerMessage(u"four", 0);
    EXPECT_EQ(Line(0), u"two");
    EXPECT_EQ(Line(2), u"four");
    EXPECT_EQ(getPlayerMessage(0, 2)->start, 100u);
    // Players past the fourth and null texts are ignored; texts are cut to 255.
    pushPlayerMessage(u"x", 4);
    pushPlayerMessage(nullptr, 1);
    EXPECT_EQ(getPlayerMessage(1, 0)->start, 0xFFFFFFFFu);
    pushPlayerMessage(std::u16string(400, u'a').c_str(), 1);
    EXPECT_EQ(std::u16string(getPlayerMessage(1, 0)->text).size(), 255u);
    EXPECT_EQ(getPlayerMessage(4, 0), nullptr);
}

TEST_F(PlayerMessagesTest, MessagesExpireAfterTwoAndAHalfSecondsOfGameTimeAndMoveUp)
{
    pushPlayerMessage(u"first", 0);
    clock.m_Time = 1000;
    pushPlayerMessage(u"second", 0);
    clock.m_Time = 2500;
    updatePlayerMessages(0);
    EXPECT_EQ(Line(0), u"first");
    clock.m_Time = 2501;
    updatePlayerMessages(0);
    EXPECT_EQ(Line(0), u"second");
    EXPECT_EQ(getPlayerMessage(0, 0)->start, 1000u);
    EXPECT_EQ(getPlayerMessage(0, 1)->start, 0xFFFFFFFFu);
    // The game clock stands while the game is paused: the line stays.
    for (int32_t frame = 0; frame < 10; ++frame)
        updatePlayerMessages(0);
    EXPECT_EQ(Line(0), u"second");
    clock.m_Time = 3501;
    updatePlayerMessages(0);
    EXPECT_EQ(getPlayerMessage(0, 0)->start, 0xFFFFFFFFu);
}

TEST_F(PlayerMessagesTest, MessagesSlideInThenFadeOut)
{
    pushPlayerMessage(u"PICKED UP", 0);
    // The text's brightest green in the lower quarter of the viewport.
    auto shown = [&](uint32_t age)
    {
        clock.m_Time = age;
        return Brightest(Draw([] { drawViewportOverlay(0); }), 60, 400, 740, 600);
    };
    // Sliding: at 100 ms the line is still 90 pixels below its place.
    clock.m_Time = 100;
    const auto sliding = Draw([] { drawViewportOverlay(0); });
    EXPECT_EQ(Brightest(sliding, 60, 430, 740, 520), 0u);
    EXPECT_EQ(shown(250), 0xFFu);
    EXPECT_EQ(shown(850), 0xFFu);
    const uint32_t fading = shown(1700);
    EXPECT_GT(fading, 100u);
    EXPECT_LT(fading, 150u);
    EXPECT_EQ(shown(2500), 0u);
}

TEST_F(RadarTest, RadarDotsStandWhereTheUnitsAreInTheirSidesColours)
{
    RadarObject* friendWest = Place(0, 1, -500.0f, 0.0f);
    RadarObject* enemySouth = Place(1, 1, 0.0f, -700.0f);
    Place(2, 0, -700.0f, -700.0f);                   // a vehicle of the third side
    Place(1, 1, 1000.0f, 0.0f);                      // exactly at the range
    RadarObject* unseen = Place(1, 1, 500.0f, 0.0f); // not noticed this frame
    unseen->noticed = 0;
    manager->BuildIDLookupArray();

    const auto px = Draw([] { drawPlayerHud(0); });
    const float west = Offset(500.0f);
    EXPECT_EQ(Around(px, kRadarX - west, kRadarY, 16), 0xFFu);
    EXPECT_EQ(Around(px, kRadarX - west, kRadarY, 0), 0xFFu);
    const float south = Offset(700.0f);
    EXPECT_EQ(Around(px, kRadarX, kRadarY + south, 16), 0xFFu);
    EXPECT_EQ(Around(px, kRadarX, kRadarY + south, 8), 0u);
    const float diagonal = Offset(std::sqrt(2.0f) * 700.0f) / std::sqrt(2.0f);
    EXPECT_EQ(Around(px, kRadarX - diagonal, kRadarY + diagonal, 8), 0xFFu);
    EXPECT_EQ(Around(px, kRadarX - diagonal, kRadarY + diagonal, 16), 0u);
    // The unit at the range and the one not noticed are not drawn.
    EXPECT_EQ(Around(px, kRadarX + 40.0f, kRadarY, 16), 0u);
    EXPECT_EQ(Around(px, kRadarX + Offset(500.0f), kRadarY, 16), 0u);
    // The player's own dot.
    EXPECT_EQ(Pixel(px, int32_t(kRadarX) - 1, int32_t(kRadarY) - 1), 0xFFFFFFu);

    // Facing east (heading 90): the unit to the west is behind, the one to the south on the right.
    s_Heading = 90.0f;
    const auto turned = Draw([] { drawPlayerHud(0); });
    EXPECT_EQ(Around(turned, kRadarX, kRadarY + west, 0), 0xFFu);
    EXPECT_EQ(Around(turned, kRadarX + south, kRadarY, 16), 0xFFu);
    EXPECT_EQ(Around(turned, kRadarX + south, kRadarY, 8), 0u);

    // A dying friend blinks twice a second until he is really dead.
    s_Heading = 0.0f;
    friendWest->health = 0.0f;
    clock.m_Time = 100;
    EXPECT_EQ(Around(Draw([] { drawPlayerHud(0); }), kRadarX - west, kRadarY, 16), 0u);
    clock.m_Time = 300;
    EXPECT_EQ(Around(Draw([] { drawPlayerHud(0); }), kRadarX - west, kRadarY, 16), 0xFFu);
    clock.m_Time = 100;
    friendWest->reallyDead = 1;
    EXPECT_EQ(Around(Draw([] { drawPlayerHud(0); }), kRadarX - west, kRadarY, 16), 0xFFu);
    (void)enemySouth;
}

TEST_F(RadarTest, RadarIsNotDrawnOverMenusOrWithoutAUnit)
{
    Place(1, 1, -500.0f, 0.0f);
    g_CurrentScreenId = 11;
    EXPECT_EQ(Around(Draw([] { drawPlayerHud(0); }), kRadarX - Offset(500.0f), kRadarY, 16), 0u);
    g_CurrentScreenId = 19;
    s_Own = nullptr;
    EXPECT_EQ(Around(Draw([] { drawPlayerHud(0); }), kRadarX - Offset(500.0f), kRadarY, 16), 0u);
}

TEST_F(RadarTest, RadarUnitMarkerTableHoldsFourPairs)
{
    RadarObject* units[5];
    int32_t markers[5];
    for (int32_t n = 0; n < 5; ++n)
        units[n] = Place(0, 1, float(n), 0.0f);
    for (int32_t n = 0; n < 4; ++n)
        EXPECT_EQ(setUnitMarker(units[n], &markers[n]), 1);
    EXPECT_EQ(setUnitMarker(units[4], &markers[4]), 0);
    EXPECT_EQ(setUnitMarker(units[2], &markers[4]), 1);
    EXPECT_EQ(findUnitMarker(units[2]), &markers[4]);
    clearUnitMarker(units[1]);
    EXPECT_EQ(findUnitMarker(units[1]), nullptr);
    EXPECT_EQ(setUnitMarker(units[4], &markers[4]), 1);
    for (int32_t n = 0; n < 5; ++n)
        clearUnitMarker(units[n]);
}

// The radio and the laser designator raised in the first-person view on the
// demo level: the level script is asked whether each may be used on what the
// sight line finds, the use is offered (context action 22) and ACTION uses it
// once. The designator waits for its object to stay in the sight for five
// seconds; the demo script takes its mark for an air strike, which comes
// down on the marked object. The level is played with its script, which the
// player code asks.

#include "game/GameCalls.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/PlayerCamera.h"
#include "records/StatRecords.h"
#include "script/LevelScriptInterface.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

constexpr HLOID DESIGNATOR = 306;
constexpr int32_t ROOM_B_GUARD_SIDE = 1;

// The level events the player code sends, as the test sees them on their
// way to the demo script.
struct ViewItemEvents
{
    struct Sent
    {
        int32_t code;
        int32_t first;
        int32_t second;
        int32_t third;
    };
    static inline int32_t (*s_next)(int32_t, int32_t*) = nullptr;
    static inline std::vector<Sent> s_sent;
    static int32_t Send(int32_t code, int32_t* args)
    {
        if (code == EVENT_RADIO_USED || code == EVENT_QUERY_DESIGNATE || code == EVENT_QUERY_RADIO ||
            code == EVENT_QUERY_DESIGNATOR)
            s_sent.push_back({code, args[0], args[1], code == EVENT_RADIO_USED ? args[2] : 0});
        return s_next ? s_next(code, args) : 0;
    }
    static int32_t Count(int32_t code)
    {
        int32_t n = 0;
        for (const Sent& sent : s_sent)
            n += sent.code == code;
        return n;
    }
    static const Sent* Last(int32_t code)
    {
        for (auto it = s_sent.rbegin(); it != s_sent.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

class DemoViewItem : public PlayedDemoLevelTest
{
protected:
    DemoViewItem() : PlayedDemoLevelTest("demoviewitem", "Demo.dll") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ViewItemEvents::s_next = g_GameCalls.levelEvent;
        ViewItemEvents::s_sent.clear();
        g_GameCalls.levelEvent = ViewItemEvents::Send;
        // Nobody shoots the soldier while he looks through his item.
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->SetOtherSidesAIFlag(0);
        for (HLOID id : {ROOM_B_BEAT, ROOM_B_CROSSING, SENTRY, LOOKOUT})
            Soldier(id)->SetActive(0);
    }
    void TearDown() override
    {
        if (ViewItemEvents::s_next)
            g_GameCalls.levelEvent = ViewItemEvents::s_next;
        ViewItemEvents::s_next = nullptr;
        PlayedDemoLevelTest::TearDown();
    }
    static CHLOItem* ItemNamed(CHLOGrunt* soldier, const char* name)
    {
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (CHLOItem* item = soldier->inventory[slot];
                item && std::strcmp(item->GetStats()->name, name) == 0)
                return item;
        return nullptr;
    }
    static void PutAt(CHLOGrunt* soldier, const FVEC3& at)
    {
        soldier->instance->SetPosition(at, 1);
        CEnvInstance* zone = g_pEnvironment->FindZoneAt(at + FVEC3(0.0f, 50.0f, 0.0f));
        soldier->SetZone(zone);
        soldier->SetRegionLink(zone);
        soldier->SyncZoneLink();
    }
    // The item in hand raised with the fire control (the view through his
    // eyes opens), his body and his look turned onto the point.
    void RaiseAndLookAt(CHLOGrunt* soldier, CHLOItem* item, const FVEC3& point)
    {
        soldier->EquipItem(item);
        Frames(1);
        Hold(KEY_LCTRL, 3);
        Frames(1);
        ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
        FVEC3 eye;
        player->m_pCamera->GetHeadPosition(eye);
        FVEC3 look;
        GetAnglesBetweenPoints(point, eye, look);
        FVEC3 body;
        soldier->GetRotation(body);
        soldier->SetRotation(FVEC3(body.x, look.y, body.z));
        player->m_HeadLook = FVEC3(look.x, 0.0f, 0.0f);
        soldier->aim = soldier->faceAngles = player->m_HeadLook;
        Frames(2);
    }
};
} // namespace

TEST_F(DemoViewItem, TheRadioIsOfferedAtOnceReportsTheSightLineAndIsUsedOnce)
{
    // The heavy weapons man carries the squad's radio; he looks at the
    // crate in room A.
    Tap(KEY_3);
    CHLOGrunt* heavy = Soldier(SQUAD_HEAVY);
    ASSERT_EQ(player->GetSoldier(), heavy);
    CHLOItem* radio = ItemNamed(heavy, "Radio");
    ASSERT_NE(radio, nullptr);
    PutAt(heavy, FVEC3(300.0f, 0.0f, 700.0f));
    RaiseAndLookAt(heavy, radio, FVEC3(300.0f, 50.0f, 300.0f));
    ASSERT_LT(player->m_SightDistance, 99900.0f) << "the sight line meets the crate";

    EXPECT_GE(ViewItemEvents::Count(EVENT_QUERY_RADIO), 1) << "the script is asked";
    EXPECT_EQ(player->m_ContextAction, CONTEXT_VIEW_ITEM);
    EXPECT_EQ(ViewItemEvents::Count(EVENT_RADIO_USED), 0) << "not before ACTION";

    Tap(KEY_E);
    Frames(1);
    ASSERT_EQ(ViewItemEvents::Count(EVENT_RADIO_USED), 1);
    const ViewItemEvents::Sent* used = ViewItemEvents::Last(EVENT_RADIO_USED);
    EXPECT_EQ(used->first, heavy->id);
    EXPECT_EQ(used->second, 1) << "the sight line found a point";
    EXPECT_EQ(radio->fired, 1);
    EXPECT_NE(player->m_ContextAction, CONTEXT_VIEW_ITEM) << "used up";
    Tap(KEY_E);
    Frames(2);
    EXPECT_EQ(ViewItemEvents::Count(EVENT_RADIO_USED), 1) << "once only";
}

TEST_F(DemoViewItem, TheDesignatorHeldFiveSecondsOnTheCrateStackMarksItForTheDemoScriptsStrike)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOItem* designator = static_cast<CHLOItem*>(g_pHLOManager->GetHLOByID(DESIGNATOR));
    auto* stack = static_cast<CHLODestructible*>(g_pHLOManager->GetHLOByID(CRATE_STACK));
    ASSERT_TRUE(rifleman && designator && stack);
    ASSERT_EQ(player->GetSoldier(), rifleman);
    PutAt(rifleman, designator->GetPosition());
    ASSERT_EQ(rifleman->PickUpWithMessage(designator), 1);
    // In room B, 400 west of the stack.
    const FVEC3 mark = stack->GetPosition() + FVEC3(0.0f, 50.0f, 0.0f);
    PutAt(rifleman, stack->GetPosition() + FVEC3(-400.0f, 0.0f, 0.0f));
    // Room B's guards come into play as he enters; they are taken away.
    Frames(2);
    while (CHLO* enemy = g_pHLOManager->GetFirstActive(ROOM_B_GUARD_SIDE, HLOTYPE_GRUNT))
        enemy->SetActive(0);
    RaiseAndLookAt(rifleman, designator, mark);
    ASSERT_EQ(player->m_pSightedObject, stack)
        << "sighted " << (player->m_pSightedObject ? player->m_pSightedObject->id : -1);

    // Not within the five seconds: nothing is asked, nothing offered.
    const uint32_t since = player->m_SightedSince;
    int32_t frames = 0;
    for (; frames < 8 * FRAMES_PER_SECOND && ViewItemEvents::Count(EVENT_QUERY_DESIGNATOR) == 0; ++frames)
    {
        EXPECT_NE(player->m_ContextAction, CONTEXT_VIEW_ITEM);
        Frames(1);
    }
    ASSERT_EQ(player->m_pSightedObject, stack) << "the stack stayed in the sight";
    ASSERT_GE(ViewItemEvents::Count(EVENT_QUERY_DESIGNATOR), 1);
    EXPECT_EQ(ViewItemEvents::Last(EVENT_QUERY_DESIGNATOR)->first, stack->id);
    EXPECT_GE(g_pGameClock->m_Time - since, 5000u);
    Frames(1);
    EXPECT_EQ(player->m_ContextAction, CONTEXT_VIEW_ITEM);
    EXPECT_EQ(ViewItemEvents::Count(EVENT_QUERY_DESIGNATE), 0) << "not before ACTION";

    Tap(KEY_E);
    ASSERT_EQ(ViewItemEvents::Count(EVENT_QUERY_DESIGNATE), 1);
    EXPECT_EQ(ViewItemEvents::Last(EVENT_QUERY_DESIGNATE)->second, stack->id);
    EXPECT_EQ(designator->fired, 1) << "the script took the mark";

    // The script's strike comes down on the stack a few seconds later.
    const float stackHealth = stack->health;
    ASSERT_GT(stackHealth, 0.0f);
    for (int32_t frame = 0; frame < 5 * FRAMES_PER_SECOND && stack->health == stackHealth; ++frame)
        Frames(1);
    EXPECT_LT(stack->health, stackHealth) << "the strike hurt the stack";
}

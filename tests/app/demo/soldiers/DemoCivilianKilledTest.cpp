// A civilian on the demo level, made by the game's factory as a script's
// spawn makes him: when the player's soldier kills him the screen shows the
// civilian-killed message from the pack's string table; an opponent's kill
// shows nothing.

#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "render/screen/ScreenEffects.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/files/HLOPlacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace demo_ids;

class DemoCivilianKilled : public DemoLevelTestBase
{
protected:
    DemoCivilianKilled() : DemoLevelTestBase("demociviliankilled") {}

    // A villager of side 2 standing on room A's floor, with the demo's
    // soldier model.
    static CHLOGrunt* SpawnVillager(HLOID id, const FVEC3& at)
    {
        HLOPlacement placement{};
        std::strncpy(placement.statName, "Villager", sizeof placement.statName - 1);
        std::strncpy(placement.objectName, "soldier", sizeof placement.objectName - 1);
        std::strncpy(placement.name, "Villager", sizeof placement.name - 1);
        placement.statType = STAT_HUMAN;
        placement.objectType = HLOTYPE_GRUNT;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.bytes[0] = 2;
        placement.id = id;
        placement.position = at;
        placement.value13 = -1;
        placement.value17 = 3;
        placement.floats20[0] = -1000.0f;
        CHLO* made = CreateHLO_callback(&placement);
        return made && made->IsGrunt() ? static_cast<CHLOGrunt*>(made) : nullptr;
    }
    static std::u16string Message()
    {
        const char16_t* text = g_pScreenEffects->GetMessage();
        return g_pScreenEffects->IsMessageActive() && text ? std::u16string(text) : std::u16string();
    }
};
} // namespace

TEST_F(DemoCivilianKilled, ThePlayersSoldierKillingACivilianShowsTheMessage)
{
    auto* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    auto* guard = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(ROOM_B_BEAT));
    ASSERT_TRUE(rifleman && guard);
    ASSERT_NE(g_pScreenEffects, nullptr);
    ASSERT_EQ(rifleman->side, LocalSide);

    CHLOGrunt* first = SpawnVillager(901, FVEC3(400.0f, 0.0f, 600.0f));
    CHLOGrunt* second = SpawnVillager(902, FVEC3(600.0f, 0.0f, 600.0f));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->IsCivilian());
    DemoLevelSession::PlayFrames(2);

    g_pScreenEffects->ClearMessage();
    second->ApplyHit(second->health + 1.0f, guard);
    ASSERT_LE(second->health, 0.0f);
    EXPECT_EQ(Message(), u"") << "an opponent's kill is not the player's side's doing";

    first->ApplyHit(first->health + 1.0f, rifleman);
    ASSERT_LE(first->health, 0.0f);
    EXPECT_EQ(Message(), u"A civilian has been killed");
    DemoLevelSession::PlayFrames(5);
}

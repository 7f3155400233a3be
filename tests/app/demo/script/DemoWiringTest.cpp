// What the running demo level connects: the lever in room C thrown with
// ACTION finishes in the level frame; the soldiers the cut-scene triggers
// test are refreshed each frame; a pick-up through ACTION completes the
// objective that lists the item; a timed charge's link to its placer goes
// to the unit marker table; a unit's route starts from the marker of the leaf
// he stands on.

#include "Tessaro3/Base/Hashes.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "movie/TriggerPlayerObjects.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/weapons/HLOWeapon.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

struct SwitchChange
{
    uint32_t key;
    float value;
    int32_t actor;
};
std::vector<SwitchChange> s_Changes;

using DemoWiring = PlayedDemoLevelIn<"demowiring">;

std::vector<CHLO*> TriggerObjects()
{
    std::vector<CHLO*> objects;
    for (int32_t i = 0; i < GetTriggerPlayerObjectCount(); ++i)
        objects.push_back(GetTriggerPlayerObjectAt(i));
    return objects;
}

bool Holds(const std::vector<CHLO*>& objects, CHLO* object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}
} // namespace

TEST_F(DemoWiring, TheLeverThrownWithActionFinishesAndTellsItsChange)
{
    CSwitch* lever = g_pSwitchManager->FindSwitch(HashName("Lever1"));
    ASSERT_NE(lever, nullptr);
    ASSERT_TRUE(lever->m_Flags & SWITCHFLAG_OFF);
    s_Changes.clear();
    g_pSwitchManager->SetChangeCallback(
        [](uint32_t key, float value, int32_t actor) {
            s_Changes.push_back({key, value, actor});
        });
    // In the lever's area in room C, facing it.
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    rifleman->instance->SetPosition(FVEC3(2500.0f, 0.0f, 890.0f), 0);
    rifleman->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    Frames(3);
    Tap(KEY_E);
    for (int32_t i = 0; i < 200 && (lever->m_Flags & (SWITCHFLAG_OFF | SWITCHFLAG_SWITCHING)); ++i)
        Play({});
    g_pSwitchManager->SetChangeCallback(nullptr);
    EXPECT_EQ(lever->m_Flags & (SWITCHFLAG_OFF | SWITCHFLAG_SWITCHING), 0) << "the lever never finished";
    ASSERT_EQ(s_Changes.size(), 1u) << "the finished lever tells its change once";
    EXPECT_EQ(s_Changes[0].key, lever->m_NameHash);
    EXPECT_EQ(s_Changes[0].actor, RIFLEMAN);
    ASSERT_NE(lever->m_pOnModel, nullptr);
    EXPECT_FALSE(lever->m_pOnModel->m_Flags & EIFLAG_HIDDEN) << "the lever shows its on model";
}

TEST_F(DemoWiring, TheTriggersSeeThePlayersUnitAndTheVisibleSoldiersOfHisSide)
{
    std::vector<CHLO*> objects = TriggerObjects();
    EXPECT_EQ(GetTriggerPlayerObject(), Soldier(RIFLEMAN));
    for (HLOID id : {RIFLEMAN, SNIPER, SQUAD_HEAVY, ENGINEER})
        EXPECT_TRUE(Holds(objects, Soldier(id))) << id;
    EXPECT_FALSE(Holds(objects, Soldier(YARD_GUARD))) << "a soldier of the other side";

    // A hidden soldier drops out of the list with the next frame.
    Soldier(SNIPER)->instance->m_Flags |= EIFLAG_20000;
    Play({});
    objects = TriggerObjects();
    Soldier(SNIPER)->instance->m_Flags &= ~EIFLAG_20000;
    EXPECT_FALSE(Holds(objects, Soldier(SNIPER)));
    EXPECT_TRUE(Holds(objects, Soldier(ENGINEER)));
}

TEST_F(DemoWiring, PickingUpTheListedItemWithActionCompletesItsObjective)
{
    // The level's first objective asks for the rifle lying in room A.
    ObjectiveDescription* objective = g_pLevelInformation->GetObjective(0);
    ASSERT_NE(objective, nullptr);
    ASSERT_GE(objective->hloIdCount, 1u);
    objective->condition = ANY_PLAYER_HLO_HAS_PICKED_UP_ITEM;
    objective->hloIds[0] = RIFLE;
    objective->hloIdCount = 1;
    ASSERT_EQ(objective->status, OBJECTIVE_STATUS_ACTIVE);
    // Beside the pickups, nearest to the rifle.
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    rifleman->instance->SetPosition(FVEC3(200.0f, 0.0f, 200.0f), 0);
    rifleman->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    Frames(3);
    Tap(KEY_E);
    Frames(2);
    ASSERT_TRUE(rifleman->HasItemWithID(RIFLE)) << "ACTION picked up nothing";
    EXPECT_EQ(objective->status, OBJECTIVE_STATUS_COMPLETED);
}

TEST_F(DemoWiring, ATimedChargeKeepsItsPlacerInTheUnitMarkerTable)
{
    CHLO* charge = g_pHLOManager->GetHLOByID(RIFLE);
    CHLO* placer = Soldier(ENGINEER);
    ASSERT_NE(g_WeaponLinks.setUnitMarker, nullptr);
    ASSERT_EQ(g_WeaponLinks.setUnitMarker(charge, placer), 1);
    EXPECT_EQ(g_WeaponLinks.findUnitMarker(charge), placer);
    g_WeaponLinks.clearUnitMarker(charge);
    EXPECT_EQ(g_WeaponLinks.findUnitMarker(charge), nullptr);
    // Items ask the mission for its level index.
    ASSERT_NE(g_ItemLinks.missionLevelIndex, nullptr);
    EXPECT_EQ(g_ItemLinks.missionLevelIndex(), g_pMission->m_LevelIndex);
}

TEST_F(DemoWiring, ARouteStartsFromTheMarkerOfTheLeafTheUnitStandsOn)
{
    // In the yard, where another leaf's marker lies nearer to him than the
    // marker of the leaf under him.
    const FVEC3 here(500.0f, 0.0f, -1650.0f);
    const CQuadTree* leaf = CQuadTree::FindLeafAt(here);
    ASSERT_TRUE(leaf && leaf->Routable());
    ASSERT_NE(TheMarkerManager->FindNearestMarker(here), uint32_t(leaf->m_Marker));
    CHLOGrunt* engineer = Soldier(ENGINEER);
    engineer->instance->SetPosition(here, 0);
    Frames(1);
    ASSERT_EQ(engineer->RequestRoute(FVEC3(3600.0f, 0.0f, -400.0f), 0), 1);
    ASSERT_NE(TheRouter->GetPathHead(), nullptr);
    EXPECT_EQ(TheRouter->GetPathHead()->marker, leaf->m_Marker);
}

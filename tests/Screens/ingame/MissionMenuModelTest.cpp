// The soldier review's showcase model: the pose animation slot of each squad
// position, by whether the squad display recorded the position and whether
// the soldier's weapon is of category 1.

#include "Screens/ingame/MissionMenu.h"

#include <gtest/gtest.h>

TEST(MissionMenuModelPose, ThePoseFollowsThePositionTheRecordAndTheWeapon)
{
    struct Case
    {
        int32_t position, recorded, categoryOne, slot;
    };
    const Case cases[] = {
        // Unrecorded positions take 250 to 253 whatever the weapon.
        {0, 0, 0, 250},
        {1, 0, 0, 251},
        {2, 0, 1, 252},
        {3, 0, 0, 253},
        // Recorded positions with a weapon of category 1 take 254 to 257.
        {0, 1, 1, 254},
        {1, 1, 1, 255},
        {2, 1, 1, 256},
        {3, 1, 1, 257},
        // Recorded, another weapon: 250 for every position.
        {2, 1, 0, 250},
        {3, 1, 0, 250},
        // No squad position.
        {-1, 1, 1, 250},
        {4, 0, 0, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMissionMenu::ShowcasePoseSlot(c.position, c.recorded, c.categoryOne), c.slot)
            << c.position << " recorded " << c.recorded << " category 1 " << c.categoryOne;
}

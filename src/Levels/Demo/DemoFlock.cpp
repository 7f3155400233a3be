// The demo level's crows: a flock of twenty in the box over the yard.

#include "DemoFlock.h"
#include "LevelFrame.h"

namespace
{
// The level's regions by index, in the order the level lists them: the
// crows' box is the fourth.
constexpr int32_t CROW_SKY_REGION = 3;
constexpr int32_t CROW_COUNT = 20;
} // namespace

void DemoPutCrowsOverTheYard()
{
    g_Script->putBoidsIntoRegion(CROW_SKY_REGION, CROW_COUNT);
}

// The demo level's sentries watch the doorways: the door between rooms A and
// B stands open from the start, so the sentry at the east end of room B sees
// whoever comes through it.

#include "DemoSentries.h"
#include "LevelFrame.h"

namespace
{
constexpr HLOID DOOR_AB = 201;
} // namespace

void DemoOpenTheDoorToRoomB()
{
    g_Script->DoorSetOpen(DOOR_AB, 1.0f);
}

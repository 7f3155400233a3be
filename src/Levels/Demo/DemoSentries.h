#pragma once
// The demo level script's sentries: the door between rooms A and B stands
// open, so room B's sentry watches the doorway from room A.

void DemoOpenTheDoorToRoomB();

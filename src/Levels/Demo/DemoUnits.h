#pragma once
// The demo level's unit scenes, driven through the unit script functions.

// Once, on the level's first frame.
void DemoUnitsStart();
// On the level's first frame and again on a level made for a loaded game,
// whose saved game keeps no route links: the doors' links.
void DemoLinkDoorRoutes();
// Every frame.
void DemoUnitsFrame();

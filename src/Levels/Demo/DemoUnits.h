#pragma once
// The demo level's unit scenes, driven through the unit script functions.

// Once, on the level's first frame.
void DemoUnitsStart();
// Every frame.
void DemoUnitsFrame();

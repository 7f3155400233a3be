#pragma once
// The demo level's staging: smoke drifting over the yard, the signal lamp's
// light on the crate under it, and the soldier who comes in at room
// C turning about and waving the squad on.

// Once, on the level's first frame.
void DemoStagingStart();

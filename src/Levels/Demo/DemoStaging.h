#pragma once
// The demo level's staging: smoke drifting over the yard, the signal lamp's
// light on the crate under it, the soldier who comes in at room C turning
// about and waving the squad on, and the lookout there changing his rifle's
// magazine.

// Once, on the level's first frame.
void DemoStagingStart();

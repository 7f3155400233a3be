#pragma once
// The demo level script's crows.

// A flock of twenty crows in the box over the yard.
void DemoPutCrowsOverTheYard();

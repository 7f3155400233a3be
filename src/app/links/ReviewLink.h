#pragma once
// The soldier review's link over the soldiers and the mission: the figures of
// the soldier shown (local player 1's unit) from his counters and the squad
// records' tallies. The start-up installs it.

void installReviewLink();

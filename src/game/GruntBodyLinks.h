#pragma once
// The game's answers to the soldier's body steps: the shared bank of common
// effects that a landing sounds from, and the landing dust that a fall
// raises, scheduled on the timed callback ring.

// Fills g_GruntBodyLinks (done once when the game system starts).
void InstallGruntBodyLinks();

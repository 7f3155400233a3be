#pragma once
// The soldier's unlock action and the level's key locks: when his unlock
// animation ends, the doors the key in his hand locks together with his use
// target open and those locks are cleared.

// Gives the soldier's rules the key lock list's answer.
void InstallGruntKeyLinks();

#pragma once
// The demo level script's cut-scenes.

// The opening cut-scene, loaded once the level's world is, when the level
// starts afresh: it plays as the level starts. A saved game being restored
// has had its opening, and keeps the time of day it was saved at, which the
// opening's events would set back.
void DemoLoadOpening();

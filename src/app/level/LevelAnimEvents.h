#pragma once
// The game's answer to animation events: each event goes as a message to the
// high-level object that owns the animated instance playing it.

struct AnimEvent;
class CAnimInstance;

// Passes the event's code (the first word of the message) to the owner of the
// instance; an instance no object owns ignores its events.
void GameAnimEventHandler(AnimEvent* event, CAnimInstance* instance);
// Gives every event of every cached animation the game's handler; the level
// start runs it once the level's animations are loaded.
void levelSetAnimEventHandler();

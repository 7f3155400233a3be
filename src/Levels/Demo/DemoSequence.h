#pragma once
// The demo level's scripted sequence, hint box, signal lamp and the rest of
// its show (DemoSequence.cpp), called from the level's hooks.

#include "LevelFrame.h"

// How far the show has come, kept in the level's saved state: the door
// sequence's step, when it started and until when the hint box shows (game
// seconds; the saved game keeps the game clock).
struct DemoShowProgress
{
    int32_t step;
    float sequenceStart;
    float hintUntil;
};

// At init, after the world is loaded: texts, faces and the lamp; the
// progress lives in the level's state block.
void DemoPresentationInit(DemoShowProgress* progress);
// After a saved game's state is back: what the sequence changed in the world
// and the saved game does not keep is made again.
void DemoPresentationLoaded();
// Every frame of the level's logic.
void DemoPresentationFrame();
// The events it takes; 0 for the others.
int32_t DemoPresentationEvent(int32_t code, int32_t* args);

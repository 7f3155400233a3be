#pragma once
// The demo level's scripted sequence, hint box, signal lamp and the rest of
// its show (DemoSequence.cpp), called from the level's hooks.

#include "LevelFrame.h"

// At init, after the world is loaded: texts, faces and the lamp.
void DemoPresentationInit();
// Every frame of the level's logic.
void DemoPresentationFrame();
// The events it takes; 0 for the others.
int32_t DemoPresentationEvent(int32_t code, int32_t* args);

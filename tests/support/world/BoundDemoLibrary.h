#pragma once
// The demo level's script library ("Demo.dll", built beside the program)
// loaded for a test, with the recording table standing in for the game.

#include "support/world/BoundLevelLibrary.h"

class BoundDemoLibrary : public BoundLevelLibrary
{
protected:
    BoundDemoLibrary() : BoundLevelLibrary("Demo.dll") {}
};

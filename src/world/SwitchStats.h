#pragma once
// The switch records of the world, read from their table "Switches.txt".

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

struct SwitchStats
{
    int32_t statType;
    char* name;
    char offModel[35];
    char onModel[45];
    FVEC3 positionOffset;
    FVEC3 rotationOffset;
    int32_t transitionTime;
};

// One record a line: name, off model, on model, position offset, rotation
// offset, transition time in seconds. 1, or 0 when memory ran out.
int32_t loadSwitchStats(char* text, int32_t length, int32_t statType);
// The first record whose name equals the text exactly, or null.
SwitchStats* FindSwitchStats(const char* name);
// Frees the names and the table.
void releaseSwitchStats();

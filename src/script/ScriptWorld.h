#pragma once
// What the script functions keep about the world between calls: the world
// buffer of soldiers' places, the sky records of a sequence, and the damage
// zones' pass of the level frame.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CEnvInstance;

struct WorldBufferRecord
{
    CHLO* object;
    FVEC3 position;
    FVEC3 angles;
    CEnvInstance* zone;
    CEnvInstance* regionLink;
    int32_t active;
};

// Once a level frame, before the level script's update.
void ApplyDamageZones();
// The level stop's release of the world buffer.
void ReleaseWorldBuffer();
int32_t WorldBufferCount();
// The unit the view was last stepped to.
uint32_t ScriptNextUnitCursor();
const WorldBufferRecord* WorldBufferRecords();
// The sky records of a sequence freed (level start and stop).
void ResetSkyRecords();
int32_t SkyRecordsMade();

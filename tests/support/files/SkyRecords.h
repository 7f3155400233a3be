#pragma once
// Sky settings records the sky and timed callback tests build.

#include "world/Sky.h"

// The default settings with a near fog of 100 and a far fog of 1000, at the hour.
inline SkySettings DefaultSky(float hour)
{
    SkySettings record;
    CSky::SetDefaults(record);
    record.fogStart = 100;
    record.fogStop = 1000;
    record.timeOfDay = hour;
    return record;
}

#pragma once
// Parts of the world container that other parts of the world fill: the
// vegetation, the glass manager and the height map.

#include "world/Glazier.h"
#include "world/Shrubbery.h"
#include "world/env/HeightMap.h"

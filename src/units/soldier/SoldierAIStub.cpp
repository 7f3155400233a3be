// Stand-in for the soldier AI's record of a soldier's shots: the line of his
// last shot is kept nowhere, so no friend steps out of it.

#include "units/soldier/HLOGrunt.h"

GruntShotLineCalls g_GruntShotLineCalls = {[](CHLOGrunt*, const FVEC3&, const FVEC3&) {}};

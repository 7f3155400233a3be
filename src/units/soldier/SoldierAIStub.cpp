// Stand-in for the soldier AI's record of a soldier's shots and its shouts:
// the line of his last shot is kept nowhere, so no friend steps out of it,
// and a shout reaches nobody.

#include "units/soldier/HLOGrunt.h"

GruntShotLineCalls g_GruntShotLineCalls = {[](CHLOGrunt*, const FVEC3&, const FVEC3&) {}};

void CHLOGrunt::PrepareShout(const FVEC3&) {}

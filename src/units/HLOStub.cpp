// Stand-in for the object manager: there are no high-level objects to tell.

#include "units/HLO.h"

void NotifyAllActiveHLOs() {}

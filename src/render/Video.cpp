/*
 * Defines the global video pointer, which starts as null.
 */
#include "render/Video.h"

CVideo* g_pVideo = nullptr;

/*
 * Makes the Bink player as a CVideo whose ownership passes to the caller.
 */
#include "render/screen/Video.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/screen/BinkVideo.h"

CVideo* g_pVideo = nullptr;

CVideo* CVideo::Create()
{
    return TrackedNew<CBinkVideo>("CVideo::Create", MEMCAT_DEFAULT).release();
}

#include "render/text/EffectsImageNames.h"

#include "Tessaro3/Base/TextScan.h"

// Sprite ids as the demo pack's "Effects.img" orders its sprites
// (data/text/Effects.sheet).
const IdNameEntry g_EffectsImageNames[] = {
    {0, "IMAGE_CHIP"},  {6, "IMAGE_DUST"},    {68, "IMAGE_SPARK"},
    {70, "IMAGE_GLOW"}, {95, "IMAGE_SPLASH"}, {-1, nullptr},
};

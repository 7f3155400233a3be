// Stand-in for the late renderer: it queues nothing.

#include "render/LateRenderer.h"

CLateRenderer::CLateRenderer() = default;
CLateRenderer::~CLateRenderer() = default;

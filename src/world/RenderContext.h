#pragma once
// The bundle of render services an instance, an object definition or a
// backdrop is made with: the renderer's own context record.

#include "render/RenderContext.h"

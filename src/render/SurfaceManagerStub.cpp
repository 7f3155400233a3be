// Stand-in for the surface table: it knows no surfaces.

#include "render/SurfaceManager.h"

CSurfaceManager::CSurfaceManager() = default;
CSurfaceManager::~CSurfaceManager() = default;

/*
 * Defines the cache's constructor and destructor, both defaulted, so neither loads nor frees
 * animations.
 */
#include "anim/AnimManager.h"

CAnimManager::CAnimManager() = default;
CAnimManager::~CAnimManager() = default;

// Mission 7 played through the real game on its level by the walker
// (support/levels/LevelWalker.h).

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

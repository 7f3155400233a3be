#pragma once
// The frame of a running level and the list of the local side's soldiers that
// the world's triggers test.

void LevelFrame();
void RefreshLocalSoldierList();

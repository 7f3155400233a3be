/*
 * Gives the difficulty settings and cheat classes minimal bodies; AddCheat ignores both its
 * arguments.
 */
#include "game/Cheat.h"
#include "game/DifficultySettings.h"

CDifficultySettings::CDifficultySettings() = default;
CDifficultySettings::~CDifficultySettings() = default;

CCheat::CCheat() = default;
CCheat::~CCheat() = default;
void CCheat::AddCheat(const char*, Callback) {}

#pragma once
// The game-wide option words the cheat menu, the debug keys, the level scripts
// and the save header set, and the hidden sequences that switch cheat mode on
// in the main menu.

#include <cstdint>

int32_t getFriendlyDamage();
// Stores the friendly-damage option (1 on, the default).
void setFriendlyDamage(int32_t value);
int32_t getSecondUnitOption();
void setSecondUnitOption(int32_t value);
// Never changed: 1.
int32_t getThirdUnitOption();
int32_t getCheatOption1();
void setCheatOption1(int32_t value);
int32_t getCheatOption2();
void setCheatOption2(int32_t value);
int32_t getCheatOption4();
void setCheatOption4(int32_t value);
// 0 to 9: added to the experience level of the player's soldiers.
int16_t getCheatLevelBonus();
void setCheatLevelBonus(int16_t value);

// Run every front-end and level frame: while the main menu shows and cheat mode
// is off, follows the controller button sequence and the left-shift key
// sequence. Nonzero once cheat mode is on.
int32_t checkCheatModeSequence();

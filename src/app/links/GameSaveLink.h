#pragma once
// The saved game's link to what lies above the game rules: the timed events,
// the bound level script's state, the language variant, the current profile
// and the messages. The start-up installs it.

void installGameSaveLink();

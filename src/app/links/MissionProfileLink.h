#pragma once
// The mission's link over the current profile record (g_pProfileSettings):
// its campaign-completed flag, tallies and best times. The start-up installs
// it once the record exists; the shut-down removes it before the record goes.

void installMissionProfileLink();
void removeMissionProfileLink();

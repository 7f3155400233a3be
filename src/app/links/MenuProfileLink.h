#pragma once
// The profile menus' link over the current profile record (g_pProfileSettings)
// and the copy the player manager keeps of it. The start-up installs it once
// the record exists; the shut-down removes it before the record goes.

void installMenuProfileLink();
void removeMenuProfileLink();

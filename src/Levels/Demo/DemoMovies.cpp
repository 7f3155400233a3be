/*
 * Loads the opening movie through g_Script; the caller checks for a restore first.
 */
#include "DemoMovies.h"

#include "LevelFrame.h"

void DemoLoadOpening()
{
    g_Script->LoadEMovie("DemoIntro.txt", "DemoIntro");
}

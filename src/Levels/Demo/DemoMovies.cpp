#include "DemoMovies.h"

#include "LevelFrame.h"

void DemoLoadMovies()
{
    g_Script->LoadEMovie("DemoIntro.txt", "DemoIntro");
}

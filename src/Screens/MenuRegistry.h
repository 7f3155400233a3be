#pragma once
// The table from screen id to screen object, and the start functions that
// give the screens their fonts, sprites and sounds.

#include <cstdint>

class CMenuScreen;
class CSoundBank;

CMenuScreen* getMenuScreen(int32_t id);
void shutDownGameMenus();
void setFrontEndRenderContexts();
// Front-end entry: render contexts, "Interface.sbk", the front-end screen laid out.
void startFrontEndScreens();
// The in-game screens' fonts, sprites and sounds, and the two small menus'.
void setMenuRenderContexts();
// Level start: the in-game contexts, "Interface.sbk", the in-game screen laid out.
void loadInterfaceSounds();
// Level start: the in-game and the front-end screens made ready (the front
// end can be reached from a level's menus).
void startGameScreens();

// The interface sound bank the screens play from (null without sound).
CSoundBank* getInterfaceSoundBank();
// The sound manager is about to free its banks: the screens, their widgets
// and the small menus drop the interface bank; the next start of the screens
// loads it again.
void forgetInterfaceSounds();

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

// The interface sound bank the screens play from (null without sound).
CSoundBank* getInterfaceSoundBank();

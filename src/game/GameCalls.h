#pragma once
// What the game rules ask of the layers above them: the front end's flow code
// and screen switch, the bound level script, the local players' control. The program
// entry installs the real calls; until then each answers as with no front end
// and no level script (flow 0, nothing switched, nothing bound).

#include <cstdint>

struct GameUpwardCalls
{
    // The front-end flow code (4 = a training level chosen, 13/14/16/17 the mission list).
    int32_t (*menuFlow)();
    void (*goToScreen)(int32_t screen);
    // Drops the screen switch's two pending fade bytes.
    void (*clearPendingSwitch)();
    // 1 while a level script's callbacks are bound.
    int32_t (*levelScriptBound)();
    // The bound level script's answer to an event; 0 with none bound.
    int32_t (*levelEvent)(int32_t code, int32_t* args);
    // The local players take back (1) or give up (0) their soldiers.
    void (*setPlayerControl)(int32_t on);

    // The players' screens: 1 while the front end's screen switching is
    // locked (the inventory key then opens nothing), and the menus' scroll
    // tests of the weapon and crew carousels (INVENTORY_UP or the mouse
    // wheel up, INVENTORY_DOWN or the wheel down, with the menus' key
    // repeat) for a mapper player.
    int32_t (*screenSwitchLocked)();
    int32_t (*menuAxisUp)(int32_t player);
    int32_t (*menuAxisDown)(int32_t player);

    // The front end's screen-switch lock, and the end of a cut-scene's
    // hand-back above the game rules: the in-game screen set up again and
    // each viewport's camera back on its player's unit.
    void (*setScreenSwitchLocked)(int32_t locked);
    void (*restoreGameViews)();
};

extern GameUpwardCalls g_GameCalls;

// The level events the game rules send (the codes the level scripts know).
enum : int32_t
{
    GAMEEVENT_MISSION_COMPLETE = 17,
    GAMEEVENT_MISSION_FAILED = 18,
    GAMEEVENT_QUERY_TRAINING = 72,
    GAMEEVENT_AREA_ACTIVATED = 73,
    GAMEEVENT_AREA_DEACTIVATED = 74,
    GAMEEVENT_SPAWN_POINT_DISABLED = 77,
    GAMEEVENT_OBJECTIVE_COMPLETED = 79,
};

#pragma once
// What the script functions ask of the layers above them: the in-game
// screen's set-up, the screen switch and its lock, the interface sound bank
// the music cues play from, and the game-wide language variant. The program installs the real calls; until
// then each does nothing and answers 0 (no bank).

#include <cstdint>

class CSoundBank;

struct ScriptUpwardCalls
{
    int32_t (*setupGameScreen)();
    void (*setScreenSwitchLocked)(int32_t locked);
    void (*goToScreen)(int32_t screen);
    CSoundBank* (*interfaceBank)();
    int32_t (*languageVariant)();
};

extern ScriptUpwardCalls g_ScriptUpwardCalls;

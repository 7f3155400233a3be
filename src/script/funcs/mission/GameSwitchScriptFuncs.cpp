// The game-wide switches a level script sets: the terminal's script word, the
// screen effects' overlay strength and colour, and the way out to the main
// menu once the mission is completed.

#include "script/ScriptFunctionTable.h"

#include "Tessaro3/Base/Log.h"
#include "game/mission/Mission.h"
#include "render/Colour.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Terminal.h"

extern "C" int32_t Script_SetTerminalValue(int32_t value)
{
    if (!g_pTerminal)
        return 0;
    const int32_t previous = g_pTerminal->m_ScriptValue;
    g_pTerminal->m_ScriptValue = value;
    return previous;
}

extern "C" void Script_SetScreenEffectScale(float scale)
{
    if (g_pScreenEffects)
        g_pScreenEffects->SetOverlayAlphaScale(scale);
    for (CScreenEffects* view : g_pViewScreenEffects)
        if (view)
            view->SetOverlayAlphaScale(scale);
}

extern "C" void Script_SetScreenEffectColour(const float* colour)
{
    if (!colour)
    {
        LogWarning("SetScreenEffectColour", "no colour given");
        return;
    }
    CScreenEffects::SetOverlayColour(CColour(colour[0], colour[1], colour[2], colour[3]).ToARGB());
}

extern "C" void Script_SetReturnToMainMenu()
{
    g_ReturnToMainMenu = 1;
}

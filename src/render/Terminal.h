/*
 * Declares a terminal that gets its device, clocks, font and effects when built and can be given
 * them anew through SetFont; the line count comes only at construction.
 */
#pragma once
// The message terminal.

#include <cstdint>

class CRenderDevice;
class CGameClock;
class CTextRender;
class CScreenEffects;

class CTerminal
{
public:
    CTerminal(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock, CTextRender* font,
              CScreenEffects* effects, int32_t lines);
    virtual ~CTerminal();
    void SetFont(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock, CTextRender* font,
                 CScreenEffects* effects);
    void Clear();
};

/*
 * Gives five on-screen text classes empty bodies: nothing is drawn, and the devices, clocks, fonts
 * and line counts handed in are neither stored nor used, so null pointers make no difference here.
 */
#include "render/FadeMessages.h"
#include "render/ScreenText.h"
#include "render/Terminal.h"
#include "render/TextTicker.h"
#include "render/WorldText.h"

CWorldText::CWorldText(int32_t) {}
CWorldText::~CWorldText() = default;

CScreenText::CScreenText(int32_t) {}
CScreenText::~CScreenText() = default;

CFadeMessages::CFadeMessages(int32_t) {}
CFadeMessages::~CFadeMessages() = default;

CTextTicker::CTextTicker(CScreenText*, int32_t) {}
CTextTicker::~CTextTicker() = default;

CTerminal::CTerminal(CRenderDevice*, CGameClock*, CGameClock*, CTextRender*, CScreenEffects*, int32_t) {}
CTerminal::~CTerminal() = default;
void CTerminal::SetFont(CRenderDevice*, CGameClock*, CGameClock*, CTextRender*, CScreenEffects*) {}
void CTerminal::Clear() {}

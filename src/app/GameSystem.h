#pragma once
// Start-up and shut-down of everything that lives for the whole run, in one
// fixed order: later systems are given pointers to earlier ones, and the
// engine root exists before anything that draws. Every singleton is reached
// through its global pointer below: null before the start-up, when its
// allocation failed, and after the shut-down.

#include "render/screen/ScreenEffects.h"

#include <cstdint>

class CLocale;
class CMission;
class CGame;
class CDifficultySettings;
class CCheat;
class CGameStats;
class CRepellerManager;
class CTimedEventList;
class CWaypointManager;
class CWorldText;
class CScreenText;
class CFadeMessages;
class CCoverPointManager;
class CWorldEventRing;
class CExplosionManager;
class CAATracerManager;
class CParticleGroupManager;
class CParticleSystem;
class CAttachedEmitters;
class CScreenEffects;
class CTerminal;
class CHLOManager;
class CEmitterManager;
class CAnimManager;
class CTextTicker;
class CRuleSet;
class CSpriteRender;
class CTextRender;

extern CMission* g_pMission;
extern CGame* g_pGame;
extern CDifficultySettings* g_pDifficultySettings;
extern CCheat* g_pCheat;
extern CGameStats* g_pGameStats;
extern CRepellerManager* g_pRepellerManager;
extern CTimedEventList* g_pTimedEventList;
extern CWaypointManager* g_pWaypointManager;
extern CWorldText* g_pWorldText;
extern CScreenText* g_pScreenText;
extern CFadeMessages* g_pFadeMessages;
extern CCoverPointManager* g_pCoverPointManager;
extern CWorldEventRing* g_pWorldEventRing;
extern CExplosionManager* g_pExplosionManager;
extern CAATracerManager* g_pAATracerManager;
extern CParticleGroupManager* g_pParticleGroupManager;
extern CParticleSystem* g_pParticleSystem;
extern CAttachedEmitters* g_pAttachedEmitters;
extern CTerminal* g_pTerminal;
extern CHLOManager* g_pHLOManager;
extern CEmitterManager* g_pEmitterManager;
extern CAnimManager* g_pGameAnimManager;
extern CTextTicker* g_pTextTicker[2];
extern CRuleSet* g_pUpperBodyRules;
extern CRuleSet* g_pMovementRules;
extern CRuleSet* g_pVehicleRules;
extern CSpriteRender* g_pSmallFontSheet;
extern CSpriteRender* g_pMediumFontSheet;
extern CSpriteRender* g_pLargeFontSheet;
extern CTextRender* g_pSmallFont;
extern CTextRender* g_pMediumFont;
extern CTextRender* g_pLargeFont;
extern CSpriteRender* g_pInterfaceSheet; // "zeb_int.img"
extern CSpriteRender* g_pEffectsSheet;   // "Effects.img"

// The four viewport camera slots, cleared at start-up.
extern void* g_ViewportCameraSlots[4];

// Set when the launch dialog was cancelled: the program then ends quietly
// with exit code 0.
extern int32_t g_LaunchCancelled;

// The heads-up display's layout values (ComputeScreenLayout).
struct ScreenLayout
{
    int32_t marginLeft;
    int32_t marginTop;
    int32_t panelWidth;
    int32_t panelHeight;
    int32_t thirdHeight[2];
    int32_t twoThirdsHeight[2];
};
extern ScreenLayout g_ScreenLayout;

// 1 when the game can run, 0 when the program must end (the reason has been
// reported, except after a cancelled launch dialog).
// A level event for the bound level script, when one is bound; a dead
// soldier taken out of play also re-arms the spawn point he came from.
int32_t SendLevelEventToScript(int32_t code, int32_t* args);
// The objects' events: the cut-scene triggers hear them too.
int32_t SendHLOLevelEvent(int32_t code, int32_t* args);
int32_t initGameSystem();
// Releases what initGameSystem made; every release is guarded, so a partly
// started system shuts down cleanly, and a second call does nothing.
void gameShutDown();
void ComputeScreenLayout();

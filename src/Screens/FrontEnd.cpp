/*
 * Switches between numbered screens, fades one out and the next in, and processes and draws the
 * current one each frame. goToScreen changes the ids at once, but when the old screen wants a
 * fade-out, its leave call and the new screen's enter call wait for updateScreenFade, which
 * RenderCurrentScreen runs. The pending-fade flags and the switch lock are shared by both halves:
 * while one is set, ProcessCurrentScreen gives no result, so drawing has to go on for a fade to
 * end. Screens found in the registry do their work through CMenuScreen, and a few other ids are
 * handled here directly.
 */
#include "Screens/FrontEnd.h"

#include "Screens/FlowMenus.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/Splash.h"
#include "Screens/SquadShowcase.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "sound/SoundManager.h"
#include "units/objects/HLO.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"

#include <string>

namespace
{
// Before the program entry runs there is no window to close.
void NoQuitRequest() {}
void NoMenuMode(int32_t) {}

constexpr uint32_t HINT_COLOUR = 0xFF8CC48Cu;
constexpr int32_t SCREEN_CUT_SCENE = 42;
constexpr int32_t SCREEN_ADVANCE_CAMPAIGN = 41;
constexpr int32_t SCREEN_CLOSING_SPLASH = 4;

int32_t s_MenuFlow = 0;

// The real clock's smoothed frame time in seconds.
float RealFrameDelta()
{
    return g_pInterfaceClock ? g_pInterfaceClock->GetSmoothedFrameDelta() : 0.0f;
}

// The whole screen back to its plain look: no zoom, no turn, full colour.
void ResetScreenTransform()
{
    // A missing device is passed over, so a fade can also end when there is nothing to draw on.
    CRenderDevice* device = g_pRenderDevice;
    if (!device)
        return;
    device->SetScreenZoom(1.0f);
    device->SetScreenRotation(0.0f);
    device->SetScreenScaleR(1.0f);
    device->SetScreenScaleG(1.0f);
    device->SetScreenScaleB(1.0f);
    device->SetScreenScaleA(1.0f);
}
int32_t s_ReturnScreen = 0;
} // namespace

// Both hooks start out as functions that do nothing, so they can be called before the program
// entry installs its own.
FrontEndQuitRequest g_pfnFrontEndQuit = NoQuitRequest;
MenuModeSwitch g_pfnSetMenuMode = NoMenuMode;
MenuRenderContext g_MenuContext;

// The fade state. A start time of 0 means not started yet, and updateScreenFade then takes the
// current time. The phase is 1 during a fade-out, 2 on the frame it ends and 0 otherwise. The
// progress is 0 when no fade runs.
int32_t g_SwitchLocked = 0;
uint8_t g_FadeOutPending = 0;
uint8_t g_FadeInPending = 0;
uint32_t g_FadeStartTime = 0;
float g_FadeProgress = 0.0f;
int16_t g_FadePhase = 0;
uint8_t g_SelectionHighlight = 1;
int32_t g_ShellFrontEndMenu = 0;

// Stores the pointers only. The context's sound bank is not set here, and until it is,
// PlayFromInterfaceBank plays nothing.
void SetMenuFonts(CTextRender* small, CTextRender* medium, CTextRender* large, CSpriteRender* sheet)
{
    g_MenuContext.smallFont = small;
    g_MenuContext.mediumFont = medium;
    g_MenuContext.largeFont = large;
    g_MenuContext.sheet = sheet;
}

uint32_t RealTimeNow()
{
    return g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0u;
}

namespace
{
void PlayFromInterfaceBank(uint16_t event)
{
    if (g_pSoundManager && g_MenuContext.sounds)
        g_pSoundManager->PlayEvent2D(g_MenuContext.sounds, event, 0);
}
} // namespace

// Every interface sound of this code goes through this pointer, so another player can be put in
// without touching the callers.
InterfaceSoundPlayer g_pfnPlayInterfaceSound = PlayFromInterfaceBank;

void playInterfaceSound(uint16_t event)
{
    g_pfnPlayInterfaceSound(event);
}

int32_t getCurrentScreen()
{
    return g_CurrentScreenId;
}
int32_t getPreviousScreen()
{
    return g_PreviousScreenId;
}
void setScreenSwitchLocked(int32_t locked)
{
    g_SwitchLocked = locked;
}
int32_t isScreenSwitchLocked()
{
    return g_SwitchLocked ? 1 : 0;
}
void setMenuFlow(int32_t flow)
{
    s_MenuFlow = flow;
}
int32_t getMenuFlow()
{
    return s_MenuFlow;
}
void setMenuReturnScreen(int32_t id)
{
    s_ReturnScreen = id;
}
int32_t getMenuReturnScreen()
{
    return s_ReturnScreen;
}

namespace
{
// These ids switch without a fade on either side, among them the game (19), the campaign advance
// (41), the cut scene (42) and the showcase wait (48). It is asked only for ids without a
// registered screen.
bool NoFadeId(int32_t id)
{
    return id == 0 || id == 19 || id == 41 || id == 42 || id == 48 || id == 49;
}
} // namespace

// Reads g_PreviousScreenId, so goToScreen has to set that first. It is not a pure question: coming
// from the game (19) also turns the selection highlight back on. Screens 16 and 17 change into
// each other without a fade, but fade in from anywhere else.
bool screenWantsFadeIn(int32_t id)
{
    if (g_PreviousScreenId == 19)
        g_SelectionHighlight = 1;
    if (CMenuScreen* screen = getMenuScreen(id))
        return screen->WantsFadeIn(id);
    if (NoFadeId(id))
        return false;
    if (id == 16)
        return g_PreviousScreenId != 17;
    if (id == 17)
        return g_PreviousScreenId != 16;
    return true;
}

// The counterpart for the screen being left. It takes the next id as an argument because
// goToScreen asks before the current id changes.
bool screenWantsFadeOut(int32_t id, int32_t next)
{
    if (CMenuScreen* screen = getMenuScreen(id))
        return screen->WantsFadeOut(next);
    if (NoFadeId(id))
        return false;
    if (id == 16)
        return next != 17;
    if (id == 17)
        return next != 16;
    return true;
}

void leaveScreen(int32_t old, int32_t next)
{
    // A switch to or from the cut scene is silent, and so is leaving the game, for which
    // enterScreen plays a sound on screens 18 and 20 only.
    if (old != SCREEN_CUT_SCENE && next != SCREEN_CUT_SCENE && old != SCREEN_IN_GAME)
        playInterfaceSound(next == SCREEN_IN_GAME ? SOUND_TO_GAME : SOUND_LEAVE_SCREEN);
    if (CMenuScreen* screen = getMenuScreen(old))
    {
        screen->Leave(next);
        g_pFeEffects->SetBackdropLevel(0);
    }
}

void enterScreen(int32_t id)
{
    // The ids that count as menus. Left out are for example 16, 17, 19, 25, 41, 42 and 48, for
    // which the menu mode is switched off.
    bool menu = (id >= 1 && id <= 15) || id == 18 || (id >= 20 && id <= 24) || (id >= 26 && id <= 40) ||
                (id >= 44 && id <= 46) || id == 50 || id == 51 || id == 53;
    g_pfnSetMenuMode(menu ? 1 : 0);
    if (CMenuScreen* screen = getMenuScreen(id))
    {
        // The old description is emptied before Enter, so a text the new screen sets there is not
        // wiped.
        if (g_pMessageTicker)
            g_pMessageTicker->SetText(nullptr, nullptr, 0, 0, 0, 0);
        screen->Enter();
    }
    if (g_PreviousScreenId == SCREEN_IN_GAME && (id == 18 || id == 20))
        playInterfaceSound(SOUND_TO_GAME);
}

void goToScreen(int32_t id)
{
    int32_t previous = g_CurrentScreenId;
    g_PreviousScreenId = previous;
    if (g_SwitchLocked)
        return;
    // The game view sees as far as the level's fog reaches.
    if (id == SCREEN_IN_GAME && g_pSky && g_pSky->GetFogEnd() > 0.0f)
        if (CCamera* camera = CCamera::GetCurrent())
            camera->SetFarDistance(g_pSky->GetFogEnd());
    // The old screen is asked while it is still current. Going from 2 to 8 with a fade-out, the
    // current id is 8 from here on, yet 2 is still drawn and gets its Leave only when the fade
    // ends. Without a fade-out, leave, id change and enter happen right here, in that order.
    g_FadeOutPending = screenWantsFadeOut(previous, id) ? 1 : 0;
    if (g_FadeOutPending)
        g_CurrentScreenId = id;
    else
    {
        leaveScreen(previous, id);
        g_CurrentScreenId = id;
        enterScreen(id);
    }
    // Both fades are timed from the same start. When a switch has both, this starts the fade-out,
    // and updateScreenFade restarts the time for the fade-in.
    g_FadeInPending = screenWantsFadeIn(id) ? 1 : 0;
    if (g_FadeInPending)
        g_FadeStartTime = RealTimeNow();
    g_pFrontEndScreens->OnScreenChanged(previous, id);
}

// Moves the fades on by one frame and returns the id to draw: the previous screen during a
// fade-out, otherwise the current one. It has to run once per drawn frame, as it also makes the
// leave and enter calls that goToScreen put off.
int32_t updateScreenFade()
{
    int32_t result = g_CurrentScreenId;
    int16_t phase = 0;
    float progress = 0.0f;
    if (g_FadeOutPending)
    {
        uint32_t now = RealTimeNow();
        if (g_FadeStartTime == 0)
            g_FadeStartTime = now;
        // A fade lasts 300 units of the interface clock, so 150 units after the start the progress
        // is 0.5. The unsigned difference stays right when the clock wraps.
        progress = float(now - g_FadeStartTime) * (1.0f / 300.0f);
        g_pFeEffects->SetBackdropFadeRate(-5.0f * RealFrameDelta());
        if (progress >= 1.0f)
        {
            // The flag is cleared and the time restarted before the two calls, so a goToScreen
            // made inside them sets its own fade without being overwritten here.
            g_FadeOutPending = 0;
            g_FadeStartTime = now;
            leaveScreen(g_PreviousScreenId, g_CurrentScreenId);
            enterScreen(g_CurrentScreenId);
            phase = 2;
            progress = 0.0f;
        }
        else
        {
            g_FadeProgress = progress;
            g_FadePhase = 1;
            return g_PreviousScreenId;
        }
    }
    if (g_FadeInPending)
    {
        uint32_t now = RealTimeNow();
        if (g_FadeStartTime == 0)
            g_FadeStartTime = now;
        progress = float(now - g_FadeStartTime) * (1.0f / 300.0f);
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        // The backdrop comes back only in the second half of the fade-in, from progress 0.5, and
        // only for registered screens with a mode other than 0.
        if (screen && screen->GetMode() != 0 && progress >= 0.5f)
            g_pFeEffects->SetBackdropFadeRate(5.0f * RealFrameDelta());
        if (progress >= 1.0f)
        {
            g_FadeInPending = 0;
            g_SelectionHighlight = 1;
            ResetScreenTransform();
        }
    }
    // On the frame a fade-in ends, the progress stored is still 1 or more. It falls to 0 on the
    // next frame, and RenderScreen shows the hints from then on.
    g_FadeProgress = progress;
    g_FadePhase = phase;
    return result;
}

// Returns the front-end result for the shell to act on. Pending fades are dropped, since
// ProcessCurrentScreen would hold back input while one is set.
int32_t resetMenuFlow()
{
    g_UniformVariant = 0;
    g_ShellFrontEndMenu = 1;
    menuMission().Reset();
    g_FadeInPending = 0;
    g_FadeOutPending = 0;
    keyProcessMappings(1);
    return SCREEN_RESULT_FRONT_END;
}

void menuInputConsumed()
{
    g_SelectionHighlight = 1;
    g_FadeStartTime = 0;
    g_FadeInPending = 0;
    g_FadeOutPending = 0;
}

void clearSelectionHighlight()
{
    g_SelectionHighlight = 0;
}

// A sheet or font not set yet is skipped. The large font's sheet is not among those recomputed.
void CFeEffects::RefreshSpriteSheets()
{
    CSpriteRender* sheets[3] = {g_MenuContext.sheet,
                                g_MenuContext.smallFont ? g_MenuContext.smallFont->GetSheet() : nullptr,
                                g_MenuContext.mediumFont ? g_MenuContext.mediumFont->GetSheet() : nullptr};
    for (CSpriteRender* sheet : sheets)
        if (sheet)
            sheet->RecomputeUVs();
}

// Keeps a borrowed pointer to the model of the unit's instance, and null when the unit or its
// instance is missing. A number outside 0 to 3 is ignored. ClearSquadMemberModels forgets the
// pointers without deleting anything.
void CFeEffects::SetSquadMemberModel(int32_t n, CHLO* unit)
{
    if (n < 0 || n >= 4)
        return;
    m_SquadMemberModels[n] = unit && unit->instance ? unit->instance->m_pObject : nullptr;
}

CEnvObject* CFeEffects::GetSquadMemberModel(int32_t n) const
{
    return n >= 0 && n < 4 ? m_SquadMemberModels[n] : nullptr;
}

void CFeEffects::ClearSquadMemberModels()
{
    for (CEnvObject*& model : m_SquadMemberModels)
        model = nullptr;
}

int32_t isGameViewScreen()
{
    return IsGameViewScreen(g_CurrentScreenId);
}

namespace
{
// Paging works only on screens 25 and 18. On any other screen this is null and both page functions
// answer 0.
CMenuScreen* MapViewScreen()
{
    int32_t id = g_CurrentScreenId;
    return id == 25 || id == 18 ? getMenuScreen(id) : nullptr;
}
} // namespace

int32_t mapViewPageBack()
{
    CMenuScreen* screen = MapViewScreen();
    return screen ? screen->PageBack() : 0;
}

int32_t mapViewPageForward()
{
    CMenuScreen* screen = MapViewScreen();
    return screen ? screen->PageForward() : 0;
}

// Sets the state directly, without leave or enter calls for the screen that was current.
void resetScreenSwitch()
{
    g_CurrentScreenId = 0;
    g_PreviousScreenId = 0;
    g_SwitchLocked = 0;
    g_FadeOutPending = g_FadeInPending = 0;
    g_FadeStartTime = 0;
    g_FadeProgress = 0.0f;
    g_FadePhase = 0;
    g_SelectionHighlight = 1;
    resetMenuRepeat();
}

namespace
{
// The per-frame calls of the registry's screens.
class CMenuScreens final : public CFrontEndScreens
{
public:
    int32_t ProcessCurrentScreen() override
    {
        // The argument is true only for a fade-in on its own, when the new screen has already been
        // entered.
        if (g_SwitchLocked || g_FadeInPending || g_FadeOutPending)
        {
            keepMenuPressesWhileFading(g_FadeInPending && !g_FadeOutPending && !g_SwitchLocked);
            return SCREEN_RESULT_NONE;
        }
        int32_t result = ProcessScreen();
        // Has to follow the processing, so that the screen has had its chance to read this frame's
        // presses.
        dropUnreadMenuPresses();
        for (int32_t player = 0; player < 4; ++player)
            updatePlayerMessages(player);
        return result;
    }

    int32_t ProcessScreen()
    {
        if (CMenuScreen* screen = getMenuScreen(g_CurrentScreenId))
            return screen->Process();
        switch (g_CurrentScreenId)
        {
        case SCREEN_SMALL_MENU_A:
            return smallMenuFrame(0);
        case SCREEN_SMALL_MENU_B:
            return smallMenuFrame(1);
        case SCREEN_PLAY_STARTS:
            return playStartsProcess();
        case SCREEN_CLOSING_SPLASH:
            // Asked for on the way out of the program: the closing splash screens.
            return SCREEN_RESULT_SPLASH;
        case SCREEN_ADVANCE_CAMPAIGN:
            // The sequence moves on before the mission is reset, and the shell then takes over
            // through the result.
            g_pMissionSequence->Advance();
            menuMission().Reset();
            return SCREEN_RESULT_SHELL;
        // Process comes first in the test, so the showcase is processed each frame even with
        // option u set.
        case SCREEN_SHOWCASE_WAIT:
            // The results follow the squad showcase; with option u the wait
            // is skipped.
            if (g_pSquadShowcase->Process() || IsOptionSet('u'))
                goToScreen(SCREEN_LEVEL_RESULTS);
            return SCREEN_RESULT_NONE;
        default:
            return SCREEN_RESULT_NONE;
        }
    }

    void RenderCurrentScreen() override
    {
        // Comes before the lock test, so a fade moves on even while switching is locked and
        // nothing is drawn.
        int32_t id = updateScreenFade();
        CMenuScreen* screen = getMenuScreen(id);
        if (g_SwitchLocked)
            return;
        if (CRenderDevice* device = g_pRenderDevice)
        {
            device->SetRenderMode(3);
            device->SetLighting(0);
            device->SetBilinearFilter(1);
        }
        if (!screen)
        {
            if (id == SCREEN_SMALL_MENU_A || id == SCREEN_SMALL_MENU_B)
                renderSmallMenus();
            else if (id == SCREEN_SHOWCASE_WAIT)
                g_pSquadShowcase->Render();
        }
        else
            RenderScreen(screen);
        // Tests the current id, not the one drawn. During a fade-out into the game the overlay
        // therefore already lies over the old screen.
        if (g_CurrentScreenId == SCREEN_IN_GAME)
        {
            int32_t viewports = g_pRenderDevice ? g_pRenderDevice->GetViewportCount() : 1;
            for (int32_t n = 0; n < viewports; ++n)
                drawViewportOverlay(n);
        }
    }

    // The screen's own drawing and, once no fade runs, its hints.
    static void RenderScreen(CMenuScreen* screen)
    {
        screen->Render();
        CTextRender* font = g_MenuContext.mediumFont;
        if (g_FadeProgress != 0.0f || !font)
            return;
        font->SetColour(HINT_COLOUR);
        float y = float(screen->footerBox.top + 23);
        if (uint32_t right = screen->GetRightHint())
        {
            // The right hint ends at hintRight: with hintRight at 600 and a text 80 wide it starts
            // at 520. The width is that of the revealed text, so the hint stays flush right while
            // it is being revealed.
            const RevealedText text = revealedText(MenuText(right), screen->rightHintReveal);
            font->DrawString(text.c_str(), float(screen->hintRight - font->GetStringWidth(text.c_str())), y);
        }
        if (uint32_t left = screen->GetLeftHint())
            font->DrawString(revealedText(MenuText(left), screen->leftHintReveal).c_str(),
                             float(screen->hintLeft), y);
        // The medium font is shared, so its colour goes back to white for whoever draws with it
        // next.
        font->SetColour(0xFFFFFFFFu);
    }

    void OnScreenChanged(int32_t, int32_t) override {}
    void SplashScreensUpdate() override;
};

CMenuScreens s_Screens;
} // namespace

CFrontEndScreens* g_pFrontEndScreens = &s_Screens;

int32_t processCurrentScreen()
{
    return g_pFrontEndScreens->ProcessCurrentScreen();
}

void renderCurrentScreen()
{
    g_pFrontEndScreens->RenderCurrentScreen();
}

void SplashScreensUpdate()
{
    g_pFrontEndScreens->SplashScreensUpdate();
}

void CMenuScreens::SplashScreensUpdate()
{
    splashScreensFrame();
}

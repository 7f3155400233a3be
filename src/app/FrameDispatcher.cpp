/*
 * Runs one frame of the program for each AppFrame call, with AppState choosing the handler. The
 * front-end and movie handlers read the mission sequence's m_Request after updating it and turn it
 * into a new AppState or a quit. Front-end drawing goes through g_FrameDeviceLink, a table of
 * function pointers that may be empty, so the device can be absent or replaced. While the main
 * menu stands still, a hash of what it shows lets a retained frame redraw just the moving parts
 * and the pointer.
 */
#include "app/FrameDispatcher.h"

#include "Screens/FeEffects.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Profile.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "game/GameServices.h"
#include "movie/MovieInput.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/screen/RetainedFrame.h"
#include "render/screen/Video.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "sound/SoundManager.h"
#include "world/ValueAnimator.h"

FrameDeviceLink g_FrameDeviceLink = {};

namespace
{
// Args is deduced from both the entry and the arguments, so the two must agree exactly. That is
// why callers write uint32_t(0) or int32_t(1) where a plain literal could deduce a different type.
template <class... Args> void CallDevice(void (*entry)(Args...), Args... args)
{
    if (entry)
        entry(args...);
}

// The link's entries over the render device the engine made; each reads the
// global pointer, so a device made again after a reset is followed.
int32_t LinkHandleLostDevice()
{
    // With the link installed but no device made, this gives 0 and the frame counts as lost,
    // unlike an emptied link, whose missing entry reads as a usable device.
    return g_pRenderDevice ? g_pRenderDevice->HandleLostDevice() : 0;
}

void LinkBeginScene()
{
    if (g_pRenderDevice)
        g_pRenderDevice->BeginScene();
}

void LinkEndScene()
{
    if (g_pRenderDevice)
        g_pRenderDevice->EndScene();
}

void LinkPresent()
{
    if (g_pRenderDevice)
        g_pRenderDevice->Present();
}

void LinkSetClearColour(uint32_t colour)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetClearColour(colour);
}

void LinkClear()
{
    if (g_pRenderDevice)
        g_pRenderDevice->Clear(1);
}

void LinkSetAlphaBlend(int32_t on)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetAlphaBlend(on);
}

int32_t LinkGetScreenWidth()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 0;
}

constexpr int32_t MOUSE_POINTER_SPRITE = 88;

void LinkDrawMousePointer(int32_t x, int32_t y)
{
    CRenderDevice* device = g_pRenderDevice;
    CSpriteRender* sheet = g_pEffectsSheet;
    if (!device || !sheet)
        return;
    device->SetRenderMode(3);
    device->SetBilinearFilter(1);
    sheet->SetColour(0xFFFFFFFFu);
    // SetZEnable hands back the earlier state, which is kept for the restore below. If that state
    // was STATE_UNKNOWN there is nothing to put back and the depth test stays off. Render mode,
    // filter and sheet colour are not restored, so later drawing must set its own.
    const uint32_t depth = device->SetZEnable(0);
    sheet->DrawSprite(MOUSE_POINTER_SPRITE, float(x), float(y));
    if (depth != CRenderDevice::STATE_UNKNOWN)
        device->SetZEnable(depth);
}

// The front end's frames: the main menu standing still is drawn only round
// its moving parts and the pointer, over the last frame's pixels.
CRetainedFrame s_FrontEndFrame;

// A 64-bit FNV-1a hash built up one value at a time. The order of the Add calls matters, and so
// does each value's size.
class FrameKey
{
public:
    template <class T> void Add(const T& value)
    {
        // Hashes the raw bytes of the value, so pass plain scalars: padding in a struct or the
        // address in a pointer would change the key without a visible change.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i)
            m_Hash = (m_Hash ^ bytes[i]) * 1099511628211ull;
    }
    // 0 is reserved for "not standing still", so a hash that happens to be 0 is returned as 1.
    uint64_t Get() const { return m_Hash ? m_Hash : 1; }

private:
    uint64_t m_Hash = 14695981039346656037ull;
};

// A key or button held, the wheel turned or the pointer moved since the last
// front-end frame: the menus answer input at once.
bool InputSinceLastFrame()
{
    // Starting at -1, -1 makes the first call report input for any pointer position on the screen.
    // The stored position is replaced on each call, so a second call in the same frame would miss
    // the movement.
    static int32_t s_LastX = -1, s_LastY = -1;
    bool input = g_CursorX != s_LastX || g_CursorY != s_LastY || g_MouseWheelDelta != 0;
    s_LastX = g_CursorX;
    s_LastY = g_CursorY;
    for (int32_t state : g_MouseButtonStates)
        input = input || state != BUTTON_UP;
    for (int32_t state : g_KeyStates)
        input = input || state != BUTTON_UP;
    return input;
}

// What the front-end frame about to be drawn shows, but for its moving parts
// (the turning globe, the pulsing highlight): 0 unless the main menu stands still (no input, fade, opening
// animation or typing ticker), else a value that changes with anything the
// frame draws.
uint64_t StillFrontEndKey()
{
    // Asked before the other tests, not inside the condition, because a short-circuit there would
    // leave the stored pointer position stale while another screen shows.
    const bool input = InputSinceLastFrame();
    CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
    COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
    // The cast gives null when there is no effects object or it is of another type; the key is
    // then 0.
    auto* effects = dynamic_cast<CFrontEndEffects*>(g_pFeEffects);
    if (input || g_CurrentScreenId != SCREEN_MAIN_MENU || !widget || !effects || !g_pRenderDevice ||
        g_FadeInPending || g_FadeOutPending || g_ValueAnimator.CountBusy() != 0 ||
        widget->GetState() != COrvaneMenu::STATE_ACTIVE ||
        (g_pMessageTicker && !g_pMessageTicker->IsFinished()))
        return 0;
    FrameKey key;
    key.Add(g_CurrentScreenId);
    key.Add(g_pRenderDevice->GetWidth());
    key.Add(g_pRenderDevice->GetHeight());
    key.Add(g_MousePointerFlag);
    key.Add(g_CursorX);
    key.Add(g_CursorY);
    key.Add(widget->GetSelection());
    key.Add(widget->GetSelectedId());
    key.Add(widget->GetFirstVisible());
    key.Add(widget->GetEntryCount());
    key.Add(effects->GetBackdropLevel());
    key.Add(effects->GetActiveScene());
    for (int32_t i = 0; i < CFrontEndEffects::MAX_FRAMES; ++i)
    {
        const CFrontEndEffects::PanelFrame& frame = effects->GetFrame(i);
        key.Add(frame.used);
        key.Add(frame.state);
        key.Add(frame.grow);
    }
    // The ticker's text, wholly typed.
    if (g_pMessageTicker)
    {
        for (const char16_t* c = g_pMessageTicker->GetText(); *c; ++c)
            key.Add(*c);
    }
    return key.Get();
}

void CloseVideo()
{
    if (!g_pVideo)
        return;
    g_pVideo->Pause();
    g_pVideo->Close();
}
} // namespace

void InstallFrameDeviceLink()
{
    // The entries are matched by position, so their order must follow the fields of
    // FrameDeviceLink.
    g_FrameDeviceLink = FrameDeviceLink{LinkHandleLostDevice, LinkBeginScene,     LinkEndScene,
                                        LinkPresent,          LinkSetClearColour, LinkClear,
                                        LinkSetAlphaBlend,    LinkGetScreenWidth, LinkDrawMousePointer};
}

void RemoveFrameDeviceLink()
{
    g_FrameDeviceLink = {};
}

void AppFrame()
{
    CountProfiledFrame();
    // The state is read once, so a handler that changes AppState takes effect on the next call.
    switch (AppState)
    {
    case APPSTATE_FRONT_END:
        FrontEndFrame();
        break;
    case APPSTATE_IN_LEVEL:
        LevelFrame();
        break;
    case APPSTATE_SHELL:
        ShellAdvance();
        break;
    case APPSTATE_MOVIE:
        MovieFrame();
        break;
    case APPSTATE_SPLASH:
        SplashScreensUpdate();
        break;
    default:
        break;
    }
}

void FrontEndFrame()
{
    UpdateMovieTriggerSubjects();
    if (g_pGameClock)
        g_pGameClock->Tick();
    if (g_pInterfaceClock)
        g_pInterfaceClock->Tick();
    // Input is read before the players update and before the current screen is processed, so the
    // menus act on this frame's input.
    InputUpdate();
    checkCheatModeSequence();
    g_pPlayerManager->UpdateAll();
    // The menus' select and back tests look at every local player.
    g_MenuPlayerCount = g_pPlayerManager->m_PlayerCount > 0 ? g_pPlayerManager->m_PlayerCount : 1;
    keyProcessMappings(0);
    CMissionSequence* sequence = g_pMissionSequence;
    if (sequence->CanStartAttract())
        sequence->UpdateIdle();
    // A shell request already pending is kept; processing the screen would overwrite it with that
    // screen's own result.
    if (sequence->m_Request != SCREEN_RESULT_SHELL)
        sequence->m_Request = processCurrentScreen();
    ApplyScreenResult(sequence->m_Request);
    UpdateSoundListener();
    if (sequence->m_Request != SCREEN_RESULT_QUIT)
        RenderFrontEnd();
}

void ApplyScreenResult(int32_t result)
{
    switch (result)
    {
    case SCREEN_RESULT_QUIT:
        // Posting only queues the message, so the rest of this frame still runs before the window
        // handles it.
        PostMessageA(g_hMainWindow, WM_CLOSE, 0, 0);
        break;
    case SCREEN_RESULT_SPLASH:
        AppState = APPSTATE_SPLASH;
        break;
    case SCREEN_RESULT_SHELL:
        ClearMouseButton(0);
        AppState = APPSTATE_SHELL;
        // The return flag works once: it sends the player to the main menu and is cleared, so the
        // next shell result takes the other branch.
        if (g_FrontEndReturn)
        {
            goToScreen(SCREEN_MAIN_MENU);
            g_FrontEndReturn = 0;
        }
        else if (g_CurrentScreenId != SCREEN_LEVEL_RESULTS)
            goToScreen(SCREEN_IN_GAME);
        break;
    default:
        break;
    }
}

void RenderFrontEnd()
{
    const FrameDeviceLink& device = g_FrameDeviceLink;
    CallDevice(device.BeginScene);
    if (g_pVideo && g_pVideo->m_State == VIDEO_PLAYING)
    {
        // The player presents the picture itself.
        g_pVideo->Frame();
        // Frame() can change the state, so it is tested again: the overlay is drawn only if the
        // video has just become paused.
        if (g_pVideo->m_State == VIDEO_PAUSED)
            DrawFrontEndOverlay();
        CallDevice(device.EndScene);
        return;
    }
    // Only the front end's own device link keeps its frames (a test's link
    // may draw elsewhere).
    CRetainedFrame* kept = device.Present == LinkPresent ? &s_FrontEndFrame : nullptr;
    // The key must be taken before anything is drawn, and the Begin and End calls below must stay
    // paired and in this order around the parts they enclose.
    if (kept)
        kept->Begin(StillFrontEndKey());
    CallDevice(device.SetClearColour, uint32_t(0));
    CallDevice(device.Clear);
    if (kept)
        kept->BeginMoving();
    g_pFeEffects->Render();
    if (kept)
        kept->EndMoving();
    CallDevice(device.SetAlphaBlend, int32_t(1));
    renderCurrentScreen();
    DrawFrontEndLayer();
    if (kept)
        kept->BeginOverlay();
    DrawFrontEndPointer();
    if (kept)
        kept->EndOverlay();
    CallDevice(device.EndScene);
    CallDevice(device.Present);
    if (kept)
        kept->End();
}

const CRetainedFrame& GetFrontEndFrameKeeper()
{
    return s_FrontEndFrame;
}

void DrawFrontEndLayer()
{
    // The ticker needs a current scene, and then either a fade of exactly 1.0 or some text. With a
    // fade of 0.5 and no text it is not drawn, but the effects update below still runs.
    if (g_pFeEffects->HasCurrentScene() &&
        (g_pFeEffects->GetCurrentSceneFade() == 1.0f || g_pMessageTicker->HasText()))
        g_pMessageTicker->Render();
    g_pFeEffects->Update();
}

void DrawFrontEndPointer()
{
    if (g_MousePointerFlag)
        CallDevice(g_FrameDeviceLink.DrawMousePointer, g_CursorX, g_CursorY);
}

void DrawFrontEndOverlay()
{
    DrawFrontEndLayer();
    DrawFrontEndPointer();
}

void MovieFrame()
{
    CMissionSequence* sequence = g_pMissionSequence;
    if (g_pVideo && g_pVideo->m_State == VIDEO_PLAYING)
    {
        g_pVideo->Frame();
        InputUpdate();
        g_pPlayerManager->UpdateAll();
        if (sequence->IsAttractMode())
            sequence->UpdateIdle();
        else
        {
            // A key press skips only these three kinds of movie; other kinds play on until the
            // video leaves the playing state.
            int32_t kind = sequence->GetEntryKind();
            if ((kind == ENTRY_KIND_BRIEFING_MOVIE || kind == ENTRY_KIND_STORY_MOVIE ||
                 kind == ENTRY_KIND_MULTI_PART_MOVIE) &&
                IsAnyKeyPressed())
            {
                sequence->Advance();
                ClearKey(1);
            }
        }
    }
    else
        sequence->Advance();
    // Read after the sequence has moved on, so a request made by Advance or UpdateIdle above is
    // acted on in the same frame. The video is closed before control passes to the shell or the
    // quit.
    switch (sequence->m_Request)
    {
    case SCREEN_RESULT_QUIT:
        CloseVideo();
        RequestQuit();
        break;
    case SCREEN_RESULT_SHELL:
        CloseVideo();
        AppState = APPSTATE_SHELL;
        break;
    default:
        break;
    }
}

int32_t IsMenuScreenActive()
{
    int32_t id = g_CurrentScreenId;
    // Ids outside 1 to 53 are not menus: 0 and 54 both give 0. Within the range, the game view and
    // ids 40, 42 and 48 are excluded as well.
    if (id < 1 || id > 53)
        return 0;
    return id != SCREEN_IN_GAME && id != 40 && id != 42 && id != 48;
}

void UpdateSoundListener()
{
    const FVEC3 zero(0.0f, 0.0f, 0.0f);
    // The listeners are set first because the sound update below reads them back from
    // g_SoundListeners.
    SetSoundListeners(1, &zero, &zero);
    if (g_pSoundManager)
        g_pSoundManager->Update(g_SoundListeners.count, g_SoundListeners.positions, g_SoundListeners.angles);
}

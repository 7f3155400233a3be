#pragma once
// One frame of whatever the application is doing, selected by AppState: the
// front end's menus, a running level, the shell between stages, a full-screen
// movie or the closing splash screens.

#include <cstdint>

// The render-device calls the front-end frame and the message loop make.
// initGameSystem points them at the render device as soon as the engine has
// made it, and the shut-down empties them; an empty entry is skipped
// (HandleLostDevice then reads as a usable device, the screen as 800 x 600).
struct FrameDeviceLink
{
    // 0 when the device is lost and the frame must be skipped, else 1.
    int32_t (*HandleLostDevice)();
    void (*BeginScene)();
    void (*EndScene)();
    void (*Present)();
    void (*SetClearColour)(uint32_t colour);
    void (*Clear)();
    void (*SetAlphaBlend)(int32_t on);
    int32_t (*GetScreenWidth)();
    // Sprite 88 of "Effects.img" in white at the position, render mode 3 with
    // bilinear filtering and the depth test off (restored afterwards).
    void (*DrawMousePointer)(int32_t x, int32_t y);
};

extern FrameDeviceLink g_FrameDeviceLink;

// Fills the link with the calls of the render device (g_pRenderDevice) and
// the effects sprite sheet; empties it again.
void InstallFrameDeviceLink();
void RemoveFrameDeviceLink();

void AppFrame();
void FrontEndFrame();
void RenderFrontEnd();
// The current screen's result, as the front-end and level frames act on it:
// 1 quits (the close message), 4 the splash screens, 2 the shell (the main
// menu next when the front-end return flag is set, else the game view unless
// the results screen shows).
void ApplyScreenResult(int32_t result);
void MovieFrame();
// What is drawn over the screen: the message ticker and the monitor
// surround (the layer), then the pointer.
void DrawFrontEndOverlay();
void DrawFrontEndLayer();
void DrawFrontEndPointer();
// What keeps the front end's frames for drawing them in part.
const class CRetainedFrame& GetFrontEndFrameKeeper();
int32_t IsMenuScreenActive();
// One listener at the origin for the front end, then the sound update.
void UpdateSoundListener();

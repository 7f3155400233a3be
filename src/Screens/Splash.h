#pragma once
// The closing splash screens: three full-screen pictures one after another,
// then the quit.

#include <cstdint>

class CFullScreenImage;

void splashScreensFrame();
int32_t LoadNextScreen(const char* name);
void drawSplashImage();
void clearSplashScreen();

// The splash state, read by tests.
struct SplashState
{
    int32_t started = 0;
    int32_t index = 0;
    CFullScreenImage* image = nullptr;
    float fade = 0.0f;
    uint32_t nextFadeStep = 0;
    uint32_t autoAdvance = 0;
};
extern SplashState g_Splash;
// Frees the current picture and starts over (a new run of the sequence).
void resetSplashScreens();
// The keys of a splash frame; the default reads the keyboard.
using SplashKeyTest = int32_t (*)(int32_t key);
extern SplashKeyTest g_pfnSplashKeyPressed;

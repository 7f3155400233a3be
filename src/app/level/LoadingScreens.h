#pragma once
// The screens a level shows while it loads: a loading image with the mission
// title and a progress bar, or a section text screen when the level's strings
// define one; and the one-screen text page a level script shows and waits on.

#include <cstdint>

// One loading image ("DefLoad.bmp" from the default catalog when none is
// named) with the mission title; with progress the bar at the fraction.
void ShowLoadingScreen(const char* imageName, int32_t, int32_t fadeIn, int32_t progress, float fraction,
                       int32_t, int32_t);
// The progress callback of the environment reader: the count grows by step;
// a non-zero total replaces the kept one. Draws at most once every 50 ms.
void LoadingProgress(const char* imageName, int32_t total, int32_t noDraw, int32_t step);
// The same for the texture loader's callback.
void TextureLoadingProgress(void* owner, int32_t total, int32_t noDraw, int32_t step);
// The section text screen ("SECTIONHDR" and its texts); nothing when the
// level's strings have no "SECTIONHDR".
void DrawLoadingSectionText(int32_t, int32_t, int32_t progress, float fraction);
void DrawLoadingBar(int32_t width, int32_t height, float fraction);
// The mission's three loading texts across the screen's width: the first
// with the large font, the other two below it with the small one.
void DrawLoadingTexts(int32_t width);
void ShowTextScreen(const char16_t* text, uint32_t clearColour);

void ClearLoadingProgress();
int32_t GetLoadingProgressCount();
int32_t IsLoadingSectionShown();
void SetLoadingSectionShown(int32_t shown);
// The bar's fraction for a count and total (a bouncing value without a total).
float LoadingFraction(int32_t count, int32_t total);

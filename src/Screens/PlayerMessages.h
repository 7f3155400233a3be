#pragma once
// The player message lines shown over each local player's view.

#include <cstdint>

// Every player's lines are dropped.
void clearPlayerMessages();
// Ages the lines of one local player (0-3) by a frame.
void updatePlayerMessages(int32_t player);
// The message lines of player n drawn over viewport n (the in-game screen).
void drawViewportOverlay(int32_t viewport);

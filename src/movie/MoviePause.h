#pragma once
// The game-wide pause switch: cut-scenes and the screens that pause a level
// stop the clocks and the sound effects through it, and the level frame,
// soldier movement and local input read its flag.

#include <cstdint>

// Flags of PauseGameForMovie: which clock keeps running, and whether the
// screen fades to black while paused.
constexpr int32_t PAUSE_KEEP_GAME_CLOCK = 0x01;
constexpr int32_t PAUSE_KEEP_REAL_CLOCK = 0x02;
constexpr int32_t PAUSE_BLACKOUT = 0x04;

// pause 1 stops the game (the clocks the flags do not keep, the sound
// effects, and with PAUSE_BLACKOUT a fade to black); 0 resumes what the
// pause stopped. The flag takes pause either way; without a game clock
// nothing happens.
void PauseGameForMovie(int32_t pause, int32_t flags);
// 1 while the game is paused as for a movie.
int32_t IsMoviePlaying();

#pragma once
// The shell stage: between two stages the application passes through here,
// ending the running stage and entering what the campaign sequence names.

#include <cstddef>
#include <cstdint>

void ShellAdvance();
void EndCurrentStage();
void EnterFrontEnd();
void EnterLevel();
void EnterMovie();
// 1 when the movie plays, else the player's open result (0 without a player).
int32_t OpenAndPlayVideo(const char* fileName);
// The movie file of the current campaign entry ("data\FMV\<name>PAL[US|UK].bik").
void MakeMovieFileName(char* out, size_t size, const char* entryName, int32_t kind, int32_t usVariant);
// Stores a level name the campaign does not know and marks the sequence as
// running a custom level.
void SetCustomLevelName(const char* name);

// The US-variant flag of the story movies.
extern int32_t g_UsVariant;

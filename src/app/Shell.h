#pragma once
// The shell stage: between two stages the application passes through here,
// ending the running stage and entering what the campaign sequence names.

#include <cstddef>
#include <cstdint>

class CSoundBank;

constexpr const char* FRONT_END_CATALOG = "FrontEnd.dat";
constexpr const char* FRONT_END_MUSIC_BANK = "FrontEndMusic.sbk";
// The environment's level name while the front end runs.
constexpr const char* FRONT_END_LEVEL_NAME = "FrontEnd";
// The game set-up dialog that lists the levels of the working folder.
constexpr int32_t LEVEL_NAME_SLOTS = 64;
constexpr int32_t LEVEL_NAME_LENGTH = 260;

void ShellAdvance();
void EndCurrentStage();
void EnterFrontEnd();
void EnterLevel();
void EnterMovie();
// 1 when the movie plays, else the player's open result (0 without a player).
int32_t OpenAndPlayVideo(const char* fileName);
// The movie file of the current campaign entry ("data\FMV\<name>PAL[US|UK].bik").
void MakeMovieFileName(char* out, size_t size, const char* entryName, int32_t kind, int32_t usVariant);
// The movie file's title: its name without folder and extension (the name the
// string tables are compiled under after a movie).
void MovieFileTitle(char* out, size_t size, const char* fileName);
// The environment's glows and the sky's sun and moon come from the effects
// sheet; given at start-up and again after every stage.
void GiveGlowSprites();
// Stores a level name the campaign does not know and marks the sequence as
// running a custom level.
void SetCustomLevelName(const char* name);
// The level the player picks from the level files of the working folder, or
// null when he cancels; picking one starts it directly.
const char* PickCustomLevel();
// The index of the chosen name in g_LevelNames, or -1.
int32_t ChooseLevelDialog();
// Fills g_LevelNames with the "*.dll" and then the "*.loa" files of the
// folder (names without folder; what does not fit is left out); the count.
int32_t ListLevelFiles(const char* folder);

// The front-end music, loaded when the front end is entered and kept while it
// runs; forgotten whenever the sound manager frees its banks.
extern CSoundBank* g_pFrontEndMusic;
// Called before anything that frees the sound manager's banks (a new sound
// cache, the purge of a stage's sounds, the manager's release): the music and
// the interface bank are forgotten, so no pointer to a freed bank is left.
void ForgetSoundBanks();
extern char g_LevelNames[LEVEL_NAME_SLOTS][LEVEL_NAME_LENGTH];
extern int32_t g_LevelNameCount;

// The questions of the yes/no screen reach the game, the mission, the
// current profile and the level script through these; the start-up calls it.
void InstallQuestionCalls();

#pragma once
// The frame the training courses share on top of the level-script frame: no
// saved state, an instructor's lines followed by a speech tracker, a drill
// step machine whose lessons prompt with the player's own keys, the door
// routines and the pop-up target runs.
//
// All of it is static data of the library; nothing is allocated.

#include "LevelFrame.h"

#include <utility>

// ---------------------------------------------------------------------------
// Speech tracker: the instructor's current line.

enum : int32_t
{
    SPEECH_IDLE = 0,
    SPEECH_REQUESTED = 1, // asked for, waiting to be heard
    SPEECH_PLAYING = 2,
    SPEECH_WAITING = 3, // the speaker was still talking: the line is said once he is silent
};

struct SpeechTracker
{
    int32_t lineStarted; // set by SayLine; the steps clear it to let the next line start
    HLOID speaker;
    int32_t speechState;
    int32_t speechDeadline; // by when the line must start, or end
    int32_t lineDoneAt;     // when the line was judged finished
    int32_t lineDone;       // 1 once the current line is finished (a time of 0 is a time like any other)
    int32_t line;           // the line asked for
};

// How long a line may take to start and to play (0: no limit on playing).
struct SpeechLimits
{
    int32_t startMs;
    int32_t playMs;
};

extern SpeechTracker g_Speech;
extern ScriptSoundBank* g_TrainingBank;

// Starts the line at once, or as soon as the speaker stops talking. A missing
// or dead speaker says nothing: his line is finished at once.
void SayLine(int32_t line, HLOID speaker);
void UpdateSpeechTracker();
// 1 once the current line has been finished for more than delayMs.
int32_t LineFinishedFor(int32_t delayMs);
// Judges the current line finished at the given time.
void SetLineDoneAt(int32_t time);
// Silent: missing, dead, or not talking.
int32_t SpeakerIsTalking(HLOID speaker);

// ---------------------------------------------------------------------------
// Drill steps.

struct DrillState
{
    int32_t drillStep;
    int32_t stepDone;
    int32_t advanceAt;  // 0: not armed
    int32_t reminderAt; // 0: not armed
};
extern DrillState g_Drill;

// One lesson of the instructor: his line, the prompt shown until the test
// holds, the reminder line, how long after the line the step may hand over
// (finishMs) and how long after the test held it does (advanceMs).
struct DrillLesson
{
    int32_t instruction;
    HLOID instructor;
    void (*prompt)();
    int32_t reminder;
    int32_t finishMs;
    int32_t advanceMs;
    int32_t next;
};
// Runs one frame of the lesson; testHolds is this frame's test.
void RunDrillLesson(const DrillLesson& lesson, int32_t testHolds);
void GoToStep(int32_t step);

// ---------------------------------------------------------------------------
// Units and doors.

void FaceUnit(HLOID unit, HLOID target);
void StopFacing(HLOID unit);

// A held door opens and stays open; a held door that swings, found closed with
// a soldier of the player's side near it, is opened again (the game opens
// only sliding doors by themselves).
void HoldDoorOpen(HLOID door);
void AutoCloseDoor(HLOID door);
void ReleaseDoor(HLOID door);
// DoorSetFlags through the frame, so the held doors stay known.
void TrainingDoorSetFlags(HLOID door, uint32_t clearMask, uint32_t setMask);
// The script closes a door: it is no longer held.
void CloseDoor(HLOID door);
// Notes what the table's own door routines did to a door's bits.
void NoteDoorFlags(HLOID door, uint32_t clearMask, uint32_t setMask);
// Reopens the held swinging doors the soldier has come near.
void KeepHeldDoorsOpen(HLOID soldier);

// ---------------------------------------------------------------------------
// Pop-up target runs.

enum : int32_t
{
    WINDOW_WAITING = 0,
    WINDOW_RAISED = 1,
    WINDOW_HIT = 2,
    WINDOW_EXPIRED = 3,
};

struct TargetWindow
{
    HLOID targetId;
    int32_t state;
    int32_t timerIndex;
    int32_t startMs;
    int32_t durationMs; // 0: up until hit
};

constexpr int32_t TRAINING_RUN_TIMERS = 5;
extern int32_t g_RunTimers[TRAINING_RUN_TIMERS];
extern int32_t g_RunHits;

// Sound events of the level bank the runs play.
enum : int32_t
{
    SOUND_TARGET_DOWN = 292,
    SOUND_TARGET_HIT = 3732,
    SOUND_CIVILIAN_HIT = 1764,
    SOUND_HIT_FEEDBACK = 832,
};

void ResetRunTimers();
void ResetTargetWindows(TargetWindow* table, int32_t count);
void StepTargetWindows(TargetWindow* table, int32_t count);
int32_t AllTargetWindowsClosed(const TargetWindow* table, int32_t count);
// A hit on the target: it goes down, and every raised record of it is closed.
// Returns how many raised records it closed (0: the hit scores nothing).
int32_t HitTargetWindows(TargetWindow* table, int32_t count, HLOID target);
// Plays a bank sound at an object's position.
void PlaySoundAtUnit(int32_t sound, HLOID unit);

// Hit feedback: the sound heard a second after a scoring hit.
void ScoreHitFeedback(HLOID target);
void PlayDelayedHitSound();

// ---------------------------------------------------------------------------
// Shared pieces of every course.

int32_t TimeHasPassed(int32_t time);
// Clears the frame's state (not the bank handle) and takes the course's speech limits.
void TrainingClearState(const SpeechLimits& limits);
void TrainingLoadBank(const char* name);
// The codes every course answers alike; 0 for the others.
int32_t TrainingCommonEvent(int32_t code, int32_t* args);

// The prompt control list of GetControlKeyName.
enum : int32_t
{
    KEY_FORWARD = 0,
    KEY_BACKWARD = 1,
    KEY_STRAFE_LEFT = 2,
    KEY_STRAFE_RIGHT = 3,
    KEY_TURN = 4,
    KEY_STANCE = 5,
    KEY_ACTION = 6,
    KEY_INVENTORY = 7,
    KEY_FIRE = 8,
    KEY_HEAD_TOGGLE = 11,
    KEY_HEAD_YAW_AXIS = 12,
    KEY_ORDER = 16,
    KEY_ORDER_ALL_FOLLOW_TOGGLE = 17,
    KEY_ORDER_FOLLOW = 19,
    KEY_ORDER_HOLD = 20,
    KEY_ORDER_ADVANCE = 21,
    KEY_ORDER_ADVANCE_ROTATE = 22,
    KEY_NEXT_GRUNT = 23,
    KEY_GO = 24,
    KEY_GIVE_TAKE_WEAPON_AMMO = 25,
    KEY_HEAD_ZOOM_IN = 26,
    KEY_HEAD_ZOOM_OUT = 27,
};

// A prompt: the text, with the names of the keys bound to the controls.
template <class... Keys> void ShowPrompt(uint32_t text, Keys... keys)
{
    if constexpr (sizeof...(Keys) == 0)
        g_Script->ShowMessage(int32_t(text));
    else
    {
        // Named in order, each into a buffer of its own.
        const char16_t* names[] = {g_Script->GetControlKeyName(keys)...};
        [&]<size_t... I>(std::index_sequence<I...>)
        {
            g_Script->ShowMessage(int32_t(text), names[I]...);
        }
        (std::index_sequence_for<Keys...>{});
    }
}

/*
 * Keeps the state the training courses share and moves it on by polling the game script. SayLine
 * starts an instructor's line, and UpdateSpeechTracker has to be called repeatedly afterwards,
 * since the lesson steps wait on the lineDone it sets. RunDrillLesson builds on that tracker, and
 * GoToStep resets it for the next lesson. Doors and pop-up targets work apart from speech: one
 * table remembers which doors are held, and the target windows compare the run timers with the
 * clock. TrainingClearState puts all of this back to its start values except the sound bank.
 */
#include "TrainingFrame.h"

SpeechTracker g_Speech;
ScriptSoundBank* g_TrainingBank = nullptr;
DrillState g_Drill;
// The courses keep no saved state (their pause menus save nothing).
const LevelStateBounds g_LevelStateBounds = {nullptr, 0};
int32_t g_RunTimers[TRAINING_RUN_TIMERS];
int32_t g_RunHits = 0;

namespace
{
// In force until TrainingClearState brings the course's own limits.
SpeechLimits s_limits = {2000, 20000};

// The doors the course holds open, with the self-opening and self-closing
// bits the script gave them.
constexpr uint32_t DOOR_SELF_OPENING = 0x8;
constexpr uint32_t DOOR_SELF_CLOSING = 0x10;
// With all slots taken, a further door still gets its game flags but is not remembered, so
// KeepHeldDoorsOpen passes it by.
constexpr int32_t HELD_DOOR_SLOTS = 24;
// As near as a soldier comes before a self-opening door opens for him.
constexpr float DOOR_APPROACH_RANGE = 500.0f;

struct HeldDoor
{
    HLOID door;
    uint32_t bits;
};
HeldDoor s_doors[HELD_DOOR_SLOTS];

float s_hitPosition[3];
// 0 means no sound is pending. There is one slot, so a second hit within the delay replaces the
// first.
int32_t s_hitSoundAt = 0;
constexpr int32_t HIT_FEEDBACK_DELAY = 1000;

HeldDoor* DoorEntry(HLOID door, bool create)
{
    // The search goes on past a free slot, because released doors leave holes and the wanted door
    // may sit behind one.
    HeldDoor* free = nullptr;
    for (HeldDoor& entry : s_doors)
    {
        if (entry.door == door)
            return &entry;
        if (!free && entry.door == HLOID_NONE)
            free = &entry;
    }
    if (!create || !free)
        return nullptr;
    free->door = door;
    free->bits = 0;
    return free;
}

// Mirrors a flag change into the table, keeping just the two self-moving bits. A noted 0x10 with
// clear 0x10 and set 0x8 becomes 0x8; clearing 0x18 leaves 0 and frees the slot.
void NoteDoorBits(HLOID door, uint32_t clearMask, uint32_t setMask)
{
    const uint32_t kept = DOOR_SELF_OPENING | DOOR_SELF_CLOSING;
    // A slot is taken only when a kept bit is being set; clearing bits of an unknown door needs no
    // record.
    HeldDoor* entry = DoorEntry(door, (setMask & kept) != 0);
    if (!entry)
        return;
    entry->bits = ((entry->bits & ~clearMask) | setMask) & kept;
    if (!entry->bits)
        entry->door = HLOID_NONE;
}

// Shared end for a line that was heard, timed out or lost its speaker, so a waiting step goes on
// in each case.
void FinishLine()
{
    g_Speech.lineDoneAt = Now();
    g_Speech.lineDone = 1;
    g_Speech.speechState = SPEECH_IDLE;
}

void StartSaying()
{
    g_Script->UnitSay(g_Speech.speaker, g_Speech.line, g_TrainingBank, nullptr);
    g_Speech.speechState = SPEECH_REQUESTED;
    g_Speech.speechDeadline = Now() + s_limits.startMs;
}

int32_t SpeakerIsGone(HLOID speaker)
{
    // Answers 1 for an id that names nothing.
    return g_Script->UnitIsDead(speaker) != 0;
}

// With a timer of 10000, startMs 2000 and durationMs 3000 the window is over from 15001 on. A
// duration of 0 is never over.
int32_t WindowOver(const TargetWindow& window, int32_t now)
{
    const int32_t start = g_RunTimers[window.timerIndex];
    return window.durationMs != 0 && now > start + window.startMs + window.durationMs;
}

// Another record of the table still shows the target.
int32_t TargetShownByAnother(const TargetWindow* table, int32_t count, int32_t self)
{
    for (int32_t i = 0; i < count; ++i)
        if (i != self && table[i].targetId == table[self].targetId && table[i].state == WINDOW_RAISED)
            return 1;
    return 0;
}

// An index outside the timer table falls back to timer 0.
int32_t TimerIndexOf(const TargetWindow& window)
{
    return window.timerIndex >= 0 && window.timerIndex < TRAINING_RUN_TIMERS ? window.timerIndex : 0;
}
} // namespace

int32_t TimeHasPassed(int32_t time)
{
    return g_Script->HasGameTimePassed(time);
}

void TrainingClearState(const SpeechLimits& limits)
{
    s_limits = limits;
    // The values follow the field order of SpeechTracker, so reordering that struct changes what
    // is set here.
    g_Speech = SpeechTracker{0, HLOID_NONE, SPEECH_IDLE, 0, 0, 0, 0};
    g_Drill = DrillState{0, 0, 0, 0};
    for (int32_t& timer : g_RunTimers)
        timer = 0;
    g_RunHits = 0;
    // Forgets the records alone; the doors' flags in the game are not touched.
    for (HeldDoor& entry : s_doors)
        entry = HeldDoor{HLOID_NONE, 0};
    s_hitPosition[0] = s_hitPosition[1] = s_hitPosition[2] = 0.0f;
    s_hitSoundAt = 0;
}

void TrainingLoadBank(const char* name)
{
    // The spoken lines and the target sounds are all requested with this handle, so load the bank
    // before the first of them.
    g_TrainingBank = g_Script->LoadSoundBank(name);
}

// ---------------------------------------------------------------------------

int32_t SpeakerIsTalking(HLOID speaker)
{
    return !SpeakerIsGone(speaker) && g_Script->UnitIsSpeaking(speaker) == 1;
}

void SayLine(int32_t line, HLOID speaker)
{
    // The tracker holds one line: a new call overwrites whatever was waiting or playing, and
    // lineDone falls back to 0 until the new line ends.
    g_Speech.lineStarted = 1;
    g_Speech.speaker = speaker;
    g_Speech.line = line;
    g_Speech.lineDoneAt = 0;
    g_Speech.lineDone = 0;
    if (SpeakerIsGone(speaker))
    {
        FinishLine();
        return;
    }
    if (g_Script->UnitIsSpeaking(speaker) == 1)
    {
        // The game would drop the line: it waits for him to be silent.
        g_Speech.speechState = SPEECH_WAITING;
        // He may be in the middle of a long line, so the wait is given the playing limit, 20000 ms
        // rather than 2000 with the default limits. If it runs out, the new line counts as
        // finished without being said.
        g_Speech.speechDeadline = Now() + (s_limits.playMs ? s_limits.playMs : s_limits.startMs);
        return;
    }
    StartSaying();
}

// Makes at most one state change per call: waiting, requested, playing, then idle through
// FinishLine. The deadline is set anew on entering each state.
void UpdateSpeechTracker()
{
    if (g_Speech.lineDone || g_Speech.speechState == SPEECH_IDLE)
        return;
    // Tested before the states, so a speaker who dies in mid-line ends it at once instead of
    // holding the step until the deadline.
    if (SpeakerIsGone(g_Speech.speaker))
    {
        FinishLine();
        return;
    }
    switch (g_Speech.speechState)
    {
    case SPEECH_WAITING:
        if (g_Script->UnitIsSpeaking(g_Speech.speaker) != 1)
            StartSaying();
        else if (TimeHasPassed(g_Speech.speechDeadline))
            FinishLine();
        break;
    case SPEECH_REQUESTED:
        if (g_Script->UnitIsSpeaking(g_Speech.speaker) == 1)
        {
            g_Speech.speechDeadline = Now() + s_limits.playMs;
            g_Speech.speechState = SPEECH_PLAYING;
        }
        else if (TimeHasPassed(g_Speech.speechDeadline))
            FinishLine();
        break;
    case SPEECH_PLAYING:
        // With playMs 0 the deadline set on entering this state is ignored, and the line ends when
        // he falls silent.
        if (g_Script->UnitIsSpeaking(g_Speech.speaker) == 0 ||
            (s_limits.playMs && TimeHasPassed(g_Speech.speechDeadline)))
            FinishLine();
        break;
    default:
        break;
    }
}

int32_t LineFinishedFor(int32_t delayMs)
{
    // Needs its own flag: lineDoneAt is 0 while a line runs, and the comparison below would take
    // that for a line finished long ago.
    if (!g_Speech.lineDone)
        return 0;
    return uint32_t(Now()) > uint32_t(g_Speech.lineDoneAt + delayMs) ? 1 : 0;
}

void SetLineDoneAt(int32_t time)
{
    // A time ahead of now holds LineFinishedFor back until then. Going idle keeps
    // UpdateSpeechTracker from overwriting the time.
    g_Speech.lineDoneAt = time;
    g_Speech.lineDone = 1;
    g_Speech.speechState = SPEECH_IDLE;
}

// ---------------------------------------------------------------------------

void GoToStep(int32_t step)
{
    // Clearing lineStarted makes the next RunDrillLesson speak the new instruction, and disarming
    // both times keeps the old step's reminder and hand-over from firing in the new one.
    g_Drill.stepDone = 0;
    g_Speech.lineStarted = 0;
    g_Drill.drillStep = step;
    g_Drill.advanceAt = 0;
    g_Drill.reminderAt = 0;
}

void RunDrillLesson(const DrillLesson& lesson, int32_t testHolds)
{
    constexpr int32_t REMINDER_FIRST = 5000;
    constexpr int32_t REMINDER_AGAIN = 300000;
    if (!g_Speech.lineStarted)
        SayLine(lesson.instruction, lesson.instructor);
    // Latched: a test that holds for a single frame is enough, even while the instruction is still
    // being spoken.
    if (testHolds)
        g_Drill.stepDone = 1;
    // During a reminder the line is unfinished again, but reminderAt is set by then, so the prompt
    // stays on screen.
    if ((LineFinishedFor(0) || g_Drill.reminderAt) && !g_Drill.stepDone)
    {
        if (lesson.prompt)
            lesson.prompt();
        // An instruction found finished at 10000 gets its reminder just after 15000, and the next
        // one 300000 ms after that.
        if (!g_Drill.reminderAt)
            g_Drill.reminderAt = Now() + REMINDER_FIRST;
        else if (TimeHasPassed(g_Drill.reminderAt))
            g_Speech.lineStarted = 0;
        // The flag cleared just above is set again by SayLine in the same frame; left at 0, the
        // next frame would repeat the instruction instead.
        if (!g_Speech.lineStarted)
        {
            SayLine(lesson.reminder, lesson.instructor);
            g_Drill.reminderAt = Now() + REMINDER_AGAIN;
        }
    }
    if (LineFinishedFor(lesson.finishMs))
    {
        // Armed once. If the line is long over and the test first holds at 12000 with advanceMs
        // 1000, the step changes just after 13000.
        if (g_Drill.stepDone && !g_Drill.advanceAt)
            g_Drill.advanceAt = Now() + lesson.advanceMs;
        if (g_Drill.advanceAt && TimeHasPassed(g_Drill.advanceAt))
            GoToStep(lesson.next);
    }
}

// ---------------------------------------------------------------------------

void FaceUnit(HLOID unit, HLOID target)
{
    g_Script->UnitSetForcedTarget(unit, target);
    g_Script->GruntApplyRule98(unit);
}

void StopFacing(HLOID unit)
{
    g_Script->UnitClearForcedTarget(unit);
    g_Script->GruntApplyRule99(unit);
}

// Changes the game's flags and the table together; setting the flags directly would leave
// KeepHeldDoorsOpen with stale bits.
void TrainingDoorSetFlags(HLOID door, uint32_t clearMask, uint32_t setMask)
{
    g_Script->DoorSetFlags(door, clearMask, setMask);
    NoteDoorBits(door, clearMask, setMask);
}

void HoldDoorOpen(HLOID door)
{
    g_Script->DoorSetOpen(door, 1.0f);
    // Trading self-closing for self-opening leaves exactly the bits KeepHeldDoorsOpen looks for.
    TrainingDoorSetFlags(door, DOOR_SELF_CLOSING, DOOR_SELF_OPENING);
}

void AutoCloseDoor(HLOID door)
{
    // A held door keeps its self-opening bit and now has both, so KeepHeldDoorsOpen stops
    // reopening it.
    TrainingDoorSetFlags(door, 0, DOOR_SELF_CLOSING);
}

void ReleaseDoor(HLOID door)
{
    TrainingDoorSetFlags(door, DOOR_SELF_OPENING | DOOR_SELF_CLOSING, 0);
}

void CloseDoor(HLOID door)
{
    g_Script->DoorSetOpen(door, 0.0f);
    // Without this note KeepHeldDoorsOpen would open the door again as soon as the soldier came
    // near.
    NoteDoorBits(door, DOOR_SELF_OPENING, 0);
}

void NoteDoorFlags(HLOID door, uint32_t clearMask, uint32_t setMask)
{
    NoteDoorBits(door, clearMask, setMask);
}

void KeepHeldDoorsOpen(HLOID soldier)
{
    bool looked = false;
    ScriptVector3 at = {0.0f, 0.0f, 0.0f};
    for (const HeldDoor& entry : s_doors)
    {
        // Compared for equality, so a door that also closes itself is left alone.
        if (entry.door == HLOID_NONE || entry.bits != DOOR_SELF_OPENING)
            continue;
        // Open or opening, or one the game opens by itself.
        if (g_Script->UnitIsNotFlag2(entry.door) || g_Script->DoorIsSliding(entry.door))
            continue;
        // The soldier's position is fetched once, and not at all when no held door needs opening.
        if (!looked)
        {
            at = g_Script->UnitGetPosition(soldier);
            looked = true;
        }
        const ScriptVector3 door = g_Script->UnitGetPosition(entry.door);
        const float dx = door.x - at.x, dy = door.y - at.y, dz = door.z - at.z;
        // Squared distances spare the root. A door 300 and 400 away on two axes gives 250000,
        // exactly the limit, and stays shut.
        if (dx * dx + dy * dy + dz * dz < DOOR_APPROACH_RANGE * DOOR_APPROACH_RANGE)
            g_Script->DoorSetOpen(entry.door, 1.0f);
    }
}

// ---------------------------------------------------------------------------

void ResetRunTimers()
{
    // A timer of 0 means not started, and its windows stay waiting until it is set.
    for (int32_t& timer : g_RunTimers)
        timer = 0;
    g_RunHits = 0;
}

void ResetTargetWindows(TargetWindow* table, int32_t count)
{
    // Resets the records alone; a target that is up stays up.
    for (int32_t i = 0; i < count; ++i)
        table[i].state = WINDOW_WAITING;
}

void PlaySoundAtUnit(int32_t sound, HLOID unit)
{
    const ScriptVector3 at = g_Script->UnitGetPosition(unit);
    g_Script->PlayBankSoundAt(g_TrainingBank, sound, at.x, at.y, at.z);
}

void StepTargetWindows(TargetWindow* table, int32_t count)
{
    const int32_t now = Now();
    for (int32_t i = 0; i < count; ++i)
    {
        TargetWindow& window = table[i];
        const int32_t start = g_RunTimers[TimerIndexOf(window)];
        // With a timer of 10000 and startMs 2000 the target rises from 12001 on. Its end is first
        // tested on the next call.
        if (window.state == WINDOW_WAITING && start && now > start + window.startMs)
        {
            g_Script->TargetSetRaised(window.targetId, 1.0f);
            window.state = WINDOW_RAISED;
        }
        else if (window.state == WINDOW_RAISED && WindowOver(window, now))
        {
            window.state = WINDOW_EXPIRED;
            // A target another window still shows stays up.
            if (TargetShownByAnother(table, count, i))
                continue;
            g_Script->TargetSetRaised(window.targetId, 0.0f);
            PlaySoundAtUnit(SOUND_TARGET_DOWN, window.targetId);
        }
    }
}

int32_t AllTargetWindowsClosed(const TargetWindow* table, int32_t count)
{
    // An empty table counts as closed. A window with no duration keeps the run open until its
    // target is hit.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].state == WINDOW_WAITING || table[i].state == WINDOW_RAISED)
            return 0;
    return 1;
}

int32_t HitTargetWindows(TargetWindow* table, int32_t count, HLOID target)
{
    g_Script->TargetSetRaised(target, 0.0f);
    int32_t closed = 0;
    // Two raised windows on one target give 2. Waiting windows are left alone and can raise the
    // target again later.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].targetId == target && table[i].state == WINDOW_RAISED)
        {
            table[i].state = WINDOW_HIT;
            ++closed;
        }
    return closed;
}

void ScoreHitFeedback(HLOID target)
{
    const ScriptVector3 at = g_Script->UnitGetPosition(target);
    g_Script->PlayBankSoundAt(g_TrainingBank, SOUND_TARGET_HIT, at.x, at.y, at.z);
    // The position is copied, so the delayed sound comes from where the hit happened even if the
    // target has moved.
    s_hitPosition[0] = at.x;
    s_hitPosition[1] = at.y;
    s_hitPosition[2] = at.z;
    s_hitSoundAt = Now() + HIT_FEEDBACK_DELAY;
}

void PlayDelayedHitSound()
{
    if (!s_hitSoundAt || !TimeHasPassed(s_hitSoundAt))
        return;
    // Cleared so that each hit is heard once.
    s_hitSoundAt = 0;
    g_Script->PlayBankSoundAt(g_TrainingBank, SOUND_HIT_FEEDBACK, s_hitPosition[0], s_hitPosition[1],
                              s_hitPosition[2]);
}

// ---------------------------------------------------------------------------

int32_t TrainingCommonEvent(int32_t code, int32_t* args)
{
    (void)args;
    // The answer rests on the code alone; args is not read or changed.
    switch (code)
    {
    case EVENT_MISSION_COMPLETE:
        LevelMissionComplete(0, 0, nullptr, 0);
        return 1;
    case EVENT_MISSION_FAILED:
        LevelMissionFailed();
        return 1;
    // Taken with no action: the sender's answer stands (training rules on).
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_ITEM_PICKED_UP:
    case EVENT_UNIT_ALARMED:
    case EVENT_VEHICLE_DESTROYED:
    case EVENT_UNIT_ARRIVED:
    case EVENT_UNIT_HEALED:
    case EVENT_RADIO_USED:
    case EVENT_SPAWN_POINT_SPAWNED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_CHARGE_PLACED:
    case EVENT_UNIT_EMBARKED:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_QUERY_TRAINING:
        return 1;
    default:
        return 0;
    }
}

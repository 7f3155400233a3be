// The demo level's scripted sequence and what follows it. When a soldier of
// the squad comes up to the door between rooms A and B, control is taken
// away: the letter box comes in, the view cuts to the yard where a blast goes
// off at a waypoint, fades to black and back on the squad, two of them speak
// with moving faces while subtitles run and the fog closes in; Escape (or a
// click) skips it and gives control back. Afterwards a pulsing box names the
// player's own fire key for a while. Throughout, the signal lamp in room A
// pulses between red and green.

#include "DemoSequence.h"

namespace
{
// Placed objects, waypoints, cameras and lights of the demo level.
constexpr HLOID SQUAD[] = {401, 402, 403, 404};
constexpr HLOID FIRST_SPEAKER = 401;
constexpr HLOID SECOND_SPEAKER = 402;
constexpr int32_t BLAST_WAYPOINT = 9;
constexpr int32_t YARD_CAMERA = 3;
constexpr int32_t SQUAD_CAMERA = 4;
constexpr int32_t SIGNAL_LAMP = 14;
// Where the sequence starts: room A's way up to the door into room B and the
// doorway itself. A squad crossing room A reaches it before the room-B
// guard's call opens the door, so room B's guards have not seen the squad when
// control comes back (the doorway itself lies in the sight of room B's
// sentry, who would stand in cover and fire at once).
constexpr float APPROACH_MIN_X = 560.0f, APPROACH_MAX_X = 1060.0f;
constexpr float APPROACH_MIN_Z = 300.0f, APPROACH_MAX_Z = 700.0f;
// Lines of the soldiers' voice bank.
constexpr int32_t FIRST_LINE = 3;
constexpr int32_t SECOND_LINE = 847;
// The fire key's index among the keys a script can name.
constexpr int32_t FIRE_KEY_INDEX = 8;
constexpr uint32_t LAMP_RED = 0xFFFF2010u;
constexpr uint32_t LAMP_GREEN = 0xFF20FF30u;
constexpr uint32_t EXPLOSION_FLAGS = 0x25B0A;

// Sequence times, in seconds from its start.
constexpr float BLAST_AT = 1.5f;
constexpr float FADE_OUT_AT = 3.0f;
constexpr float CUT_AT = 3.6f;
constexpr float SECOND_LINE_AT = 6.0f;
constexpr float END_AT = 9.0f;
constexpr float HINT_SECONDS = 20.0f;

enum SequenceStep : int32_t
{
    SEQUENCE_WAITING,
    SEQUENCE_OPENING,
    SEQUENCE_BLASTED,
    SEQUENCE_FADED_OUT,
    SEQUENCE_ON_SQUAD,
    SEQUENCE_SECOND_LINE,
    SEQUENCE_DONE,
};

// The fog the sequence closes in.
constexpr uint32_t NEAR_FOG = 600;
constexpr uint32_t FAR_FOG = 9000;
constexpr float FOG_FADE_SECONDS = 6.0f;

// What the show keeps outside the saved state.
struct Presentation
{
    float nextLampSwap;
    int32_t lampRed;
    uint32_t hintText, firstSubtitle, secondSubtitle;
};
Presentation s_show;
DemoShowProgress* s_progress = nullptr;

float Seconds()
{
    return g_Script->GetGameTimeSecondsExact();
}

int32_t OnTheWayToTheDoor(HLOID unit)
{
    float at[3] = {0.0f, 0.0f, 0.0f};
    ScriptArea* area = nullptr;
    if (!g_Script->IsValidUnitId(unit))
        return 0;
    g_Script->UnitGetPositionAndArea(unit, at, &area);
    return at[0] > APPROACH_MIN_X && at[0] < APPROACH_MAX_X && at[2] > APPROACH_MIN_Z &&
           at[2] < APPROACH_MAX_Z;
}

void Say(HLOID unit, int32_t line)
{
    g_Script->UnitSay(unit, line, g_Script->GruntGetBank(unit), nullptr);
}

void StartSequence()
{
    s_progress->step = SEQUENCE_OPENING;
    s_progress->sequenceStart = Seconds();
    g_Script->SetPlayerControl(0);
    g_Script->StartCutScene(0);
    g_Script->EnableLetterBox();
    g_Script->ActivateCamera(YARD_CAMERA);
    g_Script->SetMovieText(int32_t(s_show.firstSubtitle), 0);
    // The weather turns while the squad looks out: the fog closes in.
    g_Script->FadeToNewNearFogDistance(NEAR_FOG, FOG_FADE_SECONDS);
    g_Script->FadeToNewFarFogDistance(FAR_FOG, FOG_FADE_SECONDS);
}

// Control back to the player, with a short fade in case the skip came in
// the dark; the hint box follows.
void EndSequence()
{
    s_progress->step = SEQUENCE_DONE;
    g_Script->ClearMovieText();
    g_Script->FadeScreenUp(500.0f, 0, 0, 0);
    g_Script->MovieEnd(0, 0);
    s_progress->hintUntil = Seconds() + HINT_SECONDS;
}

void SequenceFrame()
{
    if (s_progress->step == SEQUENCE_WAITING)
    {
        for (HLOID unit : SQUAD)
            if (OnTheWayToTheDoor(unit))
            {
                StartSequence();
                break;
            }
        return;
    }
    if (s_progress->step == SEQUENCE_DONE)
        return;
    if (g_Script->IsCancelKeyOrClickReleased())
    {
        EndSequence();
        return;
    }
    const float t = Seconds() - s_progress->sequenceStart;
    switch (s_progress->step)
    {
    case SEQUENCE_OPENING:
        if (t >= BLAST_AT)
        {
            g_Script->Explosion(BLAST_WAYPOINT, 300.0f, 60.0f, EXPLOSION_FLAGS);
            s_progress->step = SEQUENCE_BLASTED;
        }
        break;
    case SEQUENCE_BLASTED:
        if (t >= FADE_OUT_AT)
        {
            g_Script->FadeScreenDown(500.0f, 0, 0, 0);
            s_progress->step = SEQUENCE_FADED_OUT;
        }
        break;
    case SEQUENCE_FADED_OUT:
        if (t >= CUT_AT)
        {
            g_Script->ActivateCamera(SQUAD_CAMERA);
            g_Script->FadeScreenUp(800.0f, 0, 0, 0);
            // The squad's subtitle takes the blast's place: one line at a
            // time, always in the same place.
            g_Script->ClearMovieText();
            g_Script->SetMovieText(int32_t(s_show.secondSubtitle), 0);
            Say(FIRST_SPEAKER, FIRST_LINE);
            s_progress->step = SEQUENCE_ON_SQUAD;
        }
        break;
    case SEQUENCE_ON_SQUAD:
        if (t >= SECOND_LINE_AT)
        {
            Say(SECOND_SPEAKER, SECOND_LINE);
            s_progress->step = SEQUENCE_SECOND_LINE;
        }
        break;
    case SEQUENCE_SECOND_LINE:
        if (t >= END_AT)
            EndSequence();
        break;
    default:
        break;
    }
}

// The lamp fades to the other colour every second.
void LampFrame()
{
    const float now = Seconds();
    if (now < s_show.nextLampSwap)
        return;
    s_show.nextLampSwap = now + 1.0f;
    s_show.lampRed = !s_show.lampRed;
    g_Script->SetLightColours(SIGNAL_LAMP, s_show.lampRed ? 0xFF200404u : 0xFF042004u,
                              s_show.lampRed ? LAMP_RED : LAMP_GREEN, 1.0f);
}
} // namespace

void DemoPresentationInit(DemoShowProgress* progress)
{
    s_progress = progress;
    s_show = Presentation{};
    s_show.hintText = g_Script->GetNameKey("DEMO_HINT_FIRE");
    s_show.firstSubtitle = g_Script->GetNameKey("DEMO_SUB_BLAST");
    s_show.secondSubtitle = g_Script->GetNameKey("DEMO_SUB_SQUAD");
    g_Script->LoadFaceAnims();
    g_Script->SwitchOnLight(SIGNAL_LAMP);
}

void DemoPresentationLoaded()
{
    if (s_progress->step == SEQUENCE_WAITING)
        return;
    // The cut-scene itself is not kept by a saved game: one saved while it
    // ran comes back with it over.
    s_progress->step = SEQUENCE_DONE;
    // The fog it closed in stands at once.
    g_Script->FadeToNewNearFogDistance(NEAR_FOG, 0.0f);
    g_Script->FadeToNewFarFogDistance(FAR_FOG, 0.0f);
}

void DemoPresentationFrame()
{
    LampFrame();
    SequenceFrame();
    if (s_progress->step == SEQUENCE_DONE && Seconds() < s_progress->hintUntil)
        g_Script->ShowMessage(int32_t(s_show.hintText), g_Script->GetControlKeyName(FIRE_KEY_INDEX));
}

int32_t DemoPresentationEvent(int32_t code, int32_t*)
{
    // The sequence's end reaches the script as an event; the sequence itself
    // has already handed control back.
    return code == EVENT_CUTSCENE_ENDED ? 1 : 0;
}

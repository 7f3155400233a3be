// Soldier speech: every line is an event of his voice bank, played at his
// body on his sound key so that he says one thing at a time. Shared timers
// keep the whole army from repeating a remark too often.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "anim/TmKeyAnimManager.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/GeometricTests.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"

// Game time at which each remark was last let through, shared by all soldiers. Zero also means not
// used since the reset.
uint32_t g_GruntSpeechTimers[GRUNT_SPEECH_TIMERS] = {};
uint32_t g_GruntSpeechStamp = 0;
// Earliest game time for the next idle remark, one value for the whole army.
uint32_t g_GruntChatterTime = 0;
// When zero, CheckFriendlyFireRemark stays quiet.
int32_t g_GruntNoticeRemarks = 1;
// A hit soldier or one who finds a corpse shouts from where he stands.
GruntSpeechLinks g_GruntSpeechLinks = {nullptr, [](CHLOGrunt* soldier)
                                       { soldier->PrepareShout(soldier->GetPosition()); }};

namespace
{
constexpr uint32_t SPEECH_PRIORITY = 7;
constexpr float LOUD_RADIUS = 500.0f;
constexpr float QUIET_RADIUS = 200.0f;
constexpr uint32_t CHATTER_DELAY_MS = 6000;
constexpr int32_t CHATTER_RANDOM_MS = 6000;
constexpr float CHATTER_RANGE = 2000.0f;
constexpr float MAN_DOWN_RANGE = 2000.0f;
constexpr float FRIENDLY_FIRE_RANGE = 200.0f;
constexpr uint32_t FRIENDLY_FIRE_SHOT_MS = 10000;
constexpr float FRIENDLY_FIRE_CONE = 180.0f;

// Event ids in the voice bank. Only the route answers have a separate quiet line here; the other
// remarks pass one id for both.
enum : int32_t
{
    LINE_WARNING = 3,
    LINE_ROUTE_NOT_FOUND = 847,
    LINE_UNDER_FIRE = 1157,
    LINE_MAN_DOWN = 1662,
    LINE_ROUTE_FOUND_QUIET = 1970,
    LINE_CHATTER_ALERT = 2160,
    LINE_CHATTER_CALM = 2471,
    LINE_ROUTE_NOT_FOUND_QUIET = 2546,
    LINE_HIT = 2581,
    LINE_SIGHTING = 2837,
    LINE_ROUTE_FOUND = 2841,
    LINE_DEATH_CRY = 3417,
    LINE_FIRE_CRY = 3901,
    LINE_FRIENDLY_FIRE = 4056,
};

struct TimerGap
{
    int32_t timer;
    uint32_t gapMs;
};
// Smallest time between two uses of a remark. A timer without an entry gets a gap of 0 in
// TimerAllows and passes each time.
constexpr TimerGap kGaps[] = {
    {GRUNT_SPEECH_SIGHTING, 3000},  {GRUNT_SPEECH_FRIENDLY_FIRE, 20000}, {GRUNT_SPEECH_HIT_OWN, 20000},
    {GRUNT_SPEECH_HIT_OTHER, 5000}, {GRUNT_SPEECH_UNDER_FIRE, 5000},     {GRUNT_SPEECH_WARNING, 5000},
    {GRUNT_SPEECH_DEATH_CRY, 1000}, {GRUNT_SPEECH_FIRE_CRY, 1000},
};

uint32_t Now()
{
    return HLOGameTime();
}

// Whether the remark's gap has passed since its shared timer; when it has, the
// timer is stamped at once, before the speaker's own checks.
int32_t TimerAllows(int32_t timer, int32_t zeroPasses = 0)
{
    uint32_t gap = 0;
    for (const TimerGap& g : kGaps)
        if (g.timer == timer)
            gap = g.gapMs;
    uint32_t& stamp = g_GruntSpeechTimers[timer];
    const uint32_t now = Now();
    // Unsigned subtraction keeps the age right when the clock wraps. With zeroPasses an unused
    // timer passes early in a game: at 2000 ms a 5000 ms gap would otherwise refuse it.
    if (!(zeroPasses && stamp == 0) && now - stamp < gap)
        return 0;
    stamp = now;
    return 1;
}

// A key animation of the key animation manager (null for none: the face rests).
const CTmKeyAnim* KeyAnim(int32_t n)
{
    return g_pTmKeyAnimManager ? g_pTmKeyAnimManager->GetAnim(n) : nullptr;
}

int32_t KeyPlaying(uint32_t key)
{
    // Key 0 counts as not playing, so a soldier without a sound key is not held back by this test.
    return g_pSoundManager && key && g_pSoundManager->IsKeyPlaying(key);
}
} // namespace

void ResetGruntSpeechTimers()
{
    for (uint32_t& timer : g_GruntSpeechTimers)
        timer = 0;
    g_GruntSpeechStamp = 0;
    // The first idle remark waits 6000 ms plus a random part, so it does not come right at the
    // reset.
    g_GruntChatterTime = Now() + CHATTER_DELAY_MS + uint32_t(RandomIntBelow(CHATTER_RANDOM_MS));
    g_GruntNoticeRemarks = 1;
}

// Picks bank, line, place and loudness, plays the event, then moves the face and stamps
// lastSpeechTime. A refused line is dropped, not queued.
void CHLOGrunt::Speak(int32_t line, int32_t quietLine, int32_t notUnderControl, int32_t keyed,
                      int32_t positional, int32_t forceQuiet, CSoundBank* bank)
{
    if (!bank)
        bank = soundBank;
    // His own key still sounding blocks the line even when keyed is 0. QueryState(1) blocks only
    // callers that pass notUnderControl as 1.
    if (KeyPlaying(soundKey) || (notUnderControl == 1 && QueryState(1)))
        return;
    if (keyed == 1 && IsDeadLongEnough())
        return;
    const FVEC3 at = GetPosition();
    // A null position plays the line without a place in the world. Soldiers of the other side get
    // their body's position whatever the caller asks.
    const FVEC3* position = IsOtherSide() || positional ? &at : nullptr;
    const uint32_t key = keyed ? soundKey : 0;
    // The no-contact flag is ignored while he is in a vehicle; forceQuiet works in either case.
    const int32_t quiet = (!vehicle && (unitFlags & UNIT_NO_CONTACT)) || forceQuiet;
    const int32_t chosen = quiet ? quietLine : line;
    // Without a manager or a bank no sound is made, but the face animation and the speech time
    // below still follow.
    if (g_pSoundManager && bank)
        g_pSoundManager->PlayEvent(bank, SoundEventId(chosen), position, quiet ? QUIET_RADIUS : LOUD_RADIUS,
                                   key, SPEECH_PRIORITY);
    if (IsOwnSide() && key)
    {
        const CTmKeyAnim* face =
            g_GruntSpeechLinks.scriptKeyAnim ? g_GruntSpeechLinks.scriptKeyAnim(chosen) : nullptr;
        // Key animation 1 is the general talking face when the script link supplies none for this
        // line.
        PlayFaceAnimation(face ? face : KeyAnim(1));
    }
    lastSpeechTime = Now();
}

void CHLOGrunt::Speak(int32_t line, int32_t quietLine, int32_t notUnderControl, int32_t keyed,
                      int32_t positional, int32_t forceQuiet, int32_t bankWord, int32_t spareWord)
{
    // A bank is a 64-bit address here: a level script hands the low half of
    // its bank's address in the word, which names one of the loaded banks.
    CSoundBank* bank = nullptr;
    if (bankWord != 0)
    {
        bank = g_pSoundManager ? g_pSoundManager->FindBankByWord(uint32_t(bankWord)) : nullptr;
        if (!bank)
            LogWarning("CHLOGrunt::Speak",
                       "soldier %d: the bank word %#x names no loaded bank; his own bank speaks", int(id),
                       unsigned(bankWord));
    }
    (void)spareWord;
    // Passing seven arguments with a bank pointer selects the other overload, which replaces a
    // null bank with his own.
    Speak(line, quietLine, notUnderControl, keyed, positional, forceQuiet, bank);
}

void CHLOGrunt::SayHit()
{
    if (IsOwnSide())
    {
        // The silent flag is tested first because TimerAllows stamps the shared timer when it
        // passes; a silent soldier would otherwise use up the remark for everyone.
        if ((flags2 & GRUNT2_SILENT) || !TimerAllows(GRUNT_SPEECH_HIT_OWN))
            return;
        Speak(LINE_HIT, LINE_HIT, 1, 1, 0, 0, nullptr);
        return;
    }
    if (!TimerAllows(GRUNT_SPEECH_HIT_OTHER))
        return;
    // Soldiers not of the own side do not call Speak here: they prepare a shout, and only if
    // hostile to side 0. The timer is already stamped even when they are not.
    if (IsSideHostile(side, 0) && g_GruntSpeechLinks.prepareShout)
        g_GruntSpeechLinks.prepareShout(this);
}

void CHLOGrunt::SayUnderFire()
{
    // The last argument lets the first such remark after a reset through at once, whatever the
    // game time.
    if (!IsOwnSide() || (flags2 & GRUNT2_SILENT) || !TimerAllows(GRUNT_SPEECH_UNDER_FIRE, 1))
        return;
    Speak(LINE_UNDER_FIRE, LINE_UNDER_FIRE, 1, 1, 0, 0, nullptr);
}

void CHLOGrunt::SaySighting()
{
    if (TimerAllows(GRUNT_SPEECH_SIGHTING))
        Speak(LINE_SIGHTING, LINE_SIGHTING, 1, 1, 0, 0, nullptr);
}

void CHLOGrunt::SayWarning()
{
    // The positional argument is 1, so a warning is heard from his body even on the own side.
    if (TimerAllows(GRUNT_SPEECH_WARNING))
        Speak(LINE_WARNING, LINE_WARNING, 1, 1, 1, 0, nullptr);
}

namespace
{
// The cries: no key, no face, and they play even under a player's control.
void Cry(CHLOGrunt* soldier, int32_t timer, int32_t line, int32_t placed)
{
    // The timer comes first, so a cry suppressed because he is already talking still starts the
    // 1000 ms gap for all soldiers.
    if (!TimerAllows(timer) || KeyPlaying(soldier->soundKey))
        return;
    const int32_t quiet = !soldier->vehicle && (soldier->unitFlags & UNIT_NO_CONTACT);
    const FVEC3 at = soldier->GetPosition();
    // Key 0 means the cry does not occupy his sound key, so KeyPlaying will not hold back his next
    // line because of it.
    if (g_pSoundManager && soldier->soundBank)
        g_pSoundManager->PlayEvent(soldier->soundBank, SoundEventId(line), placed ? &at : nullptr,
                                   quiet ? QUIET_RADIUS : LOUD_RADIUS, 0, SPEECH_PRIORITY);
    soldier->lastSpeechTime = Now();
}
} // namespace

void CHLOGrunt::SayDeathCry()
{
    Cry(this, GRUNT_SPEECH_DEATH_CRY, LINE_DEATH_CRY, 1);
}

void CHLOGrunt::SayFireCry()
{
    // Only soldiers of the other side have this cry placed in the world; the death cry is placed
    // for everyone.
    Cry(this, GRUNT_SPEECH_FIRE_CRY, LINE_FIRE_CRY, IsOtherSide());
}

// Lets a living comrade report the loss: the first one of the same side within 2000 who is not
// under control and not already talking. No shared timer limits it.
void CHLOGrunt::CallManDown()
{
    if (QueryState(1) || (flags2 & GRUNT2_SILENT) || !g_pHLOManager)
        return;
    CHLOGrunt* speaker = nullptr;
    const FVEC3 at = GetPosition();
    g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     auto* mate = static_cast<CHLOGrunt*>(object);
                                     // The callback returns nothing and so cannot end the walk;
                                     // testing speaker first keeps the first match and makes later
                                     // objects cheap.
                                     if (speaker || mate == this || mate->QueryState(1) ||
                                         mate->health <= 0.0f || KeyPlaying(mate->soundKey) ||
                                         !IsWithinRange(mate->GetPosition(), at, MAN_DOWN_RANGE))
                                         return;
                                     speaker = mate;
                                 });
    if (speaker)
        speaker->Speak(LINE_MAN_DOWN, LINE_MAN_DOWN, 1, 1, 0, 0, nullptr);
}

void CHLOGrunt::IdleChatter()
{
    // Only for soldiers outside the own side who are on foot, following waypoints, without an
    // engaged enemy and below alertness 3.
    if (IsOwnSide() || vehicle || engageTarget || behaviour != BEHAVIOUR_FOLLOW_WAYPOINTS || alertness >= 3)
        return;
    const uint32_t now = Now();
    // The signed difference stays correct across a clock wrap: at 5000 with the next remark due at
    // 7000 it is -2000, so he waits.
    if (int32_t(now - g_GruntChatterTime) < 0)
        return;
    const int32_t line = alertness == 1 ? LINE_CHATTER_ALERT : LINE_CHATTER_CALM;
    if (nearestPlayerUnitDistance <= CHATTER_RANGE)
        Speak(line, line, 1, 1, 0, 0, nullptr);
    // The next remark is scheduled even if no player unit was near or Speak refused, so one
    // soldier's turn uses up the interval for all.
    g_GruntChatterTime = now + CHATTER_DELAY_MS + uint32_t(RandomIntBelow(CHATTER_RANDOM_MS));
}

// Run on the soldier under control who has just fired: a comrade moving close by, toward his field
// of view, makes the remark.
void CHLOGrunt::CheckFriendlyFireRemark()
{
    if (!QueryState(1) || (flags2 & GRUNT2_SILENT) || !g_GruntNoticeRemarks || vehicle || !g_pHLOManager)
        return;
    const uint32_t now = Now();
    // The timer is read by hand instead of through TimerAllows, which would stamp it before a
    // speaker is known. The 20000 must match the entry in kGaps. A lastShotTime of 0 means no
    // shot.
    if (now - g_GruntSpeechTimers[GRUNT_SPEECH_FRIENDLY_FIRE] < 20000 || !lastShotTime ||
        now - lastShotTime > FRIENDLY_FIRE_SHOT_MS)
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    const FVEC3 at = GetPosition();
    CHLOGrunt* speaker = nullptr;
    g_pHLOManager->ForEachActive(
        side, HLOTYPE_GRUNT,
        [&](CHLO* object)
        {
            auto* mate = static_cast<CHLOGrunt*>(object);
            // The cone is tested against where the comrade is heading, not where he stands, while
            // the 200 range uses his present position.
            if (speaker || mate == this || (mate->stance != STANCE_WALK && mate->stance != STANCE_RUN) ||
                mate->vehicle || mate->health <= 0.0f || !mate->HasMoved() ||
                !IsWithinRange(mate->GetPosition(), at, FRIENDLY_FIRE_RANGE) ||
                !IsInViewCone(at, rotation.y, mate->moveDestination, FRIENDLY_FIRE_CONE))
                return;
            speaker = mate;
        });
    if (!speaker)
        return;
    // Stamped only once a speaker is found, so a search without one leaves the remark available.
    g_GruntSpeechTimers[GRUNT_SPEECH_FRIENDLY_FIRE] = now;
    speaker->Speak(LINE_FRIENDLY_FIRE, LINE_FRIENDLY_FIRE, 1, 1, 0, 0, nullptr);
}

void CHLOGrunt::SayRouteAnswer(int32_t found)
{
    // Skipped when the unit has UNIT2_NOTIFY_ARRIVAL set or is not following a route.
    if (!IsOwnSide() || behaviour != BEHAVIOUR_FOLLOW_ROUTE || (unitFlags2 & UNIT2_NOTIFY_ARRIVAL))
        return;
    const int32_t quiet = !vehicle && (unitFlags & UNIT_NO_CONTACT);
    const int32_t line = found ? (quiet ? LINE_ROUTE_FOUND_QUIET : LINE_ROUTE_FOUND)
                               : (quiet ? LINE_ROUTE_NOT_FOUND_QUIET : LINE_ROUTE_NOT_FOUND);
    // Plays directly rather than through Speak, so neither a busy key nor player control
    // suppresses the answer, and no face animation or speech time is set.
    if (g_pSoundManager && soundBank)
        g_pSoundManager->PlayEvent(soundBank, SoundEventId(line), nullptr, 0.0f, soundKey, SPEECH_PRIORITY);
}

// Needs repeated calls: GRUNT3_SPEAKING remembers that his key was playing, so the end of a line
// is noticed on a later call.
void CHLOGrunt::UpdateSpeechState()
{
    if (KeyPlaying(soundKey))
    {
        flags3 |= GRUNT3_SPEAKING;
        return;
    }
    if (!(flags3 & GRUNT3_SPEAKING))
        return;
    flags3 &= ~GRUNT3_SPEAKING;
    // Reached once per spoken line, as the flag is cleared just above. The face goes to key
    // animation 2 at alertness 1, otherwise to 0.
    PlayFaceAnimation(KeyAnim(alertness == 1 ? 2 : 0));
}

void CHLOGrunt::StopSpeech()
{
    if (!g_pSoundManager)
        return;
    g_pSoundManager->StopKey(soundKey);
    // The current item has a sound key of its own, which would play on if only the soldier's were
    // stopped.
    if (CHLOItem* item = GetCurrentItem())
        g_pSoundManager->StopKey(item->soundKey);
}

// Returns the bank named in the human stats, or null if there is no name or sound manager, while
// creationFlag is set, for instances flagged against banks, and on mission level index 10. With a
// null bank Speak and Cry play nothing.
CSoundBank* LoadGruntVoiceBank(const CHLOGrunt& soldier)
{
    constexpr uint32_t INSTANCE_NO_BANKS = 0x20000;
    const HumanStats* human = soldier.GetHumanStats();
    if (!human || !human->column4Text[0] || !g_pSoundManager ||
        (g_pHLOManager && g_pHLOManager->creationFlag) ||
        (soldier.instance && (soldier.instance->m_Flags & INSTANCE_NO_BANKS)) ||
        (g_ItemLinks.missionLevelIndex && g_ItemLinks.missionLevelIndex() == 10))
        return nullptr;
    return g_pSoundManager->LoadSoundBank(human->column4Text, 1);
}

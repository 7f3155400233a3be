// The reading of a movie file: a header gated by the file's version, the
// scenes with their tracks of timed events, and from version 10 the triggers
// and their bindings to scenes. Every name an event gives is resolved against
// the loaded level as the file is read.

#include "movie/EMovie.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/lights/Lights.h"
#include "render/text/Locale.h"
#include "routing/WaypointManager.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/EmitterManager.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* MOVIE_FOLDER = "Data\\EMovies\\";
constexpr const char* UNNAMED = "UNNAMED";
// Words and strings are read into buffers of this size; names are kept to
// 63 characters.
constexpr size_t TEXT_LABEL_SIZE = 256;

// Four fixed characters are tested directly, so the result does not depend on the C locale; a form
// feed or vertical tab counts as part of a word.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The terminating zero stops the loop too, so a cursor at the end of the text stays there and the
// readers that follow fail instead of running past it.
void SkipSpace(char** cursor)
{
    while (**cursor && IsSpace(**cursor))
        ++*cursor;
}

// A word: the characters up to white space, at most size - 1 kept (the rest
// of a longer word is consumed). False at the end of the text.
bool ReadWord(char** cursor, char* out, size_t size)
{
    SkipSpace(cursor);
    if (!**cursor)
    {
        // The buffer is made an empty string on failure, so a caller that ignores the result does
        // not see the word read before.
        out[0] = 0;
        return false;
    }
    size_t n = 0;
    while (**cursor && !IsSpace(**cursor))
    {
        // The test keeps one place for the terminator. With size 4 and the word abcdef, a, b and c
        // are stored, then n + 1 is 4 and the other characters are only stepped over, so the
        // cursor still ends behind the whole word.
        if (n + 1 < size)
            out[n++] = **cursor;
        ++*cursor;
    }
    out[n] = 0;
    return true;
}

// A string: everything between double quotes (no escapes), or a word.
bool ReadString(char** cursor, char* out, size_t size)
{
    SkipSpace(cursor);
    // An opening quote decides the form. A quoted string may hold spaces or be empty, which still
    // succeeds; without the quote the text ends at white space and an empty result means failure.
    if (**cursor != '"')
        return ReadWord(cursor, out, size);
    ++*cursor;
    size_t n = 0;
    while (**cursor && **cursor != '"')
    {
        if (n + 1 < size)
            out[n++] = **cursor;
        ++*cursor;
    }
    out[n] = 0;
    // The text ended before the closing quote: the buffer holds what was collected, but the read
    // counts as failed. Otherwise the cursor must step over the quote, or the next read would
    // start on it.
    if (!**cursor)
        return false;
    ++*cursor;
    return true;
}

// Labels are consumed without being compared, so the position of a field, not its label, decides
// what it means. Fields must therefore be read in exactly the order in which the file holds them.
bool SkipLabel(char** cursor)
{
    char label[TEXT_LABEL_SIZE];
    return ReadWord(cursor, label, sizeof label);
}

// On failure neither the cursor nor the output changes. Conversion stops at the first character
// that is no digit, so 12abc gives 12 and leaves abc for the next reader.
bool ReadInt(char** cursor, int32_t* out)
{
    SkipSpace(cursor);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(*cursor, &end, 10);
    // strtol reports that it converted nothing by leaving end at the start; a returned 0 alone
    // could not be told from a real zero.
    if (end == *cursor)
        return false;
    *cursor = end;
    *out = int32_t(value);
    return true;
}

// The largest number a movie file's time, duration or value may hold: the
// event handlers turn them into milliseconds and whole numbers.
constexpr float LARGEST_MOVIE_NUMBER = 1.0e6f;

// A number; one that is no number fails the read, a huge one is held to the
// largest.
bool ReadFloat(char** cursor, float* out)
{
    SkipSpace(cursor);
    char* end = nullptr;
    const float value = std::strtof(*cursor, &end);
    // strtof accepts the words inf and nan. Infinity is brought into range by the clamp below, but
    // NaN compares false with both bounds and would pass through it, so it is refused here.
    if (end == *cursor || std::isnan(value))
        return false;
    *cursor = end;
    *out = std::clamp(value, -LARGEST_MOVIE_NUMBER, LARGEST_MOVIE_NUMBER);
    return true;
}

// At most as many records as the rest of the text can hold, each of at least
// the given number of characters (separators included): a count beyond that
// cannot be met, and is not allocated.
int32_t RecordsTheTextHolds(const char* text, int32_t count, size_t smallest)
{
    // With 20 characters left and a smallest record of 6, most is 20 / 6 + 1 = 4: a count of 1000
    // becomes 4, a count of 3 stays. The added 1 allows for a last record without a separator
    // after it. The count must be positive; both callers deal with zero and negative counts first.
    const size_t most = std::strlen(text) / smallest + 1;
    return size_t(count) > most ? int32_t(most) : count;
}

// Names kept in fixed fields are cut to the field, with a message.
void CopyName(char* field, size_t size, const char* name, const char* what)
{
    // The size includes the terminator, so a name of exactly that many characters is already too
    // long. The warning comes before the copy because snprintf cuts without a word.
    if (std::strlen(name) >= size)
        LogWarning("CEMovie::Read", "%s \"%s\" is longer than %zu characters; it is cut", what, name,
                   size - 1);
    std::snprintf(field, size, "%s", name);
}

struct NameValue
{
    const char* name;
    int32_t value;
};

// Scans from the first row, ignoring case, and gives -1 when nothing matches. Callers have to tell
// -1 from 0, since 0 is a real value in several tables. The array's length is deduced, so a new
// row needs no count to be changed.
template <size_t N> int32_t LookupName(const NameValue (&table)[N], const char* name)
{
    for (const NameValue& entry : table)
        if (strcasecmp(entry.name, name) == 0)
            return entry.value;
    return -1;
}

// An event keeps the number, not the name. Rows may be moved freely, but changing a value changes
// the meaning for whatever uses the stored number.
const NameValue PARTICLE_KINDS[] = {
    {"PT_AFTERBURNER", 0},
    {"PT_LENSFLARE", 1},
    {"PT_FLASH", 2},
    {"PT_FLASH_RED", 3},
    {"PT_EXPLOSION", 4},
    {"PT_FLAME_EXPLOSION", 5},
    {"PT_ALPHA_SMOKE", 6},
    {"PT_BLOOD_CLOUD", 7},
    {"PT_GUN_SMOKE", 8},
    {"PT_DUST_SWIRL", 9},
    {"PT_LANDING_DUST", 10},
    {"PT_FLAME", 11},
    {"PT_SCALEABLE_FLAME", 12},
    {"PT_SURFACECHUNK", 13},
    {"PT_SPENTCARTRIDGE", 14},
    {"PT_MUZZLEFLASH", 15},
    {"PT_GRENADE", 16},
    {"PT_GIB", 17},
    {"PT_ADDITIVE_ALPHASMOKE", 18},
    {"PT_LEAF", 19},
    {"PT_FIRE_MOTE", 20},
    {"PT_FEATHER", 21},
    {"PT_SPLASH", 22},
    {"PT_WATER_SPRAY", 23},
    {"PT_FRAGMENT", 24},
    {"PT_LIGHT_DEBRIS", 25},
    {"PT_HEAVY_DEBRIS", 26},
    {"PT_ADDITIVE_EXPLOSION", 27},
};

const NameValue EXPERIENCE_LEVELS[] = {
    {"EL_ROOKIE", 0},      {"EL_GREEN", 1},        {"EL_TRAINED", 2}, {"EL_REGULAR", 3}, {"EL_VETERAN", 4},
    {"EL_EXPERT", 5},      {"EL_PROFESSIONAL", 6}, {"EL_GUARD", 7},   {"EL_CRACK", 8},   {"EL_ELITE", 9},
    {"EL_SPECIALIST", 10}, {"EL_SKILL1", 11},      {"EL_SKILL2", 12}, {"EL_SKILL3", 13}, {"EL_SKILL4", 14},
};

const NameValue JOINTS[] = {
    {"JOINT_ROOT", 0},    {"JOINT_LTOE0", 1},      {"JOINT_RTOE0", 2},      {"JOINT_LFOOT", 3},
    {"JOINT_RFOOT", 4},   {"JOINT_LHAND", 5},      {"JOINT_RHAND", 6},      {"JOINT_LCALF", 7},
    {"JOINT_RCALF", 8},   {"JOINT_LFOREARM", 9},   {"JOINT_RFOREARM", 10},  {"JOINT_LTHIGH", 11},
    {"JOINT_RTHIGH", 12}, {"JOINT_LCLAVICLE", 13}, {"JOINT_RCLAVICLE", 14}, {"JOINT_PELVIS", 15},
    {"JOINT_SPINE", 16},  {"JOINT_SPINE1", 17},    {"JOINT_SPINE2", 18},    {"JOINT_SPINE3", 19},
    {"JOINT_NECK", 20},   {"JOINT_HEAD", 21},
};

// The values do not follow the row order: the rows go front, right, behind, left, while the
// numbers go front, behind, left, right, as in 7, 8, 9, 10. The shotgun, machine gun and tower
// groups repeat this pattern, so take care when adding a row by copying.
const NameValue KILL_TYPES[] = {
    {"SHOT_AND_KILLED_FROM_IN_FRONT", 7},
    {"SHOT_AND_KILLED_FROM_THE_RIGHT", 10},
    {"SHOT_AND_KILLED_FROM_BEHIND", 8},
    {"SHOT_AND_KILLED_FROM_THE_LEFT", 9},
    {"SHOT_AND_KILLED_SHOTGUN_FROM_IN_FRONT", 15},
    {"SHOT_AND_KILLED_SHOTGUN_FROM_THE_RIGHT", 18},
    {"SHOT_AND_KILLED_SHOTGUN_FROM_BEHIND", 16},
    {"SHOT_AND_KILLED_SHOTGUN_FROM_THE_LEFT", 17},
    {"SHOT_MG_FROM_IN_FRONT", 19},
    {"SHOT_MG_FROM_THE_RIGHT", 22},
    {"SHOT_MG_FROM_BEHIND", 20},
    {"SHOT_MG_FROM_THE_LEFT", 21},
    {"SHOT_AND_KILLED_IN_TOWER_FROM_IN_FRONT", 11},
    {"SHOT_AND_KILLED_IN_TOWER_FROM_THE_RIGHT", 14},
    {"SHOT_AND_KILLED_IN_TOWER_FROM_BEHIND", 12},
    {"SHOT_AND_KILLED_IN_TOWER_FROM_THE_LEFT", 13},
    {"SHOT_HEADSHOT", 82},
};

// The numbers start at 1, so a lookup here gives 1 to 4 or -1 and never 0.
const NameValue ALERTNESS_LEVELS[] = {
    {"ALERTNESS_SLEEPING", 1},
    {"ALERTNESS_PASSIVE", 2},
    {"ALERTNESS_ALERT", 3},
    {"ALERTNESS_ALARMED", 4},
};

// For an event the game does not know, the numbers found here go straight into the switch of
// ReadVariable, so they must agree with the MEVAR_ constants. The first row must stay MEVAR_NOVAR,
// because MovieVariableKindName falls back on it.
const NameValue VARIABLE_KINDS[] = {
    {"MEVAR_NOVAR", 0},
    {"MEVAR_HLOID", 1},
    {"MEVAR_WAYPOINTID", 2},
    {"MEVAR_CAMERAID", 3},
    {"MEVAR_PANIM", 4},
    {"MEVAR_COLOUR", 5},
    {"MEVAR_DURATION", 6},
    {"MEVAR_SPEED", 7},
    {"MEVAR_PSCENE", 8},
    {"MEVAR_PSOUND", 9},
    {"MEVAR_PITEM", 10},
    {"MEVAR_REGIONID", 11},
    {"MEVAR_LIGHTID", 12},
    {"MEVAR_STRINGID", 13},
    {"MEVAR_PARTICLEID", 14},
    {"MEVAR_COUNT", 15},
    {"MEVAR_POSX", 16},
    {"MEVAR_POSY", 17},
    {"MEVAR_POSZ", 18},
    {"MEVAR_ROTX", 19},
    {"MEVAR_ROTY", 20},
    {"MEVAR_ROTZ", 21},
    {"MEVAR_HOURS", 22},
    {"MEVAR_MINUTES", 23},
    {"MEVAR_SECONDS", 24},
    {"MEVAR_VEHICLEPOS", 25},
    {"MEVAR_MOVEMENTSTATE", 26},
    {"MEVAR_INSTANCEID", 27},
    {"MEVAR_PARTICLEEMITTER", 28},
    {"MEVAR_DISTANCE", 29},
    {"MEVAR_EXPLEVEL", 30},
    {"MEVAR_JOINT", 31},
    {"MEVAR_EFFECTSPRITE", 32},
    {"MEVAR_WIDTH", 33},
    {"MEVAR_HEIGHT", 34},
    {"MEVAR_SKYPROPERTY", 35},
    {"MEVAR_TEXTRENDERER", 36},
    {"MEVAR_NOINERTIA", 37},
    {"MEVAR_HOLDLASTFRAME", 38},
    {"MEVAR_KILLTYPE", 39},
    {"MEVAR_RGBACOLOUR", 40},
    {"MEVAR_EXPLOSIONTYPE", 41},
    {"MEVAR_ENABLE", 42},
    {"MEVAR_ALERTNESSLEVEL", 43},
    {"MEVAR_PRIORITY", 44},
    {"MEVAR_PKEYANIM", 45},
    {"MEVAR_SOUNDEVENT", 46},
    {"MEVAR_SOUNDEVENTID", 47},
    {"MEVAR_HASPOSITION", 48},
};

// CEMovieTrigger::Read compares these numbers with the TTYPE_ constants, partly by range, so a new
// kind's number also decides whether such a trigger starts armed.
const NameValue TRIGGER_KINDS[] = {
    {"TTYPE_UNDEFINED", 0},          {"TTYPE_MANUAL", 1},
    {"TTYPE_LEVEL_START", 2},        {"TTYPE_TIMED", 3},
    {"TTYPE_HLO_IN_REGION", 4},      {"TTYPE_HLO_REACHED_WAYPOINT", 5},
    {"TTYPE_HLO_DEAD", 6},           {"TTYPE_SOUND_STARTED", 7},
    {"TTYPE_SOUND_FINISHED", 8},     {"TTYPE_ACTOR_TALKSTART", 9},
    {"TTYPE_ACTOR_TALKSTOP", 10},    {"TTYPE_STRUCTURE_DESTROYED", 11},
    {"TTYPE_VEHICLE_DESTROYED", 12}, {"TTYPE_FEATURE_DESTROYED", 13},
};

// A name that must resolve and did not: the report, and the value stays.
// The release reporter answers OK, so the event is kept.
void ReportUnresolved(const char* format, const char* name)
{
    // The format must hold exactly one %s for the name. The finished text is then logged as an
    // argument of its own, so a percent sign inside a name is not taken for a format.
    char text[512];
    std::snprintf(text, sizeof text, format, name);
    LogWarning("CEMovieEvent::ReadVariable", "%s", text);
}

// Marks a reference left open on purpose: the callers store -1 without a warning, unlike a name
// that is looked up and not found.
bool IsUndefined(const char* name)
{
    return strcasecmp(name, "UNDEFINED") == 0;
}

// The version of the file an event is read from gates what it reads.
int32_t VersionOf(const CEMovieEvent* event)
{
    // Walks from event to track to scene to movie, which works during reading because each
    // constructor stores its parent. If a link is missing the version is 0, so the event is read
    // by the oldest layout.
    const CEMovieTrack* track = event->m_pTrack;
    const CEMovie* movie = track && track->m_pScene ? track->m_pScene->m_pMovie : nullptr;
    return movie ? movie->m_Version : 0;
}
} // namespace

int32_t LookupMovieParticleKind(const char* name)
{
    return LookupName(PARTICLE_KINDS, name);
}
int32_t LookupMovieExperienceLevel(const char* name)
{
    return LookupName(EXPERIENCE_LEVELS, name);
}
int32_t LookupMovieJoint(const char* name)
{
    return LookupName(JOINTS, name);
}
int32_t LookupMovieKillType(const char* name)
{
    return LookupName(KILL_TYPES, name);
}
int32_t LookupMovieAlertnessLevel(const char* name)
{
    return LookupName(ALERTNESS_LEVELS, name);
}
int32_t LookupMovieVariableKind(const char* name)
{
    return LookupName(VARIABLE_KINDS, name);
}
// The way back from number to name. An unknown number gives the name of the first row, so the
// result is never null.
const char* MovieVariableKindName(int32_t kind)
{
    for (const NameValue& entry : VARIABLE_KINDS)
        if (entry.value == kind)
            return entry.name;
    return VARIABLE_KINDS[0].name;
}
int32_t LookupMovieTriggerKind(const char* name)
{
    return LookupName(TRIGGER_KINDS, name);
}

// ME_NOP is the answer both for the event of that name and for a name that is not in the
// vocabulary; a caller who needs the difference must look at the name itself, as
// CEMovieEvent::Read does.
int32_t LookupMovieEventId(const char* name)
{
    for (int32_t id = 0; id < MOVIE_EVENT_COUNT; ++id)
        if (strcasecmp(GetMovieEventVocabulary(id).fileName, name) == 0)
            return id;
    return ME_NOP;
}

// ---------------------------------------------------------------------------
// Events

CEMovieEvent::CEMovieEvent(CEMovieTrack* track) : m_pTrack(track) {}

CEMovieEvent::~CEMovieEvent()
{
    // An event whose reading stopped early may have no parameters, and then the release routine is
    // not called. The range test guards the index into the routine table.
    if (m_pParams && m_Id >= 0 && m_Id < MOVIE_EVENT_COUNT && g_MovieEventRoutines[m_Id].release)
        g_MovieEventRoutines[m_Id].release(this);
}

// Returns 0 when the text yields no value or the kind is unknown, which fails the whole event. A
// name that parses but finds nothing still returns 1, so one missing object does not cost the
// movie. Each case must consume exactly what the file holds for that kind and version, or all that
// follows is read out of step.
int32_t CEMovieEvent::ReadVariable(char** cursor, int32_t kind, MovieVariable* out)
{
    // Each case fills only one field of the variable. The others, and the kinds that read nothing,
    // rely on this zero.
    std::memset(out, 0, sizeof *out);
    const int32_t version = VersionOf(this);
    char name[TEXT_LABEL_SIZE];
    switch (kind)
    {
    case MEVAR_NOVAR:
        return 1;
    case MEVAR_HLOID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        // The version is tested only after the name has been read, because older files hold a
        // string here as well and the cursor has to pass it.
        if (IsUndefined(name) || version < 9)
        {
            // Files before version 9 name no object: the value names none
            // rather than id 0, which is a real unit.
            out->value = -1;
            return 1;
        }
        // Without a manager the result is the same as for an object that is not found: -1 and a
        // warning.
        out->value = g_pHLOManager ? int32_t(g_pHLOManager->GetIDByKey(HashStringNoCase(name))) : -1;
        if (out->value < 0)
        {
            out->value = -1;
            ReportUnresolved("Unable to find HLO with script name \"%s\"", name);
        }
        return 1;
    case MEVAR_WAYPOINTID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = -1;
        if (!IsUndefined(name))
        {
            out->value = g_pWaypointManager ? g_pWaypointManager->FindIndexByID(HashStringNoCase(name)) : -1;
            if (out->value < 0)
                ReportUnresolved("Unable to find waypoint \"%s\" for event\n\nSetting to NO_WAYPOINT\n",
                                 name);
        }
        return 1;
    case MEVAR_CAMERAID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = -1;
        if (!IsUndefined(name))
        {
            out->value = g_pCameraManager ? g_pCameraManager->FindCamera(HashStringNoCase(name)) : -1;
            if (out->value < 0)
                ReportUnresolved("Unable to find camera \"%s\" for event\n\nSetting to NULL\n", name);
        }
        return 1;
    case MEVAR_REGIONID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = -1;
        if (!IsUndefined(name))
        {
            // Regions are keyed with HashString, while waypoints, cameras and lights use
            // HashStringNoCase. The trigger reader forms its region key in the same way, so the
            // two places must change together.
            out->value = g_pRegionManager ? g_pRegionManager->IndexOf(HashString(name)) : -1;
            if (out->value < 0)
                ReportUnresolved("Unable to find region \"%s\" for event\n\nSetting to NULL\n", name);
        }
        return 1;
    case MEVAR_LIGHTID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = -1;
        if (!IsUndefined(name))
        {
            out->value = g_pLights ? g_pLights->FindLight(HashStringNoCase(name)) : -1;
            if (out->value < 0)
                ReportUnresolved("Unable to find light \"%s\" for event\n\nSetting to NULL\n", name);
        }
        return 1;
    // These names are stored as text and not looked up here. While an event is being read, the
    // scenes further down the file do not exist yet.
    case MEVAR_PANIM:
    case MEVAR_PSCENE:
    case MEVAR_PSOUND:
    case MEVAR_PITEM:
    case MEVAR_SKYPROPERTY:
    case MEVAR_PKEYANIM:
    case MEVAR_SOUNDEVENT:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        CopyName(out->name, sizeof out->name, name, "A name");
        return 1;
    case MEVAR_COLOUR:
    case MEVAR_RGBACOLOUR:
    case MEVAR_COUNT:
    case MEVAR_VEHICLEPOS:
    case MEVAR_TEXTRENDERER:
    case MEVAR_EXPLOSIONTYPE:
    case MEVAR_ENABLE:
    case MEVAR_PRIORITY:
    case MEVAR_SOUNDEVENTID:
    case MEVAR_HASPOSITION:
        return ReadInt(cursor, &out->value) ? 1 : 0;
    case MEVAR_STRINGID:
        // The number is consumed in every version, but before version 11 it is thrown away and
        // replaced by 0.
        if (!ReadInt(cursor, &out->value))
            return 0;
        if (version < 11)
        {
            LogWarning("CEMovieEvent::ReadVariable",
                       "Obsolete movie version,  please re-export from editor\n\nSetting to NULL_LOCSTR");
            out->value = 0;
        }
        return 1;
    case MEVAR_NOINERTIA:
        // Files before version 5 have no such field, so nothing is read and the value stays 0.
        // Reading here anyway would swallow the value that follows.
        if (version < 5)
            return 1;
        return ReadInt(cursor, &out->value) ? 1 : 0;
    case MEVAR_HOLDLASTFRAME:
        // Also absent from older files, here before version 6, but the default is 1 rather than
        // the zero left by the memset.
        if (version < 6)
        {
            out->value = 1;
            return 1;
        }
        return ReadInt(cursor, &out->value) ? 1 : 0;
    case MEVAR_DURATION:
    case MEVAR_SPEED:
    case MEVAR_POSX:
    case MEVAR_POSY:
    case MEVAR_POSZ:
    case MEVAR_ROTX:
    case MEVAR_ROTY:
    case MEVAR_ROTZ:
    case MEVAR_HOURS:
    case MEVAR_MINUTES:
    case MEVAR_SECONDS:
    case MEVAR_DISTANCE:
    case MEVAR_WIDTH:
    case MEVAR_HEIGHT:
        // These kinds land in number, not value, and ReadFloat has held them between -1000000 and
        // 1000000.
        return ReadFloat(cursor, &out->number) ? 1 : 0;
    case MEVAR_PARTICLEID:
        if (!ReadWord(cursor, name, sizeof name))
            return 0;
        // An unknown particle name gives -1 without a warning. The name is read as a plain word,
        // so quotes around it would become part of it and the lookup would fail.
        out->value = LookupMovieParticleKind(name);
        return 1;
    case MEVAR_EXPLEVEL:
    case MEVAR_JOINT:
    case MEVAR_KILLTYPE:
    case MEVAR_ALERTNESSLEVEL:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = kind == MEVAR_EXPLEVEL   ? LookupMovieExperienceLevel(name)
                     : kind == MEVAR_JOINT    ? LookupMovieJoint(name)
                     : kind == MEVAR_KILLTYPE ? LookupMovieKillType(name)
                                              : LookupMovieAlertnessLevel(name);
        return 1;
    case MEVAR_MOVEMENTSTATE:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        // A name that is no state of the movement rules keeps -1.
        out->value =
            g_pEMovieManager ? g_pEMovieManager->GetRuleSetLookup().Find(HashStringNoCase(name)) : -1;
        return 1;
    case MEVAR_EFFECTSPRITE:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        out->value = g_pEMovieManager
                         ? g_pEMovieManager->GetEffectSpriteLookup().Position(HashStringNoCase(name))
                         : -1;
        return 1;
    case MEVAR_INSTANCEID:
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        // The result is a pointer, null when the instance or the environment is missing, and no
        // warning is logged.
        out->pointer = g_pEnvironment ? g_pEnvironment->FindInstance(name) : nullptr;
        return 1;
    case MEVAR_PARTICLEEMITTER:
    {
        if (!ReadString(cursor, name, sizeof name))
            return 0;
        const uint32_t key = HashString(name);
        // The event keeps the hash of the name, not an index as for waypoints or lights.
        out->value = int32_t(key);
        if (key == 0xFFFFFFFFu || !g_pEmitterManager || !g_pEmitterManager->FindEmitter(key))
            ReportUnresolved("Unable to find particle emitter \"%s\" for event\n\nSetting to NULL\n", name);
        return 1;
    }
    default:
        // An unknown kind does not tell how much text its value takes, so there is no way to skip
        // it and the read fails.
        return 0;
    }
}

// Reads the fields by position: label, name, flags from version 1, one more number from version 4
// and another from version 7, two times, the kind words, then the values. On 0 the event is only
// partly filled and the caller deletes it.
int32_t CEMovieEvent::Read(char** cursor)
{
    char name[TEXT_LABEL_SIZE];
    if (!SkipLabel(cursor) || !ReadString(cursor, name, sizeof name))
        return 0;
    m_Id = LookupMovieEventId(name);
    // Tells a genuine no-operation from an unrecognised name. The name ME_NOP gives the id ME_NOP
    // and known true; a name missing from the vocabulary gives the same id but known false.
    const bool known = m_Id != ME_NOP || strcasecmp(name, "ME_NOP") == 0;
    const int32_t version = VersionOf(this);
    int32_t value = 0;
    if (version >= 1)
    {
        if (!ReadInt(cursor, &value))
            return 0;
        m_Flags = uint32_t(value);
    }
    // This number and the next are read only to move the cursor past them. They reuse value, which
    // is possible because the flags have already been stored.
    if (version >= 4 && !ReadInt(cursor, &value))
        return 0;
    if (version >= 7 && !ReadInt(cursor, &value))
        return 0;
    if (!ReadFloat(cursor, &m_Time) || !ReadFloat(cursor, &m_Second))
        return 0;
    // The file lists a kind word for each value position. The words have to be consumed for known
    // events too, although only unknown events use them.
    int32_t fileKinds[MOVIE_EVENT_VALUES] = {};
    for (int32_t& kind : fileKinds)
    {
        char word[TEXT_LABEL_SIZE];
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        kind = LookupMovieVariableKind(word);
    }
    // The values follow the kinds the event itself reads; an event this game
    // does not know is read by the kinds its file names, so that what follows
    // it stays in step, and is then kept as a no-operation.
    const MovieEventVocabulary& vocabulary = GetMovieEventVocabulary(m_Id);
    if (!known)
        LogWarning("CEMovieEvent::Read", "unknown event \"%s\" at %.3f s: its values are skipped", name,
                   m_Time);
    MovieVariable values[MOVIE_EVENT_VALUES];
    for (int32_t position = 0; position < MOVIE_EVENT_VALUES; ++position)
    {
        const int32_t kind = known ? vocabulary.kinds[position] : fileKinds[position];
        // A kind word missing from the table gives -1. Its slot is zeroed and no text is read,
        // since ReadVariable would answer 0 and fail the whole event.
        if (!known && kind < 0)
        {
            std::memset(&values[position], 0, sizeof values[position]);
            continue;
        }
        if (!ReadVariable(cursor, kind, &values[position]))
            return 0;
    }
    // The values live in this function's frame, so an allocate routine must copy whatever the
    // event needs later. An unknown event skips this step and its values are dropped.
    if (known && g_MovieEventRoutines[m_Id].allocate)
        g_MovieEventRoutines[m_Id].allocate(this, values);
    return 1;
}

// Runs the event at once. The routines take a timed callback record, so a zeroed one is built with
// the event's address in its object word. The record ends with this call, so a routine must not
// keep a pointer to it.
void CEMovieEvent::Execute()
{
    TimedCallbackRecord record{};
    record.kind = 100;
    record.userWords[TIMED_RECORD_OBJECT_WORD] = reinterpret_cast<intptr_t>(this);
    record.userWords[TIMED_RECORD_VALUE_WORD] = 0;
    if (m_Id >= 0 && m_Id < MOVIE_EVENT_COUNT && g_MovieEventRoutines[m_Id].execute)
        g_MovieEventRoutines[m_Id].execute(&record);
}

// ---------------------------------------------------------------------------
// Tracks and scenes

CEMovieTrack::CEMovieTrack(CEMovieScene* scene, const char* name) : m_pScene(scene)
{
    // Null selects the placeholder name. Track::Read normally replaces it with the name from the
    // file.
    std::snprintf(m_Name, sizeof m_Name, "%s", name ? name : UNNAMED);
}

CEMovieTrack::~CEMovieTrack()
{
    while (CEMovieEvent* event = m_pEvents)
    {
        // The head moves on before the delete, because the event's own next pointer cannot be read
        // afterwards.
        m_pEvents = event->m_pNext;
        TrackedDelete("CEMovieTrack::~CEMovieTrack", event);
    }
}

// Keeps the list ordered by time and takes ownership of the event, whose m_Time must already be
// set. Events of equal time keep their order of insertion: with 1, 2, 2, 5 in the list, a new 2
// goes after both others. Working on the link rather than the node makes an empty list and a new
// head need no special case.
void CEMovieTrack::InsertEvent(CEMovieEvent* event)
{
    CEMovieEvent** link = &m_pEvents;
    while (*link && !((*link)->m_Time > event->m_Time))
        link = &(*link)->m_pNext;
    event->m_pNext = *link;
    *link = event;
    event->m_pTrack = this;
    ++m_EventCount;
}

// Can be called repeatedly on one track, as CEMovieScene::Read does: the events of all blocks
// merge into one time order, and the name is that of the last block. On failure the events already
// inserted stay, and the caller decides what becomes of the track.
int32_t CEMovieTrack::Read(char** cursor)
{
    char name[TEXT_LABEL_SIZE];
    int32_t count = 0;
    if (!SkipLabel(cursor) || !ReadString(cursor, name, sizeof name) || !ReadInt(cursor, &count))
        return 0;
    CopyName(m_Name, sizeof m_Name, name, "A track name");
    for (int32_t i = 0; i < count; ++i)
    {
        // The track is handed over at construction, not just on insertion, because reading the
        // event needs the file's version, which is reached through its track.
        CEMovieEvent* event = TrackedNew<CEMovieEvent>("CEMovieTrack::Read", MEMCAT_DEFAULT, this).release();
        if (!event)
            return 0;
        if (!event->Read(cursor))
        {
            LogError("CEMovieTrack::Read", "track \"%s\": event %d of %d cannot be read", m_Name, i + 1,
                     count);
            // The event is not in the list yet, so the track's destructor would not find it; it
            // has to be deleted here.
            TrackedDelete("CEMovieTrack::Read", event);
            return 0;
        }
        InsertEvent(event);
    }
    return 1;
}

CEMovieScene::CEMovieScene(CEMovie* movie, const char* name) : m_pMovie(movie)
{
    std::snprintf(m_Name, sizeof m_Name, "%s", name ? name : UNNAMED);
}

CEMovieScene::~CEMovieScene()
{
    while (CEMovieTrack* track = m_pTracks)
    {
        m_pTracks = track->m_pNext;
        TrackedDelete("CEMovieScene::~CEMovieScene", track);
    }
}

// Appends at the end and returns the track, which the scene owns, or null if it cannot be
// allocated.
CEMovieTrack* CEMovieScene::AddTrack(const char* name)
{
    CEMovieTrack* track =
        TrackedNew<CEMovieTrack>("CEMovieScene::AddTrack", MEMCAT_DEFAULT, this, name).release();
    if (!track)
        return nullptr;
    CEMovieTrack** link = &m_pTracks;
    while (*link)
        link = &(*link)->m_pNext;
    *link = track;
    ++m_TrackCount;
    return track;
}

// Unlinks and deletes, so the caller's pointer is dead afterwards. A track that is not in this
// scene is left alone.
void CEMovieScene::RemoveTrack(CEMovieTrack* track)
{
    for (CEMovieTrack** link = &m_pTracks; *link; link = &(*link)->m_pNext)
        if (*link == track)
        {
            *link = track->m_pNext;
            --m_TrackCount;
            TrackedDelete("CEMovieScene::RemoveTrack", track);
            return;
        }
}

int32_t CEMovieScene::Read(char** cursor)
{
    char name[TEXT_LABEL_SIZE];
    int32_t count = 0;
    if (!SkipLabel(cursor) || !ReadString(cursor, name, sizeof name) || !ReadInt(cursor, &count))
        return 0;
    CopyName(m_Name, sizeof m_Name, name, "A scene name");
    // A scene without tracks is valid: it keeps its name and an empty track list.
    if (count <= 0)
        return 1;
    // Every track block of a scene is read into its one track.
    CEMovieTrack* track = AddTrack(nullptr);
    if (!track)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        if (!track->Read(cursor))
        {
            // Since all blocks share the track, one bad block also discards the events of the
            // blocks before it. CEMovie::ReadText then removes the scene as well.
            RemoveTrack(track);
            return 0;
        }
    return 1;
}

// ---------------------------------------------------------------------------
// Triggers

uint32_t ResolveTriggerSubject(const char* word, CHLO** object)
{
    *object = nullptr;
    static const NameValue SUBJECTS[] = {
        {"<Current_Player_Hlo>", int32_t(TRIGGER_CURRENT_PLAYER)},
        {"<Any_Player_Hlo>", int32_t(TRIGGER_ANY_PLAYER)},
        {"<Any_Enemy_Hlo>", int32_t(TRIGGER_ANY_ENEMY)},
        {"<Any_Hlo>", int32_t(TRIGGER_ANY)},
    };
    // LookupName gives -1 for a word that is none of these, so the flag values must be positive
    // for the test below to tell them apart. Any other word is taken as the name of one object,
    // reported through the pointer with a returned 0.
    const int32_t flags = LookupName(SUBJECTS, word);
    if (flags > 0)
        return uint32_t(flags);
    *object = g_pHLOManager ? g_pHLOManager->FindByKey(HashStringNoCase(word)) : nullptr;
    if (!*object)
        LogWarning("CEMovieTrigger::Read", "no placed object is named \"%s\"; the trigger never passes",
                   word);
    return 0;
}

// Reads name, kind and flags, then the fields that this kind adds. Nothing in the text marks the
// end of a trigger, so each case must take exactly its own fields. A kind word not in the table
// gives -1, adds no fields and leaves the trigger unarmed.
int32_t CEMovieTrigger::Read(char** cursor)
{
    char name[TEXT_LABEL_SIZE];
    char word[TEXT_LABEL_SIZE];
    int32_t flags = 0;
    if (!ReadString(cursor, name, sizeof name) || !ReadWord(cursor, word, sizeof word) ||
        !ReadInt(cursor, &flags))
        return 0;
    nameKey = HashStringNoCase(name);
    kind = LookupMovieTriggerKind(word);
    // The flags from the file last only for kinds without a subject. The others overwrite them
    // with the answer of ResolveTriggerSubject, which is 0 when a single object is named.
    subjectFlags = uint32_t(flags);
    int32_t ignored = 0;
    switch (kind)
    {
    case TTYPE_TIMED:
        if (!ReadFloat(cursor, &seconds))
            return 0;
        break;
    case TTYPE_HLO_IN_REGION:
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        // The subject has to be resolved before the next read, which reuses the same word buffer.
        subjectFlags = ResolveTriggerSubject(word, &subject);
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        region = HashString(word);
        break;
    case TTYPE_HLO_REACHED_WAYPOINT:
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        subjectFlags = ResolveTriggerSubject(word, &subject);
        if (!ReadWord(cursor, word, sizeof word) || !ReadFloat(cursor, &radius))
            return 0;
        // Reading the radius does not touch the word buffer, so it still holds the waypoint's
        // name. A waypoint that is not found gives -1 without a warning.
        waypoint = g_pWaypointManager ? g_pWaypointManager->FindIndexByID(HashStringNoCase(word)) : -1;
        break;
    case TTYPE_HLO_DEAD:
    case TTYPE_STRUCTURE_DESTROYED:
    case TTYPE_VEHICLE_DESTROYED:
    case TTYPE_FEATURE_DESTROYED:
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        subjectFlags = ResolveTriggerSubject(word, &subject);
        break;
    case TTYPE_SOUND_STARTED:
    case TTYPE_SOUND_FINISHED:
        // The number is read to keep the cursor in step and is not stored.
        if (!ReadInt(cursor, &ignored))
            return 0;
        break;
    case TTYPE_ACTOR_TALKSTART:
    case TTYPE_ACTOR_TALKSTOP:
        if (!ReadWord(cursor, word, sizeof word))
            return 0;
        subjectFlags = ResolveTriggerSubject(word, &subject);
        if (!ReadInt(cursor, &soundEvent))
            return 0;
        break;
    default:
        break;
    }
    // Going by the numbers in TRIGGER_KINDS, kinds 1 to 6 and 9 to 13 start armed. Undefined, the
    // two sound kinds 7 and 8, and an unknown kind of -1 do not.
    armed = (kind >= TTYPE_MANUAL && kind <= TTYPE_HLO_DEAD) ||
                    (kind >= TTYPE_ACTOR_TALKSTART && kind <= TTYPE_FEATURE_DESTROYED)
                ? 1
                : 0;
    fired = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// The movie

CEMovie::CEMovie()
{
    std::snprintf(m_Name, sizeof m_Name, "%s", UNNAMED);
    // The key comes from the callback ring, so the ring has to exist before a movie is created for
    // this assignment to happen.
    if (g_pTimedCallbackRing)
        m_Key = g_pTimedCallbackRing->NextKey();
}

CEMovie::~CEMovie()
{
    // Called first, while the movie still has its scenes and events; after the loop below it would
    // be empty.
    ReleaseMovieLoopedSounds(this);
    while (CEMovieScene* scene = m_pScenes)
    {
        m_pScenes = scene->m_pNext;
        TrackedDelete("CEMovie::~CEMovie", scene);
    }
}

// Appends, so the list keeps the file's order and m_pScenes stays the first scene, which the
// default binding starts. The movie owns the scene; null means that the allocation failed.
CEMovieScene* CEMovie::AddScene(const char* name)
{
    CEMovieScene* scene = TrackedNew<CEMovieScene>("CEMovie::AddScene", MEMCAT_DEFAULT, this, name).release();
    if (!scene)
        return nullptr;
    CEMovieScene** link = &m_pScenes;
    while (*link)
        link = &(*link)->m_pNext;
    *link = scene;
    ++m_SceneCount;
    return scene;
}

void CEMovie::RemoveScene(CEMovieScene* scene)
{
    for (CEMovieScene** link = &m_pScenes; *link; link = &(*link)->m_pNext)
        if (*link == scene)
        {
            *link = scene->m_pNext;
            --m_SceneCount;
            // The scene is about to be deleted, so the current scene must not go on pointing at
            // it.
            if (m_pCurrentScene == scene)
                m_pCurrentScene = nullptr;
            TrackedDelete("CEMovie::RemoveScene", scene);
            return;
        }
}

// Case is ignored and the first match wins, so a later scene with the same name cannot be reached
// this way.
CEMovieScene* CEMovie::FindScene(const char* name) const
{
    if (!name)
        return nullptr;
    for (CEMovieScene* scene = m_pScenes; scene; scene = scene->m_pNext)
        if (strcasecmp(scene->m_Name, name) == 0)
            return scene;
    return nullptr;
}

// Gives the first bound trigger of the manual kind, in binding order. A null scene matches any
// binding; otherwise the binding must belong to that scene.
CEMovieTrigger* CEMovie::FindManualTrigger(const CEMovieScene* scene) const
{
    for (int32_t i = 0; i < m_BindingCount; ++i)
    {
        const CEMovieBinding& binding = m_pBindings[i];
        if (binding.trigger && binding.trigger->kind == TTYPE_MANUAL && (!scene || binding.scene == scene))
            return binding.trigger;
    }
    return nullptr;
}

// Gives a file from before version 10 one armed manual trigger bound to its first scene, so that
// FindManualTrigger has something to return. It has to run after the scenes are read, because it
// takes the head of their list.
void CEMovie::SetDefaultTriggers()
{
    m_pTriggers = TrackedNewArray<CEMovieTrigger>("CEMovie::ReadTriggers", MEMCAT_DEFAULT, 1);
    m_TriggerCount = m_pTriggers ? 1 : 0;
    if (m_pTriggers)
    {
        m_pTriggers[0].kind = TTYPE_MANUAL;
        m_pTriggers[0].armed = 1;
    }
    m_pBindings = TrackedNewArray<CEMovieBinding>("CEMovie::ReadTriggerBindings", MEMCAT_DEFAULT, 1);
    m_BindingCount = m_pBindings ? 1 : 0;
    if (m_pBindings)
    {
        m_pBindings[0].trigger = m_pTriggers ? &m_pTriggers[0] : nullptr;
        m_pBindings[0].scene = m_pScenes;
    }
}

int32_t CEMovie::ReadTriggers(char** cursor)
{
    int32_t count = 0;
    // A section that is missing or has no readable count is treated like a count of 0: the movie
    // gets a single armed manual trigger.
    if (!SkipLabel(cursor) || !ReadInt(cursor, &count))
        count = 0;
    if (count <= 0)
    {
        m_pTriggers = TrackedNewArray<CEMovieTrigger>("CEMovie::ReadTriggers", MEMCAT_DEFAULT, 1);
        m_TriggerCount = m_pTriggers ? 1 : 0;
        if (m_pTriggers)
        {
            m_pTriggers[0].kind = TTYPE_MANUAL;
            m_pTriggers[0].armed = 1;
        }
        return 1;
    }
    // A trigger is a name, a kind and its flags at least.
    count = RecordsTheTextHolds(*cursor, count, 6);
    m_pTriggers = TrackedNewArray<CEMovieTrigger>("CEMovie::ReadTriggers", MEMCAT_DEFAULT, size_t(count));
    if (!m_pTriggers)
        return 1;
    // The count grows only after a trigger has been read completely, and the rest of the array is
    // never counted. If the third of five fails, the count is 2 and reading stops, since the
    // cursor no longer stands at the start of a trigger.
    m_TriggerCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!m_pTriggers[i].Read(cursor))
        {
            LogError("CEMovie::ReadTriggers", "movie \"%s\": trigger %d of %d cannot be read", m_Name, i + 1,
                     count);
            break;
        }
        m_TriggerCount = i + 1;
    }
    return 1;
}

// Needs the scenes and the triggers to be in place, as it looks up both by name. The bindings
// point into the trigger array, so that array must not be moved or replaced while they are in use.
int32_t CEMovie::ReadTriggerBindings(char** cursor)
{
    int32_t count = 0;
    if (!SkipLabel(cursor) || !ReadInt(cursor, &count))
        count = 0;
    if (count <= 0)
    {
        m_pBindings = TrackedNewArray<CEMovieBinding>("CEMovie::ReadTriggerBindings", MEMCAT_DEFAULT, 1);
        m_BindingCount = m_pBindings ? 1 : 0;
        if (m_pBindings)
        {
            // The count is tested and not the array pointer, because the array can exist without
            // one trigger that was read completely.
            m_pBindings[0].trigger = m_TriggerCount > 0 ? &m_pTriggers[0] : nullptr;
            m_pBindings[0].scene = m_pScenes;
            // A movie without scenes or triggers has nothing to bind.
            if (!m_pBindings[0].trigger || !m_pBindings[0].scene)
                m_BindingCount = 0;
        }
        return 1;
    }
    // A binding is two names.
    count = RecordsTheTextHolds(*cursor, count, 4);
    m_pBindings =
        TrackedNewArray<CEMovieBinding>("CEMovie::ReadTriggerBindings", MEMCAT_DEFAULT, size_t(count));
    if (!m_pBindings)
        return 1;
    m_BindingCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        char sceneName[TEXT_LABEL_SIZE];
        char triggerName[TEXT_LABEL_SIZE];
        if (!ReadString(cursor, sceneName, sizeof sceneName) ||
            !ReadString(cursor, triggerName, sizeof triggerName))
        {
            LogError("CEMovie::ReadTriggerBindings", "movie \"%s\": binding %d of %d cannot be read", m_Name,
                     i + 1, count);
            break;
        }
        CEMovieScene* scene = FindScene(sceneName);
        CEMovieTrigger* trigger = nullptr;
        // The name has to be hashed the same way as in CEMovieTrigger::Read, since only the keys
        // are compared. If two triggers share a key, the first one is bound.
        const uint32_t key = HashStringNoCase(triggerName);
        for (int32_t t = 0; t < m_TriggerCount && !trigger; ++t)
            if (m_pTriggers[t].nameKey == key)
                trigger = &m_pTriggers[t];
        // A binding needs both its scene and its trigger to start anything.
        if (!scene || !trigger)
        {
            LogWarning(
                "CEMovie::ReadTriggerBindings",
                "movie \"%s\": the binding of scene \"%s\" to trigger \"%s\" finds no %s; it is left out",
                m_Name, sceneName, triggerName, !scene ? "scene" : "trigger");
            continue;
        }
        // Stored at the running count and not at i, so bindings that are left out leave no gaps:
        // if the second of three is dropped, the third goes to index 1.
        m_pBindings[m_BindingCount].scene = scene;
        m_pBindings[m_BindingCount].trigger = trigger;
        ++m_BindingCount;
    }
    return 1;
}

// Runs the end routine of each event that has one. ReadText calls this after the scenes, triggers
// and bindings are complete, so a routine can find any scene of the movie, including those later
// in the file than its event.
void CEMovie::ResolveSceneEvents()
{
    for (CEMovieScene* scene = m_pScenes; scene; scene = scene->m_pNext)
        for (CEMovieTrack* track = scene->m_pTracks; track; track = track->m_pNext)
            for (CEMovieEvent* event = track->m_pEvents; event; event = event->m_pNext)
                if (event->m_Id >= 0 && event->m_Id < MOVIE_EVENT_COUNT &&
                    g_MovieEventRoutines[event->m_Id].end)
                    g_MovieEventRoutines[event->m_Id].end(this, event);
}

// Returns 1 for a movie read to its last scene. On 0 the complete scenes before the failure stay
// in the movie, but it gets no triggers or bindings and no end routine is run. Trouble in the
// trigger section alone does not change the result.
int32_t CEMovie::ReadText(char* text, const char* fileName)
{
    // Every file is read with its own version; one without a version line
    // is read as the oldest.
    m_Version = 0;
    // The cursor moves this function's own copy of the pointer; the caller still holds the start
    // of the buffer, which it needs to free it.
    char** cursor = &text;
    char word[TEXT_LABEL_SIZE];
    // The first word is either VERSION or the label in front of the movie's name. In the second
    // case that label is now consumed and reading goes straight on to the name.
    int32_t ok = ReadWord(cursor, word, sizeof word) ? 1 : 0;
    if (ok && strcasecmp(word, "VERSION") == 0)
    {
        int32_t flags = 0;
        ok = ReadInt(cursor, &m_Version) ? 1 : 0;
        if (ok && m_Version >= 12)
        {
            ok = SkipLabel(cursor) && ReadInt(cursor, &flags) ? 1 : 0;
            m_Flags = uint32_t(flags);
        }
        if (ok && m_Version >= 2)
        {
            char value[TEXT_LABEL_SIZE];
            // The version is tested before ReadWord, so an older file does not lose a word that
            // belongs to the next field. The locale file's name is read only to pass over it.
            if (m_Version >= 3 && ReadWord(cursor, word, sizeof word) && std::strcmp(word, "LOCALEFILE") == 0)
                ReadString(cursor, value, sizeof value);
            // The sound manager is tested last, after the bank's name has been read, so the text
            // stays in step even without one.
            if (m_Version >= 13 && ReadWord(cursor, word, sizeof word) &&
                std::strcmp(word, "SOUNDBANK") == 0 && ReadString(cursor, value, sizeof value) &&
                g_pSoundManager)
                m_pSoundBank = g_pSoundManager->LoadSoundBank(value, 1);
            // Before version 12 this setting is a labelled number of its own; from then on it is a
            // bit of the flags read above and takes no text here.
            if (m_Version < 12)
                ok = SkipLabel(cursor) && ReadInt(cursor, &m_UseInitialCamera) ? 1 : 0;
            else
                m_UseInitialCamera = (m_Flags & EMOVIE_INITIAL_CAMERA) ? 1 : 0;
            m_pInitialCamera = nullptr;
            // The camera's name is consumed before m_UseInitialCamera is tested, so the fields
            // behind it are found whether or not the camera is used.
            if (ok && ReadWord(cursor, word, sizeof word) && std::strcmp(word, "INITCAMERAID") == 0 &&
                ReadString(cursor, value, sizeof value) && m_UseInitialCamera &&
                std::strcmp(value, "NO_CAMERA") != 0)
            {
                m_pInitialCamera = g_pEnvironment ? g_pEnvironment->FindInstance(value) : nullptr;
                if (!m_pInitialCamera)
                    LogWarning("CEMovie::Read", "Failed to find camera \"%s\",  setting to NULL", value);
            }
            // Split by version like the camera setting: a labelled number before version 12, bit 0
            // of the flags from then on.
            if (ok && m_Version < 12)
                ok = SkipLabel(cursor) && ReadInt(cursor, &m_SecondHeaderFlag) ? 1 : 0;
            else
                m_SecondHeaderFlag = int32_t(m_Flags & 1u);
            if (ok)
                ok = SkipLabel(cursor) && ReadFloat(cursor, &m_HeaderFloats[0]) &&
                             ReadFloat(cursor, &m_HeaderFloats[1]) && ReadFloat(cursor, &m_HeaderFloats[2])
                         ? 1
                         : 0;
            // The file gives only the first three numbers; the fourth is fixed.
            m_HeaderFloats[3] = 1.0f;
        }
        // After a version header the label in front of the movie's name is still unread and has to
        // be passed over.
        if (ok)
            ok = SkipLabel(cursor) ? 1 : 0;
    }
    char name[256];
    int32_t sceneCount = 0;
    if (ok)
        ok = ReadString(cursor, name, sizeof name) && ReadInt(cursor, &sceneCount) ? 1 : 0;
    if (ok)
        std::snprintf(m_Name, sizeof m_Name, "%s", name);
    // Nothing is allocated from the count, so one that is too large simply fails at the end of the
    // text. The test of ok stops the loop at the first bad scene, because the cursor is then
    // somewhere inside it.
    for (int32_t i = 0; ok && i < sceneCount; ++i)
    {
        CEMovieScene* scene = AddScene(nullptr);
        if (!scene || !scene->Read(cursor))
        {
            LogError("CEMovie::Read", "%s: scene %d of %d cannot be read; the movie keeps the %d before it",
                     fileName, i + 1, sceneCount, i);
            // The scene was linked in before it was read, so a partly read one must be taken out
            // again.
            if (scene)
                RemoveScene(scene);
            ok = 0;
        }
    }
    if (ok)
    {
        if (m_Version >= 10)
        {
            // The order matters: bindings look up their triggers by name, so the triggers must be
            // there first, and both need the finished scene list.
            ReadTriggers(cursor);
            ReadTriggerBindings(cursor);
        }
        else
            SetDefaultTriggers();
        ResolveSceneEvents();
        for (CEMovieScene* scene = m_pScenes; scene; scene = scene->m_pNext)
        {
            // The first scene of each name is kept, ignoring case. A movie without such a scene
            // leaves the pointer as it was.
            if (!m_pInitialiseScene && strcasecmp(scene->m_Name, "Initialise") == 0)
                m_pInitialiseScene = scene;
            if (!m_pFinishedScene && strcasecmp(scene->m_Name, "Finished") == 0)
                m_pFinishedScene = scene;
        }
    }
    else if (sceneCount == 0 && m_SceneCount == 0)
        LogError("CEMovie::Read", "%s: the movie's header cannot be read", fileName);
    return ok;
}

// Looks in the movie folder first and only then in the folder of the current language, so a file
// in the former hides one of the same name in the latter. Returns 0 if neither has it, otherwise
// the result of ReadText.
int32_t CEMovie::Read(const char* fileName)
{
    if (!fileName)
        return 0;
    char path[512];
    char* text = nullptr;
    int32_t length = 0;
    int32_t found = 0;
    // snprintf returns the length that the whole path needs, so 512 or more means it was cut. Such
    // a path counts as not found, rather than opening whatever the shortened name happens to
    // match.
    if (std::snprintf(path, sizeof path, "%s%s", MOVIE_FOLDER, fileName) < int(sizeof path))
        found = FileExists(path) && loadFile(path, &text, &length, nullptr, MEMCAT_DEFAULT);
    if (!found)
    {
        // Without a locale, language 0 is used. The parts of the path are joined with nothing
        // between them, so the language folder has to bring its own separator.
        const char* folder = getLanguageFolder(g_pLocale ? g_pLocale->m_CurrentLanguage : 0);
        if (folder &&
            std::snprintf(path, sizeof path, "%s%s%s", MOVIE_FOLDER, folder, fileName) < int(sizeof path))
            found = FileExists(path) && loadFile(path, &text, &length, nullptr, MEMCAT_DEFAULT);
    }
    if (!found || !text)
        return 0;
    const int32_t result = ReadText(text, fileName);
    // The text can go now: names were copied into fields and the other values converted, so the
    // movie keeps no pointer into it.
    TrackedDeleteArray("CEMovie::Read", text);
    return result;
}

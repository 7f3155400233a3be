// The script functions that act on the world as a whole: the level's damage
// zones (and their pass in the level frame), explosions, the lights and
// their effects, the fog and the sky records a sequence applies, the master
// volume, and the world buffer that keeps every soldier's place.

#include "script/ScriptWorld.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "anim/AnimInstance.h"
#include "game/mission/LevelInformation.h"
#include "render/Colour.h"
#include "render/lights/Lights.h"
#include "routing/WaypointManager.h"
#include "script/CutSceneControl.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"

#include <vector>

namespace
{
// An explosion set off at a unit hurts round it and shakes what it hits.
constexpr uint32_t EXPLOSION_AT_UNIT_FLAGS = 0x25B0A;
constexpr int32_t PLAYER_CONTROLLED_QUERY = 1;
constexpr int SKY_FILE_CATEGORY = 15;

// Owned here: Script_SaveWorldBuffer makes the array and ReleaseWorldBuffer frees it. The count is
// 0 whenever no soldier is stored.
WorldBufferRecord* s_WorldBuffer = nullptr;
int32_t s_WorldBufferCount = 0;

// The records are handed out in order: the cursor is the index of the next unused one and goes
// back to 0 only when all are freed.
SkySettings* s_SkyRecords = nullptr;
int32_t s_SkyRecordCount = 0;
int32_t s_SkyRecordCursor = 0;
SkySettings* s_SkyBackup = nullptr;

// Checks the light number and returns the whole light set, not the light, since callers use it
// with the same number. Null, after a warning in the caller's name, means that the light or the
// set is missing.
CLights* Lights(int32_t index, const char* caller)
{
    if (!g_pLights || !g_pLights->GetLight(index))
    {
        LogWarning(caller, "light %d does not exist", int(index));
        return nullptr;
    }
    return g_pLights;
}

// On a missing waypoint out is left untouched, so callers must test the result before they use the
// position.
int32_t WaypointPosition(int32_t waypoint, FVEC3& out, const char* caller)
{
    if (!g_pWaypointManager || !g_pWaypointManager->GetWaypoint(waypoint))
    {
        LogWarning(caller, "waypoint %d does not exist", int(waypoint));
        return 0;
    }
    out = g_pWaypointManager->GetPosition(waypoint);
    return 1;
}

// Visits the active soldiers of all sides first, then the inactive ones. The next pointer is read
// after the function has run, so the function must not delete the soldier or move him to another
// list.
template <class F> void ForEachSoldierList(F function)
{
    CHLOManager* manager = g_pHLOManager;
    if (!manager || manager->typeCount <= HLOTYPE_GRUNT)
        return;
    for (int32_t inactive = 0; inactive < 2; ++inactive)
        for (int32_t side = 0; side < manager->sideCount; ++side)
            for (CHLO* object = inactive ? manager->GetFirstInactive(side, HLOTYPE_GRUNT)
                                         : manager->GetFirstActive(side, HLOTYPE_GRUNT);
                 object; object = object->next)
                function(object);
}

FVEC3 InstanceWorldPosition(const CEnvInstance* instance)
{
    FVEC3 position;
    instance->GetPosition(position);
    return position;
}

CColour ColourOf(uint32_t argb)
{
    CColour colour;
    colour.FromARGB(argb);
    return colour;
}

// Afterwards count and cursor are both 0, which makes Script_LoadSkyInit refuse until the next
// backup. Pointers handed to scripts earlier no longer point at live records.
void FreeSkyRecords()
{
    TrackedDeleteArray({"MovieEnd"}, s_SkyRecords);
    TrackedDelete({"MovieEnd"}, s_SkyBackup);
    s_SkyRecordCount = 0;
    s_SkyRecordCursor = 0;
}
} // namespace

// ---- Damage zones ----

extern "C" void Script_SetDamageZoneActive(int32_t zone, int32_t value)
{
    DamageZone* entry = g_pLevelInformation ? g_pLevelInformation->GetDamageZone(uint32_t(zone)) : nullptr;
    if (!entry || zone < 0)
    {
        LogWarning("SetDamageZoneActive", "damage zone %d does not exist", int(zone));
        return;
    }
    // Stored as given, but ApplyDamageZones takes only 1 as active: a value of 2 leaves the zone
    // without effect.
    entry->active = value;
}

// The soldiers are taken from the lists before any is hurt: a gibbed soldier
// leaves his side's active list while the pass runs. A soldier inside several
// active zones is hurt by the first of them that takes him, once a frame.
void ApplyDamageZones()
{
    CLevelInformation* info = g_pLevelInformation;
    CHLOManager* manager = g_pHLOManager;
    if (!info || !manager || info->GetDamageZoneCount() == 0 || manager->typeCount <= HLOTYPE_GRUNT)
        return;
    std::vector<CHLOGrunt*> soldiers;
    for (int32_t side = 0; side < manager->sideCount && side < 3; ++side)
        manager->ForEachActive(side, HLOTYPE_GRUNT,
                               [&soldiers](CHLO* object)
                               { soldiers.push_back(static_cast<CHLOGrunt*>(object)); });
    // Without a game clock the delta is 0: hits by rate come out as 0, while gibbing and outright
    // death still happen.
    const float delta = g_pGameClock ? g_pGameClock->GetFrameDelta() : 0.0f;
    for (CHLOGrunt* soldier : soldiers)
    {
        // The vector is a snapshot, so a soldier in it can have gone inactive while an earlier one
        // was being hurt.
        if (!soldier->IsActive())
            continue;
        const int32_t player = soldier->QueryState(PLAYER_CONTROLLED_QUERY);
        // A player's soldier stays in the pass at zero health until he is really dead; any other
        // needs health above 0.
        if (!((player && !soldier->IsReallyDead()) || soldier->health > 0.0f))
            continue;
        for (uint32_t n = 0; n < info->GetDamageZoneCount(); ++n)
        {
            const DamageZone* zone = info->GetDamageZone(n);
            // A zone with otherObjects at 0 hurts only soldiers under a player's control.
            if (zone->active != 1 || (!player && zone->otherObjects == 0))
                continue;
            const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(zone->region) : nullptr;
            if (!region || !CRegionManager::IsPointInRegion(region, soldier->GetPosition()))
                continue;
            // The rate counts only for a player's soldier. There -1 kills at once, and any other
            // rate is spread over the frames: rate 50 with a delta of 0.02 is a hit of 1.0.
            // Testing -1 first matters, as the unsigned cast would make it about 4.29 billion.
            if (!player)
                soldier->TryGib(99999.9f, 0, nullptr, 1);
            else if (zone->rate == -1)
                soldier->SetReallyDead();
            else
                soldier->ApplyHit(delta * float(uint32_t(zone->rate)), nullptr);
            break;
        }
    }
}

// ---- Explosions ----

extern "C" void Script_ExplosionAtUnit(float x, float y, float z, HLOID unit, float radius, float value)
{
    // The unit supplies only the zone; the place of the explosion is the script's x, y and z.
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    if (!object || !g_pExplosionManager)
    {
        LogWarning("ExplosionAtUnit", "no object has id %d", int(unit));
        return;
    }
    g_pExplosionManager->AddExplosion(FVEC3(x, y, z), object->zone, radius, value, nullptr, 0,
                                      EXPLOSION_AT_UNIT_FLAGS, nullptr, 0.0f, 0.0f);
}

// No unit is named, so AddExplosion gets a null zone. The result is AddExplosion's own, or 0 when
// there is no manager.
extern "C" int32_t Script_ExplosionAtPosition(float x, float y, float z, float radius, float value,
                                              int32_t flags)
{
    if (!g_pExplosionManager)
        return 0;
    return g_pExplosionManager->AddExplosion(FVEC3(x, y, z), nullptr, radius, value, nullptr, 0,
                                             uint32_t(flags), nullptr, 0.0f, 0.0f);
}

extern "C" int32_t Script_Explosion(int32_t waypoint, float radius, float value, int32_t flags)
{
    FVEC3 position;
    if (!g_pExplosionManager || !WaypointPosition(waypoint, position, "Explosion"))
        return 0;
    return g_pExplosionManager->AddExplosion(position, nullptr, radius, value, nullptr, 0, uint32_t(flags),
                                             nullptr, 0.0f, 0.0f);
}

// ---- Lights ----

extern "C" void Script_SwitchOnLight(int32_t light)
{
    if (CLights* lights = Lights(light, "SwitchOnLight"))
        lights->SetEnabled(light, 1);
}

extern "C" void Script_SwitchOffLight(int32_t light)
{
    if (CLights* lights = Lights(light, "SwitchOffLight"))
        lights->SetEnabled(light, 0);
}

extern "C" void Script_SetLightOn(int32_t light, int32_t on)
{
    if (CLights* lights = Lights(light, "SetLightOn"))
        lights->SetEnabled(light, on);
}

extern "C" int32_t Script_IsLightOn(int32_t light)
{
    CLights* lights = Lights(light, "IsLightOn");
    return lights ? lights->IsEnabled(light) : 0;
}

extern "C" void Script_SetLightColours(int32_t light, uint32_t ambient, uint32_t diffuse, float time)
{
    if (CLights* lights = Lights(light, "SetLightColours"))
        lights->SetColours(light, ColourOf(ambient), ColourOf(diffuse), time);
}

// The unnamed float is ignored: SetAmbient takes no time, while the diffuse and the joint setter
// pass theirs on.
extern "C" void Script_SetLightAmbient(int32_t light, uint32_t colour, float)
{
    if (CLights* lights = Lights(light, "SetLightAmbient"))
        lights->SetAmbient(light, ColourOf(colour));
}

extern "C" void Script_SetLightDiffuse(int32_t light, uint32_t colour, float time)
{
    if (CLights* lights = Lights(light, "SetLightDiffuse"))
        lights->SetDiffuse(light, ColourOf(colour), time);
}

extern "C" int32_t Script_RestoreLightColours(int32_t light)
{
    CLights* lights = Lights(light, "RestoreLightColours");
    if (!lights)
        return 0;
    lights->RestoreColours(light);
    return 1;
}

// Has to come before an effect is started on this light: StartLightEffect returns 0 while the
// light's effect pointer is null.
extern "C" void Script_AllocateLightEffects(int32_t light)
{
    if (CLights* lights = Lights(light, "AllocateLightEffects"))
        lights->AllocateEffects(light);
}

namespace
{
using LightEffectStart = void (CLights::*)(int32_t, float, float, float, const CColour*, const CColour*);

// Shared body of the three starters below, which differ only in the CLights member they pass.
// Returns 1 once the effect is started, 0 if the light or its effect records are missing.
int32_t StartLightEffect(LightEffectStart start, const char* caller, int32_t light, float period,
                         float active, float rest, int32_t noColours, uint32_t colour1, uint32_t colour2)
{
    CLights* lights = Lights(light, caller);
    if (!lights)
        return 0;
    if (!lights->GetLight(light)->effect)
    {
        LogWarning(caller, "light %d has no effect records (AllocateLightEffects first)", int(light));
        return 0;
    }
    // Both colours are locals, so the pointers passed on are good only during the call. A nonzero
    // noColours sends two nulls instead.
    const CColour a = ColourOf(colour1), b = ColourOf(colour2);
    (lights->*start)(light, period, active, rest, noColours ? nullptr : &a, noColours ? nullptr : &b);
    return 1;
}
} // namespace

extern "C" int32_t Script_StartLightToggleEffect(int32_t light, float period, float active, float rest,
                                                 int32_t noColours, uint32_t colour1, uint32_t colour2)
{
    return StartLightEffect(&CLights::StartToggleEffect, "StartLightToggleEffect", light, period, active,
                            rest, noColours, colour1, colour2);
}

extern "C" int32_t Script_StartLightBlendEffect(int32_t light, float period, float active, float rest,
                                                int32_t noColours, uint32_t colour1, uint32_t colour2)
{
    return StartLightEffect(&CLights::StartBlendEffect, "StartLightBlendEffect", light, period, active, rest,
                            noColours, colour1, colour2);
}

extern "C" int32_t Script_StartLightColourEffect(int32_t light, float period, float active, float rest,
                                                 int32_t noColours, uint32_t colour1, uint32_t colour2)
{
    return StartLightEffect(&CLights::StartColourEffect, "StartLightColourEffect", light, period, active,
                            rest, noColours, colour1, colour2);
}

extern "C" int32_t Script_StopLightEffect(int32_t light)
{
    CLights* lights = Lights(light, "StopLightEffect");
    if (!lights)
        return 0;
    lights->StopEffect(light);
    return 1;
}

// ---- Fog and sky ----

extern "C" int32_t Script_FadeToNewNearFogDistance(uint32_t distance, float seconds)
{
    if (!g_pSky)
        return 0;
    g_pSky->FadeFogStart(float(distance), seconds);
    return 1;
}

extern "C" int32_t Script_FadeToNewFarFogDistance(uint32_t distance, float seconds)
{
    if (!g_pSky)
        return 0;
    g_pSky->FadeFogEnd(float(distance), seconds);
    return 1;
}

// A second backup frees the records of the first, and the records are
// handed out from the first again.
extern "C" void Script_BackupSkyProperties(int32_t count)
{
    FreeSkyRecords();
    // A negative count is treated as 0: no records are made, yet the backup below still is.
    if (count < 0)
        count = 0;
    s_SkyRecordCount = count;
    if (count)
    {
        TRACK_OWNER("BackupSkyProperties");
        s_SkyRecords = new SkySettings[size_t(count)]();
    }
    TRACK_OWNER("BackupSkyProperties");
    s_SkyBackup = new SkySettings();
    if (g_pSky)
        g_pSky->Backup(*s_SkyBackup);
}

// Uses up one record a call, in order. After a backup with count 2, the first two calls get
// records 0 and 1, and a third gets null and a warning. A failed read uses up its record too.
extern "C" void Script_LoadSkyInit(ScriptSkyRecord** out, const char* fileName)
{
    if (out)
        *out = nullptr;
    if (!s_SkyRecords || s_SkyRecordCursor >= s_SkyRecordCount)
    {
        LogWarning("LoadSkyInit", "no sky record is left for \"%s\" (%d made)", fileName ? fileName : "",
                   int(s_SkyRecordCount));
        return;
    }
    SkySettings& record = s_SkyRecords[s_SkyRecordCursor++];
    if (out)
        *out = reinterpret_cast<ScriptSkyRecord*>(&record);
    char* text = nullptr;
    int32_t length = 0;
    if (!fileName || !loadFile(fileName, &text, &length, nullptr, SKY_FILE_CATEGORY))
    {
        LogWarning("LoadSkyInit", "sky file \"%s\" cannot be read; its record keeps the sky as it is",
                   fileName ? fileName : "");
        if (g_pSky)
            g_pSky->Backup(record);
        return;
    }
    // Reading moves cursor along the text, so text keeps the start of the block for delete[]. The
    // version comes first because CSky::Read takes it as an argument.
    char* cursor = text;
    int32_t version = 0;
    sscanf1(&cursor, "%d", &version);
    CSky::Read(&cursor, version, record);
    TRACK_OWNER("LoadSkyInit");
    delete[] text;
}

// The record must come from Script_LoadSkyInit and is valid only until the records are freed, by a
// new backup, RestoreSkyBackup or ResetSkyRecords. Null, as given when none is left, returns 0.
extern "C" int32_t Script_RestoreSky(ScriptSkyRecord* record)
{
    if (!record || !g_pEnvironment)
        return 0;
    g_pEnvironment->RestoreSky(*reinterpret_cast<SkySettings*>(record));
    return 1;
}

// The backup is applied first, since FreeSkyRecords deletes it along with the records. With no
// backup nothing happens.
void RestoreSkyBackup()
{
    if (!s_SkyBackup)
        return;
    if (g_pEnvironment)
        g_pEnvironment->RestoreSky(*s_SkyBackup);
    FreeSkyRecords();
}

// Drops records and backup without putting the old sky back, unlike RestoreSkyBackup.
void ResetSkyRecords()
{
    FreeSkyRecords();
}

int32_t SkyRecordsMade()
{
    return s_SkyRecordCount;
}

// ---- Master volume ----

void SetMasterVolumeNow(float volume)
{
    if (g_pSoundManager)
        g_pSoundManager->masterFade = volume;
}

// A fade of no length reaches its end at once.
extern "C" void Script_FadeInMasterVolume(uint32_t seconds)
{
    CSoundManager* sound = g_pSoundManager;
    if (!sound)
        return;
    if (seconds == 0)
    {
        sound->masterFade = 1.0f;
        sound->masterFadeRate = 0.0f;
        return;
    }
    // The rate is the way left to 1.0 divided by the time: from 0.25 in 3 seconds it is 0.25 a
    // second.
    sound->masterFadeRate = (1.0f - sound->masterFade) / float(seconds);
}

extern "C" void Script_FadeOutMasterVolume(uint32_t seconds)
{
    CSoundManager* sound = g_pSoundManager;
    if (!sound)
        return;
    if (seconds == 0)
    {
        sound->masterFade = 0.0f;
        sound->masterFadeRate = 0.0f;
        return;
    }
    // Negative, so that the level sinks: from 0.5 in 2 seconds the rate is -0.25 a second.
    sound->masterFadeRate = -sound->masterFade / float(seconds);
}

extern "C" void Script_SetMasterVolume(float volume)
{
    SetMasterVolumeNow(volume);
}

// ---- World buffer ----

void ReleaseWorldBuffer()
{
    TrackedDeleteArray({"ReleaseWorldBuffer"}, s_WorldBuffer);
    s_WorldBufferCount = 0;
}

extern "C" void Script_SaveWorldBuffer()
{
    // The old buffer goes first, so when there are no soldiers now none is kept and a restore
    // returns 0.
    ReleaseWorldBuffer();
    int32_t count = 0;
    // One walk to count and a second to fill, since the array is made in one piece of the right
    // size. Both walks take the same order.
    ForEachSoldierList([&count](CHLO*) { ++count; });
    if (count == 0)
        return;
    TRACK_OWNER("AllocateWorldBuffer");
    s_WorldBuffer = new WorldBufferRecord[size_t(count)]();
    s_WorldBufferCount = count;
    int32_t n = 0;
    ForEachSoldierList(
        [&n](CHLO* object)
        {
            // Keeps the writes inside the array should the second walk find more soldiers than
            // were counted.
            if (n >= s_WorldBufferCount)
                return;
            WorldBufferRecord& record = s_WorldBuffer[n++];
            record.object = object;
            record.position =
                object->instance ? InstanceWorldPosition(object->instance) : object->GetPosition();
            object->GetRotation(record.angles);
            record.zone = object->zone;
            record.regionLink = object->zone;
            record.active = object->IsActive();
        });
}

// Writes the stored state back in the order saved. The records hold plain object pointers, so the
// soldiers must still exist. The buffer is kept, and the same state can be restored again.
extern "C" int32_t Script_RestoreWorldBuffer()
{
    for (int32_t n = 0; n < s_WorldBufferCount; ++n)
    {
        const WorldBufferRecord& record = s_WorldBuffer[n];
        CHLO* object = record.object;
        if (object->instance)
            object->instance->SetPosition(record.position, 0);
        object->SetRotation(record.angles);
        object->SetZone(record.zone);
        object->SetRegionLink(record.regionLink);
        object->SetActive(record.active);
    }
    return s_WorldBufferCount;
}

int32_t WorldBufferCount()
{
    return s_WorldBufferCount;
}

// Points into the buffer itself: good until the next save or release, with WorldBufferCount giving
// its length.
const WorldBufferRecord* WorldBufferRecords()
{
    return s_WorldBuffer;
}

// ---- Vehicles in a sequence ----

void StopVehicleCutSceneAnimation(CHLO* vehicle)
{
    // The cast gives null for a missing instance as well as for one of another type, and then
    // nothing is played. The vehicle itself must not be null.
    if (auto* animated = dynamic_cast<CAnimInstance*>(vehicle->instance))
        animated->PlayAnim(0, nullptr, 0, 0, 3.0f);
}

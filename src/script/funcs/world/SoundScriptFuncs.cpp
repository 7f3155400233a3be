// The script functions that play samples, looped sounds, the stream channel,
// the music cues and bank events, switch the level's sound environments and
// build a short sequence of sounds that play one after the other.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "platform/time/PlatformTime.h"
#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptLookups.h"
#include "script/ScriptUpwardCalls.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"

ScriptSoundQueue g_ScriptSoundQueue;

namespace
{
constexpr float BANK_SOUND_RANGE = 1000.0f;
constexpr uint32_t BANK_SOUND_PRIORITY = 7;
// The wall-clock time a stream start may keep out of game time.
constexpr uint32_t STREAM_START_MS_MAX = 5000;

// The looped sound a script hands back, when it is one the sound manager
// holds and has not been released.
SoundObject* LiveLoopedSound(ScriptLoopedSound* handle)
{
    if (!g_pSoundManager || !handle)
        return nullptr;
    SoundObject* objects = g_pSoundManager->objects;
    const uintptr_t at = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t first = reinterpret_cast<uintptr_t>(objects);
    if (at < first || at >= first + sizeof(g_pSoundManager->objects) || (at - first) % sizeof(SoundObject))
        return nullptr;
    SoundObject* object = &objects[(at - first) / sizeof(SoundObject)];
    return (object->flags & SOUND_OBJECT_IN_USE) && !(object->flags & SOUND_OBJECT_RELEASE) ? object
                                                                                            : nullptr;
}

SoundEnvironment* ScriptEnvironment(int32_t index, const char* slot)
{
    SoundEnvironment* record =
        g_pSoundManager && index >= 0 ? g_pSoundManager->GetEnvironment(uint32_t(index)) : nullptr;
    if (!record)
        LogWarning(slot, "sound environment %d is not one of the level", index);
    return record;
}
} // namespace

// Slots 17 to 22: samples, looped sounds and the stream channel.
extern "C" int32_t Script_PlaySound(int32_t sample)
{
    if (!sample || !g_pSoundManager)
        return 0;
    return int32_t(g_pSoundManager->PlaySample(uint32_t(sample), nullptr, BANK_SOUND_RANGE, 0));
}

extern "C" ScriptLoopedSound* Script_PlayLoopedSound(int32_t sample)
{
    if (!sample || !g_pSoundManager)
        return nullptr;
    return reinterpret_cast<ScriptLoopedSound*>(
        g_pSoundManager->CreateSoundObjectForSample(uint32_t(sample), nullptr, 1.0f));
}

// Slot 19: the sound stops and is released. The answer is null, so a script
// that keeps the answer (sound = ReleaseLoopedSound(sound)) holds no released
// sound; a handle already released, or none the sound manager gave, changes
// nothing.
extern "C" ScriptLoopedSound* Script_ReleaseLoopedSound(ScriptLoopedSound* handle)
{
    SoundObject* object = LiveLoopedSound(handle);
    if (!object)
    {
        if (handle)
            LogWarning("ReleaseLoopedSound", "the handle names no looped sound that still plays");
        return nullptr;
    }
    g_pSoundManager->ReleaseSoundObject(&object);
    return nullptr;
}

// Slot 20: the time the post takes does not count as game time.
extern "C" int32_t Script_PlaySoundStream(int32_t sample)
{
    if (!g_pSoundManager)
        return 0;
    const uint32_t start = timeGetTime();
    g_pSoundManager->PostMusicSample(uint32_t(sample));
    uint32_t took = timeGetTime() - start;
    if (took > STREAM_START_MS_MAX)
        took = STREAM_START_MS_MAX;
    for (CGameClock* clock : {g_pGameClock, g_pInterfaceClock})
        if (clock)
            clock->AddStartOffset(took);
    return int32_t(took);
}

extern "C" void Script_PlayLoopedSoundStream(int32_t sample)
{
    if (g_pSoundManager)
        g_pSoundManager->PostMusicSampleAlt(uint32_t(sample));
}

extern "C" void Script_StopSoundStream()
{
    if (g_pSoundManager)
        g_pSoundManager->StopMusic();
}

extern "C" int32_t Script_GetLanguageVariant()
{
    return g_ScriptUpwardCalls.languageVariant() ? 1 : 0;
}

// Slots 233 to 236: the level's sound environments by index.
extern "C" float* Script_GetSoundEnvironmentPosition(float* out, int32_t index)
{
    const SoundEnvironment* record = ScriptEnvironment(index, "GetSoundEnvironmentPosition");
    return WriteScriptPosition(out, record ? record->position : FVEC3(0.0f, 0.0f, 0.0f));
}

extern "C" void Script_EnableSoundEnvironment(int32_t index)
{
    if (ScriptEnvironment(index, "EnableSoundEnvironment"))
        g_pSoundManager->SetEnvironmentActive(uint32_t(index), 1);
}

extern "C" void Script_DisableSoundEnvironment(int32_t index)
{
    if (ScriptEnvironment(index, "DisableSoundEnvironment"))
        g_pSoundManager->SetEnvironmentActive(uint32_t(index), 0);
}

extern "C" void Script_SetSoundEnvironmentValue(int32_t index, int32_t value)
{
    SoundEnvironment* record = ScriptEnvironment(index, "SetSoundEnvironmentValue");
    if (record && record->active)
        record->scriptValue = value;
}

// Slots 237 and 238: a bank's event, without or at a position.
extern "C" void Script_PlayBankSound(ScriptSoundBank* bank, int32_t event)
{
    CSoundBank* sounds = reinterpret_cast<CSoundBank*>(bank);
    if (g_pSoundManager && g_pSoundManager->IsBankLoaded(sounds))
        g_pSoundManager->PlayEvent(sounds, SoundEventId(event), nullptr, BANK_SOUND_RANGE, 0,
                                   BANK_SOUND_PRIORITY);
}

extern "C" void Script_PlayBankSoundAt(ScriptSoundBank* bank, int32_t event, float x, float y, float z)
{
    const FVEC3 position(x, y, z);
    CSoundBank* sounds = reinterpret_cast<CSoundBank*>(bank);
    if (g_pSoundManager && g_pSoundManager->IsBankLoaded(sounds))
        g_pSoundManager->PlayEvent(sounds, SoundEventId(event), &position, BANK_SOUND_RANGE, 0,
                                   BANK_SOUND_PRIORITY);
}

// Slots 239 to 241: the sound queue.
extern "C" void Script_ClearSoundQueue()
{
    g_ScriptSoundQueue.count = 0;
}

// Slot 240: an entry of the interface bank's event, with the unit's sound
// key. A position is taken whenever bit 0 of the flag asks for one and one is
// given; without one the entry plays without a position.
extern "C" int32_t Script_QueueSound(int32_t event, int32_t value, int32_t positionFlag,
                                     const float* position, HLOID unit)
{
    CHLO* owner = unit != HLOID_NONE && g_pHLOManager ? g_pHLOManager->GetHLOByID(unit) : nullptr;
    ScriptSoundQueue& queue = g_ScriptSoundQueue;
    if (queue.count >= SCRIPT_SOUND_QUEUE_ENTRIES)
        return 0;
    ScriptSoundQueueEntry& entry = queue.entries[queue.count];
    entry.event = event;
    entry.value = int16_t(value);
    const bool positioned = (positionFlag & 1) && position;
    entry.flags = (entry.flags & ~1u) | (positioned ? 1u : 0u);
    if (positioned)
        entry.position = FVEC3(position[0], position[1], position[2]);
    entry.soundKey = owner ? owner->soundKey : 0;
    ++queue.count;
    return 1;
}

extern "C" int32_t Script_FlushSoundQueue()
{
    const ScriptSoundQueue& queue = g_ScriptSoundQueue;
    if (queue.count <= 0 || !g_pSoundManager)
        return 0;
    SoundSequence sequence{};
    sequence.count = uint32_t(queue.count);
    CSoundBank* bank = g_ScriptUpwardCalls.interfaceBank();
    for (int32_t i = 0; i < queue.count; ++i)
    {
        const ScriptSoundQueueEntry& entry = queue.entries[i];
        SoundSequenceEntry& played = sequence.entries[i];
        played.bank = bank;
        played.eventId = SoundEventId(entry.event);
        played.flags = uint8_t(entry.flags & 1u);
        played.x = entry.position.x;
        played.y = entry.position.y;
        played.z = entry.position.z;
        played.key = entry.soundKey;
    }
    g_pSoundManager->PlaySequence(sequence);
    return 1;
}

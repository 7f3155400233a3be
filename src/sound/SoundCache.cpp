// The level's sound cache (banks and samples), the sound environments of the
// level's environment file and the sound objects held by game objects.

#include "sound/SoundByteReader.h"
#include "sound/SoundManager.h"
#include "sound/WaveDataSourceIMus.h"
#include "sound/WaveDataSourcePsf.h"
#include "sound/WaveDataSourcePsfStream.h"

#include "platform/fs/PlatformFs.h"
#include "platform/thread/PlatformThread.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A speech chunk with this selector is loaded whatever the current speech language is.
constexpr uint32_t kAnySelector = 0xFFFFFFFFu;

bool TagIs(const uint8_t* tag, const char* name)
{
    // Tags are four bytes without a terminator, so they are compared by length and not as strings.
    return std::memcmp(tag, name, 4) == 0;
}

float DistanceTo(const FVEC3& a, const FVEC3& b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The four nearest candidates, nearest first; unpositioned ones enter at the
// front with distance 0.
template <class T> struct CandidateList
{
    T* items[SOUND_BOUND_CHANNELS] = {};
    float distances[SOUND_BOUND_CHANNELS] = {};

    // Shifts from the back so that no entry is overwritten before it is copied; whatever stood in
    // the last place drops off.
    void AddFront(T* item)
    {
        for (uint32_t i = SOUND_BOUND_CHANNELS - 1; i > 0; --i)
            items[i] = items[i - 1], distances[i] = distances[i - 1];
        items[0] = item;
        distances[0] = 0.0f;
    }
    void AddSorted(T* item, float distance)
    {
        for (uint32_t i = 0; i < SOUND_BOUND_CHANNELS; ++i)
        {
            // Equal distances keep their order of arrival, and unpositioned items at distance 0
            // stay ahead. With 10, 20, 30, 40 in the list, adding 25 gives 10, 20, 25, 30; adding
            // 50 finds no place and is dropped.
            if (items[i] && distances[i] <= distance)
                continue;
            for (uint32_t j = SOUND_BOUND_CHANNELS - 1; j > i; --j)
                items[j] = items[j - 1], distances[j] = distances[j - 1];
            items[i] = item;
            distances[i] = distance;
            return;
        }
    }
    // Takes the item off the list; true when it was on it.
    bool Take(T* item)
    {
        for (T*& slot : items)
            if (slot == item)
            {
                // Leaves a hole instead of closing the gap, so loops over the items must skip
                // nulls.
                slot = nullptr;
                return true;
            }
        return false;
    }
    bool Has(T* item) const
    {
        for (T* slot : items)
            if (slot == item)
                return true;
        return false;
    }
};

// The sample id of an emitter's file name: the part after the last backslash
// (or slash) without its extension.
uint32_t SampleIdOfFileName(const char* fileName)
{
    const char* start = fileName;
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/')
            start = p + 1;
    // Searching from the start of the bare name keeps a dot in a folder name from being taken for
    // the extension. For "amb.old\wind.wav" the hashed text is "wind"; only the last dot counts,
    // so "a.b.wav" gives "a.b".
    const char* dot = std::strrchr(start, '.');
    size_t length = dot ? size_t(dot - start) : std::strlen(start);
    return ElfHash(start, uint32_t(length));
}
template <class T> TrackedPtr<CWaveDataSource> MakeSource()
{
    // Ownership moves from the pointer to the concrete type to one to the base class, so that one
    // variable can hold whichever source a chunk needs. The deleter carries the same tag as the
    // allocation.
    return TrackedPtr<CWaveDataSource>(
        TrackedNew<T>("CSoundManager::SetSoundCache", MEMCAT_DEFAULT).release(),
        TrackedDeleter<CWaveDataSource>{"CSoundManager::SetSoundCache"});
}
} // namespace

// The sound thread stops on the way out (StartSoundThread sees to it).
[[noreturn]] void SoundCacheFatalExit()
{
    std::exit(EXIT_FAILURE);
}

CWaveDataSource* CSoundManager::FindSampleNode(uint32_t sampleId) const
{
    return SampleTreeFind(sampleTree, sampleId);
}

// Hashes the name as given, without removing a folder or extension as SampleIdOfFileName does. The
// result 0 stands for no sample, and CreateSoundObjectForEvent treats that id the same way.
uint32_t CSoundManager::GetSampleId(const char* name)
{
    if (!name || !*name)
        return 0;
    uint32_t id = ElfHash(name, uint32_t(std::strlen(name)));
    if (FindSampleNode(id))
        return id;
    ReportError("Sample \"%s\" is not in the sound cache!", name);
    return 0;
}

// Walks a flat run of chunks, each a 4-byte tag, a 32-bit length and its data, and hands each to
// the matching reader. Banks and samples added before a failure stay in place; the result tells
// SetSoundCache whether the file was damaged or merely held an unknown tag.
int32_t CSoundManager::ReadSoundCacheImage(const uint8_t* bytes, size_t length)
{
    SoundByteReader file(bytes, length);
    uint8_t magic[4];
    uint32_t areaLength;
    if (!file.Bytes(magic, 4) || std::memcmp(magic, "SCH\0", 4) != 0 || !file.U32(areaLength))
    {
        // Read as an empty cache, as a missing one is; the level then has no
        // sounds, which the player should be told of.
        LogWarning(
            "CSoundManager::SetSoundCache",
            "%s: no sound cache (it does not begin with \"SCH\" and a length); the level has no sounds",
            cacheFileName.empty() ? "(sound cache)" : cacheFileName.c_str());
        return SOUND_CACHE_READ;
    }
    // The stated length can shorten the area but not extend it past the bytes present.
    if (areaLength < file.remaining)
        file.remaining = areaLength;
    // A chunk header takes 8 bytes, so the two header reads below cannot fail and a shorter tail
    // is ignored.
    while (file.remaining >= 8)
    {
        uint8_t tag[4];
        uint32_t chunkLength;
        file.Bytes(tag, 4);
        file.U32(chunkLength);
        // A chunk that runs past the area is read as far as the area goes; its
        // reader then finds it short.
        SoundByteReader chunk;
        // Moves the file reader past the whole chunk at once, so a chunk that is skipped, or whose
        // reader leaves bytes unused, does not disturb the next one.
        file.Sub(chunkLength < file.remaining ? chunkLength : file.remaining, chunk);
        if (TagIs(tag, "BANK"))
        {
            TrackedPtr<CSoundBank> bank =
                TrackedNew<CSoundBank>("CSoundManager::SetSoundCache", MEMCAT_DEFAULT);
            if (!bank || !bank->ReadFromSoundCache(chunk))
                return SOUND_CACHE_CORRUPT;
            // The bank is fully parsed before the lock is taken, so the mutex is held just for
            // linking it in. New banks go to the front, which leaves the list in reverse file
            // order.
            CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
            bank->next = bankList;
            bankList = bank.release();
            continue;
        }
        TrackedPtr<CWaveDataSource> source;
        if (TagIs(tag, "IMUS"))
            source = MakeSource<CWaveDataSourceIMus>();
        else if (TagIs(tag, "PFSM") || TagIs(tag, "PFST"))
        {
            uint32_t selector;
            if (!chunk.U32(selector))
                return SOUND_CACHE_CORRUPT;
            // These two chunk kinds begin with a selector ahead of the sample data. Another
            // language's chunk is passed over without being an error, since the file reader
            // already stands behind it.
            if (selector != speechLanguage && selector != kAnySelector)
                continue;
            if (TagIs(tag, "PFSM"))
                source = MakeSource<CWaveDataSourcePsf>();
            else
                source = MakeSource<CWaveDataSourcePsfStream>();
        }
        else
        {
            LogError("CSoundManager::SetSoundCache", "%s: unknown chunk \"%.4s\"", cacheFileName.c_str(),
                     reinterpret_cast<const char*>(tag));
            return SOUND_CACHE_UNKNOWN_TAG;
        }
        if (!source || !source->ReadFromSoundCache(chunk))
            return SOUND_CACHE_CORRUPT;
        // The tree takes over ownership, so the source must have read its data successfully before
        // this point.
        sampleTree = SampleTreeInsert(sampleTree, source.release());
    }
    return SOUND_CACHE_READ;
}

// Replaces the bank list with that of the given file. A missing file or empty name counts as
// success with no cache, an unknown tag returns 0, and a damaged cache ends the program after the
// file is removed.
int32_t CSoundManager::SetSoundCache(const char* fileName)
{
    DeleteBankList();
    cacheFileName = fileName ? fileName : "";
    BeginPlainFileAccess();
    CFileCache2* file = fileName && *fileName ? FileOpen(fileName, 0) : nullptr;
    std::vector<uint8_t> bytes;
    bool read = false;
    if (file)
    {
        int32_t size = FileGetSize(file);
        if (size > 0)
        {
            bytes.resize(size_t(size));
            // An empty file or a short read leaves this false and is handled below as a corrupt
            // cache.
            read = FileRead(bytes.data(), 1, uint32_t(size), file) == uint32_t(size);
        }
        FileClose(file);
    }
    EndPlainFileAccess();
    if (!file)
        return 1;
    int32_t result = read ? ReadSoundCacheImage(bytes.data(), bytes.size()) : SOUND_CACHE_CORRUPT;
    if (result == SOUND_CACHE_CORRUPT)
    {
        // The message tells the player the file is gone: it is removed, so
        // that the restart it asks for runs with no cache (no sounds) instead
        // of ending here again.
        BeginPlainFileAccess();
        const char* path = ResolveFilePath(fileName, 0);
        const std::string onDisk = path ? path : fileName;
        EndPlainFileAccess();
        if (!FsRemoveFile(onDisk.c_str()))
            LogError("CSoundManager::SetSoundCache", "%s: the damaged sound cache cannot be removed (%s)",
                     onDisk.c_str(), std::strerror(errno));
        ReportError(
            " Cache file \"%s\" seems to be corrupt.\n  It has been iradicated.  Please restart the game.",
            cacheFileName.c_str());
        SoundCacheFatalExit();
    }
    return result == SOUND_CACHE_READ ? 1 : 0;
}

// ---------------------------------------------------------------- environments

void CSoundManager::ReadSoundEnvironments(const char** cursor)
{
    if (!cursor || !*cursor)
        return;
    char word[TEXTSCAN_WORD_SIZE];
    char fileName[TEXTSCAN_WORD_SIZE];
    char name[TEXTSCAN_WORD_SIZE];
    for (;;)
    {
        // Cleared on each round so that a read which delivers nothing shows up as an empty word
        // and ends the loop, rather than repeating the previous word.
        word[0] = 0;
        sscanf1(cursor, "%s", word);
        if (std::strcmp(word, "ENDENVS") == 0)
            return;
        if (word[0] == 0)
        {
            LogError("CSoundManager::ReadSoundEnvironments",
                     "the sound environments end without \"ENDENVS\"");
            return;
        }
        SoundEnvironment record{};
        int32_t positioned = 0, minInterval = 0, maxInterval = 0, active = 0;
        fileName[0] = name[0] = 0;
        ReadKeywordString(cursor, nullptr, fileName);
        ReadKeywordString(cursor, nullptr, name);
        sscanf1(cursor, "%f%f%f", &record.position.x, &record.position.y, &record.position.z);
        sscanf1(cursor, "%d", &positioned);
        sscanf1(cursor, "%f%f%f%f", &record.volume, &record.minDistance, &record.maxDistance,
                &record.baseVolume);
        sscanf1(cursor, "%d%d", &minInterval, &maxInterval);
        sscanf1(cursor, "%d", &active);
        record.positioned = positioned ? 1 : 0;
        // Negative intervals become 0 before the conversion to unsigned; -1 would otherwise turn
        // into a wait of 4294967295 ms.
        record.minInterval = uint32_t(minInterval < 0 ? 0 : minInterval);
        record.maxInterval = uint32_t(maxInterval < 0 ? 0 : maxInterval);
        record.active = active ? 1 : 0;
        // The limit is tested after the whole record has been read, so that a surplus record is
        // dropped while the cursor still reaches the next one.
        if (environmentCount >= SOUND_ENVIRONMENT_MAX)
            ReportError(0, "Too many sounds!");
        else
        {
            // Before the sound system is initialised the sample id stays 0 and no lookup is made.
            // A record whose sample is missing is reported but still stored, which keeps the
            // indices of later environments in step with the text.
            if (initialised)
            {
                record.sampleId = SampleIdOfFileName(fileName);
                if (!FindSampleNode(record.sampleId))
                    ReportError("Sample \"%s\" is not in the sound cache!", fileName);
            }
            environments[environmentCount++] = record;
        }
    }
}

void CSoundManager::ReadSoundEnvironments(char** cursor)
{
    ReadSoundEnvironments(const_cast<const char**>(cursor));
}

SoundEnvironment* CSoundManager::GetEnvironment(uint32_t index)
{
    return index < environmentCount ? &environments[index] : nullptr;
}

void CSoundManager::SetEnvironmentActive(uint32_t index, int32_t on)
{
    SoundEnvironment* record = GetEnvironment(index);
    if (!record)
        return;
    // Only a change from off to on restores the base volume, undoing any fade that
    // UpdateSoundEnvironments has applied; switching on an already active environment leaves its
    // fade running.
    if (on && !record->active)
        record->volume = record->baseVolume;
    record->active = on ? 1 : 0;
}

// Works in four steps whose order matters: choose the nearest candidates, settle the channels
// already bound, start what is left over, then fade the volumes. The bound channels are those from
// number 5 up, in parallel with environmentBindings. The second step takes off the list whatever
// already plays or waits, so that the third does not start it twice.
void CSoundManager::UpdateSoundEnvironments()
{
    CandidateList<SoundEnvironment> candidates;
    // While muted or paused the list stays empty, so the next loop stops every bound channel.
    if (!muted && !effectsPaused)
    {
        for (uint32_t i = 0; i < environmentCount; ++i)
        {
            SoundEnvironment* record = &environments[i];
            if (!record->active)
                continue;
            if (!record->positioned)
            {
                candidates.AddFront(record);
                continue;
            }
            float d = DistanceTo(record->position, listeners[NearestListener(record->position)].position);
            bool candidate;
            if (record->minInterval == 0 && record->maxInterval == 0)
                candidate = d < record->maxDistance;
            else
            {
                // An environment with intervals enters at the inner distance and leaves at the
                // outer one. With 100 and 500, a listener approaching at 300 does not trigger it,
                // but one who has been within 100 keeps it until reaching 500; in between, inRange
                // holds its last state.
                if (d < record->minDistance)
                    record->inRange = 1;
                else if (!(d < record->maxDistance))
                    record->inRange = 0;
                candidate = record->inRange != 0;
            }
            if (candidate)
                candidates.AddSorted(record, d);
        }
    }
    const uint32_t now = GameTime();
    for (uint32_t b = 0; b < SOUND_BOUND_CHANNELS; ++b)
    {
        SoundEnvironment* record = environmentBindings[b];
        SoundChannel* channel = GetChannel(5 + b);
        if (!record || !channel)
            continue;
        // Tested without taking the record off, because whether it leaves the list depends on the
        // channel's state below. A channel that is still stopping leaves its record listed, and so
        // does a sound that has ended and is due again.
        if (!candidates.Has(record))
        {
            StopChannel(channel);
            environmentBindings[b] = nullptr;
            continue;
        }
        if (channel->flags & CHANNEL_ACTIVE)
        {
            if (!(channel->flags & CHANNEL_STOPPING))
            {
                channel->volume = record->volume;
                channel->position = record->position;
                candidates.Take(record);
            }
        }
        else if (record->nextStart == 0)
        {
            // The sound has ended and no start is planned, so a gap is drawn. With intervals 2000
            // and 5000 the spread is 3000; a random 7000 leaves 1000, and at time 10000 the next
            // start is 10000 + 2000 + 1000 = 13000. Equal intervals give a fixed gap and avoid a
            // division by zero.
            uint32_t spread =
                record->maxInterval > record->minInterval ? record->maxInterval - record->minInterval : 0;
            uint32_t wait = spread ? uint32_t(Rand15()) % spread : 0;
            record->nextStart = now + record->minInterval + wait;
            candidates.Take(record);
        }
        else if (int32_t(record->nextStart - now) > 0)
            candidates.Take(record);
    }
    for (SoundEnvironment* record : candidates.items)
    {
        if (!record)
            continue;
        bool intervals = record->minInterval != 0 && record->maxInterval != 0;
        // A waiting record can lose its binding when another one takes its silent channel, as the
        // slot search below allows. This test makes it sit out the rest of its gap even when it is
        // no longer bound.
        if (intervals && record->nextStart != 0 && int32_t(record->nextStart - now) > 0)
            continue;
        int32_t slot = -1;
        for (uint32_t b = 0; b < SOUND_BOUND_CHANNELS && slot < 0; ++b)
        {
            SoundChannel* channel = GetChannel(5 + b);
            // A silent channel qualifies even while bound to a record waiting out its gap; an
            // active one qualifies only if it belongs to this record.
            if (channel && (!(channel->flags & CHANNEL_ACTIVE) || environmentBindings[b] == record))
                slot = int32_t(b);
        }
        if (slot < 0)
            continue;
        SoundChannel* channel = GetChannel(5 + uint32_t(slot));
        // The slot found is the record's own channel, still active from before, so the start is
        // left to a later pass.
        if (channel->flags & CHANNEL_ACTIVE)
            continue;
        environmentBindings[slot] = record;
        channel->group = SOUND_GROUP_ENVIRONMENTS;
        // The channel may have served another sound, so its old mode bits are cleared before the
        // new ones are set.
        channel->flags &= ~(CHANNEL_MUSIC_VOLUME | CHANNEL_POSITIONED | CHANNEL_LOOPING | CHANNEL_STOPPING |
                            CHANNEL_PRIORITY_MASK);
        if (record->positioned)
            channel->flags |= CHANNEL_POSITIONED;
        channel->position = record->position;
        channel->velocity = FVEC3(0, 0, 0);
        // Without a maximum interval the sound runs continuously; otherwise it plays once and the
        // gap logic above restarts it.
        if (record->maxInterval == 0)
            channel->flags |= CHANNEL_LOOPING;
        // Zero means no start is planned, so that the end of this sound makes the second step draw
        // a new gap.
        record->nextStart = 0;
        channel->minDistance = record->minDistance;
        channel->maxDistance = record->maxDistance;
        channel->rateFactor = 1.0f;
        channel->rolloffMode = 1;
        channel->rolloffValue = ComputeRolloffValue(record->minDistance, record->maxDistance);
        channel->flags |= 7u << CHANNEL_PRIORITY_SHIFT;
        channel->endPosition = -1;
        channel->silenceWritten = 0;
        channel->lastServiceTicks = 0;
        channel->startTime = now;
        SoundEventEntry entry{};
        entry.sampleId = record->sampleId;
        entry.volume = record->volume;
        StartChannel(channel, &entry);
    }
    // Milliseconds become seconds, so fadeRate is volume lost per second: 50 ms at a rate of 0.5
    // takes off 0.025. As this runs after the channels were updated, a bound channel receives the
    // new volume on the next pass.
    const float elapsed = float(now - lastUpdateTime) * 0.001f;
    for (uint32_t i = 0; i < environmentCount; ++i)
    {
        SoundEnvironment* record = &environments[i];
        if (!record->active)
            continue;
        record->volume -= elapsed * record->fadeRate;
        record->volume = record->volume < 0.0f ? 0.0f : (record->volume > 1.0f ? 1.0f : record->volume);
    }
}

// ---------------------------------------------------------------- sound objects

SoundObject* CSoundManager::CreateSoundObject(const SoundEventEntry* entry, const FVEC3* position)
{
    if (!entry)
        return nullptr;
    CWaveDataSource* node = FindSampleNode(entry->sampleId);
    if (!node)
        return nullptr;
    for (SoundObject& object : objects)
    {
        if (object.flags & SOUND_OBJECT_IN_USE)
            continue;
        object = SoundObject{};
        object.flags = SOUND_OBJECT_IN_USE;
        object.positioned = position ? 1 : 0;
        if (position)
            object.position = *position;
        object.velocity = FVEC3(0, 0, 0);
        object.rateFactor = 1.0f;
        object.node = node;
        object.channel = nullptr;
        object.minDistance = entry->minDistance;
        // A stored maximum of 0 means nine times the minimum, so 500 becomes 4500. The cap
        // follows, and the rolloff below is worked out from the capped distance.
        object.maxDistance = entry->maxDistance != 0.0f ? entry->maxDistance : entry->minDistance * 9.0f;
        if (object.maxDistance > SOUND_MAX_3D_DISTANCE)
            object.maxDistance = SOUND_MAX_3D_DISTANCE;
        object.rolloffMode = entry->rolloffMode;
        object.priority = entry->priority;
        // Mode 0 leaves the rolloff value as the reset set it. Equal distances get a fixed 1000 to
        // avoid dividing by zero; with 1000 and 20000 the result is 1000 / 19000 * 30.6227766,
        // about 1.61.
        if (object.rolloffMode != 0)
            object.rolloffValue =
                object.maxDistance == object.minDistance
                    ? 1000.0f
                    : object.minDistance / (object.maxDistance - object.minDistance) * 30.6227766f;
        object.volume = entry->volume;
        return &object;
    }
    return nullptr;
}

SoundObject* CSoundManager::CreateSoundObjectForEvent(CSoundBank* bank, SoundEventId id,
                                                      const FVEC3* position)
{
    if (!bank)
        return nullptr;
    // The weighted choice is made once, here, so the object keeps the same sample for as long as
    // it lives.
    const SoundEventEntry* entry = bank->FindEvent(id);
    if (!entry || entry->sampleId == 0)
        return nullptr;
    return CreateSoundObject(entry, position);
}

SoundObject* CSoundManager::CreateSoundObjectForSample(uint32_t sampleId, const FVEC3* position, float volume)
{
    // Distances and priority as a version-1 bank entry has them.
    SoundEventEntry entry{};
    entry.sampleId = sampleId;
    entry.volume = volume;
    entry.priority = 7;
    entry.minDistance = 1000.0f;
    entry.maxDistance = 20000.0f;
    // Passing a local entry works because CreateSoundObject copies the values it needs and keeps
    // no pointer to it.
    return CreateSoundObject(&entry, position);
}

void CSoundManager::SetSoundObjectPosition(SoundObject* object, const FVEC3* position)
{
    if (!object)
        return;
    // A null position turns the object into an unpositioned one, which UpdateSoundObjects then
    // puts at the front of its candidates regardless of distance.
    object->positioned = position ? 1 : 0;
    if (position)
        object->position = *position;
}

void CSoundManager::SetSoundObjectVelocity(SoundObject* object, const FVEC3& velocity)
{
    // Ignored for an unpositioned object, so a position has to be set before the velocity.
    if (object && object->positioned)
        object->velocity = velocity;
}

void CSoundManager::SetSoundObjectPitch(SoundObject* object, float factor)
{
    // A factor above 8 is ignored rather than clamped, so the previous rate stays in force.
    if (object && !(factor > 8.0f))
        object->rateFactor = factor;
}

void CSoundManager::ReleaseSoundObject(SoundObject** handle)
{
    if (!handle)
        return;
    // The slot is just marked and stays in use until the next UpdateSoundObjects stops its channel
    // and clears it, so CreateSoundObject cannot hand it out in the meantime. The caller's pointer
    // is cleared at once.
    if (*handle)
        (*handle)->flags |= SOUND_OBJECT_RELEASE;
    *handle = nullptr;
}

// Frees released objects, picks the nearest candidates and matches them to the channels from
// number 1 up, using objectBindings. Objects that keep their place are updated, those that lost it
// are stopped, and the remaining candidates are started on free channels.
void CSoundManager::UpdateSoundObjects()
{
    CandidateList<SoundObject> candidates;
    for (SoundObject& object : objects)
    {
        if (!(object.flags & SOUND_OBJECT_IN_USE))
            continue;
        // Handled before the mute test, so that releases take effect while sounds are muted or
        // paused.
        if (object.flags & SOUND_OBJECT_RELEASE)
        {
            for (uint32_t b = 0; b < SOUND_BOUND_CHANNELS; ++b)
                if (objectBindings[b] == &object)
                {
                    StopChannel(GetChannel(1 + b));
                    objectBindings[b] = nullptr;
                }
            object = SoundObject{};
            continue;
        }
        if (muted || effectsPaused)
            continue;
        if (!object.positioned)
        {
            candidates.AddFront(&object);
            continue;
        }
        float d = DistanceTo(object.position, listeners[NearestListener(object.position)].position);
        if (d < object.maxDistance)
            candidates.AddSorted(&object, d);
    }
    for (uint32_t b = 0; b < SOUND_BOUND_CHANNELS; ++b)
    {
        SoundObject* object = objectBindings[b];
        SoundChannel* channel = GetChannel(1 + b);
        if (!object || !channel)
            continue;
        // Taking the object off the list marks it as served, leaving the last loop with just the
        // objects that still need a channel.
        if (candidates.Take(object))
        {
            channel->position = object->position;
            channel->velocity = object->velocity;
            channel->rateFactor = object->rateFactor;
        }
        else
        {
            StopChannel(channel);
            object->channel = nullptr;
            objectBindings[b] = nullptr;
        }
    }
    for (SoundObject* object : candidates.items)
    {
        if (!object)
            continue;
        int32_t slot = -1;
        for (uint32_t b = 0; b < SOUND_BOUND_CHANNELS && slot < 0; ++b)
        {
            SoundChannel* channel = GetChannel(1 + b);
            // Both tests are needed: a channel unbound a moment ago may still be active, and then
            // the new object waits for a later pass.
            if (!objectBindings[b] && channel && !(channel->flags & CHANNEL_ACTIVE))
                slot = int32_t(b);
        }
        if (slot < 0)
            continue;
        SoundChannel* channel = GetChannel(1 + uint32_t(slot));
        objectBindings[slot] = object;
        channel->group = SOUND_GROUP_OBJECTS;
        channel->flags &=
            ~(CHANNEL_MUSIC_VOLUME | CHANNEL_POSITIONED | CHANNEL_STOPPING | CHANNEL_PRIORITY_MASK);
        // Object sounds loop until they are stopped. The mask keeps four bits of the priority, so
        // that a larger value cannot spill into other flags; 18 would become 2.
        channel->flags |= CHANNEL_LOOPING | ((object->priority & 0xF) << CHANNEL_PRIORITY_SHIFT);
        if (object->positioned)
            channel->flags |= CHANNEL_POSITIONED;
        channel->position = object->position;
        channel->velocity = object->velocity;
        channel->rateFactor = object->rateFactor;
        channel->minDistance = object->minDistance;
        channel->maxDistance = object->maxDistance;
        channel->rolloffMode = object->rolloffMode;
        channel->rolloffValue = object->rolloffValue;
        channel->volume = object->volume;
        channel->silenceWritten = 0;
        channel->lastServiceTicks = 0;
        channel->startTime = GameTime();
        object->channel = channel;
        // A failed start undoes the binding on both sides, so that the slot stays free and the
        // object is tried again on a later pass.
        if (!StartChannelFromNode(channel, object->node))
        {
            objectBindings[slot] = nullptr;
            object->channel = nullptr;
        }
    }
}

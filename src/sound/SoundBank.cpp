/*
 * Parses sound banks from two byte layouts and answers event lookups with one entry drawn by
 * weight. Open reads a file into memory and hands it to LoadImage, which settles the version and
 * passes the rest to Load; chunks of the sound cache enter through ReadFromSoundCache instead.
 * Both paths fill the same parallel lists of ids and events plus an id range, which FindEvent
 * relies on, so a bank has to be loaded before it is searched. A failed load returns 0 and may
 * leave the bank partly filled.
 */
#include "sound/SoundBank.h"

#include "sound/InformationBank.h"
#include "sound/SoundByteReader.h"
#include "sound/SoundManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"

#include <vector>

namespace
{
// The first byte tells the two file layouts apart: 0x56 announces an explicit version, while the
// unversioned layout starts with a little-endian 16, that is bytes 0x10 0x00.
constexpr uint8_t SBK_VERSION_MARK = 0x56;
constexpr uint16_t SBK_OLD_MARK = 16;
} // namespace

bool ReadSoundEventEntry(SoundByteReader& reader, SoundEventEntry& entry)
{
    // The reads are chained in stored order, so the first one that runs short ends the chain and
    // leaves the later fields of the entry untouched.
    return reader.U32(entry.sampleId) && reader.F32(entry.volume) && reader.F32(entry.pitchVariation) &&
           reader.F32(entry.weight) && reader.U16(entry.priority) && reader.U16(entry.unused0) &&
           reader.U32(entry.reserved) && reader.U16(entry.rolloffMode) && reader.U16(entry.unused1) &&
           reader.F32(entry.minDistance) && reader.F32(entry.maxDistance);
}

int32_t CSoundEvent::Load(SoundByteReader& file, uint32_t version)
{
    if (!file.U16(entryCount))
        return 0;
    // A version 2 file omits the two unused 16-bit fields, hence 36 - 4 = 32 bytes an entry;
    // version 1 stores just the first four fields, 16 bytes.
    const size_t entryBytes = version >= 2 ? SOUND_EVENT_ENTRY_BYTES - 4 : 16;
    // Checked before the resize, so that a damaged count cannot cause a large allocation: 65535
    // entries of 32 bytes would need about 2 MB of remaining data.
    if (size_t(entryCount) * entryBytes > file.remaining)
        return 0;
    entries.resize(entryCount);
    for (SoundEventEntry& entry : entries)
    {
        // Clears the unused fields, which neither file version supplies.
        entry = SoundEventEntry{};
        if (!file.U32(entry.sampleId) || !file.F32(entry.volume) || !file.F32(entry.pitchVariation) ||
            !file.F32(entry.weight))
            return 0;
        if (version >= 2)
        {
            if (!file.U16(entry.priority) || !file.U32(entry.reserved) || !file.U16(entry.rolloffMode) ||
                !file.F32(entry.minDistance) || !file.F32(entry.maxDistance))
                return 0;
        }
        else
        {
            // Version 1 has no priority or distances, so its entries get these fixed ones;
            // CreateSoundObjectForSample uses the same values.
            entry.priority = 7;
            entry.reserved = 0;
            entry.rolloffMode = 0;
            entry.minDistance = 1000.0f;
            entry.maxDistance = 20000.0f;
        }
    }
    return 1;
}

int32_t CSoundEvent::ReadFromSoundCache(SoundByteReader& reader)
{
    if (!reader.U16(entryCount))
        return 0;
    if (size_t(entryCount) * SOUND_EVENT_ENTRY_BYTES > reader.remaining)
        return 0;
    entries.resize(entryCount);
    for (SoundEventEntry& entry : entries)
        if (!ReadSoundEventEntry(reader, entry))
            return 0;
    return 1;
}

const SoundEventEntry* CSoundEvent::ChooseEntry() const
{
    if (entryCount == 0)
        return nullptr;
    return ChooseEntryFor(SoundRand15());
}

const SoundEventEntry* CSoundEvent::ChooseEntryFor(int32_t random) const
{
    if (entryCount == 0 || entries.empty())
        return nullptr;
    // x = n x r / 32767: weights that sum to the entry count split the choice
    // in proportion, and whatever a smaller sum leaves goes to the first entry.
    const float x = float(entryCount) * float(random) / float(RAND15_MAX);
    float sum = 0.0f;
    // With weights 0.5 and 1.5, random 8191 gives x just under 0.5 and picks the first entry, 8192
    // gives just over 0.5 and picks the second. Random 32767 gives x = 2, which lies in no
    // half-open range and falls through to the first entry.
    for (const SoundEventEntry& entry : entries)
    {
        if (sum <= x && x < sum + entry.weight)
            return &entry;
        sum += entry.weight;
    }
    return &entries[0];
}

int32_t CSoundBank::Load(SoundByteReader& file, CInformationBank& information, uint32_t version)
{
    // The information block precedes the event count in the file, so it must be read first to
    // bring the reader to the events.
    if (!information.Load(file))
        return 0;
    if (!file.U16(eventCount))
        return 0;
    // Each event takes at least 4 bytes.
    if (size_t(eventCount) * 4 > file.remaining)
        return 0;
    eventIds.assign(eventCount, 0);
    events.assign(eventCount, CSoundEvent{});
    for (uint16_t i = 0; i < eventCount; ++i)
    {
        uint16_t id;
        if (!file.U16(id))
            return 0;
        eventIds[i] = id;
        // The range starts inverted (0xFFFF and 0), so the first id sets both ends; a bank without
        // events keeps it inverted and FindEventRecord rejects every id.
        if (id < minId)
            minId = id;
        if (id > maxId)
            maxId = id;
        if (!events[i].Load(file, version))
            return 0;
    }
    return 1;
}

int32_t CSoundBank::LoadImage(const uint8_t* bytes, size_t length, CInformationBank& information)
{
    SoundByteReader file(bytes, length);
    uint8_t first;
    if (!file.U8(first))
        return 0;
    uint32_t version = 1;
    if (first == SBK_VERSION_MARK)
    {
        if (!file.U32(version))
            return 0;
        // Version 0 would leave the entries' first fields out of the file:
        // no such file is written, so it is refused as a bad file.
        if (version < 1 || version > 2)
        {
            LogError("CSoundBank::Open", "sound bank version %u is not 1 or 2", version);
            return 0;
        }
    }
    else
    {
        // The byte already taken is half of the 16-bit mark, so reading starts again from the
        // beginning.
        file = SoundByteReader(bytes, length);
        uint16_t mark;
        if (!file.U16(mark) || mark != SBK_OLD_MARK)
            return 0;
    }
    return Load(file, information, version);
}

int32_t CSoundBank::Open(const char* fileName)
{
    CFileCache2* file = FileOpen(fileName, 0);
    if (!file)
        return 0;
    int32_t size = FileGetSize(file);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    bool whole = size > 0 && FileRead(bytes.data(), 1, uint32_t(size), file) == uint32_t(size);
    // The bytes are in memory by now, so the file can be closed before parsing, whatever the
    // outcome.
    FileClose(file);
    CInformationBank information;
    if (!whole || !LoadImage(bytes.data(), bytes.size(), information))
    {
        LogError("CSoundBank::Open", "%s: not a readable sound bank", fileName);
        return 0;
    }
    if (g_pSoundManager)
    {
        for (const CSoundEvent& event : events)
        {
            // Counts down without the unsigned index wrapping: the test precedes the decrement, so
            // an empty event never enters the loop.
            for (size_t i = event.entries.size(); i-- > 0;)
            {
                uint32_t id = event.entries[i].sampleId;
                if (g_pSoundManager->FindSampleNode(id))
                    continue;
                const char* name = information.Find(id);
                ReportError("Sample \"%s\" is not in the sound cache!", name ? name : "?");
                if (!IsDeveloperMachine())
                    LogWarning("CSoundBank::Open", "Failed to find \"%s\"", name ? name : "?");
            }
        }
    }
    return 1;
}

int32_t CSoundBank::ReadFromSoundCache(SoundByteReader& reader)
{
    uint16_t ignored;
    // Here the id range is stored rather than computed, and all ids come before the first event,
    // unlike the file layout, where each id stands directly before its event.
    if (!reader.U32(nameHash) || !reader.U16(minId) || !reader.U16(maxId) || !reader.U16(eventCount) ||
        !reader.U16(ignored))
        return 0;
    if (size_t(eventCount) * 4 > reader.remaining)
        return 0;
    eventIds.assign(eventCount, 0);
    for (uint16_t& id : eventIds)
        if (!reader.U16(id))
            return 0;
    events.assign(eventCount, CSoundEvent{});
    for (CSoundEvent& event : events)
        if (!event.ReadFromSoundCache(reader))
            return 0;
    return 1;
}

const CSoundEvent* CSoundBank::FindEventRecord(SoundEventId id) const
{
    if (id < minId || id > maxId || eventCount == 0)
        return nullptr;
    // A linear search, so of duplicate ids the first one stored wins.
    for (size_t i = 0; i < eventIds.size() && i < events.size(); ++i)
        if (eventIds[i] == id)
            return &events[i];
    return nullptr;
}

const SoundEventEntry* CSoundBank::FindEvent(SoundEventId id) const
{
    const CSoundEvent* event = FindEventRecord(id);
    return event ? event->ChooseEntry() : nullptr;
}

#pragma once
// A sound bank maps 16-bit event ids to events; an event lists alternative
// entries (a sample with its volume, pitch variation, weight, priority and
// distances), of which playing picks one at random by weight. Banks come from
// the level's sound cache ("BANK" chunks) or from ".sbk" files.

#include <cstddef>
#include <cstdint>
#include <vector>

struct SoundByteReader;
class CInformationBank;

using SoundEventId = uint16_t;
using SoundKey = uint32_t;

// Also the layout of an entry inside the sound cache's "BANK" chunks.
struct SoundEventEntry
{
    uint32_t sampleId;
    float volume;
    float pitchVariation;
    float weight;
    uint16_t priority;
    uint16_t unused0;
    uint32_t reserved;
    uint16_t rolloffMode;
    uint16_t unused1;
    float minDistance;
    float maxDistance;
};
constexpr uint32_t SOUND_EVENT_ENTRY_BYTES = 36;
static_assert(sizeof(SoundEventEntry) == SOUND_EVENT_ENTRY_BYTES, "stored entry is 36 bytes");

// Reads a stored 36-byte entry field by field.
bool ReadSoundEventEntry(SoundByteReader& reader, SoundEventEntry& entry);

class CSoundEvent
{
public:
    // u16 entry count, then the entries in the layout of the version (1 or 2).
    int32_t Load(SoundByteReader& file, uint32_t version);
    // u16 entry count and that many 36-byte entries.
    int32_t ReadFromSoundCache(SoundByteReader& reader);
    // The weighted choice with the game's 15-bit generator; null for an event
    // without entries.
    const SoundEventEntry* ChooseEntry() const;
    // The same for a given random number 0..32767.
    const SoundEventEntry* ChooseEntryFor(int32_t random) const;

    uint16_t entryCount = 0;
    std::vector<SoundEventEntry> entries;
};

class CSoundBank
{
public:
    // Reads one ".sbk" file through the file layer; 1 or 0. Entries whose
    // sample is not in the sound cache are reported; the bank is kept.
    int32_t Open(const char* fileName);
    // The file's bytes after its version mark; 1 or 0.
    int32_t Load(SoundByteReader& file, CInformationBank& information, uint32_t version);
    // Reads the whole ".sbk" image (version mark included); 1 or 0.
    int32_t LoadImage(const uint8_t* bytes, size_t length, CInformationBank& information);
    // A "BANK" chunk of the sound cache; 1 or 0.
    int32_t ReadFromSoundCache(SoundByteReader& reader);
    // The chosen entry of the event, or null (id outside minId..maxId, no
    // events, no such event, or an event without entries).
    const SoundEventEntry* FindEvent(SoundEventId id) const;
    const CSoundEvent* FindEventRecord(SoundEventId id) const;

    uint32_t nameHash = 0;
    uint16_t minId = 0xFFFF;
    uint16_t maxId = 0;
    uint16_t eventCount = 0;
    CSoundBank* next = nullptr;
    std::vector<uint16_t> eventIds;
    std::vector<CSoundEvent> events;
};

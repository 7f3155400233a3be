#pragma once
// Writers of the sound formats, shared by the sound packer and the tests:
// sound cache chunks (".sch"), sound banks (".sbk"), stream files (".psf")
// and interactive music files. Sample ids are the ElfHash of the sample's
// name without folder and extension, as the game computes them.

#include "tools/common/ByteAppend.h"

#include "Tessaro3/Base/Hashes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint32_t SoundSampleId(const std::string& path)
{
    size_t start = path.find_last_of("\\/");
    std::string name = start == std::string::npos ? path : path.substr(start + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return ElfHash(name.data(), uint32_t(name.size()));
}

inline void AppendFloat(std::string& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    AppendLE32(out, bits);
}

struct SoundEntryDesc
{
    uint32_t sampleId = 0;
    float volume = 1.0f;
    float pitchVariation = 0.0f;
    float weight = 1.0f;
    uint16_t priority = 7;
    uint32_t reserved = 0;
    uint16_t rolloffMode = 0;
    float minDistance = 1000.0f;
    float maxDistance = 20000.0f;
};

struct SoundEventDesc
{
    uint16_t id = 0;
    std::vector<SoundEntryDesc> entries;
};

// The 36-byte stored entry.
inline void AppendSoundEntry36(std::string& out, const SoundEntryDesc& e)
{
    AppendLE32(out, e.sampleId);
    AppendFloat(out, e.volume);
    AppendFloat(out, e.pitchVariation);
    AppendFloat(out, e.weight);
    AppendLE16(out, e.priority);
    AppendLE16(out, 0);
    AppendLE32(out, e.reserved);
    AppendLE16(out, e.rolloffMode);
    AppendLE16(out, 0);
    AppendFloat(out, e.minDistance);
    AppendFloat(out, e.maxDistance);
}

inline std::string SoundChunk(const char* tag, const std::string& data)
{
    std::string out(tag, 4);
    AppendLE32(out, uint32_t(data.size()));
    return out + data;
}

// "SCH\0", the chunk area's length, the chunks.
inline std::string SoundCacheFile(const std::string& chunks)
{
    std::string out("SCH\0", 4);
    AppendLE32(out, uint32_t(chunks.size()));
    return out + chunks;
}

inline std::string SoundBankChunkData(uint32_t nameHash, const std::vector<SoundEventDesc>& events)
{
    uint16_t minId = 0xFFFF, maxId = 0;
    for (const SoundEventDesc& e : events)
    {
        minId = e.id < minId ? e.id : minId;
        maxId = e.id > maxId ? e.id : maxId;
    }
    std::string out;
    AppendLE32(out, nameHash);
    AppendLE16(out, minId);
    AppendLE16(out, maxId);
    AppendLE16(out, uint16_t(events.size()));
    AppendLE16(out, 0);
    for (const SoundEventDesc& e : events)
        AppendLE16(out, e.id);
    for (const SoundEventDesc& e : events)
    {
        AppendLE16(out, uint16_t(e.entries.size()));
        for (const SoundEntryDesc& entry : e.entries)
            AppendSoundEntry36(out, entry);
    }
    return out;
}

// PFSM: selector, sample id, data length, format (rate | bits << 16), data.
inline std::string SoundMemorySampleChunkData(uint32_t selector, uint32_t sampleId, uint32_t rate,
                                              uint32_t bits, const std::string& adpcm)
{
    std::string out;
    AppendLE32(out, selector);
    AppendLE32(out, sampleId);
    AppendLE32(out, uint32_t(adpcm.size()));
    AppendLE32(out, (rate & 0xFFFF) | (bits << 16));
    return out + adpcm;
}

// PFST: selector, sample id, ADPCM bytes per channel, format (rate | bits << 16 | name length << 24), name.
inline std::string SoundStreamChunkData(uint32_t selector, uint32_t sampleId, uint32_t rate, uint32_t bits,
                                        uint32_t bytesPerChannel, const std::string& fileName)
{
    std::string out;
    AppendLE32(out, selector);
    AppendLE32(out, sampleId);
    AppendLE32(out, bytesPerChannel);
    AppendLE32(out, (rate & 0xFFFF) | ((bits & 0xFF) << 16) | (uint32_t(fileName.size() + 1) << 24));
    out += fileName;
    out.push_back('\0');
    return out;
}

struct IMusSectionDesc
{
    uint32_t offset = 0;
    uint16_t next[4] = {0, 0, 0, 0};
};

// IMUS: sample id, format (name length | section count << 8), name, sections.
inline std::string SoundIMusChunkData(uint32_t sampleId, const std::string& fileName,
                                      const std::vector<IMusSectionDesc>& sections)
{
    std::string out;
    AppendLE32(out, sampleId);
    AppendLE32(out, uint32_t(fileName.size() + 1) | (uint32_t(sections.size()) << 8));
    out += fileName;
    out.push_back('\0');
    for (const IMusSectionDesc& s : sections)
    {
        AppendLE32(out, s.offset);
        for (uint16_t n : s.next)
            AppendLE16(out, n);
    }
    return out;
}

// A versioned ".sbk": 'V', version 2, the information bank, the events.
inline std::string SoundBankFile(const std::vector<std::string>& sampleNames,
                                 const std::vector<SoundEventDesc>& events)
{
    std::string out(1, 'V');
    AppendLE32(out, 2);
    AppendLE32(out, uint32_t(sampleNames.size()));
    for (const std::string& name : sampleNames)
    {
        AppendLE32(out, SoundSampleId(name));
        AppendLE32(out, uint32_t(name.size()));
        out += name;
    }
    AppendLE16(out, uint16_t(events.size()));
    for (const SoundEventDesc& e : events)
    {
        AppendLE16(out, e.id);
        AppendLE16(out, uint16_t(e.entries.size()));
        for (const SoundEntryDesc& entry : e.entries)
        {
            AppendLE32(out, entry.sampleId);
            AppendFloat(out, entry.volume);
            AppendFloat(out, entry.pitchVariation);
            AppendFloat(out, entry.weight);
            AppendLE16(out, entry.priority);
            AppendLE32(out, entry.reserved);
            AppendLE16(out, entry.rolloffMode);
            AppendFloat(out, entry.minDistance);
            AppendFloat(out, entry.maxDistance);
        }
    }
    return out;
}

// A stream file: an 8-byte header ("PSF\0", the rate) and the interleaved blocks.
inline std::string SoundStreamFile(uint32_t rate, const std::string& adpcm)
{
    std::string out("PSF\0", 4);
    AppendLE32(out, rate);
    return out + adpcm;
}

// One section of an interactive music file: the 8-byte header (byte 3: the
// format in bits 4-6 with a non-zero low nibble; bytes 4-7 the blocks per
// channel) and the data; raw PCM puts its byte count after the header.
inline std::string SoundIMusSection(uint32_t format, const std::string& data)
{
    std::string out(3, '\0');
    out.push_back(char(uint8_t((format << 4) | 0x01)));
    if (format == 3)
    {
        AppendLE32(out, 0);
        AppendLE32(out, uint32_t(data.size()));
    }
    else
        AppendLE32(out, uint32_t(data.size() / 32) & 0xFFFFF);
    return out + data;
}

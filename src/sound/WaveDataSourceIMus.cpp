/*
 * Plays interactive music by picking the next section on each Open, from the table of the section
 * now current in the sound manager. Open seeks to that section, reads its header and sets the
 * codec and the amount left, which GetRemaining and Read then use. ADPCM sections go through the
 * shared stereo stream reader, while raw ones are copied straight from the file.
 */
#include "sound/WaveDataSourceIMus.h"

#include "sound/PsAdpcmDecoder.h"
#include "sound/SoundByteReader.h"
#include "sound/SoundManager.h"
#include "sound/WaveDataSourcePsfStream.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"

// A zero low nibble marks the older layout, whose format bits sit one place higher and are shifted
// down. Byte 0x60 becomes 0x30 and gives 3, the same as byte 0x31 gives directly.
uint32_t IMusSectionFormat(uint8_t byte3)
{
    if ((byte3 & 0x0F) == 0)
        byte3 = uint8_t((byte3 & 0x80) | ((byte3 & 0x60) >> 1));
    return (byte3 >> 4) & 0x07;
}

bool CWaveDataSourceIMus::ReadFromSoundCache(SoundByteReader& reader)
{
    uint32_t format;
    if (!reader.U32(sampleId) || !reader.U32(format))
        return false;
    sampleRate = 44100;
    uint32_t count = (format >> 8) & 0x1FF;
    if (!ReadChunkFileName(reader, format & 0xFF, fileName))
        return false;
    // Checking the whole table here lets the loop below ignore the result of each read.
    if (uint64_t(count) * IMUS_SECTION_BYTES > reader.remaining)
        return false;
    sections.resize(count);
    for (IMusSection& section : sections)
    {
        reader.U32(section.offset);
        for (uint16_t& next : section.next)
            reader.U16(next);
    }
    return true;
}

bool CWaveDataSourceIMus::Open(WaveSourceState& state)
{
    if (!g_pSoundManager || sections.empty())
        return false;
    uint32_t level = uint32_t(g_pSoundManager->musicIntensity.GetLevel());
    // The level is used as an index less one, so it must stay within 1 to 4.
    level = level < 1 ? 1 : (level > IMUS_LEVELS ? IMUS_LEVELS : level);
    uint32_t current = g_pSoundManager->musicSection;
    // A current section outside the table yields the section count, which the next check rejects.
    uint32_t next = current < sections.size() ? sections[current].next[level - 1] : uint32_t(sections.size());
    if (next >= sections.size())
    {
        LogError("CWaveDataSourceIMus::Open",
                 "I-Music file %s: section %u names section %u, which is not in the file", fileName.c_str(),
                 current, next);
        return false;
    }
    // The position is kept in the manager, so the next Open, a looping restart included, goes on
    // from this section.
    g_pSoundManager->musicSection = next;
    if (!state.file)
    {
        state.file = OpenStreamFile(fileName);
        if (!state.file)
        {
            ReportError("I-Music file %s not found!", fileName.c_str());
            return false;
        }
    }
    if (std::fseek(state.file, long(sections[next].offset), SEEK_SET) != 0 ||
        std::fread(header, 1, IMUS_HEADER_BYTES, state.file) != IMUS_HEADER_BYTES)
        return false;
    state.codec = IMusSectionFormat(header[3]);
    // The new section does not continue the old waveform, so the decoder history must not carry
    // over.
    state.s1[0] = state.s2[0] = state.s1[1] = state.s2[1] = 0.0f;
    state.data = nullptr;
    // Raw data has its byte count in four more bytes after the header. ADPCM has a block count per
    // channel in the low 20 bits of the header's second word: 100 blocks make 1600 bytes, or 12000
    // bytes of 4-bit stereo PCM. Other formats open with nothing to play.
    if (state.codec == WAVE_CODEC_RAW)
    {
        uint8_t count[4];
        if (std::fread(count, 1, 4, state.file) != 4)
            return false;
        // Whole stereo frames only.
        state.remaining = LoadLE32(count) & ~3u;
    }
    else if (state.codec == WAVE_CODEC_ADPCM4 || state.codec == WAVE_CODEC_ADPCM8)
        state.remaining = (LoadLE32(header + 4) & 0xFFFFF) * ADPCM_BLOCK_BYTES;
    else
        state.remaining = 0;
    return true;
}

uint32_t CWaveDataSourceIMus::GetRemaining(const WaveSourceState& state)
{
    if (state.codec == WAVE_CODEC_RAW)
        return state.remaining;
    return state.remaining / ADPCM_BLOCK_BYTES * AdpcmPcmBytesPerBlock(state.codec) * 2;
}

bool CWaveDataSourceIMus::Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes)
{
    if (state.codec != WAVE_CODEC_RAW)
        return ReadStereoAdpcm(state, destination, bytes);
    // Raw reads are all or nothing: asking for more than is left fails and nothing is padded with
    // silence.
    if (!state.file || bytes > state.remaining)
        return false;
    if (std::fread(destination, 1, bytes, state.file) != bytes)
        return false;
    state.remaining -= bytes;
    return true;
}

void CWaveDataSourceIMus::Close(WaveSourceState& state)
{
    if (state.file)
        std::fclose(state.file);
    state.file = nullptr;
}

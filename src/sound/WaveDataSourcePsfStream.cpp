/*
 * Streams stereo ADPCM from a file, decoding it piece by piece so that the sample is never held
 * whole in memory. Open positions the file and resets the state, Read hands over to
 * ReadStereoAdpcm, and Close releases the file. The name, file and decoding helpers also serve
 * interactive music.
 */
#include "sound/WaveDataSourcePsfStream.h"

#include "sound/PsAdpcmDecoder.h"
#include "sound/SoundByteReader.h"

#include "platform/fs/PlatformFs.h"

#include <cstring>

static_assert(STREAM_SCRATCH_BYTES == 94080, "one second of 8-bit stereo ADPCM");

namespace
{
// One buffer per thread, so threads decoding different streams need no lock here.
thread_local uint8_t t_Scratch[STREAM_SCRATCH_BYTES];
}

// The search for the zero stays within length bytes. All of them are skipped, even those after the
// zero, so the reader ends at the next field.
bool ReadChunkFileName(SoundByteReader& reader, uint32_t length, std::string& out)
{
    if (length == 0 || length > reader.remaining)
        return false;
    const char* text = reinterpret_cast<const char*>(reader.cursor);
    const void* end = std::memchr(text, 0, length);
    if (!end || end == text)
        return false;
    out.assign(text, static_cast<const char*>(end));
    return reader.Skip(length);
}

FILE* OpenStreamFile(const std::string& name)
{
    return FsOpen(name.c_str(), "rb");
}

bool ReadStereoAdpcm(WaveSourceState& state, uint8_t* destination, uint32_t bytes)
{
    const uint32_t perBlock = AdpcmPcmBytesPerBlock(state.codec);
    if (!perBlock || !state.file)
        return false;
    const uint32_t perPair = perBlock * 2;
    uint32_t done = 0;
    PsAdpcmDecoder decoder;
    while (done < bytes)
    {
        uint32_t step = bytes - done;
        if (step > STREAM_STEP_PCM_BYTES)
            step = STREAM_STEP_PCM_BYTES;
        uint32_t pairs = step / perPair;
        uint32_t available = state.remaining / ADPCM_BLOCK_BYTES;
        if (pairs > available)
            pairs = available;
        // Less than one block pair is wanted or left; without this exit the loop would never
        // advance.
        if (pairs == 0)
            break;
        // The largest step of 8-bit data is 176400 / 60 = 2940 pairs of 32 bytes, exactly the
        // 94080 bytes of the scratch buffer.
        uint32_t adpcm = pairs * 2 * ADPCM_BLOCK_BYTES;
        if (std::fread(t_Scratch, 1, adpcm, state.file) != adpcm)
            return false;
        state.data = t_Scratch;
        uint32_t used =
            decoder.Decode(state, pairs * perPair / 2, reinterpret_cast<int16_t*>(destination + done), true);
        // The scratch buffer is reused by the thread's next read, so the state must not keep
        // pointing into it.
        state.data = nullptr;
        // The decoder's count covers both channels, but remaining is kept per channel.
        state.remaining -= used / 2;
        done += pairs * perPair;
    }
    // With 4-bit data, 1000 bytes take 8 pairs of 120, then 40 zeros.
    if (done < bytes)
        std::memset(destination + done, 0, bytes - done);
    return done > 0 || bytes == 0;
}

bool CWaveDataSourcePsfStream::ReadFromSoundCache(SoundByteReader& reader)
{
    uint32_t format;
    if (!reader.U32(sampleId) || !reader.U32(dataLength) || !reader.U32(format))
        return false;
    sampleRate = format & 0xFFFF;
    bitsPerSample = (format >> 16) & 0xFF;
    return ReadChunkFileName(reader, format >> 24, fileName);
}

bool CWaveDataSourcePsfStream::Open(WaveSourceState& state)
{
    if (!state.file)
    {
        state.file = OpenStreamFile(fileName);
        if (!state.file)
            return false;
    }
    // A restart reuses the open file, so it must seek back to the data just after the 8-byte
    // header.
    if (std::fseek(state.file, 8, SEEK_SET) != 0)
        return false;
    state.remaining = dataLength - dataLength % ADPCM_BLOCK_BYTES;
    state.codec = bitsPerSample == 4 ? WAVE_CODEC_ADPCM4 : WAVE_CODEC_ADPCM8;
    state.s1[0] = state.s2[0] = state.s1[1] = state.s2[1] = 0.0f;
    state.data = nullptr;
    return true;
}

uint32_t CWaveDataSourcePsfStream::GetRemaining(const WaveSourceState& state)
{
    return state.remaining / ADPCM_BLOCK_BYTES * AdpcmPcmBytesPerBlock(state.codec) * 2;
}

bool CWaveDataSourcePsfStream::Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes)
{
    return ReadStereoAdpcm(state, destination, bytes);
}

void CWaveDataSourcePsfStream::Close(WaveSourceState& state)
{
    if (state.file)
        std::fclose(state.file);
    // Cleared so that a second Close does nothing and the next Open opens the file again.
    state.file = nullptr;
}

/*
 * Loads a mono sample's ADPCM data into memory once and decodes it from there. Open points a
 * channel's state at the data, and Read decodes whole blocks and lowers the state's remaining
 * count. Position and decoder history live in the state, not in the source.
 */
#include "sound/WaveDataSourcePsf.h"

#include "sound/PsAdpcmDecoder.h"
#include "sound/SoundByteReader.h"

#include <cstring>

bool CWaveDataSourcePsf::ReadFromSoundCache(SoundByteReader& reader)
{
    uint32_t format;
    if (!reader.U32(sampleId) || !reader.U32(dataLength) || !reader.U32(format))
        return false;
    sampleRate = format & 0xFFFF;
    bitsPerSample = format >> 16;
    // Checked before allocating, so a bad length cannot ask for more memory than the chunk could
    // fill.
    if (dataLength > reader.remaining)
        return false;
    // An empty sample still gets one byte, so a null result means only that the allocation failed.
    data = TrackedNewArray<uint8_t>("CWaveDataSourcePsf::ReadFromSoundCache", MEMCAT_DEFAULT,
                                    dataLength ? dataLength : 1);
    if (!data)
        return false;
    return reader.Bytes(data.get(), dataLength);
}

bool CWaveDataSourcePsf::Open(WaveSourceState& state)
{
    // Whole blocks only: a tail of less than one block can never be decoded,
    // and counting it would leave a looping channel waiting for it forever.
    state.remaining = dataLength - dataLength % ADPCM_BLOCK_BYTES;
    state.data = data.get();
    state.codec = bitsPerSample == 4 ? WAVE_CODEC_ADPCM4 : WAVE_CODEC_ADPCM8;
    state.s1[0] = state.s2[0] = 0.0f;
    return true;
}

uint32_t CWaveDataSourcePsf::GetRemaining(const WaveSourceState& state)
{
    return state.remaining / ADPCM_BLOCK_BYTES * AdpcmPcmBytesPerBlock(state.codec);
}

bool CWaveDataSourcePsf::Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes)
{
    uint32_t perBlock = AdpcmPcmBytesPerBlock(state.codec);
    if (!perBlock || !state.data)
        return false;
    // Rounds down to whole blocks and fills the rest with silence: 100 bytes of 4-bit data give
    // one block of 60 bytes and 40 zeros.
    uint32_t blocks = bytes / perBlock;
    uint32_t available = state.remaining / ADPCM_BLOCK_BYTES;
    if (blocks > available)
        blocks = available;
    int16_t* out = reinterpret_cast<int16_t*>(destination);
    PsAdpcmDecoder decoder;
    uint32_t used = decoder.Decode(state, blocks * (perBlock / 2), out, false);
    state.remaining -= used;
    uint32_t produced = blocks * perBlock;
    if (produced < bytes)
        std::memset(destination + produced, 0, bytes - produced);
    // Fails when no block was decoded, even though the buffer has been zeroed; a request for zero
    // bytes succeeds.
    return produced > 0 || bytes == 0;
}

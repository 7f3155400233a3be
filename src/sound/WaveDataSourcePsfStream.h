#pragma once
// A stereo sample (speech, long effects) streamed from a file of its own: an
// 8-byte header, then blocks of ADPCM interleaved left, right.

#include "sound/WaveDataSource.h"

#include <string>

// The most PCM bytes one step of a stream produces, and the scratch buffer
// that step needs in the worst case (8-bit data: 15 samples a block).
constexpr uint32_t STREAM_STEP_PCM_BYTES = 176400;
constexpr uint32_t STREAM_SCRATCH_BYTES = STREAM_STEP_PCM_BYTES * 16 / 30;

class CWaveDataSourcePsfStream : public CWaveDataSource
{
public:
    // {u32 sample id, u32 data length (ADPCM bytes per channel), u32 format:
    // rate in bits 0-15, bits per sample in 16-23, name length n in 24-31},
    // then n bytes of file name (zero included).
    bool ReadFromSoundCache(SoundByteReader& reader) override;
    uint32_t GetRemaining(const WaveSourceState& state) override;
    bool Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes) override;
    bool Open(WaveSourceState& state) override;
    void Close(WaveSourceState& state) override;
    uint32_t GetChannelCount() const override { return 2; }

    uint32_t dataLength = 0;
    std::string fileName;
    uint32_t bitsPerSample = 4;
};

// Reads and decodes bytes of interleaved stereo PCM from the state's file in
// steps of at most STREAM_STEP_PCM_BYTES, through the calling thread's own
// scratch buffer. False on a short read or when no whole block is left.
bool ReadStereoAdpcm(WaveSourceState& state, uint8_t* destination, uint32_t bytes);
// Opens a stream file through the platform's path resolver; null when it is missing.
FILE* OpenStreamFile(const std::string& name);
// The name stored in a chunk: n bytes that end at the first zero; false when
// the name is empty or not ended.
bool ReadChunkFileName(SoundByteReader& reader, uint32_t length, std::string& out);

#pragma once
// A short mono sample held whole in memory as ADPCM data.

#include "sound/WaveDataSource.h"

#include "Tessaro3/Base/MemoryTracker.h"

class CWaveDataSourcePsf : public CWaveDataSource
{
public:
    // {u32 sample id, u32 data length, u32 format: rate in bits 0-15, bits per
    // sample (4 or 8) in bits 16-31}, then the data.
    bool ReadFromSoundCache(SoundByteReader& reader) override;
    uint32_t GetRemaining(const WaveSourceState& state) override;
    bool Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes) override;
    bool Open(WaveSourceState& state) override;
    void Close(WaveSourceState&) override {}
    uint32_t GetChannelCount() const override { return 1; }

    uint32_t dataLength = 0;
    TrackedArray<uint8_t> data;
    uint32_t bitsPerSample = 4;
};

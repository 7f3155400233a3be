#pragma once
// A wave data source turns one sample of the sound cache into 16-bit PCM for
// a channel's buffer. The sources are also the nodes of the sample tree, keyed
// by sample id (the ElfHash of the sample's name without folder and extension).

#include <cstdint>
#include <cstdio>

struct SoundByteReader;

// One channel's read cursor and decoder history for its bound source.
struct WaveSourceState
{
    uint32_t remaining = 0; // ADPCM bytes per channel still to decode, or PCM bytes of raw data
    FILE* file = nullptr;
    const uint8_t* data = nullptr;
    float s1[2] = {0, 0}; // the last two decoded values (unrounded) of the first and second channel
    float s2[2] = {0, 0};
    uint32_t codec = 0;
};

class CWaveDataSource
{
public:
    CWaveDataSource() = default;
    // Deletes the left and right subtrees, then the source.
    virtual ~CWaveDataSource();
    CWaveDataSource(const CWaveDataSource&) = delete;
    CWaveDataSource& operator=(const CWaveDataSource&) = delete;

    // Reads the source's chunk of the sound cache (after the selector).
    virtual bool ReadFromSoundCache(SoundByteReader& reader) = 0;
    // Bytes of 16-bit PCM still to come.
    virtual uint32_t GetRemaining(const WaveSourceState& state) = 0;
    // Produces exactly bytes of PCM; false when it cannot.
    virtual bool Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes) = 0;
    // Starts the sample from its beginning (also the restart of a looping sample).
    virtual bool Open(WaveSourceState& state) = 0;
    virtual void Close(WaveSourceState& state) = 0;
    // 1 for mono sources, 2 for stereo streams.
    virtual uint32_t GetChannelCount() const = 0;

    CWaveDataSource* left = nullptr;
    CWaveDataSource* right = nullptr;
    uint32_t sampleId = 0;
    uint32_t sampleRate = 0;
    // Height of the subtree under this node, for the tree's balance.
    int32_t height = 1;
};

// PCM bytes per 16-byte ADPCM block of one channel: 60 (4-bit) or 30 (8-bit);
// 0 for other codecs.
uint32_t AdpcmPcmBytesPerBlock(uint32_t codec);

// The sample tree: smaller keys go left, equal and larger ones right; kept
// balanced by single and double rotations.
CWaveDataSource* SampleTreeInsert(CWaveDataSource* root, CWaveDataSource* node);
CWaveDataSource* SampleTreeFind(CWaveDataSource* root, uint32_t sampleId);
// The owned tree is deleted whole by deleting its root.

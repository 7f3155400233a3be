#pragma once
// Interactive music: a file of sections, each followed by the section that
// the music intensity of the moment chooses. Section 0 is the entry node: its
// own data is never played, its table names the first section.

#include "sound/WaveDataSource.h"

#include <string>
#include <vector>

constexpr uint32_t IMUS_SECTION_BYTES = 12;
constexpr uint32_t IMUS_LEVELS = 4;
constexpr uint32_t IMUS_HEADER_BYTES = 8;

struct IMusSection
{
    uint32_t offset;            // byte offset of the section's header in the music file
    uint16_t next[IMUS_LEVELS]; // the section after this one at intensity levels 1..4
};

// Format of a section header's byte 3, the older layout converted: 0 4-bit
// ADPCM, 1 8-bit ADPCM, 3 raw 16-bit PCM; anything else has no data.
uint32_t IMusSectionFormat(uint8_t byte3);

class CWaveDataSourceIMus : public CWaveDataSource
{
public:
    // {u32 sample id, u32 format: name length n in bits 0-7, section count s in
    // bits 8-16}, n bytes of file name, s sections of 12 bytes.
    bool ReadFromSoundCache(SoundByteReader& reader) override;
    uint32_t GetRemaining(const WaveSourceState& state) override;
    bool Read(WaveSourceState& state, uint8_t* destination, uint32_t bytes) override;
    // Moves the manager's music section on by the current intensity level and
    // starts that section.
    bool Open(WaveSourceState& state) override;
    void Close(WaveSourceState& state) override;
    uint32_t GetChannelCount() const override { return 2; }

    std::string fileName;
    std::vector<IMusSection> sections;
    uint8_t header[IMUS_HEADER_BYTES] = {};
};

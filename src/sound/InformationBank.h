#pragma once
// The sample-name table at the head of a ".sbk" file: it lives while the file
// is read and names the samples that the sound cache lacks.

#include <cstdint>
#include <string>
#include <vector>

struct SoundByteReader;

constexpr uint32_t INFORMATION_NAME_MAX = 255;

class CInformationBank
{
public:
    // u32 count, then count records {u32 sample id, u32 name length (at most
    // 255), name bytes}. False on a short or bad table.
    bool Load(SoundByteReader& file);
    // The name of the sample, or null.
    const char* Find(uint32_t sampleId) const;
    uint32_t GetCount() const { return uint32_t(m_Records.size()); }

private:
    struct Record
    {
        uint32_t sampleId;
        std::string name;
    };
    std::vector<Record> m_Records;
};

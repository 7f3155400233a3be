/*
 * Reads a table of sample ids and names through a byte reader, replacing the earlier one, and
 * looks names up in it by id.
 */
#include "sound/InformationBank.h"

#include "sound/SoundByteReader.h"

bool CInformationBank::Load(SoundByteReader& file)
{
    m_Records.clear();
    uint32_t count;
    if (!file.U32(count))
        return false;
    // Each record takes at least 8 bytes: a count the file cannot hold is bad.
    if (count > file.remaining / 8)
        return false;
    m_Records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Record record;
        uint32_t length;
        if (!file.U32(record.sampleId) || !file.U32(length) || length > INFORMATION_NAME_MAX)
            return false;
        record.name.resize(length);
        if (!file.Bytes(record.name.data(), length))
            return false;
        m_Records.push_back(std::move(record));
    }
    return true;
}

// Scans from the front, so the first record wins if an id occurs twice. The pointer lasts only
// until the next Load.
const char* CInformationBank::Find(uint32_t sampleId) const
{
    for (const Record& record : m_Records)
        if (record.sampleId == sampleId)
            return record.name.c_str();
    return nullptr;
}

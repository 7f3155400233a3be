#include "anim/PRSAnim.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Base/TextScan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
AnimConnectorName* s_pConnectorNames = nullptr;

// Reads the next token; 1 when it equals the expected one.
int32_t ExpectToken(char** cursor, const char* expected)
{
    char word[TEXTSCAN_WORD_SIZE];
    word[0] = 0;
    sscanf1(cursor, "%s", word);
    return std::strcmp(word, expected) == 0;
}
// 1 when a key line follows: more text that is not the closing "}".
int32_t StartsKeyLine(const char* cursor)
{
    while (*cursor && std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    return *cursor && *cursor != '}';
}
} // namespace

AnimConnectorName g_GameConnectorNames[6] = {
    {"BIP01 SPINE1 CONNECTOR", 0},  {"BIP01 GUNR CONNECTOR", 0},   {"BIP01 SPINE2R CONNECTOR", 0},
    {"BIP01 SPINE2L CONNECTOR", 0}, {"BIP01 SPINE2 CONNECTOR", 0}, {nullptr, 0},
};

void animSetConnectorNameTable(AnimConnectorName* table)
{
    s_pConnectorNames = table;
    for (AnimConnectorName* e = table; e && e->name; ++e)
        e->hash = HashString(e->name);
}

int32_t CPRSAnim::IsKnownConnector(uint32_t hash)
{
    if (!s_pConnectorNames)
        return 1;
    for (AnimConnectorName* e = s_pConnectorNames; e->name; ++e)
    {
        if (e->hash == 0)
            e->hash = HashString(e->name);
        if (e->hash == hash)
            return 1;
    }
    return 0;
}

int32_t CPRSAnim::ReadKey(POSROTKEY& key, char** cursor)
{
    char w[TEXTSCAN_WORD_SIZE];
    float ignored[3], scale[3];
    sscanf1(cursor, "%s%f%f%f", w, &key.position.x, &key.position.y, &key.position.z);
    sscanf1(cursor, "%s%f%f%f", w, &ignored[0], &ignored[1], &ignored[2]);
    sscanf1(cursor, "%s%f%f%f", w, &scale[0], &scale[1], &scale[2]);
    sscanf1(cursor, "%s%f%f%f%f", w, &key.rotation.x, &key.rotation.y, &key.rotation.z, &key.rotation.w);
    return 1;
}

int32_t CPRSAnim::Read(char** cursor)
{
    char word[TEXTSCAN_WORD_SIZE];
    char name[TEXTSCAN_WORD_SIZE];
    m_Flags = 0;
    m_Keys.clear();
    sscanf1(cursor, "%s", word);
    if (!ExpectToken(cursor, "{"))
        return 0;
    name[0] = 0;
    ReadKeywordString(cursor, "Name", name);
    for (char* c = name; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
    m_NameHash = HashString(name);
    if (std::strstr(name, "CONNECTOR"))
    {
        m_Flags |= FLAG_CONNECTOR;
        if (IsKnownConnector(m_NameHash))
            m_Flags |= FLAG_USED;
    }
    else
        m_Flags |= FLAG_USED;
    ReadKeywordString(cursor, "Parent", word);
    int32_t keyCount = 0, fps = 0;
    sscanf1(cursor, "%s%d", word, &keyCount);
    sscanf1(cursor, "%s%d", word, &fps);
    m_FramesPerSecond = uint16_t(fps < 0 ? 0 : fps > 0xFFFF ? 0xFFFF : fps);
    if (!ExpectToken(cursor, "PRSInfo") || !ExpectToken(cursor, "{"))
        return 0;
    // The track keeps its key count in 16 bits: a larger count is taken as
    // stored, and the keys read are the key lines the text holds, up to it.
    const uint32_t count = uint32_t(keyCount) & uint32_t(PRS_MAX_KEYS);
    // Each key line holds at least 16 numbers: no more keys are made room for
    // than the text left could hold.
    m_Keys.reserve(std::min<size_t>(count, std::strlen(*cursor) / 32 + 1));
    while (m_Keys.size() < count && StartsKeyLine(*cursor))
    {
        m_Keys.push_back(POSROTKEY{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}});
        ReadKey(m_Keys.back(), cursor);
    }
    // A short block keeps the keys it has and still counts as damaged.
    const bool whole = m_Keys.size() == count;
    if (!whole)
        LogWarning("CPRSAnim::Read", "track 0x%X: %zu of its %u keys are in the text", m_NameHash,
                   m_Keys.size(), count);
    if (!ExpectToken(cursor, "}") || !ExpectToken(cursor, "}"))
    {
        ReportError("Error reading end section in PI2 file 0x%X", m_NameHash);
        return 0;
    }
    return whole ? 1 : 0;
}

int32_t CPRSAnim::Sample(float frame, int32_t holdLast, _MATRIX& out, POSROTKEY* outKey) const
{
    const int32_t count = KeyCount();
    if (count == 0)
        return 0;
    if (!(frame >= 0.0f))
        frame = 0.0f;
    const float whole = std::floor(frame);
    int32_t k0 = int32_t(std::fmod(whole, float(count)));
    float t = frame - whole;
    int32_t k1 = (k0 + 1) % count;
    if (holdLast && k1 == 0)
    {
        k0 = k1 = count - 1;
        t = 0.0f;
    }
    InterpolateKeysToMatrix(m_Keys[size_t(k0)], m_Keys[size_t(k1)], t, out, outKey);
    return 1;
}

#pragma once
// One joint track of a skeletal animation: the joint's name hash and one
// position-rotation key per frame, in the joint's parent space.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>
#include <vector>

// Connector-name table entry; a table ends with a null name.
struct AnimConnectorName
{
    const char* name;
    uint32_t hash;
};

// Installs the table and fills every entry's hash (null removes it).
void animSetConnectorNameTable(AnimConnectorName* table);

// The connector names the start-up installs, ended by a null name.
extern AnimConnectorName g_GameConnectorNames[6];

// The text form's key count is stored in 16 bits.
constexpr int32_t PRS_MAX_KEYS = 0xFFFF;

class CPRSAnim
{
public:
    static constexpr uint32_t FLAG_USED = 0x1;
    static constexpr uint32_t FLAG_CONNECTOR = 0x2;

    // 1 when no table is installed or an entry has this hash.
    static int32_t IsKnownConnector(uint32_t hash);

    // Reads one text block at the cursor: 1 when the block is whole. A block
    // that fails part way keeps what was read (the caller keeps or drops it by
    // its used flag).
    int32_t Read(char** cursor);
    static int32_t ReadKey(POSROTKEY& key, char** cursor);

    int32_t KeyCount() const { return int32_t(m_Keys.size()); }

    // The local matrix and key at frame f (f >= 0). holdLast: the layer has no
    // loops left, so the last frame holds the last key instead of blending to
    // key 0. 0 when the track has no keys (the caller keeps the rest pose).
    int32_t Sample(float frame, int32_t holdLast, _MATRIX& out, POSROTKEY* outKey) const;

    uint32_t m_NameHash = 0;
    uint32_t m_Flags = 0;
    uint16_t m_FramesPerSecond = 0;
    std::vector<POSROTKEY> m_Keys;
};

#pragma once
// The surfaces of the world: one record per 9-bit surface id, read from the
// surface table "Default.spl" at each level load, with the colours, flags,
// sound bank and impact burst that collision, movement, bullet impacts and
// units read; and one row of decal textures per surface from "Default.sdl".
// The manager in use gives the collision trees their surfaces' flags.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/ListTemp.h"

#include <cstdint>

class CLinearBuffer;
class CTextureManager;
class CTexturePage;
class CSoundBank;
struct IdNameEntry;

// The particle burst of an impact on the surface.
struct CSurfaceEffect
{
    enum
    {
        MAX_IMAGES = 4,
    };
    int32_t m_Flags;
    int32_t m_ImageCount;
    int32_t m_ImageIds[MAX_IMAGES]; // sprites of the effects sheet, -1 when unknown
    uint32_t m_ImageColours[MAX_IMAGES];
    int32_t m_MinCount;
    int32_t m_MaxCount;
    float m_SpeedStraight;
    float m_Speed45;
    float m_SizeLow;
    float m_SizeHigh;

    // Throws the burst's particles (type 13) from the position about the
    // direction; stops early when the particle system refuses one.
    void Spawn(const FVEC3& position, const FVEC3& direction, int32_t unused) const;
};

struct _SURFACEPROP
{
    enum : uint32_t
    {
        FLAG_FOOTPRINTS = 0x10,
        FLAG_DUST = 0x40,
        FLAG_EFFECT = 0x400,
        FLAG_PUFFS = 0x4000,
        FLAG_USED = 0x8000,
        FLAG_INVISIBLE = 0x10000,
        FLAG_BLOCKING = 0x20000,
    };
    enum
    {
        SOUND_BANK_NAME_BYTES = 36,
        VALUE_COUNT = 10,
        // The values that name the surface's footstep sounds.
        VALUE_CRAWL_SOUND = 1,
        VALUE_WALK_SOUND = 2,
        VALUE_RUN_SOUND = 3,
    };
    uint32_t m_Colours[5];
    uint32_t m_Flags;
    uint32_t m_MaterialFlags;
    float m_MaterialValue;
    uint32_t m_CollisionFlags; // derived after reading
    CSurfaceEffect m_Effect;
    char m_SoundBankName[SOUND_BANK_NAME_BYTES];
    CSoundBank* m_pSoundBank; // not owned
    int32_t m_Values[VALUE_COUNT];
};

LIST_NODE_OWNER_TEXTS(struct, _SURFACEPROP);

// One decal of a surface: its texture (or none) and a value.
struct SurfaceDecal
{
    CTexturePage* m_pPage;
    float m_Value;
};

class CSurfaceManager
{
public:
    enum
    {
        SURFACE_ID_MASK = 0x1ff,
        // Surface ids are 9 bits: a table of more records could never be reached.
        MAX_SURFACES = SURFACE_ID_MASK + 1,
        LEVEL_DECAL_KINDS = 21,
    };

    // Holds one default record; the newest manager serves the collision trees.
    CSurfaceManager();
    ~CSurfaceManager();
    CSurfaceManager(const CSurfaceManager&) = delete;
    CSurfaceManager& operator=(const CSurfaceManager&) = delete;

    // Replaces every record with those of the surface table text; 1.
    int32_t Read(char** cursor, int32_t unused);
    // Builds the record array (unless valid); with the flag the list goes.
    void ArrayFromList(int32_t dropList);
    // The decal table: 0 when the file cannot be read (the previous table stays), else 1.
    int32_t ReadDecals(const char* fileName, CTextureManager* textures, int32_t decalKinds,
                       CLinearBuffer* buffer);
    // The record of id & 0x1ff, or null when that is not below the count.
    _SURFACEPROP* Find(uint32_t surface) const;
    // The decal of row id & 0x1ff and the kind, or null outside the table.
    const SurfaceDecal* GetDecal(uint32_t surface, int32_t kind) const;
    void CountSounds(int32_t* surfaces, int32_t* used) const;
    // Every used surface with a sound bank name gets that bank loaded through
    // the sound manager; the others get none.
    void LoadSounds();
    void Add(const _SURFACEPROP& record);
    // The image names of the effects sprite sheet, given by the start-up.
    void SetImageNames(const IdNameEntry* table) { m_pImageNames = table; }

    int32_t GetSurfaceCount() const { return m_SurfaceCount; }
    int32_t IsArrayValid() const { return m_ArrayValid; }
    int32_t IsModified() const { return m_Modified; }
    int32_t GetDecalKinds() const { return m_DecalKinds; }

    // Derived collision flags of a record (from its flags, material value
    // and material flags).
    static uint32_t DeriveCollisionFlags(const _SURFACEPROP& record);

private:
    void DeleteList();
    void Append(const _SURFACEPROP& record);

    int32_t m_SurfaceCount;
    ListNode<_SURFACEPROP>* m_pHead;
    _SURFACEPROP* m_pArray;
    int32_t m_ArrayValid;
    int32_t m_Modified;
    const IdNameEntry* m_pImageNames;
    SurfaceDecal* m_pDecals;
    int32_t m_DecalKinds;
    int32_t m_DecalRows; // the surface count when the table was read
};

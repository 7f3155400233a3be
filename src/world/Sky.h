#pragma once
// The sky and time of day of the level.

class CRenderDevice;
class CTextureManager;
class CMaterialManager;
class CItemArena;
class COrderTable;
class CGameClock;

class CSky
{
public:
    CSky(CRenderDevice* device, CTextureManager* textures, CMaterialManager* materials, CItemArena* arena,
         COrderTable* orderTable, CGameClock* clock);
    ~CSky();
    CSky(const CSky&) = delete;
    CSky& operator=(const CSky&) = delete;
    // The current hour of the day (0 to 24).
    float GetHour() const;
};

// The level's sky, null while no world exists.
extern CSky* g_pSky;

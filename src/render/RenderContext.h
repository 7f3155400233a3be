#pragma once
// What every renderable draws through: the device, camera, texture and
// material managers, item arena, order tables, light set and late renderers of
// its world (the world context) or of the front end's backdrop. The engine root
// fills one source record for each and makes a context from it.

class CRenderDevice;
class CCamera;
class CTextureManager;
class CMaterialManager;
class CItemArena;
class COrderTable;
class CLights;
class CLateRenderer;

struct RenderContextSource
{
    CRenderDevice* device;
    CTextureManager* textures;
    CMaterialManager* materials;
    CCamera* camera;
    CLights* lights;
    CLateRenderer* lateRenderer1;
    CLateRenderer* lateRenderer2;
    COrderTable* orderTable;
    CItemArena* itemArena;
    COrderTable* optionalOrderTable;
};

class CRenderContext
{
public:
    CRenderContext() = default;
    // Copies the services, then makes both order tables point back to this context.
    explicit CRenderContext(const RenderContextSource& source);

    CRenderDevice* m_pDevice = nullptr;
    CCamera* m_pCamera = nullptr;
    CTextureManager* m_pTextures = nullptr;
    CMaterialManager* m_pMaterials = nullptr;
    CItemArena* m_pArena = nullptr;
    COrderTable* m_pOrderTable = nullptr;
    COrderTable* m_pOrderTable2 = nullptr; // the optional order table
    CLights* m_pLights = nullptr;
    CLateRenderer* m_pLateRenderer1 = nullptr;
    CLateRenderer* m_pLateRenderer2 = nullptr;

    CRenderDevice* GetDevice() const { return m_pDevice; }
    CTextureManager* GetTextures() const { return m_pTextures; }
    CMaterialManager* GetMaterials() const { return m_pMaterials; }
    CLights* GetLights() const { return m_pLights; }

    // Fills the record and writes its address into the order table it names.
    void Build(CRenderDevice* device, CCamera* camera, CTextureManager* textures, CMaterialManager* materials,
               CItemArena* arena, COrderTable* table, CLights* lights, CLateRenderer* late1,
               CLateRenderer* late2);
};

// The world's context; an order table made without a context takes this one.
extern CRenderContext* g_pWorldRenderContext;

#pragma once
// What every renderable draws through: the device, camera, texture and
// material managers, item arena, order table, light set and late renderers of
// its world (the world context) or of the front end.

class CRenderDevice;
class CCamera;
class CTextureManager;
class CMaterialManager;
class CItemArena;
class COrderTable;
class CLights;
class CLateRenderer;

class CRenderContext
{
public:
    CRenderDevice* m_pDevice;
    CCamera* m_pCamera;
    CTextureManager* m_pTextures;
    CMaterialManager* m_pMaterials;
    CItemArena* m_pArena;
    COrderTable* m_pOrderTable;
    COrderTable* m_pOrderTable2; // never filled: always empty
    CLights* m_pLights;
    CLateRenderer* m_pLateRenderer1;
    CLateRenderer* m_pLateRenderer2;

    // Fills the record and writes its address into the order table it names.
    void Build(CRenderDevice* device, CCamera* camera, CTextureManager* textures, CMaterialManager* materials,
               CItemArena* arena, COrderTable* table, CLights* lights, CLateRenderer* late1,
               CLateRenderer* late2);
};

// The world's context; an order table made without a context takes this one.
extern CRenderContext* g_pWorldRenderContext;

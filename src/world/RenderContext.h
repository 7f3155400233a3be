#pragma once
// The bundle of render services an instance, an object definition or a
// backdrop is made with. The engine root fills one source record for the
// world and one for the front end's backdrop; a context copies its services
// from it.

class CRenderDevice;
class CTextureManager;
class CMaterialManager;
class CCamera;
class CLights;
class CLateRenderer;
class COrderTable;
class CItemArena;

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
    explicit CRenderContext(const RenderContextSource& source) : m_Services(source) {}

    const RenderContextSource& GetServices() const { return m_Services; }
    CRenderDevice* GetDevice() const { return m_Services.device; }
    CTextureManager* GetTextures() const { return m_Services.textures; }
    CMaterialManager* GetMaterials() const { return m_Services.materials; }

private:
    RenderContextSource m_Services;
};

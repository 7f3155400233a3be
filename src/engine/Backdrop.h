#pragma once
// A small 3-D scene drawn behind the menus: a handful of object definitions,
// up to seven instances placed from them, up to two lights, up to four
// scrolling textured planes and a camera set-up, driven by a clock of its
// own. Objects and instances live in the backdrop render context unless an
// object was already loaded in the world.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvObject;
class CEnvInstance;
class CGameClock;
class CRenderContext;
class CTexturePage;
class CColour;

constexpr int32_t BACKDROP_OBJECTS = 7;
constexpr int32_t BACKDROP_INSTANCES = 7;
constexpr int32_t BACKDROP_PLANES = 4;
constexpr int32_t BACKDROP_LIGHTS = 2;

class CBackdrop
{
public:
    struct ObjectSlot
    {
        CEnvObject* object = nullptr;
        int32_t shared = 0; // 1: found in the world, never freed here
    };
    struct Instance
    {
        CEnvInstance* instance = nullptr;
        FVEC3 position{};
        FVEC3 rotation{}; // degrees
        FVEC3 spin{};     // degrees per second
        FVEC3 velocity{};
        int32_t flags = 0;
    };
    static constexpr int32_t INSTANCE_NOT_OWNED = 0x1;
    struct Plane
    {
        CTexturePage* texture = nullptr;
        FVEC3 spin{};
        FVEC3 velocity{};
        float offsetU = 0.0f, offsetV = 0.0f;
        float scrollU = 0.0f, scrollV = 0.0f;
        float scale = 1.0f;
        FVEC3 position{};
        FVEC3 rotation{}; // degrees; y turns the plane
        float halfSize = 50000.0f;
    };
    struct Light
    {
        uint8_t index = 0;
        CRenderContext* context = nullptr;
    };

    CBackdrop() = default;
    ~CBackdrop();
    CBackdrop(const CBackdrop&) = delete;
    CBackdrop& operator=(const CBackdrop&) = delete;

    // 1 when the clock was made.
    int32_t Initialise();
    void Shutdown();

    // A slot holding the object (file name as an object file is named), or
    // none when all slots are used or the file cannot be loaded. frontEnd 1
    // loads into the backdrop render context, 0 into the world's.
    ObjectSlot* AddObject(const char* fileName, int32_t frontEnd);
    void RemoveObject(ObjectSlot* slot);
    Instance* AddInstance(ObjectSlot* slot, const FVEC3& position, const FVEC3& rotation, const FVEC3& spin,
                          const FVEC3& velocity);
    void RemoveInstance(int32_t index);
    void SetInstanceObject(int32_t index, ObjectSlot* slot);
    Plane* AddPlane(CTexturePage* texture, const FVEC3& position, const FVEC3& rotation);
    Light* AddLight(const FVEC3& position, const CColour& ambient, const CColour& diffuse, int32_t frontEnd);
    void SetLightColours(Light* light, const CColour& ambient, const CColour& diffuse, float time);
    void RemoveLight(int32_t index);
    void LightInstance(Instance* instance, Light* light);
    void SetCamera(const FVEC3& position, const FVEC3& angles);
    void ClearMotionMask() { m_MotionMask &= ~0x7F; }
    void SetMotionBit(int32_t index, int32_t on);

    void Update();
    void Render(float alpha);

    int32_t GetObjectCount() const { return m_ObjectCount; }
    int32_t GetInstanceCount() const { return m_InstanceCount; }
    int32_t GetPlaneCount() const { return m_PlaneCount; }
    int32_t GetLightCount() const { return m_LightCount; }
    int32_t GetMotionMask() const { return m_MotionMask; }
    int32_t NeedsWorldTables() const { return m_NeedsWorldTables; }
    ObjectSlot* GetObjectSlot(int32_t index)
    {
        return index >= 0 && index < m_ObjectCount ? &m_Objects[index] : nullptr;
    }
    Instance* GetInstance(int32_t index)
    {
        return index >= 0 && index < m_InstanceCount ? &m_Instances[index] : nullptr;
    }
    Plane* GetPlane(int32_t index) { return index >= 0 && index < m_PlaneCount ? &m_Planes[index] : nullptr; }
    Light* GetLight(int32_t index) { return index >= 0 && index < m_LightCount ? &m_Lights[index] : nullptr; }
    CGameClock* GetClock() const { return m_pClock; }

private:
    void ReleaseInstance(Instance& record);
    void RecomputeWorldTables();
    void DrawPlanes(float alpha);

    CGameClock* m_pClock = nullptr;
    float m_PreviousTime = 0.0f;
    int32_t m_Updated = 0;
    ObjectSlot m_Objects[BACKDROP_OBJECTS];
    Instance m_Instances[BACKDROP_INSTANCES];
    Plane m_Planes[BACKDROP_PLANES];
    Light m_Lights[BACKDROP_LIGHTS];
    FVEC3 m_CameraPosition{};
    FVEC3 m_CameraAngles{};
    int32_t m_CameraSet = 0;
    int32_t m_ObjectCount = 0;
    int32_t m_InstanceCount = 0;
    int32_t m_PlaneCount = 0;
    int32_t m_LightCount = 0;
    int32_t m_MotionMask = 0;
    int32_t m_NeedsWorldTables = 0;
};

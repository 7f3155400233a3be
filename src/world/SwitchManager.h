#pragma once
// The level's switches: levers and buttons with an off and an on model, a use
// region in front of them and up to two linked high-level objects (doors)
// that follow their state.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CHLO;
struct SwitchStats;
struct _REGION;

enum : int32_t
{
    SWITCHFLAG_SWITCHING = 0x1,
    SWITCHFLAG_OFF = 0x2,
};

// Called when a switch has finished switching on: its name key, 1.0 and
// whoever started it.
using SwitchChangeCallback = void (*)(uint32_t key, float value, int32_t actor);
// Called for each linked object of a switch that finished switching on.
using SwitchLinkCallback = void (*)(CHLO* object, float value);

class CSwitch
{
public:
    // Places the models of the record at the pose, under the named parent.
    void Init(const SwitchStats* record, const FVEC3& position, const FVEC3& rotation,
              const char* parentName);
    void SetOn(int32_t on);
    void SetValue(int32_t value);
    int32_t GetValue() const { return m_Value; }
    const FVEC3& GetPosition() const;
    const FVEC3& GetRotation() const;
    void Update(uint32_t now);

    CEnvInstance* m_pOffModel = nullptr;
    CEnvInstance* m_pOnModel = nullptr;
    int32_t m_TransitionStart = 0;
    int32_t m_TransitionTime = 0;
    int32_t m_Flags = 0;
    FVEC3 m_Position;
    FVEC3 m_Rotation;
    FVEC3 m_TargetPosition;
    FVEC3 m_TargetRotation;
    int32_t m_Value = 0;
    uint32_t m_NameHash = 0;
    const SwitchStats* m_pStats = nullptr;
    // The use region, by its place in the region manager's list (-1 none):
    // the manager's list and array are remade and freed under the switch.
    int32_t m_RegionIndex = -1;
    const _REGION* GetRegion() const;
    int32_t m_Index = 0;
    CHLO* m_pLinked[2] = {nullptr, nullptr};
    int32_t m_Actor = 0;
    int32_t m_ExtraValue = -1;

    // Both models to a pose, through their own setters.
    void PlaceModels(const FVEC3& position, const FVEC3& rotation);
};

class CSwitchManager
{
public:
    CSwitchManager();
    ~CSwitchManager();
    CSwitchManager(const CSwitchManager&) = delete;
    CSwitchManager& operator=(const CSwitchManager&) = delete;

    // The section body at the cursor. A section without "NUMSWITCHES" reads
    // nothing. The text's end ends the records; a record cut short and a
    // switch whose kind is not in the switch table are not made. 1 when the
    // section was read whole, 0 when the text ended inside it.
    int32_t Read(char** cursor, int32_t version);
    CSwitch* FindSwitch(uint32_t key) const;
    CSwitch* FindSwitchNear(const FVEC3& point) const;
    bool Activate(const FVEC3& point, int32_t actor);
    void SetByLinkedObjects(CHLO* a, CHLO* b, int32_t on);
    void Update();
    // The level start installs the script-event forwarder here.
    void SetChangeCallback(SwitchChangeCallback callback) { m_pfnChange = callback; }
    SwitchChangeCallback GetChangeCallback() const { return m_pfnChange; }
    int32_t GetCount() const { return m_Count; }
    CSwitch* GetSwitch(int32_t index) const
    {
        return index >= 0 && index < m_Count ? &m_pSwitches[index] : nullptr;
    }
    // The update at a given game-clock time.
    void UpdateAt(uint32_t now);

private:
    void Free();

    SwitchChangeCallback m_pfnChange = nullptr;
    void* m_pUnused = nullptr;
    CSwitch* m_pSwitches = nullptr;
    int32_t m_Count = 0;
    int32_t m_FileCount = 0;
};

// Stores the hook called for each linked object of a switch that finished
// switching on (the doors' handler).
void SetSwitchCallback(SwitchLinkCallback callback);

// The switch manager, made by the engine root.
extern CSwitchManager* g_pSwitchManager;

#pragma once
// An attachment point on one joint of an animated instance: it carries a model
// object drawn at the joint or a child instance placed relative to it, and
// decides whether the joint is evaluated when it drives nothing else.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvObject;
class CEnvInstance;

struct ConnectorSlot
{
    uint32_t flags = 0; // 0x1: the content is a linked child instance
    FVEC3 offset{0.0f, 0.0f, 0.0f};
    FVEC3 angles{0.0f, 0.0f, 0.0f};
    void* content = nullptr;
};

class CConnector
{
public:
    static constexpr uint32_t ACTIVE = 0x1;
    static constexpr uint32_t ENABLED = 0x2;
    static constexpr uint32_t OCCUPIED = 0x4;
    static constexpr uint32_t ALWAYS = 0x8;
    static constexpr uint32_t LOCKED = 0x10;
    static constexpr int32_t SLOT_COUNT = 2;

    void Setup(const CEnvObject* node, uint32_t kind);
    void SetEnabled(int32_t on);
    void Activate() { m_Flags |= ACTIVE; }
    void Deactivate()
    {
        if (!(m_Flags & LOCKED))
            m_Flags &= ~(ACTIVE | ENABLED);
    }
    uint32_t GetNameHash() const;
    void Attach(CEnvObject* object);
    void AttachLinked(CEnvInstance* instance);
    void ClearSlots();
    int32_t IsLinked() const { return m_Slots[0].flags & 1; }
    void* GetAttached() const { return m_Slots[0].content; }
    CEnvObject* GetAttachedObject() const
    {
        return IsLinked() ? nullptr : static_cast<CEnvObject*>(m_Slots[0].content);
    }
    CEnvInstance* GetLinked() const
    {
        return IsLinked() ? static_cast<CEnvInstance*>(m_Slots[0].content) : nullptr;
    }
    // Draws every plain attachment at the joint's world matrix; setWorld
    // receives the matrix each object is drawn with.
    void DrawAll(const _MATRIX& jointWorld, void (*setWorld)(const _MATRIX&), void* drawParams) const;

    uint32_t m_Flags = 0;
    const CEnvObject* m_pJoint = nullptr;
    uint16_t m_Capacity[2] = {2, 2};
    ConnectorSlot m_Slots[SLOT_COUNT];
};

#pragma once
// The high-level object that owns an instance (a unit, vehicle, item, door...),
// as the world sees it.

#include <cstdint>

class CHLO
{
public:
    virtual ~CHLO() = default;
    int32_t GetId() const { return m_Id; }
    int32_t IsActive() const { return m_Active; }
    uint32_t GetFlags() const { return m_Flags; }
    // A message whose first word is its code (the animation events of the
    // instance the object owns among them); the base ignores it.
    virtual void HandleMessage(const int32_t* /*message*/) {}

protected:
    int32_t m_Id = 0;
    int32_t m_Active = 0;
    uint32_t m_Flags = 0;
};

// Tells every active high-level object that the world changed.
void NotifyAllActiveHLOs();

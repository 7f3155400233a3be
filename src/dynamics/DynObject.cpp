/*
 * Supplies neutral defaults for a dynamic object's hooks, so that a derived class overrides only
 * those it needs, and keeps its tag and flags.
 */
#include "dynamics/DynObject.h"

#include <cstring>

CDynObject::CDynObject() : m_Tag{'D', 'E', 'F', 'D'}, m_Flags(0), m_pInstance(nullptr) {}

CDynObject::~CDynObject() = default;

void CDynObject::PreStep(float) {}

void CDynObject::PostStep(float) {}

void CDynObject::SetEnabled(int32_t) {}

float CDynObject::AdjustStep(float step)
{
    return step;
}

float CDynObject::GetImpactDamage(float)
{
    return 0.0f;
}

void CDynObject::OnImpact() {}

float CDynObject::GetDamageFactor()
{
    return 0.0f;
}

void CDynObject::SetFlags(uint32_t flags)
{
    m_Flags = flags;
}

void CDynObject::SetTag(const char* tag)
{
    // Four bytes are copied whatever the text's length, so it must have at least four.
    std::memcpy(m_Tag, tag, sizeof(m_Tag));
}

int32_t CDynObject::HasTag(const char* tag) const
{
    return std::memcmp(m_Tag, tag, sizeof(m_Tag)) == 0 ? 1 : 0;
}

#pragma once
// The base of every dynamic object: a 4-character tag, a flags word and the
// placed instance the object moves.

#include <cstdint>

class CEnvInstance;
class CDynModel;

class CDynObject
{
public:
    CDynObject();
    virtual ~CDynObject();
    CDynObject(const CDynObject&) = delete;
    CDynObject& operator=(const CDynObject&) = delete;

    virtual void PreStep(float step);
    virtual void PostStep(float step);
    virtual void SetEnabled(int32_t on);
    virtual float AdjustStep(float step);
    virtual float GetImpactDamage(float impactSpeed);
    virtual void OnImpact();
    virtual float GetDamageFactor();
    // Turns off collision between every model of the object and the given one.
    virtual void DisableCollisionWith(CDynModel* model) = 0;
    virtual void SetFlags(uint32_t flags);

    // Stores the first four characters of the text (not terminated).
    void SetTag(const char* tag);
    int32_t HasTag(const char* tag) const;

    char m_Tag[4];
    uint32_t m_Flags;
    CEnvInstance* m_pInstance;
};

#pragma once
// A pooled rag doll: the bodies and limb joints of a fallen character.

#include "Tessaro3/Core/geometry/Maths.h"
#include "dynamics/DynObject.h"

class CHLO;

class CRagDollDynObject : public CDynObject
{
public:
    CRagDollDynObject();
    ~CRagDollDynObject() override;

    // Builds the doll's bodies and models, disabled and out of the space.
    int32_t CreateBodies();
    // Fits the doll to the character's skeleton.
    void SetUp(CHLO* character);
    void DisableCollisionWith(CDynModel* model) override;
    // Turns off collision between this doll's models and the other doll's.
    void DisableCollisionWithDoll(CRagDollDynObject* other);
    // The main body's position in world units; 0 when the doll has no bodies.
    int32_t GetMainPosition(FVEC3& out) const;
    // An impulse (kit units) on the main body.
    void AddMainImpulse(const FVEC3& impulse);
};

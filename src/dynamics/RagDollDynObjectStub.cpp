// Stand-in for the rag-doll bodies: a doll with no bodies, which the pool
// hands out and takes back like any other.

#include "dynamics/RagDollDynObject.h"

CRagDollDynObject::CRagDollDynObject()
{
    SetTag("RAGD");
}

CRagDollDynObject::~CRagDollDynObject() = default;

int32_t CRagDollDynObject::CreateBodies()
{
    return 1;
}

void CRagDollDynObject::SetUp(CHLO*) {}

void CRagDollDynObject::DisableCollisionWith(CDynModel*) {}

void CRagDollDynObject::DisableCollisionWithDoll(CRagDollDynObject*) {}

int32_t CRagDollDynObject::GetMainPosition(FVEC3& out) const
{
    out = FVEC3(0.0f, 0.0f, 0.0f);
    return 0;
}

void CRagDollDynObject::AddMainImpulse(const FVEC3&) {}

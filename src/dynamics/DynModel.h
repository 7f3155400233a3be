#pragma once
// The holder through which a dynamic object owns one collision model of the
// physics kit: its geometry, the model, and the two pool matrices its owner
// gives it.

#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/physics/PhysicsKit.h"

#include <cstdint>

class CEnvInstance;

// Model kinds.
enum : int32_t
{
    DYNMODEL_NONE = 0,
    DYNMODEL_SPHERE = 1,
    DYNMODEL_BOX = 2,
    DYNMODEL_SPHYL = 4,
    DYNMODEL_TRIANGLE_LIST = 5,
};

// The user data of every kit model: the instance it stands for, a second
// instance queried with it (may be null), its body and a spare word.
struct DynModelRecord
{
    CEnvInstance* instance;
    CEnvInstance* secondInstance;
    MdtBody* body;
    void* spare;
};

class CDynModel
{
public:
    CDynModel();
    ~CDynModel();
    CDynModel(const CDynModel&) = delete;
    CDynModel& operator=(const CDynModel&) = delete;

    // Takes the offset and model matrices from the instance matrix pool.
    void TakeMatrices();

    // Each makes the geometry and the model (attached to the body when one is
    // given), sets the material, clears the user data and counts the model.
    // 0 when the kit refused.
    int32_t CreateSphere(MdtBody* body, int32_t material, float radius);
    int32_t CreateBox(MdtBody* body, int32_t material, float x, float y, float z);
    int32_t CreateSphyl(MdtBody* body, int32_t material, float radius, float length);
    int32_t CreateTriangleList(MdtBody* body, int32_t material, const float halfExtents[3], void* userData,
                               int32_t maxTriangles, McdTriangleListGenerator callback);
    // Metres: relative to the body, or the model's own transform without one.
    void SetOffset(const FVEC3& translation);
    void SetUserData(void* data);
    void AddToSpace();
    void RemoveFromSpace();
    void SetInSpace(int32_t on);
    // Out of the space, then the model and the geometry are destroyed.
    void Release();
    // The matrices back to the pool, then as Release.
    void Destroy();

    int32_t m_Kind;
    int32_t m_InSpace;
    McdGeometry* m_pGeometry;
    McdModel* m_pModel;
    _MATRIX* m_pOffsetMatrix;
    _MATRIX* m_pModelMatrix;

private:
    int32_t Finish(MdtBody* body, int32_t material, int32_t kind);
};

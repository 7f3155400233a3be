/*
 * Builds, places and tears down one collision model of the physics kit. Each Create call first
 * releases what the holder had, makes a geometry and hands it to Finish, which wraps it in a model
 * and records the kind. The new model stays out of the collision space until AddToSpace is called.
 * The two pool matrices have a separate life: Release leaves them alone, while Destroy gives them
 * back as well.
 */
#include "dynamics/DynModel.h"

#include "Tessaro3/Base/Log.h"
#include "dynamics/DynamicsManager.h"
#include "world/env/Environment.h"

#include <cstring>

CDynModel::CDynModel()
    : m_Kind(DYNMODEL_NONE), m_InSpace(0), m_pGeometry(nullptr), m_pModel(nullptr), m_pOffsetMatrix(nullptr),
      m_pModelMatrix(nullptr)
{
}

CDynModel::~CDynModel()
{
    Destroy();
}

void CDynModel::TakeMatrices()
{
    // Matrices already held are kept and only set back to identity, so a second call takes nothing
    // more from the pool.
    if (!m_pOffsetMatrix)
        m_pOffsetMatrix = g_InstanceMatrixPool.New();
    if (!m_pModelMatrix)
        m_pModelMatrix = g_InstanceMatrixPool.New();
    if (m_pOffsetMatrix)
        m_pOffsetMatrix->Identity();
    if (m_pModelMatrix)
        m_pModelMatrix->Identity();
}

int32_t CDynModel::Finish(MdtBody* body, int32_t material, int32_t kind)
{
    if (!m_pGeometry)
        return 0;
    m_pModel = McdModelCreate(g_pMcdFramework, m_pGeometry);
    if (!m_pModel)
    {
        // The geometry is destroyed here because no model will use it, and the pointer is cleared
        // so that a later Release does not destroy it again.
        McdGeometryDestroy(m_pGeometry);
        m_pGeometry = nullptr;
        return 0;
    }
    if (body)
        McdModelSetBody(m_pModel, body);
    McdModelSetMaterial(m_pModel, material);
    McdModelSetUserData(m_pModel, nullptr);
    m_Kind = kind;
    return 1;
}

int32_t CDynModel::CreateSphere(MdtBody* body, int32_t material, float radius)
{
    Release();
    m_pGeometry = McdSphereCreate(g_pMcdFramework, radius);
    return Finish(body, material, DYNMODEL_SPHERE);
}

int32_t CDynModel::CreateBox(MdtBody* body, int32_t material, float x, float y, float z)
{
    Release();
    m_pGeometry = McdBoxCreate(g_pMcdFramework, x, y, z);
    return Finish(body, material, DYNMODEL_BOX);
}

int32_t CDynModel::CreateSphyl(MdtBody* body, int32_t material, float radius, float length)
{
    Release();
    m_pGeometry = McdSphylCreate(g_pMcdFramework, radius, length);
    return Finish(body, material, DYNMODEL_SPHYL);
}

int32_t CDynModel::CreateTriangleList(MdtBody* body, int32_t material, const float halfExtents[3],
                                      void* userData, int32_t maxTriangles, McdTriangleListGenerator callback)
{
    Release();
    m_pGeometry = McdTriangleListCreate(g_pMcdFramework, halfExtents, maxTriangles, callback);
    if (!Finish(body, material, DYNMODEL_TRIANGLE_LIST))
        return 0;
    // This has to follow Finish, which sets the user data to null.
    McdModelSetUserData(m_pModel, userData);
    return 1;
}

void CDynModel::SetOffset(const FVEC3& translation)
{
    _MATRIX local;
    _MATRIX& m = m_pOffsetMatrix ? *m_pOffsetMatrix : local;
    m.Identity();
    m.SetTranslation(translation);
    if (m_pModel)
        McdModelSetRelativeTransform(m_pModel, m.m);
}

void CDynModel::SetUserData(void* data)
{
    if (m_pModel)
        McdModelSetUserData(m_pModel, data);
}

void CDynModel::AddToSpace()
{
    if (!m_pModel || m_InSpace)
        return;
    McdSpaceInsertModel(g_pMcdSpace, m_pModel);
    // The kit's own answer is stored, so if the model did not go in, the flag stays 0 and a later
    // call tries again.
    m_InSpace = McdModelIsInSpace(m_pModel);
}

void CDynModel::RemoveFromSpace()
{
    if (!m_pModel || !m_InSpace)
        return;
    McdSpaceRemoveModel(m_pModel);
    m_InSpace = 0;
}

void CDynModel::SetInSpace(int32_t on)
{
    if (on == 1)
        AddToSpace();
    else
        RemoveFromSpace();
}

void CDynModel::Release()
{
    // The order matters: the model leaves the space while it still exists, and it is destroyed
    // before the geometry it was made from.
    RemoveFromSpace();
    if (m_pModel)
        McdModelDestroy(m_pModel);
    if (m_pGeometry)
        McdGeometryDestroy(m_pGeometry);
    m_pModel = nullptr;
    m_pGeometry = nullptr;
    m_Kind = DYNMODEL_NONE;
}

void CDynModel::Destroy()
{
    if (m_pOffsetMatrix)
        g_InstanceMatrixPool.Delete(&m_pOffsetMatrix);
    if (m_pModelMatrix)
        g_InstanceMatrixPool.Delete(&m_pModelMatrix);
    m_pOffsetMatrix = nullptr;
    m_pModelMatrix = nullptr;
    Release();
}

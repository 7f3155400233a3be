/*
 * Holds the placement of an instance and its place in the parent and child tree. The setters store
 * a new position or rotation and rebuild m_Matrix through UpdateMatrix, which works from scale,
 * rotation and position alone; RebuildMatrix adds a parent's matrix on top. Attaching and
 * detaching change only the links, not the matrices.
 */
#include "anim/EnvTypes.h"

// Clears the tree links without unlinking, so an attached instance must be detached first.
void CEnvInstance::SetDefaults()
{
    m_Kind = 0;
    m_pObject = nullptr;
    m_Matrix.Identity();
    m_Scale = FVEC3(1.0f, 1.0f, 1.0f);
    m_Position = FVEC3(0.0f, 0.0f, 0.0f);
    m_Rotation = FVEC3(0.0f, 0.0f, 0.0f);
    m_Sphere.Set(FVEC3(0.0f, 0.0f, 0.0f), 0.0f);
    m_Flags = 0;
    m_EnvFlags = 0;
    m_ProjectedSize = 0.0f;
    m_NameHash = 0;
    m_pParent = nullptr;
    m_pFirstChild = nullptr;
    m_pNextSibling = nullptr;
    m_TransformMode = 0;
    m_TransformConnector = 0;
    m_LastDrawFrame = 0;
    m_pContext = nullptr;
}

int32_t CEnvInstance::Init(int32_t kind, CEnvObject* model, const FVEC3* scale, const FVEC3* position,
                           const FVEC3* rotation, uint32_t nameHash)
{
    m_Kind = kind;
    m_pObject = model;
    m_Scale = scale ? *scale : FVEC3(1.0f, 1.0f, 1.0f);
    FVEC3 zero(0.0f, 0.0f, 0.0f);
    if (model && (model->m_Flags & ENVOBJ_MODEL_FLAG_400))
        SetRotationFlipped(rotation ? *rotation : zero);
    else
        SetRotation(rotation ? *rotation : zero);
    SetPosition(position ? *position : zero);
    m_NameHash = nameHash;
    // Needed because the setters return early on unchanged values: with scale 2 and zero position
    // and rotation, nothing else would bring the scale into the matrix.
    UpdateMatrix();
    return 1;
}

int32_t CEnvInstance::SetPosition(const FVEC3& position)
{
    if (position == m_Position)
        return 0;
    m_Position = position;
    UpdateMatrix();
    return 1;
}

int32_t CEnvInstance::SetRotation(const FVEC3& rotation)
{
    if (rotation == m_Rotation)
        return 0;
    m_Rotation = rotation;
    UpdateMatrix();
    return 1;
}

int32_t CEnvInstance::SetRotationFlipped(const FVEC3& rotation)
{
    return SetRotation(rotation);
}

void CEnvInstance::RebuildMatrix(const _MATRIX* parent)
{
    // Starting again from the local matrix keeps repeated calls from piling up the parent's
    // transform.
    UpdateMatrix();
    if (parent)
        m_Matrix.Multiply(*parent);
}

void CEnvInstance::UpdateMatrix()
{
    m_Matrix.Identity();
    m_Matrix.Scale(m_Scale);
    _MATRIX r;
    r.Identity();
    r.RotateX(m_Rotation.x);
    m_Matrix.Multiply(r);
    r.Identity();
    r.RotateY(m_Rotation.y);
    m_Matrix.Multiply(r);
    r.Identity();
    r.RotateZ(m_Rotation.z);
    m_Matrix.Multiply(r);
    // Set last, so the position is neither scaled nor rotated.
    m_Matrix.SetTranslation(m_Position);
}

void CEnvInstance::Render(const void*, uint32_t) {}

// The radius is the largest scale component, so a scale of (1, 3, 2) gives 3; the model's geometry
// is not consulted.
void CEnvInstance::UpdateBounds()
{
    float s = m_Scale.x;
    if (m_Scale.y > s)
        s = m_Scale.y;
    if (m_Scale.z > s)
        s = m_Scale.z;
    m_Sphere.centre = m_Position;
    m_Sphere.radius = s;
}

void CEnvInstance::AttachChild(CEnvInstance* child)
{
    if (!child || child->m_pParent == this)
        return;
    // Leaving the old parent first keeps the child in one list at a time. It then joins at the
    // tail, which preserves the order of attachment.
    child->Detach();
    child->m_pParent = this;
    child->m_pNextSibling = nullptr;
    CEnvInstance** link = &m_pFirstChild;
    while (*link)
        link = &(*link)->m_pNextSibling;
    *link = child;
}

void CEnvInstance::Detach()
{
    if (!m_pParent)
        return;
    for (CEnvInstance** link = &m_pParent->m_pFirstChild; *link; link = &(*link)->m_pNextSibling)
        if (*link == this)
        {
            *link = m_pNextSibling;
            break;
        }
    m_pParent = nullptr;
    m_pNextSibling = nullptr;
}

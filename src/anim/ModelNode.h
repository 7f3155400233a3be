#pragma once
// How skeletal animation reads the levels of an object definition as the
// nodes of a skeleton: a level's mesh kind is the node kind, its node index
// the joint number, its body-part mask the group bits, and the transform data
// of a transform-animated root the skeleton block (joint count, rest-pose
// matrices and rest-pose keys).

#include "world/env/EnvObject.h"

#include <cstdint>

// Node kinds.
constexpr int32_t NODEKIND_RIGID = MESHKIND_STATIC;
constexpr int32_t NODEKIND_SKIN = MESHKIND_SKINNED;
constexpr int32_t NODEKIND_JOINT = MESHKIND_STATIC_ANIMATED;

// Node flags read by the animated instance beside the object flags.
constexpr uint32_t NODEFLAG_HIDDEN_SKIN = 0x100000;
constexpr uint32_t NODEFLAG_HIDDEN_JOINT = 0x200000;

// The skeleton block of a model: the transform data of its first level that
// has any, when the model is transform-animated and the block holds joints,
// rest keys and matrices.
inline const EvoTransformData* GetSkeleton(const CEnvObject* model)
{
    if (!model || model->m_Type != OTYPE_TRANSFORMANIM)
        return nullptr;
    const CEnvObject* level = model;
    while (level && !level->m_pTransform)
        level = level->m_pNextLevel;
    if (!level)
        return nullptr;
    const EvoTransformData* skeleton = level->m_pTransform;
    return skeleton->count > 0 && skeleton->nodes && skeleton->matrices ? skeleton : nullptr;
}

inline POSROTKEY RestKey(const EvoTransformData& skeleton, int32_t j)
{
    return POSROTKEY{skeleton.nodes[j].position, skeleton.nodes[j].rotation};
}

// A rigid part or joint carrying connector flags holds a connector.
inline int32_t IsConnectorNode(const CEnvObject* n)
{
    return (n->m_Flags & (EOFLAG_CONNECTOR | EOFLAG_LISTED_CONNECTOR)) != 0 &&
           (n->m_MeshKind == NODEKIND_RIGID || n->m_MeshKind == NODEKIND_JOINT);
}

inline int32_t IsSkeletalModel(const CEnvObject* model)
{
    return model && model->m_Type == OTYPE_TRANSFORMANIM;
}

// The bounding radius of a model's geometry: the sphere over the whole
// hierarchy of a transform-animated model, else the level's own.
inline float GetGeometryRadius(const CEnvObject* model)
{
    return model->m_Type == OTYPE_TRANSFORMANIM ? model->m_SphereB.radius : model->m_SphereA.radius;
}

class CTexturePage;
// Draws one node's mesh (or an attached object) with the world matrix already
// set: the texture for a skin, the caller's draw parameters. The mesh renderer
// installs it; with none installed nothing is drawn.
using ModelNodeDrawFn = void (*)(const CEnvObject* node, CTexturePage* texture, void* drawParams);
extern ModelNodeDrawFn g_pDrawModelNode;
inline void DrawModelNode(const CEnvObject* node, CTexturePage* texture, void* drawParams)
{
    if (g_pDrawModelNode)
        g_pDrawModelNode(node, texture, drawParams);
}

// Draws the shadow volume of a rigid part or an attached object with its
// shadow light (in the object's space) and world matrix already set. Draws
// the object's own shadow mesh unless another drawing is installed.
using ModelShadowDrawFn = void (*)(const CEnvObject* object);
extern ModelShadowDrawFn g_pDrawModelShadow;
inline void DrawModelShadow(const CEnvObject* object)
{
    if (g_pDrawModelShadow)
        g_pDrawModelShadow(object);
}

#pragma once
// The rest pose of a skeletal model built in memory (each joint at its offset
// from its parent, unturned) and the links between its nodes as a model file
// gives them.

#include "anim/ModelNode.h"
#include "world/env/EnvObject.h"

#include <cstdint>
#include <memory>
#include <vector>

struct RestSkeleton
{
    std::vector<_MATRIX> restMatrices;
    std::vector<EvoTransformNode> restKeys;
    EvoTransformData skeleton{};

    // The rest pose of the next joint: at the offset, unturned.
    void AddRestJoint(const FVEC3& offset)
    {
        _MATRIX m;
        m.Identity();
        m.SetTranslation(offset);
        restMatrices.push_back(m);
        restKeys.push_back(EvoTransformNode{offset, {0.0f, 0.0f, 0.0f, 1.0f}});
    }
    // Links each node to its parent (parentOf(i), -1: none) and to the next
    // node in the list, and gives the first the rest pose as its transform.
    template <class Node, class ParentOf>
    void LinkNodes(std::vector<std::unique_ptr<Node>>& nodes, ParentOf parentOf)
    {
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const int32_t parent = parentOf(i);
            if (parent >= 0)
                nodes[i]->m_pParentLevel = nodes[size_t(parent)].get();
            if (i + 1 < nodes.size())
                nodes[i]->m_pNextLevel = nodes[i + 1].get();
        }
        skeleton.count = int32_t(nodes.size());
        skeleton.matrices = restMatrices.data();
        skeleton.nodes = restKeys.data();
        nodes[0]->m_pTransform = &skeleton;
        nodes[0]->m_Type = OTYPE_TRANSFORMANIM;
    }
};

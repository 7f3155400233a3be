#pragma once
// A 40-joint character skeleton built in memory, standing upright with its
// arms held out sideways and facing +z, its feet at the instance's origin:
// the bones a rag doll takes over carry connectors, the rest (fingers, toes,
// clavicles, spine links and spare joints) follow them.

#include "RestSkeleton.h" // beside this header, which the benches include too
#include "Tessaro3/Base/Hashes.h"
#include "anim/ModelNode.h"
#include "world/env/EnvObject.h"

#include <memory>
#include <vector>

struct RagDollSkeleton : RestSkeleton
{
    struct Spec
    {
        const char* name;
        int32_t parent;
        FVEC3 offset;
        int32_t connector;
    };

    std::vector<std::unique_ptr<CEnvObject>> nodes;

    // Joints past count are left out (a skeleton that does not fit the doll).
    explicit RagDollSkeleton(size_t count = 40)
    {
        std::vector<Spec> specs = {
            {"BIP01", -1, {0.0f, 100.0f, 0.0f}, 1},
            {"BIP01 PELVIS", 0, {0.0f, 0.0f, 0.0f}, 0},
            {"BIP01 SPINE", 0, {0.0f, 10.0f, 0.0f}, 0},
            {"BIP01 SPINE1", 2, {0.0f, 10.0f, 0.0f}, 0},
            {"BIP01 SPINE2", 3, {0.0f, 10.0f, 0.0f}, 0},
            {"BIP01 SPINE3", 4, {0.0f, 10.0f, 0.0f}, 1},
            {"BIP01 NECK", 5, {0.0f, 15.0f, 0.0f}, 1},
            {"BIP01 HEAD", 6, {0.0f, 10.0f, 0.0f}, 1},
            {"BIP01 L CLAVICLE", 5, {8.0f, 0.0f, 0.0f}, 0},
            {"BIP01 L UPPERARM", 8, {8.0f, 0.0f, 0.0f}, 1},
            {"BIP01 L FOREARM", 9, {28.0f, 0.0f, 0.0f}, 1},
            {"BIP01 L HAND", 10, {25.0f, 0.0f, 0.0f}, 1},
            {"BIP01 L FINGER0", 11, {6.0f, 0.0f, 2.0f}, 0},
            {"BIP01 L FINGER01", 12, {3.0f, 0.0f, 0.0f}, 0},
            {"BIP01 L FINGER1", 11, {8.0f, 0.0f, 0.0f}, 0},
            {"BIP01 R CLAVICLE", 5, {-8.0f, 0.0f, 0.0f}, 0},
            {"BIP01 R UPPERARM", 15, {-8.0f, 0.0f, 0.0f}, 1},
            {"BIP01 R FOREARM", 16, {-28.0f, 0.0f, 0.0f}, 1},
            {"BIP01 R HAND", 17, {-25.0f, 0.0f, 0.0f}, 1},
            {"BIP01 R FINGER0", 18, {-6.0f, 0.0f, 2.0f}, 0},
            {"BIP01 R FINGER01", 19, {-3.0f, 0.0f, 0.0f}, 0},
            {"BIP01 R FINGER1", 18, {-8.0f, 0.0f, 0.0f}, 0},
            {"BIP01 L THIGH", 0, {10.0f, -5.0f, 0.0f}, 1},
            {"BIP01 L CALF", 22, {0.0f, -45.0f, 0.0f}, 1},
            {"BIP01 L FOOT", 23, {0.0f, -45.0f, 0.0f}, 1},
            {"BIP01 L TOE0", 24, {0.0f, -5.0f, 12.0f}, 0},
            {"BIP01 R THIGH", 0, {-10.0f, -5.0f, 0.0f}, 1},
            {"BIP01 R CALF", 26, {0.0f, -45.0f, 0.0f}, 1},
            {"BIP01 R FOOT", 27, {0.0f, -45.0f, 0.0f}, 1},
            {"BIP01 R TOE0", 28, {0.0f, -5.0f, 12.0f}, 0},
            {"BIP01 HEADNUB", 7, {0.0f, 15.0f, 0.0f}, 0},
            {"BIP01 PONYTAIL1", 7, {0.0f, 5.0f, -8.0f}, 0},
            {"BIP01 PONYTAIL2", 31, {0.0f, -5.0f, -3.0f}, 0},
            {"BIP01 L FINGER0NUB", 13, {2.0f, 0.0f, 0.0f}, 0},
            {"BIP01 R FINGER0NUB", 20, {-2.0f, 0.0f, 0.0f}, 0},
            {"BIP01 L TOE0NUB", 25, {0.0f, 0.0f, 4.0f}, 0},
            {"BIP01 R TOE0NUB", 29, {0.0f, 0.0f, 4.0f}, 0},
            {"BIP01 L FOREARMTWIST", 10, {12.0f, 0.0f, 0.0f}, 0},
            {"BIP01 R FOREARMTWIST", 17, {-12.0f, 0.0f, 0.0f}, 0},
            {"BIP01 SPINE NUB", 4, {0.0f, 2.0f, -10.0f}, 0},
        };
        specs.resize(std::min(count, specs.size()));
        for (size_t i = 0; i < specs.size(); ++i)
        {
            auto n = std::make_unique<CEnvObject>();
            n->m_MeshKind = NODEKIND_JOINT;
            n->m_NodeHash = HashString(specs[i].name);
            n->m_NodeIndex = int32_t(i);
            n->m_BodyPartMask = 0xffff;
            n->m_Flags = specs[i].connector ? EOFLAG_CONNECTOR : 0u;
            AddRestJoint(specs[i].offset);
            nodes.push_back(std::move(n));
        }
        LinkNodes(nodes, [&](size_t i) { return specs[i].parent; });
    }
    CEnvObject* Root() { return nodes[0].get(); }
    // The joint index of the named node, -1 when it is not there.
    int32_t Joint(const char* name) const
    {
        for (const auto& n : nodes)
            if (n->m_NodeHash == HashString(name))
                return n->m_NodeIndex;
        return -1;
    }
};

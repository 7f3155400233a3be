#pragma once
// Small skeletal models and animations built in memory for the animation tests.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "anim/Anim.h"
#include "anim/ModelNode.h"
#include "render/mesh/SkinObject.h"
#include "support/LogCapture.h"
#include "support/world/RestSkeleton.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A node that records every draw of it in a shared log, through the model
// node draw the animated instance calls.
class RecordingNode : public CEnvObject
{
public:
    RecordingNode()
    {
        Registry().insert(this);
        g_pDrawModelNode = &RecordingNode::DrawHook;
    }
    ~RecordingNode() { Registry().erase(this); }
    RecordingNode(const RecordingNode&) = delete;
    RecordingNode& operator=(const RecordingNode&) = delete;

    // The geometry radius an attachment of this node has.
    void SetRadius(float radius) { m_SphereA.radius = m_SphereB.radius = radius; }

    static std::set<const CEnvObject*>& Registry()
    {
        static std::set<const CEnvObject*> nodes;
        return nodes;
    }
    static void DrawHook(const CEnvObject* node, CTexturePage* texture, void* drawParams)
    {
        if (!Registry().count(node))
            return;
        RecordingNode* n = const_cast<RecordingNode*>(static_cast<const RecordingNode*>(node));
        if (n->log)
            n->log->push_back(n->label);
        n->lastParams = drawParams;
        n->lastTexture = texture;
    }

    std::vector<std::string>* log = nullptr;
    std::string label;
    void* lastParams = nullptr;
    CTexturePage* lastTexture = nullptr;
};

inline const FVEC3 kOrigin{0.0f, 0.0f, 0.0f};

struct NodeSpec
{
    const char* name;
    int32_t kind;
    int32_t parent; // index into the list, -1 none
    uint32_t groups;
    uint32_t flags;
    FVEC3 offset;
};

// A model: nodes in list order, joint number = position, rest pose = the offsets.
struct TestModel : RestSkeleton
{
    std::vector<std::unique_ptr<RecordingNode>> nodes;
    std::vector<std::unique_ptr<CSkinObject>> skins;

    TestModel(const std::vector<NodeSpec>& specs, std::vector<std::string>* log = nullptr)
    {
        for (size_t i = 0; i < specs.size(); ++i)
        {
            auto n = std::make_unique<RecordingNode>();
            n->m_MeshKind = specs[i].kind;
            n->m_NodeHash = HashString(specs[i].name);
            n->m_NodeIndex = int32_t(i);
            n->m_BodyPartMask = specs[i].groups;
            n->m_Flags = specs[i].flags;
            if (specs[i].kind == NODEKIND_SKIN)
            {
                skins.push_back(std::make_unique<CSkinObject>());
                n->m_pSkin = skins.back().get();
            }
            n->label = specs[i].name;
            n->log = log;
            AddRestJoint(specs[i].offset);
            nodes.push_back(std::move(n));
        }
        LinkNodes(nodes, [&](size_t i) { return specs[i].parent; });
    }
    CEnvObject* Root() { return nodes[0].get(); }
    RecordingNode* Node(size_t i) { return nodes[i].get(); }
};

// A three-joint chain: root, spine (group 0x8, a layer-1 joint), head (group 0x1).
inline std::vector<NodeSpec> ChainSpecs()
{
    return {
        {"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0.0f, 0.0f, 0.0f}},
        {"BIP01 SPINE", NODEKIND_JOINT, 0, 0x8, 0, {0.0f, 10.0f, 0.0f}},
        {"BIP01 HEAD", NODEKIND_JOINT, 1, 0x1, 0, {0.0f, 5.0f, 0.0f}},
    };
}

inline POSROTKEY MakeKey(float x, float y, float z)
{
    return POSROTKEY{{x, y, z}, {0.0f, 0.0f, 0.0f, 1.0f}};
}

// A track whose key k sits at (base + k * step) along x.
inline CPRSAnim MakeTrack(const char* name, int32_t keys, FVEC3 base, float step)
{
    CPRSAnim t;
    t.m_NameHash = HashString(name);
    t.m_Flags = CPRSAnim::FLAG_USED;
    t.m_FramesPerSecond = 10;
    for (int32_t k = 0; k < keys; ++k)
        t.m_Keys.push_back(MakeKey(base.x + step * float(k), base.y, base.z));
    return t;
}

inline void FinishAnim(CAnim& a)
{
    a.m_TrackCount = int32_t(a.m_Tracks.size());
    a.m_FrameCount = 0;
    for (const CPRSAnim& t : a.m_Tracks)
        if (t.KeyCount() > a.m_FrameCount)
            a.m_FrameCount = t.KeyCount();
    a.m_FramesPerSecond = a.m_Tracks.empty() ? 2.0f : float(a.m_Tracks[0].m_FramesPerSecond);
}

inline bool Near(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

// Keeps the log quiet while it lives, collecting what it says.
using Quiet = LogCapture;

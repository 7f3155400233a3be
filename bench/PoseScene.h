/*
 * Builds a set of animated figures once, then offers two ways to advance and pose them by one
 * frame, so their costs can be compared. The Scene constructor links a joint table into a node
 * hierarchy, generates both animations as sine swings and starts them on each instance.
 * PoseLayered drives the instances through the animation system. SampleOnly keeps its own frame
 * counters and matrix arrays, and takes from each instance only its placement matrix. Both rely on
 * parents standing before their children in the joint table.
 */
#pragma once
// A 22-joint figure for the posing benchmarks: its skeleton, a walk and an
// idle animation with two events each, instances that play the walk on the
// whole body and the idle on the upper body, and the baseline that samples
// the walk's tracks into model, world and inverse matrices with no layers,
// blends or events.

#include "Tessaro3/Base/Hashes.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "anim/JointTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kDt = 1.0f / 30.0f;

struct JointSpec
{
    const char* name;
    int parent;
    uint32_t groups;
    float y;
};

// Each parent index must be smaller than the joint's own row: the constructor looks up the parent
// node and SampleOnly the parent matrix while walking the table once, top to bottom. The root has
// -1.
const JointSpec kJoints[] = {
    {"BIP01", -1, 0x1, 0},
    {"BIP01 PELVIS", 0, 0x1, 95},
    {"BIP01 SPINE", 1, 0x8, 10},
    {"BIP01 SPINE1", 2, 0x8, 12},
    {"BIP01 SPINE2", 3, 0x8, 12},
    {"BIP01 SPINE3", 4, 0x8, 12},
    {"BIP01 NECK", 5, 0x10, 14},
    {"BIP01 HEAD", 6, 0x10, 8},
    {"BIP01 L CLAVICLE", 5, 0x20, 10},
    {"BIP01 L FOREARM", 8, 0x20, -28},
    {"BIP01 L HAND", 9, 0x20, -25},
    {"BIP01 R CLAVICLE", 5, 0x40, 10},
    {"BIP01 R FOREARM", 11, 0x40, -28},
    {"BIP01 R HAND", 12, 0x40, -25},
    {"BIP01 L THIGH", 1, 0x1, -5},
    {"BIP01 L CALF", 14, 0x1, -42},
    {"BIP01 L FOOT", 15, 0x1, -40},
    {"BIP01 L TOE0", 16, 0x1, -6},
    {"BIP01 R THIGH", 1, 0x1, -5},
    {"BIP01 R CALF", 18, 0x1, -42},
    {"BIP01 R FOOT", 19, 0x1, -40},
    {"BIP01 R TOE0", 20, 0x1, -6},
};
constexpr int kJointCount = int(sizeof(kJoints) / sizeof(kJoints[0]));

// The result is written cell by cell while both inputs are still being read, so out must be a
// different matrix from a and b.
inline void MultiplyInto(const _MATRIX& a, const _MATRIX& b, _MATRIX& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

struct Scene
{
    std::vector<std::unique_ptr<CEnvObject>> nodes;
    std::vector<_MATRIX> restMatrices;
    std::vector<EvoTransformNode> restKeys;
    // The root node holds this member's address, so a Scene has to stay where it was built.
    EvoTransformData skeleton{};
    CAnim walk, idle;
    // Declared after the nodes and animations, hence destroyed before them.
    std::vector<std::unique_ptr<CAnimInstance>> instances;
    // The baseline's own pose arrays and frames.
    std::vector<std::vector<_MATRIX>> model, world, inverse;
    std::vector<float> frames;
    int events = 0;

    // The amplitude is in degrees; the phase is the share of a cycle by which each joint runs
    // ahead of the one before it in the table.
    static CAnim Make(int frames, float amplitude, float phase)
    {
        CAnim a;
        for (int j = 0; j < kJointCount; ++j)
        {
            CPRSAnim t;
            t.m_NameHash = HashString(kJoints[j].name);
            t.m_Flags = CPRSAnim::FLAG_USED;
            t.m_FramesPerSecond = 30;
            for (int k = 0; k < frames; ++k)
            {
                // The keys span one sine cycle without repeating the first at the end: with 24
                // frames the last key lies at 23/24. At phase 0.05, joint 10 is half a cycle ahead
                // of joint 0.
                const float angle =
                    amplitude * std::sin(6.2831853f * (float(k) / float(frames) + phase * float(j)));
                // Half the angle in radians, as a quaternion needs: 25 degrees gives about 0.218.
                // The rotation is about x, with w stored last.
                const float h = angle * 3.14159265f / 360.0f;
                t.m_Keys.push_back(
                    POSROTKEY{{0.0f, kJoints[j].y, 0.0f}, {std::sin(h), 0.0f, 0.0f, std::cos(h)}});
            }
            a.m_Tracks.push_back(std::move(t));
        }
        a.m_TrackCount = kJointCount;
        a.m_FrameCount = frames;
        a.m_FramesPerSecond = 30.0f;
        AnimEvent step;
        // The empty handler leaves only the cost of dispatching the event.
        step.handler = [](AnimEvent*, CAnimInstance*) {};
        a.AddAnimEvent(step);
        step.time = 0.4f;
        a.AddAnimEvent(step);
        return a;
    }

    explicit Scene(int count)
    {
        animSetJointNameTable(g_GameJointNames, GAME_JOINT_COUNT);
        for (int j = 0; j < kJointCount; ++j)
        {
            auto n = std::make_unique<CEnvObject>();
            n->m_MeshKind = NODEKIND_JOINT;
            n->m_NodeHash = HashString(kJoints[j].name);
            n->m_NodeIndex = j;
            n->m_BodyPartMask = kJoints[j].groups;
            if (kJoints[j].parent >= 0)
                n->m_pParentLevel = nodes[size_t(kJoints[j].parent)].get();
            // The new node is not in the vector yet, so back() is the previous joint; this chains
            // the joints in table order, whatever their parents.
            if (j > 0)
                nodes.back()->m_pNextLevel = n.get();
            _MATRIX m;
            m.Identity();
            m.SetTranslation(0.0f, kJoints[j].y, 0.0f);
            restMatrices.push_back(m);
            restKeys.push_back(EvoTransformNode{{0.0f, kJoints[j].y, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}});
            nodes.push_back(std::move(n));
        }
        // Set only after the loop, since growing the vectors could move their storage and leave
        // these pointers dangling.
        skeleton.count = kJointCount;
        skeleton.matrices = restMatrices.data();
        skeleton.nodes = restKeys.data();
        nodes[0]->m_pTransform = &skeleton;
        nodes[0]->m_Type = OTYPE_TRANSFORMANIM;
        walk = Make(24, 25.0f, 0.05f);
        idle = Make(48, 5.0f, 0.02f);
        for (int i = 0; i < count; ++i)
        {
            auto inst = std::make_unique<CAnimInstance>();
            // Rows of 16, 100 units apart: instance 17 stands at x 100, z 100.
            const FVEC3 at(float(i % 16) * 100.0f, 0.0f, float(i / 16) * 100.0f);
            inst->Create(0, nodes[0].get(), nullptr, nullptr, at, FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2);
            inst->PlayAnimBlend(0, &walk, ANIM_LOOP_FOREVER, float(i % 24), 0, 3.0f);
            inst->PlayAnim(1, &idle, ANIM_LOOP_FOREVER, 1, 4.0f);
            instances.push_back(std::move(inst));
            model.emplace_back(size_t(kJointCount));
            world.emplace_back(size_t(kJointCount));
            inverse.emplace_back(size_t(kJointCount));
            // Same starting frame as the walk on layer 0, so the baseline samples equally
            // staggered poses.
            frames.push_back(float(i % 24));
        }
    }
};

inline void PoseLayered(Scene& s)
{
    for (auto& inst : s.instances)
    {
        inst->StepAnimation(kDt);
        inst->FireLayerEvents();
        inst->UpdatePose(0, 0);
        benchmark::DoNotOptimize(inst->GetWorldMatrices());
    }
}

inline void SampleOnly(Scene& s)
{
    _MATRIX local, product;
    for (size_t i = 0; i < s.instances.size(); ++i)
    {
        float& f = s.frames[i];
        // One frame per call, so a single subtraction is enough to wrap. The 24 must match the
        // length given to the walk.
        f += kDt * 30.0f;
        if (f >= 24.0f)
            f -= 24.0f;
        const _MATRIX& placed = s.instances[i]->m_Matrix;
        std::vector<_MATRIX>& model = s.model[i];
        for (int j = 0; j < kJointCount; ++j)
        {
            s.walk.m_Tracks[size_t(j)].Sample(f, 0, local, nullptr);
            if (kJoints[j].parent >= 0)
            {
                // The parent's entry was already overwritten in this pass, so it holds the current
                // frame. The product goes through a temporary because local is also an input.
                MultiplyInto(local, model[size_t(kJoints[j].parent)], product);
                local = product;
            }
            model[size_t(j)] = local;
            MultiplyInto(local, placed, s.world[i][size_t(j)]);
            AffineInverse(s.world[i][size_t(j)], s.inverse[i][size_t(j)]);
        }
        benchmark::DoNotOptimize(s.world[i].data());
    }
}
} // namespace

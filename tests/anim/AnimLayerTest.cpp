// Animation layers: start frames, stepping, loops, wrapping, events and the
// joint-to-track map; connectors' flags.

#include "anim/AnimLayer.h"
#include "AnimFixtures.h"
#include "anim/Connector.h"

#include <gtest/gtest.h>

namespace
{
// At the default rate one pass takes a second. The frames run from 0 to 9, so a step of 0.35 s
// moves a layer by 3.5 frames.
CAnim TenFrames(float fps = 10.0f)
{
    CAnim a;
    a.m_Tracks.push_back(MakeTrack("BIP01", 10, FVEC3(0, 0, 0), 1.0f));
    FinishAnim(a);
    a.m_FramesPerSecond = fps;
    return a;
}

// Returns a layer that is already playing from frame 0. The layer refers to the animation passed
// in, so that has to outlive it.
CAnimLayer Playing(const CAnim& a, int32_t loops, int32_t clearAtEnd)
{
    CAnimLayer l;
    l.CreateRemapTable(4);
    l.SetAnim(&a, 0.0f);
    l.SetLoops(loops, clearAtEnd);
    return l;
}
} // namespace

TEST(AnimLayer, StartFramesReduceByTheFrameCount)
{
    CAnim a = TenFrames();
    CAnimLayer l;
    struct Case
    {
        float start, frame;
    } cases[] = {{25.0f, 5.0f}, {10.0f, 0.0f}, {3.5f, 3.5f}, {1e9f, 0.0f}};
    // Whole passes are dropped from the start frame: 25 leaves 5 and 10 leaves 0. The huge start
    // is a check on the method, since taking 10 off a float of 1e9 again and again would not
    // change it and would never finish.
    for (const Case& c : cases)
    {
        l.SetAnim(&a, c.start);
        EXPECT_FLOAT_EQ(l.m_Frame, c.frame) << c.start;
    }
    // An animation without frames starts at 0 instead of reducing for ever.
    CAnim none;
    l.SetAnim(&none, 7.0f);
    EXPECT_FLOAT_EQ(l.m_Frame, 0.0f);
    int32_t changed = 0;
    l.SetLoops(1, 0);
    for (int i = 0; i < 5; ++i)
        l.Step(0.1f, changed);
    EXPECT_FLOAT_EQ(l.m_Frame, 0.0f);
}

TEST(AnimLayer, ForeverWrapsFromTheThirdStepAndNeverEnds)
{
    CAnim a = TenFrames();
    CAnimLayer l = Playing(a, ANIM_LOOP_FOREVER, 0);
    int32_t changed = 0;
    l.Step(0.35f, changed);
    l.Step(0.35f, changed);
    EXPECT_FALSE(l.m_Flags & CAnimLayer::WRAPPED);
    l.Step(0.35f, changed);
    EXPECT_TRUE(l.m_Flags & CAnimLayer::WRAPPED);
    // The three steps reach 3.5, 7.0 and 10.5 frames. Only the last goes past the end, and taking
    // off the ten frames leaves 0.5, so the fraction is kept when wrapping.
    EXPECT_NEAR(l.m_Frame, 0.5f, 1e-4f);
    for (int i = 0; i < 100; ++i)
        l.Step(0.35f, changed);
    EXPECT_TRUE(l.m_Flags & CAnimLayer::PLAYING);
}

TEST(AnimLayer, LoopsCountOncePerPassHoweverSmallTheSteps)
{
    CAnim a = TenFrames();
    for (float dt : {0.35f, 0.01f})
    {
        CAnimLayer l = Playing(a, 2, 0);
        int32_t passes = 0, steps = 0;
        int32_t lastLoops = l.m_Loops;
        // The limit on steps turns a layer that never ends into a failed check instead of a hang.
        while ((l.m_Flags & CAnimLayer::PLAYING) && steps < 100000)
        {
            int32_t changed = 0;
            l.Step(dt, changed);
            ++steps;
            if (l.m_Loops != lastLoops)
            {
                EXPECT_EQ(l.m_Loops, lastLoops - 1) << dt;
                lastLoops = l.m_Loops;
                ++passes;
            }
        }
        // Two full passes, then the third arrival at the last frame ends it on frame 9.
        EXPECT_EQ(passes, 2) << dt;
        EXPECT_FLOAT_EQ(l.m_Frame, 9.0f);
        EXPECT_TRUE(l.m_Flags & CAnimLayer::ENDED);
        // Two passes of ten frames and the nine frames up to the last one make 29 frames, or 2.9
        // s. Two steps of slack allow for arriving between frames.
        EXPECT_NEAR(float(steps) * dt, 2.9f, 2.0f * dt + 1e-3f) << dt;
    }
}

TEST(AnimLayer, EndWaitsForBlendingAndClearsAtEnd)
{
    CAnim a = TenFrames();
    CAnimLayer l = Playing(a, 0, 1);
    l.m_Flags |= CAnimLayer::BLENDING;
    int32_t changed = 0;
    // One second is ten frames, past the last one. The layer stops on frame 9 but stays playing,
    // because a blend still needs its animation.
    EXPECT_EQ(l.Step(1.0f, changed), 0);
    EXPECT_TRUE(l.m_Flags & CAnimLayer::PLAYING);
    EXPECT_FLOAT_EQ(l.m_Frame, 9.0f);
    EXPECT_EQ(l.Step(0.1f, changed), 0);
    l.m_Flags &= uint8_t(~CAnimLayer::BLENDING);
    // With the blend over, the next step ends the layer and returns 1. As clearing at the end was
    // asked for, the animation pointer is dropped as well.
    EXPECT_EQ(l.Step(0.1f, changed), 1);
    EXPECT_EQ(l.m_pAnim, nullptr);
    EXPECT_TRUE(l.m_Flags & CAnimLayer::ENDED);
}

TEST(AnimLayer, FrozenLayerNeverMoves)
{
    CAnim a = TenFrames();
    CAnimLayer l = Playing(a, ANIM_LOOP_FROZEN, 0);
    l.m_Frame = 4.0f;
    for (int i = 0; i < 50; ++i)
    {
        int32_t changed = 0;
        l.Step(0.3f, changed);
        EXPECT_EQ(changed, 0);
    }
    EXPECT_FLOAT_EQ(l.m_Frame, 4.0f);
    EXPECT_FALSE(l.m_Flags & CAnimLayer::WRAPPED);
}

TEST(AnimLayer, OneFrameAnimationClearsOnItsThirdStep)
{
    CAnim one;
    one.m_Tracks.push_back(MakeTrack("BIP01", 1, FVEC3(0, 0, 0), 0.0f));
    FinishAnim(one);
    CAnimLayer l = Playing(one, 0, 1);
    // Asking for 0 loops gives a counter of 2 here. That fits the three steps below: two that
    // return 0 and a third that clears the layer.
    EXPECT_EQ(l.m_Loops, 2);
    int32_t changed = 0;
    EXPECT_EQ(l.Step(0.1f, changed), 0);
    EXPECT_EQ(l.Step(0.1f, changed), 0);
    EXPECT_EQ(l.Step(0.1f, changed), 1);
    EXPECT_EQ(l.m_pAnim, nullptr);
}

TEST(AnimLayer, HoldTimeRunsOutOnce)
{
    CAnim a = TenFrames();
    CAnimLayer l = Playing(a, ANIM_LOOP_FOREVER, 0);
    l.m_Priority = 26;
    l.m_HoldTime = 0.25f;
    l.m_Flags |= CAnimLayer::HOLDING;
    int32_t changed = 0;
    EXPECT_EQ(l.Step(0.1f, changed), 0);
    EXPECT_EQ(l.Step(0.1f, changed), 0);
    // The hold of 0.25 s has 0.05 s left after two steps, so the third uses it up, returns 1 and
    // drops the priority to 0. The fourth returns 0, so the end is reported once.
    EXPECT_EQ(l.Step(0.1f, changed), 1);
    EXPECT_EQ(l.m_Priority, 0);
    EXPECT_EQ(l.Step(0.1f, changed), 0);
}

TEST(AnimLayer, EventsFireOncePerCycleInOrder)
{
    // An event handler is a function that cannot capture the local log, so it reaches it through
    // this static pointer.
    static std::vector<float>* s_log = nullptr;
    std::vector<float> log;
    s_log = &log;
    CAnim a = TenFrames(); // one second a cycle
    for (float t : {0.0f, 0.5f, 0.9f})
    {
        AnimEvent e;
        e.time = t;
        e.handler = [](AnimEvent* ev, CAnimInstance*) { s_log->push_back(ev->time); };
        a.AddAnimEvent(e);
    }
    CAnimLayer l = Playing(a, ANIM_LOOP_FOREVER, 0);
    // Firing before the first step is what lets the event at time 0.0 take part in the first
    // cycle.
    l.FireEvents(nullptr);
    for (int i = 0; i < 39; ++i)
    {
        int32_t changed = 0;
        l.Step(0.1f, changed);
        l.FireEvents(nullptr);
    }
    // 3.9 s at one second a cycle: every event once per cycle, the one at 0.0
    // again after each wrap.
    ASSERT_EQ(log.size(), 12u);
    const float order[3] = {0.0f, 0.5f, 0.9f};
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_FLOAT_EQ(log[i], order[i % 3]) << i;
}

TEST(AnimLayer, RemapFindsTracksInAnyOrder)
{
    TestModel model(ChainSpecs());
    CAnim reversed;
    reversed.m_Tracks.push_back(MakeTrack("BIP01 HEAD", 2, FVEC3(0, 0, 0), 1.0f));
    reversed.m_Tracks.push_back(MakeTrack("BIP01 SPINE", 2, FVEC3(0, 0, 0), 1.0f));
    reversed.m_Tracks.push_back(MakeTrack("BIP01", 2, FVEC3(0, 0, 0), 1.0f));
    FinishAnim(reversed);
    CAnimLayer l;
    l.CreateRemapTable(3);
    l.BuildRemap(model.Root(), &reversed);
    EXPECT_EQ(l.TrackFor(0), 2);
    EXPECT_EQ(l.TrackFor(1), 1);
    EXPECT_EQ(l.TrackFor(2), 0);
    CAnim partial;
    partial.m_Tracks.push_back(MakeTrack("BIP01 SPINE", 2, FVEC3(0, 0, 0), 1.0f));
    FinishAnim(partial);
    // The map is built again on the same layer. Joints 0 and 2 must lose the tracks found before,
    // or they would index into an animation that has only one.
    l.BuildRemap(model.Root(), &partial);
    EXPECT_EQ(l.TrackFor(0), ANIM_REMAP_NONE);
    EXPECT_EQ(l.TrackFor(1), 0);
    EXPECT_EQ(l.TrackFor(2), ANIM_REMAP_NONE);
    // The table was made for three joints, so an index beyond it is answered as a joint without a
    // track.
    EXPECT_EQ(l.TrackFor(99), ANIM_REMAP_NONE);
}

TEST(Connector, FlagsFollowKindAndAttachments)
{
    CEnvObject plain, always, object;
    always.m_Flags = EOFLAG_LISTED_CONNECTOR;
    CConnector locked;
    locked.Setup(&plain, 0x11);
    locked.Deactivate();
    // A connector set up with these flags stays active even when told to deactivate.
    EXPECT_TRUE(locked.m_Flags & CConnector::ACTIVE);

    CConnector c;
    c.Setup(&plain, 0);
    c.Attach(&object);
    EXPECT_EQ(c.m_Flags, CConnector::ACTIVE | CConnector::OCCUPIED);
    c.Attach(nullptr);
    EXPECT_EQ(c.m_Flags, 0u);

    CConnector a;
    a.Setup(&always, 0);
    a.Attach(&object);
    a.Attach(nullptr);
    // The listed flag on the object keeps this connector active after its attachment is gone,
    // where the plain one above fell back to 0.
    EXPECT_TRUE(a.m_Flags & CConnector::ACTIVE);

    c.SetEnabled(1);
    EXPECT_EQ(c.m_Flags, CConnector::ACTIVE | CConnector::ENABLED);
    // The value 2 turns the connector off again and takes the active flag with it, as nothing is
    // attached.
    c.SetEnabled(2);
    EXPECT_EQ(c.m_Flags, 0u);
}

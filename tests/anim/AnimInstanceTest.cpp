// Animated instances: play requests, joint-layer selection, blends, the pose
// with hidden joints, overrides and connectors, attachments, level of detail,
// model swaps and the order in which an instance's parts are drawn.

#include "anim/AnimInstance.h"
#include "AnimFixtures.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "anim/JointTable.h"
#include "anim/SimpleAnim.h"
#include "render/LateRenderer.h"
#include "render/RenderContext.h"

#include "support/files/CheckoutPaths.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
// Constant tracks: root at the origin, spine at (sx, 10, 0), head at (0, 5, 0).
CAnim Pose(float spineX, bool withHead = true)
{
    CAnim a;
    a.m_Tracks.push_back(MakeTrack("BIP01", 4, FVEC3(0, 0, 0), 0.0f));
    a.m_Tracks.push_back(MakeTrack("BIP01 SPINE", 4, FVEC3(spineX, 10, 0), 0.0f));
    // Without the head track the animation covers joints 0 and 1 only, which lets a test see what
    // a layer does with a joint its animation says nothing about.
    if (withHead)
        a.m_Tracks.push_back(MakeTrack("BIP01 HEAD", 4, FVEC3(0, 5, 0), 0.0f));
    FinishAnim(a);
    return a;
}

class AnimInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animSetJointNameTable(g_GameJointNames, GAME_JOINT_COUNT);
        // Every blend sum in these tests rests on this step: a rebuilt pose moves a blend on by
        // 0.1 times its rate, so a rate of 2.0 covers a fifth of the way each time.
        m_clock.m_FrameDelta = 0.1f;
        // The clock installed here is a member that dies with the fixture, so the previous pointer
        // has to be kept and put back in TearDown, or the global would dangle between tests.
        m_oldClock = g_pGameClock;
        g_pGameClock = &m_clock;
    }
    void TearDown() override
    {
        g_pGameClock = m_oldClock;
        // Joint tables are shared through a global list. Emptying it after each test lets the next
        // one count tables from zero, which the check for exactly one shared table depends on.
        g_JointTableList.Purge();
    }
    // Brings the pose up to date and then reads joint j in model space, with the offsets of its
    // parents added in. A pose that is still valid is not built again, so callers use Invalidate
    // when they want a blend to move on.
    FVEC3 ModelPos(CAnimInstance& inst, int32_t j)
    {
        inst.UpdatePose(0, 0);
        return inst.GetModelMatrices()[j].GetTranslation();
    }

    CGameClock m_clock;
    CGameClock* m_oldClock = nullptr;
    std::vector<std::string> m_log;
};
} // namespace

TEST_F(AnimInstanceTest, FirstPlayShowsThePoseAtOnceThenLayerOneBlends)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    inst.Init(0, model.Root());
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(0.0f), b = Pose(4.0f);
    ASSERT_EQ(inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 1, 3.0f), 1);
    EXPECT_TRUE(inst.IsPoseValid());
    EXPECT_TRUE(Near(ModelPos(inst, 1).y, 10.0f));

    // Layer 1 (mask 120) takes the spine (group 0x8) at priority 26 and blends
    // to it over 1 / 2.0 s; the root and head (group 0x1) stay on layer 0.
    ASSERT_EQ(inst.PlayAnim(1, &b, ANIM_LOOP_FOREVER, 1, 2.0f), 1);
    // The spine goes from x 0 to x 4 at a rate of 2.0 with 0.1 s steps, so each rebuild adds 4 *
    // 0.2 = 0.8. The fifth arrives at 4.0, and the sixth shows that the blend stops there and does
    // not overshoot.
    const float expected[] = {0.8f, 1.6f, 2.4f, 3.2f, 4.0f, 4.0f};
    for (float x : expected)
    {
        // The blend advances when the pose is rebuilt. Without this call the pose would still
        // count as valid after the first round and x would stay at 0.8.
        inst.Invalidate();
        EXPECT_TRUE(Near(ModelPos(inst, 1).x, x)) << x << " got " << ModelPos(inst, 1).x;
        EXPECT_TRUE(Near(inst.GetModelMatrices()[2].GetTranslation().x, x)); // the head follows its parent
    }
    EXPECT_EQ(inst.GetBlendState(1)->layer, inst.GetLayer(1));
    EXPECT_EQ(inst.GetBlendState(1)->priority, 26);
    EXPECT_EQ(inst.GetBlendState(0)->layer, inst.GetLayer(0));
    EXPECT_EQ(inst.GetBlendState(2)->layer, inst.GetLayer(0));
}

// A play request leaves the pose built before it stale: the next drawing or
// joint query rebuilds it, without waiting for the layers to step, so an
// animation started without a blend shows its first frame at once.
TEST_F(AnimInstanceTest, APlayRequestMakesTheBuiltPoseStale)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(1.0f), b = Pose(6.0f);
    // A blend is asked for here, yet the next check finds the full x of 1.0: with no earlier
    // animation on the instance there is nothing to blend from.
    inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 1, 3.0f);
    ASSERT_TRUE(Near(ModelPos(inst, 1).x, 1.0f));
    ASSERT_TRUE(inst.IsPoseValid());
    // The fourth argument is 0, so there is no blend. With one at rate 3.0, the first rebuild
    // would cover only 0.3 of the way from 1 to 6 and show 2.5 instead of 6.
    ASSERT_EQ(inst.PlayAnim(0, &b, 0, 0, 3.0f), 1);
    EXPECT_FALSE(inst.IsPoseValid());
    EXPECT_TRUE(Near(ModelPos(inst, 1).x, 6.0f)) << ModelPos(inst, 1).x;
}

TEST_F(AnimInstanceTest, EqualPrioritiesGoToTheHigherLayerAndMissingTracksRest)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(1.0f), b = Pose(7.0f, false);
    // The request is filled in by hand because PlayAnim takes neither a mask nor a priority. The
    // mask 0xffff covers the groups of all three joints, so priority alone decides which layer
    // gets them.
    AnimPlayRequest r;
    r.anim = &a;
    r.loops = ANIM_LOOP_FOREVER;
    r.mask = 0xffff;
    r.priority = 26; // effective 26 on layer 0
    r.keepAtEnd = 1;
    inst.ApplyPlayRequest(r);
    // The same request is used again, so the loops, mask and keepAtEnd set above also hold for
    // layer 1. The layer's index is added to the priority: 26 + 0 and 25 + 1 both give 26, which
    // makes the tie.
    r.layer = 1;
    r.anim = &b;
    r.priority = 25; // effective 26 on layer 1
    inst.ApplyPlayRequest(r);
    inst.Invalidate();
    EXPECT_TRUE(Near(ModelPos(inst, 1).x, 7.0f));
    // The head is checked too. Layer 1 wins it although its animation has no head track, so joints
    // are handed out by mask and priority and not by whether a track exists.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(inst.GetBlendState(k)->layer, inst.GetLayer(1)) << k;
    // b has no head track: the head keeps its rest pose under the spine.
    const FVEC3 head = inst.GetModelMatrices()[2].GetTranslation();
    EXPECT_TRUE(Near(head.x, 7.0f) && Near(head.y, 15.0f));
}

TEST_F(AnimInstanceTest, HiddenJointShrinksItsBranchAndFrozenPoseStays)
{
    std::vector<NodeSpec> specs = ChainSpecs();
    // The flag has to be in the specs before the model is built from them. The instance then
    // reports the joint as marked without any call on the instance itself.
    specs[1].flags = NODEFLAG_HIDDEN_JOINT;
    TestModel model(specs);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(3.0f);
    inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 0, 3.0f);
    EXPECT_TRUE(inst.IsJointMarked(1));
    const _MATRIX& spine = inst.GetModelMatrices()[1];
    // The hidden spine gets a scale of 0.001, and the x of 3 from its animation does not show in
    // the matrix.
    EXPECT_TRUE(Near(spine.m[0][0], 0.001f) && Near(spine.GetTranslation().x, 0.0f));
    const FVEC3 head = inst.GetModelMatrices()[2].GetTranslation();
    // The head inherits the shrunken spine: its own offset of 5 becomes 5 * 0.001 = 0.005, and
    // nothing of the spine's height of 10 is left. The tight tolerance is needed to tell 0.005
    // from zero.
    EXPECT_TRUE(Near(head.y, 0.005f, 1e-6f)) << head.y;

    // The flag is added to the current ones so that the drawing flags stay set. What follows
    // changes a joint bit and starts another animation, and neither may reach the matrices while
    // the pose is frozen.
    inst.SetFlags(inst.GetFlags() | ANIMFLAG_POSE_FROZEN);
    inst.SetJointBitA(model.Node(1), 0);
    CAnim b = Pose(9.0f);
    inst.PlayAnim(0, &b, ANIM_LOOP_FOREVER, 0, 3.0f);
    FVEC3 p;
    // The position itself is not checked. The query is made because asking for a joint would
    // normally rebuild a stale pose, and here it must leave the matrices alone.
    inst.GetJointPosition(0, p, 0);
    EXPECT_TRUE(Near(inst.GetModelMatrices()[1].m[0][0], 0.001f));
}

TEST_F(AnimInstanceTest, InactiveConnectorJointsKeepStaleMatricesUntilForced)
{
    std::vector<NodeSpec> specs = ChainSpecs();
    // The connector hangs on the head, node 2, two units up. Once it is posed, its height is 10 +
    // 5 + 2 = 17, which the checks below look for.
    specs.push_back({"BIP01 HAT CONNECTOR", NODEKIND_RIGID, 2, 0x1, EOFLAG_CONNECTOR, {0.0f, 2.0f, 0.0f}});
    TestModel model(specs);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(inst.GetConnectorCount(), 1);
    EXPECT_EQ(inst.GetConnector(0)->m_Flags, 0u);
    CAnim a = Pose(0.0f);
    inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 0, 3.0f);
    // Nothing is attached, so the connector is not active and its matrix is skipped when the pose
    // is built. It still reads 0 here although the joints above it have been posed.
    EXPECT_TRUE(Near(inst.GetModelMatrices()[3].GetTranslation().y, 0.0f));
    inst.Invalidate();
    // The 1 as first argument makes the rebuild include inactive connectors. The Invalidate before
    // it is needed because the pose already counts as valid.
    inst.UpdatePose(1, 0);
    EXPECT_TRUE(Near(inst.GetModelMatrices()[3].GetTranslation().y, 17.0f));
    const _MATRIX* m = inst.UseConnector(0);
    EXPECT_TRUE(Near(m->GetTranslation().y, 17.0f));
    // Asking for the connector's matrix through UseConnector must not leave it active, or it would
    // be posed from then on with nothing attached.
    EXPECT_FALSE(inst.GetConnector(0)->m_Flags & CConnector::ACTIVE);
}

TEST_F(AnimInstanceTest, OverrideListAppliesItsCountOnly)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(0.0f);
    inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 0, 3.0f);
    JointOverrideList list;
    // Each entry moves the same joint along its own axis, so the head's final position shows
    // exactly which of the three entries were applied.
    const FVEC3 moves[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        list.entries[i].hash = HashString("BIP01 HEAD");
        list.entries[i].active = 1;
        list.entries[i].matrix.Identity();
        list.entries[i].matrix.SetTranslation(moves[i]);
    }
    list.count = 2;
    // The instance keeps hold of the list itself: the count changed further down takes effect
    // without a second call. The list therefore has to stay alive for as long as poses are built
    // from it.
    inst.SetJointOverrides(&list);
    inst.Invalidate();
    FVEC3 head = ModelPos(inst, 2);
    // Two entries are applied, one after the other, to the head at (0, 15, 0): x becomes 1 and y
    // becomes 16. The third entry is active as well, but lies beyond the count, so z stays 0.
    EXPECT_TRUE(Near(head.x, 1.0f) && Near(head.y, 16.0f) && Near(head.z, 0.0f));
    list.count = 1000; // never read past the ten entries
    inst.Invalidate();
    head = ModelPos(inst, 2);
    // With the oversized count the third entry is reached too, and z becomes 1.
    EXPECT_TRUE(Near(head.z, 1.0f));
}

TEST_F(AnimInstanceTest, SimpleDriverTurnsItsJointsAndStopsTheLayers)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    CAnim a = Pose(0.0f);
    inst.PlayAnim(0, &a, ANIM_LOOP_FOREVER, 0, 3.0f);
    CSimpleAnim* driver = inst.CreateSimpleAnim();
    ASSERT_NE(driver, nullptr);
    // The driver's slot 0 is tied to a joint by the hash of its name. The vector set next holds
    // angles in degrees for that slot, here a quarter turn about z.
    driver->SetJoint(0, HashString("BIP01 SPINE"));
    driver->SetJointVector(0, FVEC3(0.0f, 0.0f, 90.0f));
    inst.StepAnimation(1.0f);
    // A whole second was stepped, but with the simple driver in place the layer does not advance
    // and stays on its first frame.
    EXPECT_FLOAT_EQ(inst.GetLayerFrame(0), 0.0f);
    // The spine turned 90 degrees about z: the head's offset (0, 5, 0) now lies along x.
    const FVEC3 head = ModelPos(inst, 2);
    // The absolute value leaves the direction of the turn open, so the head may end at x 5 or -5.
    // Its height falls from 15 to the spine's own 10 because the offset no longer points up.
    EXPECT_TRUE(Near(std::fabs(head.x), 5.0f, 1e-3f) && Near(head.y, 10.0f, 1e-3f))
        << head.x << " " << head.y;
}

TEST_F(AnimInstanceTest, PlayingWithoutLayersOrFramesIsHarmless)
{
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    // The last argument of Create is the number of layers. With 0 the instance is still created
    // and can be posed, but there is no layer to play on, so PlayAnim answers 0.
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    CAnim a = Pose(0.0f);
    EXPECT_EQ(inst.PlayAnim(0, &a, 1, 0, 3.0f), 0);
    EXPECT_TRUE(Near(ModelPos(inst, 2).y, 15.0f)); // rest pose
    EXPECT_EQ(inst.SetAnimByName("NOANIM"), 1);

    CAnimInstance two;
    ASSERT_EQ(two.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    // This animation has neither tracks nor frames. PlayAnim accepts it all the same, so stepping,
    // posing, the frame offset and the bounds each have to cope without a frame to read.
    CAnim none;
    EXPECT_EQ(two.PlayAnim(0, &none, 2, 1, 3.0f), 1);
    for (int i = 0; i < 10; ++i)
        two.StepAnimation(0.1f);
    EXPECT_TRUE(Near(ModelPos(two, 1).y, 10.0f));
    FVEC3 offset;
    two.GetFrameOffset(offset, 1);
    EXPECT_TRUE(Near(offset.x, 0.0f));
    // With no frame to supply bounds, the instance hands out its own rest bounds. The addresses
    // are compared, so a copy with equal values would not pass.
    EXPECT_EQ(two.GetBounds(), &two.m_RestBounds);

    std::vector<NodeSpec> bad = ChainSpecs();
    TestModel broken(bad);
    // The chain has three nodes, so 7 lies outside the range 0 to 2 that per-joint arrays can
    // hold. Create has to refuse the model instead of using the index.
    broken.Node(2)->m_NodeIndex = 7;
    CAnimInstance refused;
    Quiet quiet;
    EXPECT_EQ(refused.Create(0, broken.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 0);
}

TEST_F(AnimInstanceTest, JointTablesAreSharedAndUnknownNamesMapToTheRoot)
{
    TestModel a(ChainSpecs()), b(ChainSpecs());
    CJointTable* ta = CAnimInstance::BuildJointTable(a.Root());
    CJointTable* tb = CAnimInstance::BuildJointTable(b.Root());
    EXPECT_EQ(ta, tb);
    EXPECT_EQ(g_JointTableList.m_Count, 1);
    // Get takes an index into the game's joint name table and returns the node index in this
    // model, so name 21 leads to node 2.
    EXPECT_EQ(ta->Get(21), 2); // BIP01 HEAD
    EXPECT_EQ(ta->Get(16), 1); // BIP01 SPINE
    // The answer 0 stands for the root as well as for a joint the model lacks, so a caller cannot
    // tell the two apart from this value.
    EXPECT_EQ(ta->Get(5), 0);  // no hand
    EXPECT_EQ(ta->Get(400), 0);
}

namespace
{
// The order of the nodes matters because parents are given by index. The two connectors share a
// name and hang on the hand at (5, 0, 0), which puts connector 0 at (5, -1, 0) and connector 1 at
// (5, -2, 0). The second one is last so that tests can drop it with pop_back and get a different
// skeleton.
std::vector<NodeSpec> FigureSpecs()
{
    return {
        {"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0, 0, 0}},
        {"BODY", NODEKIND_SKIN, 0, 0x1, 0, {0, 0, 0}},
        {"BIP01 R HAND", NODEKIND_JOINT, 0, 0x1, EOFLAG_8000, {5, 0, 0}},
        {"HELMET", NODEKIND_RIGID, 0, 0x1, 0, {0, 9, 0}},
        {"BIP01 GUNR CONNECTOR", NODEKIND_JOINT, 2, 0x1, EOFLAG_CONNECTOR, {0, -1, 0}},
        {"SHADOW", NODEKIND_RIGID, 0, 0x1, EOFLAG_SHADOW_VOLUME, {0, 0, 0}},
        {"BIP01 GUNR CONNECTOR", NODEKIND_JOINT, 2, 0x1, EOFLAG_CONNECTOR, {0, -2, 0}},
    };
}

// The figure's instance with a pack's instance linked to its first
// connector; both models draw into the log.
struct FigureWithPack
{
    explicit FigureWithPack(std::vector<std::string>* log)
        : model(FigureSpecs(), log), packModel({{"PACK", NODEKIND_RIGID, -1, 0x1, 0, {0, 0, 0}}}, log)
    {
    }
    // The set-up is separate from the constructor because googletest's ASSERT macros return from
    // the function they are in and so need one returning void. A failure leaves only this
    // function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Create()
    {
        ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
        ASSERT_EQ(child.Create(0, packModel.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
        inst.LinkToConnector(0, &child);
    }

    // The models are declared before the instances that use them. Members are destroyed in reverse
    // order, so the instances go first, while their models still exist.
    TestModel model, packModel;
    CAnimInstance inst, child;
};
} // namespace

TEST_F(AnimInstanceTest, ConnectorsCarryObjectsAndLinkedInstances)
{
    TestModel model(FigureSpecs(), &m_log);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(inst.GetConnectorCount(), 2);
    // Both connectors have this name, and the search answers with the lower index. The second can
    // be reached by index only.
    EXPECT_EQ(inst.FindConnector(HashString("BIP01 GUNR CONNECTOR")), 0);
    EXPECT_EQ(inst.FindConnector(HashString("NOWHERE")), -1);

    RecordingNode big, small;
    big.SetRadius(2.0f);
    small.SetRadius(1.0f);
    EXPECT_EQ(inst.AttachToConnector(0, &big), 0);
    EXPECT_EQ(inst.AttachToConnector(1, &small), 0);
    // There are only connectors 0 and 1. An index beyond them attaches nothing and gives a result
    // other than 0, the value the two successful calls returned.
    EXPECT_EQ(inst.AttachToConnector(5, &small), 5);
    // The attachment radius is that of the largest attached object and not a sum: 2 and 1 give 2.
    // Taking the smaller one off leaves it unchanged.
    EXPECT_FLOAT_EQ(inst.GetAttachmentRadius(), 2.0f);
    inst.Detach(1);
    EXPECT_FLOAT_EQ(inst.GetAttachmentRadius(), 2.0f);
    EXPECT_EQ(inst.GetAttached(0), &big);
    inst.DetachAll();
    EXPECT_FLOAT_EQ(inst.GetAttachmentRadius(), 0.0f);
    EXPECT_EQ(inst.GetAttached(0), nullptr);

    TestModel childModel(ChainSpecs());
    CAnimInstance child;
    ASSERT_EQ(child.Create(0, childModel.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    inst.LinkToConnector(1, &child);
    EXPECT_EQ(child.m_pParent, &inst);
    EXPECT_EQ(child.m_TransformMode, 2);
    // Linking an instance also attaches its model's root to the connector, so the same slot
    // answers for plain objects and for linked instances.
    EXPECT_EQ(inst.GetAttached(1), childModel.Root());
    inst.Invalidate();
    inst.UpdatePose(0, 0);
    // The hand is at x 5 and the second connector 2 below it, so the child lands at (5, -2).
    // Posing the parent was enough to place it; the child itself was not asked to update.
    EXPECT_TRUE(Near(child.m_Matrix.GetTranslation().x, 5.0f) &&
                Near(child.m_Matrix.GetTranslation().y, -2.0f));
    // The placed instance's own rebuild of a connector-relative child asks the
    // parent for that connector's matrix, posing the parent first.
    inst.SetPosition(FVEC3(0.0f, 0.0f, 100.0f), 0);
    EXPECT_FALSE(inst.IsPoseValid());
    child.UpdateMatrix();
    EXPECT_TRUE(inst.IsPoseValid());
    EXPECT_TRUE(Near(child.m_Matrix.GetTranslation().x, 5.0f) &&
                Near(child.m_Matrix.GetTranslation().y, -2.0f) &&
                Near(child.m_Matrix.GetTranslation().z, 100.0f));
    // The cast chooses the overload, since a bare null pointer would not say which kind of thing
    // is meant. Linking null undoes the whole link: the child's parent, its transform mode and its
    // place in the parent's child list.
    inst.LinkToConnector(1, static_cast<CEnvInstance*>(nullptr));
    EXPECT_EQ(child.m_pParent, nullptr);
    EXPECT_EQ(child.m_TransformMode, 0);
    EXPECT_EQ(inst.m_pFirstChild, nullptr);
}

TEST_F(AnimInstanceTest, ModelSwapKeepsTheWeaponAndLodKeepsTheSkinTexture)
{
    TestModel model(FigureSpecs(), &m_log), lod(FigureSpecs(), &m_log);
    // The two texture pages are made-up addresses. They are only stored and compared, never
    // followed, and just have to differ from each other.
    auto* visible = reinterpret_cast<CTexturePage*>(uintptr_t(0x1000));
    auto* lodTexture = reinterpret_cast<CTexturePage*>(uintptr_t(0x2000));
    model.Node(1)->m_pSkin->SetPage(visible);
    lod.Node(1)->m_pSkin->SetPage(lodTexture);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    RecordingNode gun;
    inst.AttachToConnector(0, &gun);

    std::vector<NodeSpec> fewer = FigureSpecs();
    fewer.pop_back();
    TestModel other(fewer);
    inst.SetObject(other.Root());
    // The other model has one connector fewer, so its skeleton does not match. SetObject leaves
    // the instance on its old model, with the gun still attached.
    EXPECT_EQ(inst.m_pObject, model.Root());

    inst.SetLodModel(0, lod.Root(), 1.0f);
    inst.EnableLod(1);
    // The level's limit was set to 1.0. A projected radius of 0.5 is below it and selects the
    // simpler model, while 3.0 further down brings the full one back.
    inst.m_ProjectedRadius = 0.5f;
    inst.UpdateLodDistance();
    EXPECT_EQ(inst.m_pObject, lod.Root());
    // The simpler model has a page of its own, but the instance keeps showing the one from the
    // full model's skin, so the texture does not change with the distance.
    EXPECT_EQ(inst.GetTexture(), visible);
    EXPECT_EQ(inst.GetAttached(inst.FindConnector(HashString("BIP01 GUNR CONNECTOR"))), &gun);
    inst.m_ProjectedRadius = 3.0f;
    inst.UpdateLodDistance();
    EXPECT_EQ(inst.m_pObject, model.Root());
    EXPECT_EQ(inst.GetAttached(0), &gun);
}

TEST_F(AnimInstanceTest, DrawOrderIsSkinsThenPartsWithTheirAttachments)
{
    std::vector<NodeSpec> specs = FigureSpecs();
    // This skin is added to show that its flag keeps it out of the drawing. The shadow volume from
    // the figure's specs must be missing from the log as well.
    specs.push_back({"HIDDEN SKIN", NODEKIND_SKIN, 0, 0x1, NODEFLAG_HIDDEN_SKIN, {0, 0, 0}});
    TestModel model(specs, &m_log);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    EXPECT_TRUE(inst.GetFlags() & ANIMFLAG_DRAW_SKINS);
    RecordingNode gun;
    gun.label = "GUN";
    gun.log = &m_log;
    inst.AttachToConnector(1, &gun);
    // An instance with too small a projected radius is not drawn, so a usable one is set before
    // drawing.
    inst.m_ProjectedRadius = 1.0f;
    inst.Draw(0, 0);
    const std::vector<std::string> expected = {"BODY", "HELMET", "GUN"};
    EXPECT_EQ(m_log, expected);

    m_log.clear();
    // Turning the rigid parts off removes the helmet and also the gun, although the gun hangs on a
    // connector that is itself drawn here. The joints follow the skin in node order.
    inst.SetFlags(inst.GetFlags() | ANIMFLAG_DRAW_VERTEX_ANIM | ANIMFLAG_RIGID_OFF);
    inst.Draw(0, 0);
    const std::vector<std::string> withJoints = {"BODY", "BIP01", "BIP01 R HAND", "BIP01 GUNR CONNECTOR",
                                                 "BIP01 GUNR CONNECTOR"};
    EXPECT_EQ(m_log, withJoints);
}

TEST_F(AnimInstanceTest, PoolHandsOutInstancesAndTakesThemBack)
{
    TestModel model(ChainSpecs());
    CAnimInstance* inst = CAnimInstance::NewInstance(3, model.Root());
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_Kind, 3);
    EXPECT_TRUE(inst->m_State & EISTATE_ANIMATED);
    // Before Create, an instance from the pool has only the rigid drawing flag. The skin flag seen
    // in the drawing test is therefore not there from the start.
    EXPECT_EQ(inst->GetFlags(), ANIMFLAG_DRAW_RIGID);
    ASSERT_EQ(inst->Create(3, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    // The pointer is taken by reference and set to null, as the next check shows, so the caller is
    // not left holding an instance that went back to the pool.
    CAnimInstance::DeleteInstance(inst);
    EXPECT_EQ(inst, nullptr);
}

TEST_F(AnimInstanceTest, RenderDrawsVisibleInstancesAndAlwaysTheirLinkedChildren)
{
    FigureWithPack figure(&m_log);
    ASSERT_NO_FATAL_FAILURE(figure.Create());
    CAnimInstance& inst = figure.inst;
    CAnimInstance& child = figure.child;
    inst.m_ProjectedRadius = 0.001f; // too small to draw
    child.m_ProjectedRadius = 1.0f;
    inst.Render(nullptr, 0);
    EXPECT_EQ(m_log, std::vector<std::string>{"PACK"});

    m_log.clear();
    // The child was drawn in the Render above, and an instance draws itself once per frame number.
    // Without a new number the pack would be missing from the next log.
    g_RenderFrame = 7;
    inst.m_ProjectedRadius = 1.0f;
    inst.Render(nullptr, 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"BODY", "HELMET", "PACK"}));
    EXPECT_EQ(inst.m_LastDrawnFrame, 7);
    m_log.clear();
    inst.Render(nullptr, 0); // drawn once a frame; the child draws itself once too
    EXPECT_TRUE(m_log.empty());
    // A hidden instance is not drawn; its linked children draw themselves.
    inst.m_Flags |= EIFLAG_HIDDEN;
    g_RenderFrame = 8;
    inst.Render(nullptr, 0);
    EXPECT_EQ(m_log, std::vector<std::string>{"PACK"});
    // The hidden instance keeps 7 from the last frame it was really drawn in. Frame 8, in which
    // only its child appeared, does not count for it.
    EXPECT_EQ(inst.m_LastDrawnFrame, 7);
    // The frame number is global and the fixture does not restore it, so it is put back by hand
    // for the tests that follow.
    g_RenderFrame = 0;
}

TEST_F(AnimInstanceTest, RootTravelOfTheDemoWalk)
{
    InitialiseFileCachesMode(0);
    const std::string path = BinaryDir() + "/gamedata/data/Characters/Anims/Walk.prs";
    SetOption('q', 1);
    CAnim walk;
    const int32_t read = walk.Read(path.c_str());
    // The option is cleared before the result is checked. A failed ASSERT leaves the test at once
    // and would otherwise leave the option set for later tests.
    ClearOption('q');
    ASSERT_EQ(read, 1);
    std::vector<NodeSpec> specs;
    // All joints hang directly on the root and stand in the order of the game's name table, so a
    // node's index equals its table index. The hand can then be asked for as 6.
    for (int32_t i = 0; i < GAME_JOINT_COUNT; ++i)
        specs.push_back({g_GameJointNames[i], NODEKIND_JOINT, i ? 0 : -1, 0xffff, 0, {0, 0, 0}});
    TestModel figure(specs);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, figure.Root(), &walk, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    // The walk was passed to Create and no PlayAnim follows, so Create itself must have started it
    // on layer 0.
    EXPECT_TRUE(inst.IsLayerPlaying(0));
    inst.SetLayerFrame(0, 12.0f);
    FVEC3 travel;
    inst.GetFrameOffset(travel, 1);
    EXPECT_TRUE(Near(travel.z, 60.0f, 1e-3f)) << travel.z;
    FVEC3 hand;
    EXPECT_EQ(inst.GetJointPosition(6, hand, 0), 1); // BIP01 R HAND
    // The 48 steps of 1/24 s add up to two seconds, enough to carry the layer from frame 12 past
    // the end of the clip.
    for (int i = 0; i < 48; ++i)
        inst.StepAnimation(1.0f / 24.0f);
    EXPECT_TRUE(inst.HasLayerWrapped(0));
    int32_t frames = 0;
    EXPECT_EQ(inst.GetLayerFrameCount(0, frames), 1);
    EXPECT_EQ(frames, 24);
}

TEST_F(AnimInstanceTest, LateDrawnInstancesAreQueuedWithoutTheirChildren)
{
    FigureWithPack figure(&m_log);
    ASSERT_NO_FATAL_FAILURE(figure.Create());
    CAnimInstance& inst = figure.inst;
    CAnimInstance& child = figure.child;
    // Animated instances use only the first late renderer.
    CLateRenderer late;
    CLateRenderer farLate;
    CRenderContext context;
    context.m_pLateRenderer1 = &late;
    context.m_pLateRenderer2 = &farLate;
    inst.m_pResources = &context;
    // The late state makes Render hand the instance to the renderer found through m_pResources
    // instead of drawing it at once, which is why both the context and the state are set first.
    inst.m_State |= EISTATE_LATE;
    inst.m_ProjectedRadius = child.m_ProjectedRadius = 1.0f;
    inst.Render(nullptr, 0);
    // One entry means the figure alone was queued. The empty log below shows that the linked pack
    // was not drawn directly either, unlike in an ordinary Render.
    EXPECT_EQ(late.GetCount(), 1);
    EXPECT_EQ(farLate.GetCount(), 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(AnimInstanceTest, ModelSwapKeepsEveryOccupiedConnectorBeyondSixty)
{
    std::vector<std::string> names;
    // All names are stored before the specs take their c_str(). Adding more strings later could
    // move the earlier ones in memory and leave those pointers invalid.
    for (int i = 0; i < 70; ++i)
        names.push_back("BIP01 SLOT" + std::to_string(i) + " CONNECTOR");
    std::vector<NodeSpec> specs = {{"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0, 0, 0}}};
    for (const std::string& n : names)
        specs.push_back({n.c_str(), NODEKIND_JOINT, 0, 0x1, EOFLAG_CONNECTOR, {1, 0, 0}});
    TestModel model(specs), other(specs);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(inst.GetConnectorCount(), 70);
    // The vector gets its full size at once because the connectors are given the addresses of its
    // elements, and growing it would move them.
    std::vector<RecordingNode> items(70);
    for (int i = 0; i < 70; ++i)
        inst.AttachToConnector(i, &items[size_t(i)]);
    inst.SetObject(other.Root());
    ASSERT_EQ(inst.m_pObject, other.Root());
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(inst.GetAttached(i), &items[size_t(i)]) << i;
}

// A swapped-in model (a wreck) whose connectors differ: an instance hung on
// a connector that moved follows it to its new index; one hung on a
// connector the model lacks is let go where it was, hidden, with no
// connector index left pointing into the new model.
TEST_F(AnimInstanceTest, ModelSwapMovesOrLetsGoOfTheInstancesHungOnItsConnectors)
{
    // Builds a root with two connectors whose places depend on the order of the names. In the
    // intact model MOUNT has index 1 at (3, 0, 0); in the wreck it has index 0 at (0, 4, 0). Both
    // have three nodes, so only the connectors' names differ.
    const auto specs = [](const char* first, const char* second)
    {
        return std::vector<NodeSpec>{
            {"BIP01", NODEKIND_JOINT, -1, 0x1, 0, {0, 0, 0}},
            {first, NODEKIND_JOINT, 0, 0x1, EOFLAG_CONNECTOR, {0, 4, 0}},
            {second, NODEKIND_JOINT, 0, 0x1, EOFLAG_CONNECTOR, {3, 0, 0}},
        };
    };
    TestModel intact(specs("SEAT CONNECTOR", "MOUNT CONNECTOR"));
    TestModel wreck(specs("MOUNT CONNECTOR", "HOOK CONNECTOR"));
    TestModel riderModel(ChainSpecs()), gunModel(ChainSpecs());
    CAnimInstance inst, rider, gun;
    ASSERT_EQ(inst.Create(0, intact.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(rider.Create(0, riderModel.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    ASSERT_EQ(gun.Create(0, gunModel.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    inst.SetPosition(FVEC3(0.0f, 0.0f, 100.0f), 0);
    inst.UpdatePose(0, 0);
    inst.LinkToConnector(inst.FindConnector(HashString("SEAT CONNECTOR")), &rider);
    inst.LinkToConnector(inst.FindConnector(HashString("MOUNT CONNECTOR")), &gun);
    ASSERT_EQ(gun.m_ConnectorIndex, 1);
    // The rider's place, (0, 4, 100), is noted before the swap, since the seat cannot be asked for
    // it afterwards.
    const FVEC3 seat = rider.m_Matrix.GetTranslation();

    inst.SetObject(wreck.Root());
    ASSERT_EQ(inst.m_pObject, wreck.Root());
    const int32_t mount = inst.FindConnector(HashString("MOUNT CONNECTOR"));
    EXPECT_EQ(mount, 0);
    EXPECT_EQ(gun.m_pParent, &inst);
    EXPECT_EQ(gun.m_TransformMode, TRANSFORMMODE_CONNECTORRELATIVE);
    EXPECT_EQ(gun.m_ConnectorIndex, mount) << "the gun follows its connector";
    EXPECT_EQ(inst.GetAttached(mount), gunModel.Root());
    // The matrix is rebuilt so that it follows the connector's new index. The mount is now at (0,
    // 4, 100), where it was at (3, 0, 100) in the intact model.
    gun.UpdateMatrix();
    const FVEC3 joint = inst.GetConnectorMatrix(mount)->GetTranslation();
    const FVEC3 hung = gun.m_Matrix.GetTranslation();
    EXPECT_TRUE(Near(hung.x, joint.x) && Near(hung.y, joint.y) && Near(hung.z, joint.z))
        << "on the mount's joint in the wreck";

    EXPECT_EQ(rider.m_pParent, nullptr) << "the seat is gone";
    EXPECT_EQ(rider.m_TransformMode, TRANSFORMMODE_WORLD);
    EXPECT_TRUE(rider.m_Flags & EIFLAG_HIDDEN);
    const FVEC3 after = rider.m_Matrix.GetTranslation();
    EXPECT_TRUE(Near(after.x, seat.x) && Near(after.y, seat.y) && Near(after.z, seat.z));
    // HOOK takes index 1, which was the gun's before the swap. Carrying attachments over by index
    // would have left the gun hanging here.
    EXPECT_EQ(inst.GetAttached(inst.FindConnector(HashString("HOOK CONNECTOR"))), nullptr);
}

// A swap the animated instance cannot take (a model of another skeleton)
// exchanges nothing: the instance keeps its model and texture, the pair its
// own, and the answer is 0; a model it can take is exchanged both ways.
TEST_F(AnimInstanceTest, ARefusedModelSwapExchangesNothing)
{
    TestModel model(FigureSpecs()), same(FigureSpecs());
    std::vector<NodeSpec> fewer = FigureSpecs();
    fewer.pop_back();
    TestModel other(fewer);
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    auto* own = reinterpret_cast<CTexturePage*>(uintptr_t(0x1000));
    auto* burnt = reinterpret_cast<CTexturePage*>(uintptr_t(0x2000));
    inst.m_pTexture = own;
    EnvObjectSwap swap{other.Root(), burnt, 0};
    EXPECT_EQ(SwapEnvInstanceObject(&inst, &swap), 0);
    EXPECT_EQ(inst.m_pObject, model.Root());
    EXPECT_EQ(inst.m_pTexture, own);
    EXPECT_EQ(swap.object, other.Root());
    EXPECT_EQ(swap.texture, burnt);
    // The pair still holds the burnt texture because the refused call did not touch it, so only
    // the object has to be replaced for the second try.
    swap.object = same.Root();
    EXPECT_EQ(SwapEnvInstanceObject(&inst, &swap), 1);
    EXPECT_EQ(inst.m_pObject, same.Root());
    EXPECT_EQ(inst.m_pTexture, burnt);
    // The exchange runs both ways: the pair now holds the model and texture the instance had, so
    // calling it again with the same pair could bring them back.
    EXPECT_EQ(swap.object, model.Root());
    EXPECT_EQ(swap.texture, own);
}

TEST_F(AnimInstanceTest, SettingUpLayersLetsTheRagDollsBuildTheirLookUps)
{
    // The list is static because the hook is a plain function pointer, and a lambda can become one
    // only if it captures nothing. Being static, it also outlives a run and has to be cleared
    // first.
    static std::vector<CAnimInstance*> s_built;
    s_built.clear();
    RagdollLookupCall old = g_pfnGenerateRagdollLookups;
    g_pfnGenerateRagdollLookups = [](CAnimInstance* instance) { s_built.push_back(instance); };
    TestModel model(ChainSpecs());
    CAnimInstance inst;
    ASSERT_EQ(inst.Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    EXPECT_TRUE(s_built.empty()); // no layers, no look-ups
    inst.CreatePRSLayers(2);
    EXPECT_EQ(s_built, std::vector<CAnimInstance*>{&inst});
    // The hook is global, so the earlier one is put back. Otherwise later tests that set up layers
    // would go on adding to this list.
    g_pfnGenerateRagdollLookups = old;
}

namespace
{
// A vehicle-like holder below a top instance, a rider hung on the holder's
// first connector; optionally the rider is moved below the top instance while
// the connector still holds him.
struct ReleaseOrderCase
{
    const char* name;
    // The numbers index the array of instances in the test body, and each order names all three
    // once, so nothing is left alive at the end.
    int order[3]; // 0 top, 1 holder, 2 rider
    bool riderMovedToTop;
};

class HungInstanceReleaseTest : public AnimInstanceTest,
                                public ::testing::WithParamInterface<ReleaseOrderCase>
{
};
} // namespace

TEST_P(HungInstanceReleaseTest, NoSurvivorKeepsALinkToAReleasedInstance)
{
    const ReleaseOrderCase& c = GetParam();
    TestModel model(FigureSpecs(), &m_log), riderModel(ChainSpecs());
    // An optional can be emptied at any moment, which lets the test release the three in any
    // order. Plain locals would always go in reverse order of declaration.
    std::optional<CAnimInstance> top, holder, rider;
    top.emplace();
    holder.emplace();
    rider.emplace();
    ASSERT_EQ(top->Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(holder->Create(0, model.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 2), 1);
    ASSERT_EQ(rider->Create(0, riderModel.Root(), nullptr, nullptr, kOrigin, kOrigin, nullptr, 0), 1);
    top->AttachChild(&*holder);
    holder->LinkToConnector(0, &*rider);
    ASSERT_EQ(rider->m_pParent, &*holder);
    if (c.riderMovedToTop)
    {
        // The rider's parent is now the top instance, while the holder's connector may still refer
        // to him. Two instances then have to let go of him when he is released.
        top->AttachChild(&*rider);
        ASSERT_EQ(rider->m_pParent, &*top);
    }
    std::optional<CAnimInstance>* all[3] = {&top, &holder, &rider};
    // The addresses of released instances are only compared with the links found in the survivors,
    // never followed.
    std::vector<const CEnvInstance*> released;
    auto gone = [&](const CEnvInstance* p)
    { return p && std::count(released.begin(), released.end(), p) > 0; };
    for (int step : c.order)
    {
        // The address has to be taken before the reset, because an emptied optional no longer has
        // an instance to point to.
        released.push_back(&**all[step]);
        all[step]->reset();
        for (std::optional<CAnimInstance>* survivor : all)
        {
            if (!survivor->has_value())
                continue;
            CAnimInstance& s = **survivor;
            EXPECT_FALSE(gone(s.m_pParent)) << "a survivor's parent was released";
            for (const CEnvInstance* child = s.m_pFirstChild; child; child = child->m_pNextSibling)
                EXPECT_FALSE(gone(child)) << "a survivor lists a released child";
            // The rider's model has no connectors, so there may be no first connector to ask and
            // null counts as holding nothing.
            const CConnector* first = s.GetConnector(0);
            EXPECT_FALSE(gone(first ? first->GetLinked() : nullptr))
                << "a survivor's connector holds a released instance";
        }
    }
}

// The moved cases cover both dangers: with the holder released first, the rider must survive under
// the top instance; with the rider released first, the holder's connector must forget him although
// the holder is not his parent. The generator uses each name as part of the test's name, so names
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Orders, HungInstanceReleaseTest,
                         ::testing::Values(ReleaseOrderCase{"TopHolderRider", {0, 1, 2}, false},
                                           ReleaseOrderCase{"HolderRiderTop", {1, 2, 0}, false},
                                           ReleaseOrderCase{"RiderHolderTop", {2, 1, 0}, false},
                                           ReleaseOrderCase{"RiderTopHolder", {2, 0, 1}, false},
                                           ReleaseOrderCase{"TopHolderMovedRider", {0, 1, 2}, true},
                                           ReleaseOrderCase{"HolderTopMovedRider", {1, 0, 2}, true},
                                           ReleaseOrderCase{"MovedRiderHolderTop", {2, 1, 0}, true},
                                           ReleaseOrderCase{"TopMovedRiderHolder", {0, 2, 1}, true}),
                         [](const ::testing::TestParamInfo<ReleaseOrderCase>& info)
                         { return std::string(info.param.name); });

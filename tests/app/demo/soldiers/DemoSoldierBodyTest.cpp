// A soldier's body on the running demo level: the glow at his head shines
// as a lens flare of the player's view while its time lasts and then fades;
// the level script's blood splat reddens the skin of the soldier it names;
// the player's soldier landing from a fall sounds from the shared bank of
// common effects.

#include "anim/AnimInstance.h"
#include "anim/ModelNode.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelLensFlares.h"
#include "game/GameCallbacks.h"
#include "render/Camera.h"
#include "render/mesh/SkinObject.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/MixerChannels.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/PictureBrightness.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
// Joint index that HeadPoint hands to GetJointPoint; the flare test and the out-of-view test both
// measure the glow's place from it.
constexpr int32_t HEAD_POINT = 15;

// Tests that compare pictures belong on DemoSoldierBodySeen, which passes Filled; this fixture
// keeps the default Unfilled.
class DemoSoldierBody : public PlayedDemoLevelTest
{
protected:
    explicit DemoSoldierBody(DemoPixels pixels = DemoPixels::Unfilled)
        : PlayedDemoLevelTest("demosoldierbody", "Demo.env", DemoDisplay::Full, pixels)
    {
    }

    // The soldier's own position seeds the result, so that is what the caller gets if
    // GetJointPoint leaves it untouched. The soldier must already have an anim instance.
    static FVEC3 HeadPoint(CHLOGrunt* soldier)
    {
        FVEC3 head = soldier->GetPosition();
        soldier->GetAnimInstance()->GetJointPoint(HEAD_POINT, head, 0);
        return head;
    }
    // Walks the m_pNextLevel chain from the base model and takes the first node that is both of
    // the skin kind and holds a skin. Null when there is none, so callers check it.
    static CSkinObject* BodySkin(CHLOGrunt* soldier)
    {
        for (const CEnvObject* n = soldier->GetAnimInstance()->m_pBaseModel; n; n = n->m_pNextLevel)
            if (n->m_MeshKind == NODEKIND_SKIN && n->m_pSkin)
                return n->m_pSkin;
        return nullptr;
    }
    // Copies the colours out, so a snapshot stays as it was when the skin's vertices are written
    // again. If LockOutput gives null the result is empty, which the blood splat test notices
    // because no vertex then counts as marked.
    static std::vector<uint32_t> SkinColours(CSkinObject* skin)
    {
        const MESHVERTEX* v = skin->LockOutput();
        std::vector<uint32_t> colours;
        for (int32_t i = 0; v && i < skin->GetVertexCount(); ++i)
            colours.push_back(v[i].colour);
        return colours;
    }
};
// The same, for the tests that read the picture.
class DemoSoldierBodySeen : public DemoSoldierBody
{
protected:
    DemoSoldierBodySeen() : DemoSoldierBody(DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoSoldierBodySeen, TheGlowAtTheHeadOfASoldierInViewShinesWhileItLastsAndThenFades)
{
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    // He stands on the floor ahead of the player's view, a little to the left.
    const FVEC3 ahead = camera->GetPosition() + camera->GetForward() * 600.0f - camera->GetRight() * 100.0f;
    sniper->instance->SetPosition(FVEC3(ahead.x, 0.0f, ahead.z), 1);
    // A frame runs before the head is measured, so that the joint point belongs to the new place.
    Frames(1);
    FVEC3 screen;
    const FVEC3 head = HeadPoint(sniper);
    ASSERT_FALSE(camera->IsBehindEye(head));
    camera->ProjectPoints(&head, &screen, 1, nullptr);
    const float cx = float(g_pRenderDevice->GetWidth()) / 2.0f,
                cy = float(g_pRenderDevice->GetHeight()) / 2.0f;
    // The head has to fall in the middle half of the picture on both axes: on a width of 640, x
    // between 160 and 480.
    ASSERT_GT(screen.x, cx * 0.5f) << "clear of the edge fade";
    ASSERT_LT(screen.x, cx * 1.5f) << "clear of the edge fade";
    ASSERT_GT(screen.y, cy * 0.5f) << "clear of the edge fade";
    ASSERT_LT(screen.y, cy * 1.5f) << "clear of the edge fade";

    sniper->SetLensFlare(1.0f);
    DemoLevelSession::PlayFrame();
    const float first = sniper->lensFlareLevel;
    EXPECT_GT(first, 0.0f) << "the view's flare shines at his head";
    EXPECT_LE(first, 0.8f);
    // One frame takes 0.04 off the second that was set: 1.0 - 0.04 = 0.96.
    EXPECT_NEAR(sniper->lensFlareTime, 0.96f, 1e-4f);
    const std::vector<uint32_t> lit = DemoLevelSession::Picture();
    // Draws the level again without playing a frame, as the picture to compare with; the lit one
    // is already held in its own vector.
    RenderLevel(1);
    const std::vector<uint32_t> plain = DemoLevelSession::Picture();
    camera->ProjectPoints(&head, &screen, 1, nullptr);
    // The flare's elements lie on the line from the head through the picture's centre: position 0
    // is the head, 0.5 the centre, 1 the mirrored point. With cx 320, a head at 240 and position
    // 0.75, x is 240 + 2 * 80 * 0.75 = 360, past the centre.
    const float x = screen.x + 2.0f * (cx - screen.x) * g_GameLensFlare[5].position,
                y = screen.y + 2.0f * (cy - screen.y) * g_GameLensFlare[5].position;
    EXPECT_GT(PictureBrighter(lit, plain, x, y), 30) << "the flare's white spot past the view's centre";

    // Once the time has run out the flare only falls; at 0 the step rests.
    int32_t frames = 0;
    // About 24 frames of 0.04 use up the remaining 0.96; the bound of 40 only stops an endless
    // loop.
    while (sniper->lensFlareTime > 0.0f && frames++ < 40)
        DemoLevelSession::PlayFrame();
    ASSERT_LE(sniper->lensFlareTime, 0.0f);
    for (frames = 0; sniper->lensFlareLevel > 0.001f && frames < 10; frames++)
        DemoLevelSession::PlayFrame();
    EXPECT_LT(frames, 10) << "the glow fades within a quarter second";
    // Compared for exact equality below: a step that still ran would take another 0.04 off each
    // frame.
    const float rested = sniper->lensFlareTime;
    DemoLevelSession::PlayFrames(3);
    EXPECT_EQ(sniper->lensFlareTime, rested) << "nothing more to step";
    EXPECT_LE(sniper->lensFlareLevel, 0.001f);
}

TEST_F(DemoSoldierBody, TheGlowOfASoldierOutOfViewGivesNoFlareButItsTimeRunsOn)
{
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->IsBehindEye(camera->GetPosition() - camera->GetForward() * 300.0f));
    const FVEC3 behind = camera->GetPosition() - camera->GetForward() * 300.0f;
    sniper->instance->SetPosition(FVEC3(behind.x, 0.0f, behind.z), 1);
    Frames(1);
    // Checked again on the real head, since he was put at height 0 and not at the height of the
    // point tested above.
    ASSERT_TRUE(camera->IsBehindEye(HeadPoint(sniper)));
    sniper->SetLensFlare(0.5f);
    DemoLevelSession::PlayFrame();
    EXPECT_EQ(sniper->lensFlareLevel, 0.0f);
    // The time runs down by the same 0.04 as in view, 0.5 - 0.04 = 0.46, though the level stays at
    // 0.
    EXPECT_NEAR(sniper->lensFlareTime, 0.46f, 1e-4f);
}

TEST_F(DemoSoldierBody, TheLevelScriptsBloodSplatMarksTheSkinOfTheSoldierItNamesForGood)
{
    CHLOGrunt* guard = Soldier(ROOM_B_BEAT);
    ASSERT_NE(guard, nullptr);
    CAnimInstance* body = guard->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    CSkinObject* skin = BodySkin(guard);
    ASSERT_NE(skin, nullptr);
    // Unmarked at the start, so a mark found later comes from the script call.
    ASSERT_FALSE(body->HasColourize());

    // The function also returns 0 for ids that name no soldier, as the end of this test shows, so
    // only HasColourize tells whether a mark was made.
    EXPECT_EQ(g_ScriptFunctionTable.GruntAddBloodSplat(ROOM_B_BEAT), 0);
    EXPECT_TRUE(body->HasColourize()) << "the mark is recorded with his body";
    Frames(2);
    ASSERT_TRUE(body->HasColourize()) << "and kept over later frames";
    // What each drawing writes into the freshly skinned vertices: dark red
    // round one vertex.
    const std::vector<uint32_t> white = SkinColours(skin);
    // Applied by hand between two snapshots, so that the vertices that differ are those the mark
    // coloured.
    body->ApplyColourize(skin);
    const std::vector<uint32_t> drawn = SkinColours(skin);
    int32_t marked = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != white[i])
        {
            marked++;
            // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF803030 passes, with
            // red 0x80 above green 0x30 and blue equal to green.
            EXPECT_GT((drawn[i] >> 16) & 0xFF, (drawn[i] >> 8) & 0xFF) << "reddened, vertex " << i;
            EXPECT_EQ((drawn[i] >> 8) & 0xFF, drawn[i] & 0xFF) << "green and blue fall alike, vertex " << i;
        }
    EXPECT_GT(marked, 0);

    // An id that names a door, or nothing, marks nothing.
    CHLOGrunt* other = Soldier(ROOM_B_CROSSING);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_ScriptFunctionTable.GruntAddBloodSplat(DOOR), 0);
    EXPECT_EQ(g_ScriptFunctionTable.GruntAddBloodSplat(-1), 0);
    // Asked of a soldier not marked before; the guard already carries his mark and could not show
    // a stray one.
    EXPECT_FALSE(other->GetAnimInstance()->HasColourize());
}

TEST_F(DemoSoldierBody, ThePlayersSoldierLandingFromAFallIsHeardFromTheSharedBank)
{
    CHLOGrunt* soldier = static_cast<CHLOGrunt*>(player->m_pControlledUnit);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(LoadedImpactBank(), nullptr) << "the shared bank of common effects is loaded with the level";
    // Silent beforehand, so hearing it later means the landing started it.
    ASSERT_FALSE(SampleOnAChannel("LandThud"));
    // No gunfire takes the channels meanwhile: the AI of both sides is off.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    // He steps off a ledge 300 above the floor.
    const FVEC3 at = soldier->GetPosition();
    soldier->instance->SetPosition(at + FVEC3(0.0f, 300.0f, 0.0f), 1);
    // SetPosition is called on the instance, not the mover, so the mover's floor state is cleared
    // by hand: he is off the floor and the cached floor no longer counts.
    soldier->mover.m_OnFloor = 0;
    soldier->mover.m_Flags &= ~MOVER_FLOOR_CACHED;
    bool heard = false;
    // A landing strength other than 0 ends the loop, so it must still be 0 here; otherwise no
    // frame would run.
    for (int32_t frame = 0; frame < 100 && soldier->lastLandingStrength == 0.0f; frame++)
    {
        Frames(1);
        // Polled after each frame and remembered, as a short sample may have left its channel by
        // the time the loop ends.
        heard = heard || SampleOnAChannel("LandThud");
    }
    ASSERT_GT(soldier->lastLandingStrength, 100.0f) << "he fell and landed";
    EXPECT_GT(soldier->health, 0.0f);
    EXPECT_TRUE(heard || SampleOnAChannel("LandThud")) << "event 11 of the shared bank";
    EXPECT_FALSE(SampleOnAChannel("LandBody")) << "the dead body's landing is another sound";
}

// The corpses of the demo level. The hand-over's steps on the squad's lying
// engineer: the pool's entries are taken in turn (the seventeenth death takes
// the first again), the corpse copies his place, look and body, and a pool of
// blood is laid only with the blood flag, on foot and in a language that shows
// gore. Through the program's own path: the lookout in room C, killed by a
// rifle round, falls, is handed over to a corpse that lies where he fell over a
// pool of blood, and the frame draws that corpse.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStop.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "support/world/RecordingVehicle.h"
#include "units/AIHandler.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{
using namespace demo_ids;
constexpr uint32_t SEED = 1;

class DemoCorpses : public DemoShotsTestBase
{
protected:
    explicit DemoCorpses(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoShotsTestBase("democorpses", DemoDisplay::Full, pixels)
    {
    }
    // The soldier's body handed over as he is, without killer or blood.
    static CHLOCorpse* HandOver(CHLOGrunt* soldier, CHLOCorpse* reuse = nullptr, int32_t blood = 0)
    {
        return g_pCorpseManager->CorpseFromGrunt(nullptr, soldier->zone, soldier->regionLink, soldier,
                                                 soldier->action, reuse, blood);
    }
    // The frozen body's vertices in the world.
    static std::vector<FVEC3> FrozenBody(const CHLOCorpse* corpse)
    {
        std::vector<FVEC3> points;
        const auto* vertices =
            static_cast<const MESHVERTEX*>(g_pRenderDevice->LockBuffer(corpse->mesh.vertices));
        EXPECT_NE(vertices, nullptr);
        for (uint32_t i = 0; vertices && i < corpse->mesh.vertexCount; ++i)
        {
            FVEC3 world;
            corpse->instance->TransformPoint(vertices[i].position, world);
            points.push_back(world);
        }
        if (vertices)
            g_pRenderDevice->UnlockBuffer(corpse->mesh.vertices);
        return points;
    }
};
// The same, for the tests that read the picture.
class DemoCorpsesSeen : public DemoCorpses
{
protected:
    DemoCorpsesSeen() : DemoCorpses(DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoCorpses, TheHandOverTakesThePoolInTurnAndCopiesTheSoldiersPlaceLookAndBody)
{
    DemoLevelSession::PlayFrames(3);
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    CCorpseManager* corpses = g_pCorpseManager;
    ASSERT_NE(corpses, nullptr);
    ASSERT_EQ(corpses->poolSize, uint32_t(CORPSE_POOL_SIZE));
    for (int32_t i = 0; i < CORPSE_POOL_SIZE; ++i)
    {
        ASSERT_NE(corpses->pool[i], nullptr);
        ASSERT_NE(corpses->pool[i]->instance, nullptr) << "made with the pack's corpse holder";
        EXPECT_EQ(HandOver(engineer), corpses->pool[i]);
        EXPECT_TRUE(corpses->pool[i]->IsActive());
    }
    EXPECT_EQ(corpses->next, 0u);
    CHLOCorpse* first = corpses->pool[0];
    first->deathTime = 1;
    EXPECT_EQ(HandOver(engineer), first) << "the seventeenth death takes the first entry, still lying";
    EXPECT_NE(first->deathTime, 1u);
    EXPECT_EQ(HandOver(engineer, corpses->pool[7]), corpses->pool[7]) << "the corpse given is taken";
    EXPECT_EQ(corpses->next, 2u);
    EXPECT_EQ(Decals(), 0) << "no blood without the blood flag";

    // What the corpse took of him.
    CHLOCorpse* corpse = corpses->pool[7];
    CEnvInstance* own = corpse->instance;
    EXPECT_EQ(corpse->soldier, engineer);
    EXPECT_EQ(corpse->deathAction, engineer->action);
    EXPECT_EQ(corpse->zone, engineer->zone);
    EXPECT_EQ(corpse->regionLink, engineer->regionLink);
    EXPECT_EQ(corpse->GetColour(), 0xFFFFFFFFu) << "an unburnt body keeps its full shade";
    EXPECT_EQ(own->m_RenderEffect[0], CORPSE_RENDER_MODE);
    EXPECT_LT(Length(corpse->GetPosition() - engineer->GetPosition()), 0.01f);
    EXPECT_EQ(own->m_Scale, engineer->instance->m_Scale);
    EXPECT_EQ(own->m_pTexture, engineer->GetAnimInstance()->GetTexture());
    EXPECT_NE(own->m_pTexture, nullptr);
    EXPECT_NE(own->m_Flags & EIFLAG_NO_DECALS, 0u);
    EXPECT_NE(own->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "out of line tests";
    EXPECT_NE(own->m_Flags & EIFLAG_NO_SPHERE_TESTS, 0u) << "out of sweeps and point queries";
    EXPECT_EQ(own->m_Flags & EIFLAG_HIDDEN, 0u);
    // The frozen body lies where he lies: every vertex within his reach of
    // him, none higher than a man lying down.
    ASSERT_EQ(corpse->mesh.valid, 1);
    ASSERT_GT(corpse->mesh.vertexCount, 8u);
    EXPECT_EQ(corpse->mesh.indexCount % 3, 0u);
    const FVEC3 at = engineer->GetPosition();
    for (const FVEC3& p : FrozenBody(corpse))
    {
        EXPECT_LT(std::hypot(p.x - at.x, p.z - at.z), 200.0f);
        EXPECT_LT(p.y - at.y, 70.0f);
    }
}

TEST_F(DemoCorpses, BloodPoolsOnlyWithTheBloodFlagOnFootAndInALanguageWithGore)
{
    DemoLevelSession::PlayFrames(3);
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    // Laid on his back, his spine and head lie within the blood's reach of
    // the floor.
    FVEC3 turn;
    engineer->GetRotation(turn);
    turn.x = 90.0f;
    engineer->SetRotation(turn);
    // The demo level makes no vehicle: a double stands for the one he rides.
    RecordingVehicle jeep;
    struct Case
    {
        const char* what;
        int32_t blood;
        bool inVehicle;
        int32_t language;
        int32_t pools;
    };
    const Case cases[] = {
        {"on foot with the blood flag", 1, false, 0, 1},
        {"without the blood flag", 0, false, 0, 0},
        {"in a vehicle", 1, true, 0, 0},
        {"in the language without gore", 1, false, LANGUAGE_WITHOUT_GORE, 0},
        {"on foot again", 1, false, 0, 1},
    };
    // The pool lies under a joint of random choice and has a random size:
    // the draws start from a known state.
    CoreInitRandomTables(SEED);
    for (const Case& c : cases)
    {
        const int32_t before = Decals();
        const LanguageShown shown(c.language);
        CHLOVehicle* const onFoot = engineer->vehicle;
        if (c.inVehicle)
            engineer->vehicle = &jeep;
        EXPECT_NE(HandOver(engineer, nullptr, c.blood), nullptr) << c.what;
        engineer->vehicle = onFoot;
        EXPECT_EQ(Decals() - before, c.pools) << c.what;
    }
}

// The level script clears the corpses of one region by its index: only those
// lying in it go, and an unknown index clears nothing.
TEST_F(DemoCorpses, TheScriptClearsTheCorpsesOfOneRegion)
{
    DemoLevelSession::PlayFrames(3);
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    ASSERT_NE(g_pRegionManager, nullptr);
    const int32_t yard = g_pRegionManager->IndexOf(HashName("Yard"));
    ASSERT_GE(yard, 0);
    CHLOCorpse* inYard = HandOver(engineer);
    CHLOCorpse* inRoom = HandOver(engineer);
    ASSERT_NE(inYard, nullptr);
    ASSERT_NE(inRoom, nullptr);
    inYard->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
    ASSERT_FALSE(CRegionManager::IsPointInRegion(g_pRegionManager->GetRegion(yard), inRoom->GetPosition()));

    EXPECT_EQ(g_ScriptFunctionTable.RemoveCorpsesInRegion(-1), 0);
    EXPECT_EQ(g_ScriptFunctionTable.RemoveCorpsesInRegion(g_pRegionManager->GetCount()), 0);
    EXPECT_TRUE(inYard->IsActive()) << "an unknown region clears nothing";
    EXPECT_EQ(g_ScriptFunctionTable.RemoveCorpsesInRegion(yard), 1);
    EXPECT_FALSE(inYard->IsActive());
    EXPECT_TRUE(inRoom->IsActive()) << "a corpse outside the region stays";
    EXPECT_EQ(g_ScriptFunctionTable.RemoveCorpsesInRegion(yard), 0) << "nothing left there";
}

TEST_F(DemoCorpsesSeen, AKilledLookoutLiesAsADrawnCorpseWhereHeFellOverAPoolOfBlood)
{
    // Nobody else fights meanwhile: a soldier killed by the AI would take the
    // rag doll the lookout falls in.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    DemoLevelSession::PlayFrames(2);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_TRUE(lookout && rifleman);
    const float floor = lookout->GetPosition().y;

    // Wounded, he dies of one round into his chest from two metres in front.
    lookout->health = 1.0f;
    const FVEC3 chest = lookout->GetPosition() + FVEC3(0.0f, 140.0f, 0.0f);
    GivenMuzzle::Fire(g_pHLOManager->GetHLOByID(RIFLE), rifleman, chest + FVEC3(0.0f, 0.0f, 200.0f), chest);

    // He falls and is handed over once his body rests.
    FVEC3 lay = lookout->GetPosition();
    int32_t decals = Decals();
    for (int32_t i = 0; i < 600 && lookout->IsActive(); ++i)
    {
        lay = lookout->GetPosition();
        decals = Decals();
        DemoLevelSession::PlayFrame();
    }
    ASSERT_FALSE(lookout->IsActive()) << "handed over";
    EXPECT_LE(lookout->health, 0.0f);
    EXPECT_EQ(lookout->ragDoll, nullptr);
    EXPECT_NE(lookout->instance->m_Flags & EIFLAG_HIDDEN, 0u) << "his own body is put away";
    EXPECT_EQ(Decals(), decals + 1) << "a pool of blood under him";

    CHLOCorpse* corpse = g_pCorpseManager->pool[0];
    ASSERT_TRUE(corpse->IsActive());
    EXPECT_EQ(corpse->soldier, lookout);
    EXPECT_EQ(corpse->killer, rifleman);
    EXPECT_EQ(corpse->zone, lookout->zone);
    EXPECT_LT(std::hypot(corpse->GetPosition().x - lay.x, corpse->GetPosition().z - lay.z), 60.0f);
    ASSERT_EQ(corpse->mesh.valid, 1);
    FVEC3 lowest(0.0f, 1000.0f, 0.0f), highest(0.0f, -1000.0f, 0.0f);
    FVEC3 centre(0.0f, 0.0f, 0.0f);
    const std::vector<FVEC3> body = FrozenBody(corpse);
    ASSERT_FALSE(body.empty());
    for (const FVEC3& p : body)
    {
        lowest.y = std::fmin(lowest.y, p.y);
        highest.y = std::fmax(highest.y, p.y);
        centre += p * (1.0f / float(body.size()));
    }
    // The doll's bodies rest at most a limb's radius into the floor, and the
    // skin reaches a limb's thickness past them; a man standing reaches 185.
    EXPECT_GT(lowest.y, floor - 40.0f) << "not sunk into the floor";
    EXPECT_LT(highest.y, floor + 90.0f) << "lying on it";
    EXPECT_LT(std::hypot(centre.x - lay.x, centre.z - lay.z), 120.0f) << "where his body lay";

    // The rifleman steps up to look at him: the corpse is drawn, and the same
    // world drawn with the corpse hidden differs where it lies.
    const FVEC3 corpseAt = corpse->GetPosition();
    rifleman->instance->SetPosition(corpseAt + FVEC3(0.0f, 0.0f, 450.0f), 1);
    FVEC3 angles;
    GetDirectionAngles(FVEC3(0.0f, 0.0f, -1.0f), angles);
    rifleman->SetRotation(angles);
    DemoLevelSession::PlayFrames(3);
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_NE(camera, nullptr);
    RenderLevel(1);
    const std::vector<uint32_t> shown = DemoLevelSession::Picture();
    corpse->instance->HideTree();
    RenderLevel(1);
    const std::vector<uint32_t> hidden = DemoLevelSession::Picture();
    corpse->instance->ShowTree();
    FVEC3 screen;
    camera->ProjectPoints(&centre, &screen, 1, nullptr);
    const int32_t width = int32_t(g_pRenderDevice->GetWidth()),
                  height = int32_t(g_pRenderDevice->GetHeight());
    ASSERT_TRUE(screen.x > 0.0f && screen.x < float(width) && screen.y > 0.0f && screen.y < float(height))
        << "the body is in view at " << screen.x << ", " << screen.y;
    int32_t changed = 0;
    for (int32_t y = std::max(0, int32_t(screen.y) - 60); y < std::min(height, int32_t(screen.y) + 60); ++y)
        for (int32_t x = std::max(0, int32_t(screen.x) - 120); x < std::min(width, int32_t(screen.x) + 120);
             ++x)
        {
            const uint32_t a = shown[size_t(y) * size_t(width) + size_t(x)];
            const uint32_t b = hidden[size_t(y) * size_t(width) + size_t(x)];
            int32_t d = 0;
            for (int32_t shift = 0; shift < 24; shift += 8)
                d += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
            changed += d > 24;
        }
    EXPECT_GT(changed, 200) << "the corpse is drawn where it lies";
}

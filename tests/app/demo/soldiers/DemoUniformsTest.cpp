// The demo soldiers' uniforms: each squad member takes his profile from the
// skin tables of the uniform set when he is made (his face texture is the
// skin his model wears), the opponents, who have none, wear the model's own;
// drawn, a squad member's chest and an opponent's differ in colour.

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/textures/TexturePage.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using DemoUniforms = DemoLevelIn<"demouniforms", DemoDisplay::Full, DemoPixels::Filled>;

CHLOGrunt* Soldier(HLOID id)
{
    return dynamic_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id));
}

// The colour in the middle of the view from a metre in front of the
// soldier's chest (he faces the camera), drawn by the level's view pass.
uint32_t ChestColour(CHLOGrunt* soldier)
{
    const FVEC3 at = soldier->GetPosition();
    FVEC3 angles;
    soldier->GetRotation(angles);
    const float yaw = angles.y;
    const float radians = yaw * 3.14159265f / 180.0f;
    const FVEC3 ahead(std::sin(radians), 0.0f, std::cos(radians));
    const FVEC3 eye(at.x + ahead.x * 100.0f, at.y + 125.0f, at.z + ahead.z * 100.0f);
    const std::vector<uint32_t> pixels = DemoLevelSession::ViewFrom(eye, FVEC3(0.0f, yaw + 180.0f, 0.0f));
    const uint32_t width = g_pRenderDevice->GetWidth();
    return pixels[size_t(g_pRenderDevice->GetHeight() / 2) * width + width / 2] & 0xFFFFFFu;
}
} // namespace

TEST_F(DemoUniforms, TheSquadWearsItsProfilesFacesAndTheOpponentsTheModelsOwnSkin)
{
    DemoLevelSession::PlayFrames(2);
    for (HLOID id : {401, 402, 403, 404})
    {
        CHLOGrunt* member = Soldier(id);
        ASSERT_NE(member, nullptr) << id;
        ASSERT_NE(member->profile, nullptr) << id;
        const CTexturePage* skin = member->GetAnimInstance()->GetTexture();
        ASSERT_NE(skin, nullptr) << id;
        EXPECT_EQ(std::string(skin->GetName()), std::string(member->profile->faceTextureName)) << id;
    }
    CHLOGrunt* opponent = Soldier(504);
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(opponent->profile, nullptr);
    EXPECT_EQ(std::string(opponent->GetAnimInstance()->GetTexture()->GetName()), "soldier");

    // A squad member's cloth is warm (olive or khaki), an opponent's cool
    // (grey-blue): a player tells them apart.
    const uint32_t squad = ChestColour(Soldier(402));
    const uint32_t enemy = ChestColour(opponent);
    const auto red = [](uint32_t c) { return int32_t((c >> 16) & 0xFF); };
    const auto blue = [](uint32_t c) { return int32_t(c & 0xFF); };
    EXPECT_GT(red(squad), blue(squad) + 20) << std::hex << squad;
    EXPECT_GT(blue(enemy), red(enemy) + 20) << std::hex << enemy;
}

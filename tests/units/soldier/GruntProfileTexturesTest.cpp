// A soldier's profile textures: taking a profile loads its portrait page once
// with the portrait's options, and the same profile again changes nothing; a
// soldier whose model has no skin texture keeps no face.

#include "records/StatRecords.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "units/GruntTestWorld.h"
#include "engine/EngineRoot.h"

#include <cstring>

namespace
{
class GruntProfileTextures : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        textures = TrackedNew<CTextureManager>("GruntProfileTexturesTest", MEMCAT_DEFAULT);
        savedTextures = g_pTextureManager;
        g_pTextureManager = textures.get();
        // The pack's second rifleman profile: the placed soldiers take the
        // first when they are made.
        std::strcpy(skin.faceTextureName, "Face_SAS_R2");
        std::strcpy(skin.profileTextureName, "Portrait_SAS_R2");
    }
    void TearDown() override
    {
        g_pTextureManager = savedTextures;
        textures.reset();
        GruntWorld::TearDown();
    }
    TrackedPtr<CTextureManager> textures;
    CTextureManager* savedTextures = nullptr;
    CharSkinStats skin{};
};
} // namespace

TEST_F(GruntProfileTextures, TakingAProfileLoadsItsPortraitOnce)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* other = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(other, nullptr);
    const int32_t pages = textures->GetPageCount();
    soldier->SetProfile(&skin);
    EXPECT_EQ(soldier->profile, &skin);
    EXPECT_EQ(soldier->profileId, 0xffff);
    ASSERT_NE(skin.profileTexture, nullptr);
    EXPECT_EQ(skin.profileTexture->GetOptions(), 1040u);
    EXPECT_EQ(textures->GetPageCount(), pages + 1) << "no face page for a model without a skin texture";
    CTexturePage* portrait = skin.profileTexture;
    other->SetProfile(&skin);
    EXPECT_EQ(skin.profileTexture, portrait) << "the profile keeps its page";
    EXPECT_EQ(textures->GetPageCount(), pages + 1);
    // No profile: the stat record's interface image.
    soldier->SetProfile(nullptr);
    EXPECT_EQ(soldier->profile, nullptr);
    EXPECT_NE(soldier->profileId, 0xffff);
}

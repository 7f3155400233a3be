// The combat links on the demo level as the program starts it: the player's
// soldier picks an item up (its name on his message lines, the pick-up sound
// in the interface bank), fires from the muzzle of the rifle in his hand, a
// drifting flare's lens flare reaches his screen, and a dead enemy with the
// drop flag tosses his rifle and key.

#include "Screens/MenuRegistry.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/level/LevelFrame.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "render/Camera.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum : HLOID
{
    PISTOL_PICKUP = 302,
    MEDI_KIT_PICKUP = 304,
    GUARD = 503,
};

class DemoCombatLinks : public DemoLevelTestBase
{
protected:
    DemoCombatLinks() : DemoLevelTestBase("democombat") {}
    static void Frames(int32_t count) { DemoLevelSession::PlayFrames(count); }
    template <class T> static T* Object(HLOID id) { return static_cast<T*>(g_pHLOManager->GetHLOByID(id)); }
    static CLocalPlayer* Player() { return g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr; }
    static CHLOGrunt* PlayerSoldier() { return Player() ? Player()->GetSoldier() : nullptr; }
    static int32_t LiveParticlesNear(int32_t type, const FVEC3& point)
    {
        int32_t n = 0;
        for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
        {
            const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
            n += p && p->GetState() == PF_STATE_LIVE && p->m_Type == type &&
                 Length(p->m_Position - point) < 1.0f;
        }
        return n;
    }
};
} // namespace

TEST_F(DemoCombatLinks, ThePlayersSoldierPicksUpAnItemWithItsNoticeAndSound)
{
    CHLOGrunt* soldier = PlayerSoldier();
    auto* pistol = Object<CHLOItem>(PISTOL_PICKUP);
    ASSERT_TRUE(soldier && pistol);
    CHLOItem* own = soldier->FindSameWeapon(pistol);
    ASSERT_NE(own, nullptr) << "the Rifleman carries a pistol of his own";
    CSoundBank* interfaceBank = getInterfaceSoundBank();
    ASSERT_NE(interfaceBank, nullptr);
    EXPECT_EQ(g_pSoundManager->HasEvent(interfaceBank, 2272), 1) << "the pack's pick-up sound";

    // The pistol's rounds go into his own: the notice names the pistol and
    // says its rounds were taken, as the locale has the texts.
    clearPlayerMessages();
    const uint32_t rounds = own->GetCount();
    ASSERT_EQ(soldier->PickUpWithMessage(pistol), 1);
    EXPECT_GT(own->GetCount(), rounds);
    const char16_t* name = g_pLocale->GetString(pistol->GetStats()->nameKey);
    const char16_t* taken = g_pLocale->GetString(0x68f399c6);
    EXPECT_NE(std::u16string(taken), u"*no string*") << "the pack's words for the rounds taken";
    const PlayerMessageLine* line = getPlayerMessage(0, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line->text), std::u16string(name) + u" " + taken);
    EXPECT_NE(line->start, 0xFFFFFFFFu);

    // An AI soldier's pick-up shows nothing on the player's lines.
    clearPlayerMessages();
    auto* guard = Object<CHLOGrunt>(GUARD);
    auto* kit = Object<CHLOItem>(MEDI_KIT_PICKUP);
    ASSERT_TRUE(guard && kit);
    ASSERT_EQ(guard->PickUpWithMessage(kit), 1);
    EXPECT_EQ(getPlayerMessage(0, 0)->start, 0xFFFFFFFFu);
}

TEST_F(DemoCombatLinks, TheRifleInHisHandFiresFromItsMuzzle)
{
    CHLOGrunt* soldier = PlayerSoldier();
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* rifle = soldier->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    EXPECT_STREQ(rifle->GetStats()->name, "M16M203");
    Frames(1);
    FVEC3 muzzle;
    const _MATRIX* hand = soldier->GetWeaponConnectorPoint(0, rifle, &muzzle);
    ASSERT_NE(hand, nullptr) << "the rifle's model hangs at his hand connector";
    EXPECT_GT(muzzle.y, soldier->GetPosition().y + 50.0f) << "held up in his hand, not at his feet";

    RenderLevel(1);
    ASSERT_EQ(rifle->FireShot(soldier, nullptr, 0, nullptr, -1), 1);
    FVEC3 now;
    soldier->GetWeaponConnectorPoint(0, rifle, &now);
    EXPECT_EQ(LiveParticlesNear(PT_MUZZLEFLASH, now), 1) << "the flash sits at the muzzle";
}

TEST_F(DemoCombatLinks, ADriftingFlaresLensFlareReachesThePlayersScreen)
{
    // A frame of the fixed length: the flare's brightness steps by its frame.
    DemoLevelSession::PlayFrame();
    ASSERT_FLOAT_EQ(GameFrameDelta(), 0.04f) << "however long the level start took";
    RenderLevel(1);
    CScreenEffects* effects = g_pViewScreenEffects[Player()->m_Viewport];
    CCamera* camera = CCamera::GetCurrent();
    ASSERT_TRUE(effects && camera && g_ImpactLinks.lensFlare);
    const FVEC3 ahead = camera->GetPosition() + camera->GetForward() * 500.0f;
    const int32_t before = effects->GetQueuedFlareCount();
    g_ImpactLinks.lensFlare(ahead, 0xCCFFE6B2u);
    EXPECT_EQ(effects->GetQueuedFlareCount(), before + 1);
    g_ImpactLinks.lensFlare(camera->GetPosition() - camera->GetForward() * 500.0f, 0xCCFFE6B2u);
    EXPECT_EQ(effects->GetQueuedFlareCount(), before + 1) << "a flare behind the camera is not drawn";
}

TEST_F(DemoCombatLinks, ADeadEnemyWithTheDropFlagTossesHisRifleAndKey)
{
    auto* guard = Object<CHLOGrunt>(GUARD);
    ASSERT_NE(guard, nullptr);
    CHLOWeapon* rifle = guard->GetHeldWeapon();
    CHLOItem* key = nullptr;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (guard->inventory[i] && guard->inventory[i]->StatType() == STAT_KEY)
            key = guard->inventory[i];
    ASSERT_TRUE(rifle && key);
    guard->unitFlags |= UNIT_DROP_INVENTORY;
    guard->SetDamageImmune(0);
    const FVEC3 fell = guard->GetPosition();
    guard->ApplyHit(guard->health + 1.0f, nullptr);
    ASSERT_LE(guard->health, 0.0f);
    EXPECT_EQ(guard->heldItem, nullptr);
    for (CHLOItem* item : {static_cast<CHLOItem*>(rifle), key})
    {
        EXPECT_EQ(item->owner, nullptr);
        EXPECT_TRUE(item->IsActive()) << "it lies in the world";
        // Tossed from 100 in front of him and 100 up.
        const FVEC3 at = item->GetPosition();
        EXPECT_NEAR(Length(FVEC3(at.x - fell.x, 0.0f, at.z - fell.z)), 100.0f, 1.0f);
        EXPECT_NEAR(at.y, fell.y + 100.0f, 1.0f);
    }
    const FVEC3 tossed = rifle->GetPosition();
    Frames(5);
    EXPECT_GT(Length(rifle->GetPosition() - tossed), 10.0f) << "the toss carries it along";
}

// The soldier's body: the weapon animation set of the item in hand, the
// animation references that hang on it (knife walks, panic run, the weapon's
// own animations), the look tracks writing the head and torso joints, and
// facial animation on the face tracks.

#include "Tessaro3/Base/Hashes.h"
#include "anim/TmKeyAnim.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>
#include <set>

namespace
{
// How far a joint matrix's rotation is from the identity.
float OffRest(const _MATRIX& m)
{
    float sum = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            sum += std::fabs(m.m[r][c] - (r == c ? 1.0f : 0.0f));
    return sum;
}

using GruntBodyWorld = GruntWorld;
} // namespace

TEST_F(GruntBodyWorld, TheItemInHandChoosesTheWeaponAnimationSet)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        const char* stat;
        int32_t statType;
        int32_t set;
    } cases[] = {
        {"M16", STAT_WEAPON, 1},     {"Sniper_Rifle", STAT_WEAPON, 1},
        {"SAW", STAT_WEAPON, 1},     {"M203", STAT_WEAPON, 1},
        {"M16M203", STAT_WEAPON, 1}, {"LAW", STAT_WEAPON, 2},
        {"Pistol", STAT_WEAPON, 0},  {"Grenade", STAT_WEAPON, 0},
        {"Fist", STAT_WEAPON, 0},    {"Binoculars", STAT_BINOCULARS, 0},
    };
    for (const auto& c : cases)
    {
        soldier->weaponAnimSet = 7;
        CHLOItem* item = Item(c.stat, c.statType);
        ASSERT_NE(item, nullptr) << c.stat;
        soldier->SetWeaponAnimSet(item);
        EXPECT_EQ(soldier->weaponAnimSet, c.set) << c.stat;
    }
    soldier->SetWeaponAnimSet(nullptr);
    EXPECT_EQ(soldier->weaponAnimSet, 0);
}

TEST_F(GruntBodyWorld, KnifeWalksPanicRunsAndWeaponAnimationsResolve)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->alertness = ALERTNESS_ALARMED;
    soldier->heldItem = WeaponOfClass("Pistol", WEAPON_COMBAT_KNIFE);
    soldier->SetWeaponAnimSet(soldier->heldItem);
    // The four walks of the pistol set become the knife walks; the run stays.
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(2, ANIMKIND_MOVEMENT)), "STANDING_WALK_WITH_KNIFE");
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(8, ANIMKIND_MOVEMENT)), "STANDING_WALK_BACKWARDS_WITH_KNIFE");
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(11, ANIMKIND_MOVEMENT)),
              "STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_KNIFE");
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(3, ANIMKIND_MOVEMENT)), "STANDING_RUN_WITH_PISTOL");
    // The panic run needs both script flags.
    soldier->flags2 |= GRUNT2_SCRIPT_PANIC_A;
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(3, ANIMKIND_MOVEMENT)), "STANDING_RUN_WITH_PISTOL");
    soldier->flags2 |= GRUNT2_SCRIPT_PANIC_B;
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(3, ANIMKIND_MOVEMENT)), "RUNNING_PANIC");
    // Weapon references take the record's fields in the order 1, 3, 2, 4, 6,
    // 5; nothing resolves while the item in hand is no weapon.
    g_GruntRuleLinks.weaponAnimation = [](const WeaponStats*, int32_t field)
    { return FakeAnim(1000 + field); };
    const int32_t fields[WEAPON_ANIM_SLOTS] = {0, 2, 1, 3, 5, 4};
    for (int32_t value = 0; value < WEAPON_ANIM_SLOTS; ++value)
        EXPECT_EQ(soldier->SelectAnimation(value, ANIMKIND_WEAPON), FakeAnim(1000 + fields[value])) << value;
    soldier->heldItem = Item("MediKit", STAT_MEDI_KIT);
    EXPECT_EQ(soldier->SelectAnimation(0, ANIMKIND_WEAPON), nullptr);
    // Seat animations only for a rider, and only the two seat values.
    EXPECT_EQ(soldier->SelectAnimation(6, ANIMKIND_SEAT), nullptr);
}

TEST_F(GruntBodyWorld, TheLookTracksWriteTheHeadAndTorsoJoints)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_TRUE(soldier->flags2 & GRUNT2_FACIAL_ANIM);
    // Two look tracks and the four face tracks.
    EXPECT_EQ(soldier->faceController.m_TrackCount, 6);
    soldier->headAngles = FVEC3(0.0f, 40.0f, 0.0f);
    soldier->aim = FVEC3(10.0f, 0.0f, 0.0f);
    soldier->UpdateHeadControllers();
    const JointOverride& head = soldier->faceChannels.entries[0];
    const JointOverride& torso = soldier->faceChannels.entries[1];
    EXPECT_EQ(head.hash, HashName("BIP01 HEAD"));
    EXPECT_EQ(torso.hash, HashName("BIP01 SPINE1"));
    EXPECT_TRUE(head.active);
    EXPECT_TRUE(torso.active);
    // Turned joints are no longer in the rest pose.
    EXPECT_GT(OffRest(head.matrix), 0.5f);
    EXPECT_GT(OffRest(torso.matrix), 0.1f);
    soldier->headAngles = FVEC3(0.0f, 0.0f, 0.0f);
    soldier->UpdateHeadControllers();
    EXPECT_LT(OffRest(soldier->faceChannels.entries[0].matrix), 1e-4f);
}

TEST_F(GruntBodyWorld, AFaceAnimationLongerThanTheFaceTracksUsesTheFirstFour)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CTmKeyAnim speech;
    for (const char* name : {"HEAD", "JAW", "EYES", "EYELIDS", "BROWS", "TONGUE"})
        speech.AddTrack(name);
    soldier->PlayFaceAnimation(&speech);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(soldier->faceController.GetTrack(2 + i)->m_pTrack, &speech.m_Tracks[size_t(i)]) << i;
    EXPECT_EQ(soldier->faceController.GetTrack(6), nullptr);
    // The look tracks keep their channels.
    EXPECT_EQ(soldier->faceController.GetTrack(0), soldier->headTrack);
    EXPECT_EQ(soldier->faceController.GetTrack(0)->m_pTrack, nullptr);
    // Back to rest: the face tracks ease to their defaults.
    soldier->PlayFaceAnimation(nullptr);
    EXPECT_FLOAT_EQ(soldier->faceController.GetTrack(2)->m_Duration, 0.5f);
    // A model without face tracks plays no facial animation.
    soldier->flags2 &= ~GRUNT2_FACIAL_ANIM;
    CTmKeyAnim other;
    other.AddTrack("JAW");
    soldier->PlayFaceAnimation(&other);
    EXPECT_EQ(soldier->faceController.GetTrack(2)->m_pTrack, &speech.m_Tracks[0]);
}

TEST_F(GruntBodyWorld, TheDemoPackAnimatesEveryMovementKindOfEverySet)
{
    const std::set<std::string> animated = PackAnimatedSlots();
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    for (int32_t set = 0; set < GRUNT_WEAPON_ANIM_SETS; ++set)
        for (int32_t alertness : {ALERTNESS_RELAXED, ALERTNESS_ALARMED})
            for (int32_t kind = 0; kind < GRUNT_MOVEMENT_KINDS; ++kind)
            {
                soldier->weaponAnimSet = set;
                soldier->alertness = alertness;
                const std::string slot = SlotOf(soldier->SelectAnimation(kind, ANIMKIND_MOVEMENT));
                EXPECT_TRUE(animated.count(slot)) << slot << " (set " << set << ", kind " << kind << ")";
            }
    // The stance changes' and falls' own slots.
    for (const char* slot : {"PRONE_TRANSITION", "FALLING_MID_AIR", "FALLING_LAND"})
        EXPECT_TRUE(animated.count(slot)) << slot;
}

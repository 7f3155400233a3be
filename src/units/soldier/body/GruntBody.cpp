// The soldier's body: the weapon animation set, the look and face tracks of
// his head controller, facial animation, the held item's model and the
// hand-over of the aim between his torso and his head.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "anim/AnimInstance.h"
#include "anim/TmKeyAnim.h"
#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

namespace
{
// The four face tracks follow the two look tracks in the controller.
constexpr const char* FACE_TRACKS[4] = {"HEAD", "JAW", "EYES", "EYELIDS"};
constexpr int32_t LOOK_TRACKS = 2;

// A look track: paused, kept evaluating its one channel on a joint.
CTmTrackPlayer* AddLookTrack(CTmController& controller, const char* name, int32_t channel, const char* joint,
                             CAnimInstance* body, JointOverrideList* channels)
{
    CTmTrackPlayer* track = controller.AddPausedTrack(name);
    if (!track)
        return nullptr;
    track->m_Flags |= TMKEY_ROTATION;
    track->SetChannel(0, channel, HashName(joint));
    track->SetChannelCount(1);
    track->Bind(body, channels);
    return track;
}

// A look joint's turn for angles relative to his body. A growing yaw turns
// him to his right, but his model faces -z and his instance turns it round,
// so a joint turned about the up axis by a positive angle swings to his
// left: the yaw goes in negated. A positive pitch bends the joint down, as
// it points his shots down.
FVEC3 JointLookAngles(const FVEC3& angles)
{
    return FVEC3(angles.x, -angles.y, angles.z);
}

// The weapon class's animation set: rifles and the like 1, anti-tank 2,
// anything else 0.
int32_t AnimSetOfClass(int32_t weaponClass)
{
    switch (weaponClass)
    {
    case WEAPON_ASSAULT_RIFLE:
    case WEAPON_SUB_MACHINE_GUN:
    case WEAPON_SNIPER_RIFLE:
    case WEAPON_MACHINE_GUN:
    case WEAPON_GRENADE_LAUNCHER:
    case WEAPON_SHOTGUN:
    case WEAPON_AUTOMATIC_SHOTGUN:
    case WEAPON_GRENADE_LAUNCH_RIFLE:
    case WEAPON_VEHICLE_GRENADE_LAUNCHER:
        return 1;
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
        return 2;
    default:
        return 0;
    }
}

int32_t HeldItemConnector(const CHLOGrunt& soldier, CAnimInstance* body)
{
    const InventoryStats* record = soldier.heldItem ? soldier.heldItem->GetStats() : nullptr;
    return body && record ? body->FindConnector(record->connectorKey) : -1;
}
} // namespace

void CHLOGrunt::SetWeaponAnimSet(CHLOItem* item)
{
    if (!item || !item->IsWeapon() || item->WeaponClass() == WEAPON_FIST)
    {
        weaponAnimSet = 0;
        return;
    }
    if (!player)
        item->lastUseTime = HLOGameTime();
    ResetEngageTimer();
    weaponAnimSet = AnimSetOfClass(item->WeaponClass());
}

void CHLOGrunt::SetUpHeadControllers()
{
    faceChannels = JointOverrideList{};
    faceChannels.count = LOOK_TRACKS;
    faceChannelCount = LOOK_TRACKS;
    faceController.Purge();
    CAnimInstance* body = GetAnimInstance();
    faceController.m_pInstance = body;
    headTrack = AddLookTrack(faceController, "HEAD_CONTROL", 0, "BIP01 HEAD", body, &faceChannels);
    torsoTrack = AddLookTrack(faceController, "TORSO_CONTROL", 1, "BIP01 SPINE1", body, &faceChannels);
    if (!(flags2 & GRUNT2_FACIAL_ANIM))
        return;
    for (const char* name : FACE_TRACKS)
        if (CTmTrackPlayer* track = faceController.AddTrack(name))
            track->Bind(body, &faceChannels);
}

void CHLOGrunt::UpdateHeadControllers()
{
    // A model given after construction (or swapped) takes the channels.
    CAnimInstance* body = GetAnimInstance();
    if (body != faceController.m_pInstance)
    {
        faceController.m_pInstance = body;
        for (int32_t i = 0; i < faceController.m_TrackCount; ++i)
            if (CTmTrackPlayer* track = faceController.GetTrack(i))
                track->Bind(body, &faceChannels);
    }
    if (torsoTrack)
    {
        torsoTrack->SetRotation(JointLookAngles(aim), 0);
        torsoTrack->Evaluate(g_pGameClock, 0);
    }
    if (headTrack)
    {
        headTrack->SetRotation(JointLookAngles(headAngles), 0);
        headTrack->Evaluate(g_pGameClock, 0);
    }
    faceController.Update(g_pGameClock);
}

void CHLOGrunt::PlayFaceAnimation(const CTmKeyAnim* list)
{
    if (!(flags2 & GRUNT2_FACIAL_ANIM))
        return;
    if (!list)
    {
        // Back to rest: every face track eases to its defaults.
        for (int32_t i = LOOK_TRACKS; i < faceController.m_TrackCount; ++i)
            if (CTmTrackPlayer* track = faceController.GetTrack(i))
                track->Start(g_pGameClock, 0.5f);
        return;
    }
    faceChannels.count = LOOK_TRACKS;
    faceChannelCount = LOOK_TRACKS;
    int32_t next = LOOK_TRACKS;
    for (const CTmKeyTrack& keys : list->m_Tracks)
    {
        CTmTrackPlayer* track = faceController.GetTrack(next++);
        if (!track)
            break;
        track->Bind(GetAnimInstance(), &faceChannels);
        track->SetTrack(&keys);
    }
    faceChannelCount = faceChannels.count;
    faceController.Update(g_pGameClock);
}

void CHLOGrunt::HideHeldItemModel()
{
    if (!heldItem)
        return;
    CAnimInstance* body = GetAnimInstance();
    const int32_t connector = HeldItemConnector(*this, body);
    if (connector >= 0)
        body->DeactivateConnector(connector);
    flags2 &= ~GRUNT2_ITEM_MODEL_SHOWN;
}

void CHLOGrunt::ShowHeldItemModel()
{
    if (!heldItem)
        return;
    CAnimInstance* body = GetAnimInstance();
    const int32_t connector = HeldItemConnector(*this, body);
    if (connector >= 0)
        body->ActivateConnector(connector);
    flags2 |= GRUNT2_ITEM_MODEL_SHOWN;
}

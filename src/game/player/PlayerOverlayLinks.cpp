// The overlay's links to the players: the pointing view of an ADVANCE order
// and its facing, the weapon sway's target and the soldier's sight joint,
// read from the player record and his soldier; and the players' view reset
// at the end of a cut-scene.

#include "game/player/PlayerViewOverlay.h"

#include "anim/AnimInstance.h"
#include "game/player/LocalPlayer.h"
#include "movie/CutSceneEnd.h"
#include "units/soldier/HLOGrunt.h"

void InstallPlayerOverlayLinks()
{
    g_OverlayPlayerCalls.pointingView = [](CLocalPlayer* player)
    { return player ? player->m_PointingView : 0; };
    g_OverlayPlayerCalls.advanceFacing = [](CLocalPlayer* player)
    { return player ? player->m_AdvanceFacing : 0.0f; };
    g_OverlayPlayerCalls.swayTarget = [](CLocalPlayer* player)
    { return player ? player->m_SwayTarget : FVEC3(0.0f, 0.0f, 0.0f); };
    g_OverlayPlayerCalls.jointPosition = [](CHLO* unit, int32_t joint, FVEC3* out)
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(unit);
        CAnimInstance* anim = soldier ? soldier->GetAnimInstance() : nullptr;
        return anim ? anim->GetJointPosition(joint, *out, 0) : 0;
    };
    g_CutSceneEndCalls.resetPlayerViews = []
    {
        clearTimedImages();
        satelliteOverlay.enabled = 0;
    };
}

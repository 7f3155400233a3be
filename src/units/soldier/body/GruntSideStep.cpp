// The player's side-step: his strafe keys move his soldier sideways, at the
// speed of his stance, with the side-step animation of his action.

#include "units/soldier/HLOGrunt.h"

#include <cmath>

namespace
{
constexpr int32_t SIDESTEP_LEFT = 0;
constexpr int32_t SIDESTEP_RIGHT = 1;
constexpr int32_t SIDESTEP_NONE = 2;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;
} // namespace

void CHLOGrunt::PlayerStrafeStep()
{
    float speed = stance == STANCE_KNEEL ? 100.0f : stance == STANCE_WALK ? 130.0f : 400.0f;
    speed *= speedFactor;
    if (health < 0.3f * GetMaxHealth())
        speed *= 0.7f;

    // The other movement keys stop a side-step; a turn of the mouse (the
    // direct turn input) does not.
    GruntPlayerInputs in;
    const bool free = player && g_GruntRuleLinks.playerInputs(this, &in) && in.onPlayScreen &&
                      !in.menuStates && !in.locked && in.forward == 0.0f &&
                      (in.turn == 0.0f || in.directTurn) && !(unitFlags & UNIT_MOVE_BLOCKED) &&
                      ActionHasAnimation(action);
    const int32_t wanted = !free || in.strafe == 0.0f ? SIDESTEP_NONE
                           : in.strafe < 0.0f         ? SIDESTEP_LEFT
                                                      : SIDESTEP_RIGHT;
    const int32_t previous = coverMode;
    coverMode = wanted;
    if (wanted == SIDESTEP_NONE)
    {
        sideStepSpeed = 0.0f;
        return;
    }
    FVEC3 rotation;
    GetRotation(rotation);
    const float yaw = std::fmod(rotation.y + 90.0f, 360.0f) * DEGREES_TO_RADIANS;
    sideStepDirection = FVEC3(std::sin(yaw), 0.0f, std::cos(yaw));
    // A new side starts from rest.
    sideStepSpeed = wanted != previous ? 0.0f : wanted == SIDESTEP_LEFT ? -speed : speed;
    AddSideStepMotion();
}

void CHLOGrunt::AddSideStepMotion()
{
    const FVEC3 velocity = mover.m_WantedDirection * mover.m_WantedSpeed + sideStepDirection * sideStepSpeed;
    mover.m_WantedSpeed = Length(velocity);
    mover.m_WantedDirection =
        mover.m_WantedSpeed > 0.0f ? velocity * (1.0f / mover.m_WantedSpeed) : FVEC3(0.0f, 0.0f, 0.0f);
}

void CHLOGrunt::StopSideStep()
{
    coverMode = SIDESTEP_NONE;
    sideStepSpeed = 0.0f;
    sideStepDirection = FVEC3(0.0f, 0.0f, 0.0f);
}

/*
 * Turns where a target lies relative to a vehicle into control inputs. AimAt reduces facing and
 * target to an angle and a signed side, and the steering function for the body type maps these to
 * inputs, where a positive side gives a negative turn. The functions keep no state of their own;
 * the pivoting value of a tracked vehicle belongs to the caller and must survive between calls.
 * FollowChainStep needs no aim and works from the gap to the vehicle ahead.
 */
#include "units/objects/VehicleSteering.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float HALF_PI = float(M_PI) * 0.5f;
constexpr float ALIGNED = 0.05235988f;  // 3 degrees
constexpr float FAR_OFF = 1.3962635f;   // 80 degrees
constexpr float STRAIGHT = 0.17453294f; // 10 degrees
// Scales the angle beyond 10 degrees so that the throttle reaches zero at 80: at 45 degrees, 35/70
// leaves half of it.
constexpr float FADE = 0.8185111f;      // 1 / 70 degrees

FVEC3 Flat(FVEC3 v)
{
    v.y = 0.0f;
    // A zero vector is returned as it is, since it has no direction to normalise. In AimAt that
    // makes the dot 0 and the angle 90 degrees, for example with a target straight above.
    return LengthSquared(v) > 0.0f ? Normalised(v) : v;
}

// A turn of a radians as a share of a right angle, full beyond it.
float TurnShare(float a)
{
    return a < HALF_PI ? a / HALF_PI : 1.0f;
}
} // namespace

SteerAim AimAt(const FVEC3& forward, const FVEC3& position, const FVEC3& target)
{
    const FVEC3 f = Flat(forward);
    const FVEC3 d = Flat(target - position);
    const float dot = Dot(f, d);
    SteerAim aim;
    aim.angle = dot >= -1.0f && dot <= 1.0f ? std::acos(dot) : 0.0f;
    FPLANE plane;
    const FVEC3 ahead = position + f * 100.0f;
    plane.FromPoints(position, ahead, ahead + FVEC3(0.0f, 100.0f, 0.0f));
    aim.side = plane.Distance(target);
    return aim;
}

float WheeledSteering(const SteerAim& aim, float maxAngle)
{
    // Testing for the maximum first also keeps a maxAngle of 0 out of the division. With a maximum
    // of 30 degrees, 15 degrees off gives sin(45) = 0.71.
    float s = aim.angle >= maxAngle ? 1.0f : std::sin(aim.angle / maxAngle * HALF_PI);
    if (s < 0.2f)
        s = 0.0f;
    return aim.side > 0.0f ? -s : s;
}

TrackInputs TrackedSteering(const SteerAim& aim, float throttle, int32_t& pivoting)
{
    const float a = aim.angle;
    const float s = std::min(a < HALF_PI ? std::sin(a) : 1.0f, 1.0f);
    // The gap between the 3 and 80 degree limits stops the tracks from flipping between turning
    // and driving. Each change of mode costs one call with both tracks at zero.
    if (pivoting == 0)
    {
        if (a < ALIGNED)
        {
            pivoting = 1;
            return {0.0f, 0.0f};
        }
        return aim.side > 0.0f ? TrackInputs{-s, s} : TrackInputs{s, -s};
    }
    if (pivoting == 1)
    {
        if (a > FAR_OFF)
        {
            pivoting = 0;
            return {0.0f, 0.0f};
        }
        // At 45 degrees with throttle 1, l is 0.5 and s is 0.71, so a positive side gives about
        // -0.21 left and 1.21 right; the sums are not clamped here.
        const float l = a <= STRAIGHT ? throttle : throttle * (1.0f - (a - STRAIGHT) * FADE);
        return aim.side > 0.0f ? TrackInputs{l - s, l + s} : TrackInputs{l + s, l - s};
    }
    return {0.0f, 0.0f};
}

FlightInputs PlaneSteering(const SteerAim& aim, float dy, float horizontal)
{
    FlightInputs in;
    const float u = TurnShare(aim.angle);
    in.turn = aim.side > 0.0f ? -u : u;
    in.climb = dy > 0.0f ? 1.0f : dy < 0.0f ? -1.0f : 0.0f;
    // Any target less than 1000 above, or below, gets full forward and a proportional climb: 500
    // above gives 0.5. Higher targets keep full climb and lose forward speed when horizontally
    // close.
    if (dy < 1000.0f)
    {
        in.climb = dy * 0.001f;
        in.forward = 1.0f;
    }
    else if (horizontal < 500.0f)
        in.forward = 0.0f;
    else if (horizontal < 2000.0f)
        in.forward = horizontal * 0.0005f;
    else
        in.forward = 1.0f;
    return in;
}

HeliSteer HeliSteering(const SteerAim& aim, float dy, float horizontal, int32_t low, int32_t vertical)
{
    HeliSteer out;
    const float u = TurnShare(aim.angle);
    out.inputs.forward = 1.0f;
    out.inputs.climb = dy > 0.0f ? 1.0f : dy < 0.0f ? -1.0f : 0.0f;
    const bool slow = vertical || low;
    if (slow && horizontal < 2000.0f)
        out.inputs.forward = horizontal < 200.0f ? 0.0f : horizontal * 0.0005f;
    // A slow approach stops turning within 200, where small movements swing the bearing widely.
    out.inputs.turn = horizontal <= 200.0f && slow ? 0.0f : aim.side > 0.0f ? -u : u;
    if (!vertical && std::fabs(dy) < 1000.0f)
        out.inputs.climb = dy * 0.001f;
    // Low takes precedence when both flags are set.
    out.mode = low ? 2 : vertical ? 3 : 1;
    return out;
}

ConvoyStep FollowChainStep(float gap, float chainGap, float throttle, float limit, int32_t frontDriveMode,
                           int32_t tracked)
{
    ConvoyStep step{throttle, -1.0f, 0};
    if (gap >= chainGap)
    {
        step.throttle = std::min(throttle + (tracked ? 0.02f : 0.1f), limit);
        return step;
    }
    if (frontDriveMode == 1)
    {
        // A chain gap of 0 leaves no room to close: the follower holds.
        const float t = chainGap > 0.0f ? gap / chainGap * (tracked ? 0.25f : 1.0f) : 0.0f;
        step.throttle = std::min(t, limit);
        if (!tracked)
            step.damping = (1.0f - t) * 2.0f;
        return step;
    }
    // A negative limit still applies, so the throttle does not rise above it.
    step.throttle = limit < 0.0f ? limit : 0.0f;
    step.stop = frontDriveMode == 0;
    return step;
}

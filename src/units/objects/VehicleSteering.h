#pragma once
// The AI's steering of a vehicle toward a point: how far off its facing the
// point lies and on which side, and from that the inputs each kind of body
// takes (the wheeled steering, the two tracks, an aircraft's turn, forward
// and climb), and a convoy follower's throttle from its distance to the
// vehicle in front.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

// The angle (radians) between the flattened facing and the flattened
// direction to the target, and the target's signed distance from the
// vertical plane along the facing through the position.
struct SteerAim
{
    float angle;
    float side;
};

SteerAim AimAt(const FVEC3& forward, const FVEC3& position, const FVEC3& target);

// The wheeled steering input: full at or beyond the maximum steering angle
// (radians), a sine below it, none under 0.2; negative toward a positive side.
float WheeledSteering(const SteerAim& aim, float maxAngle);

struct TrackInputs
{
    float left;
    float right;
};

// Pivoting 0 turns on the spot until within 3 degrees, then drives
// (pivoting 1); beyond 80 degrees off it stops and aligns again.
TrackInputs TrackedSteering(const SteerAim& aim, float throttle, int32_t& pivoting);

struct FlightInputs
{
    float turn;
    float forward;
    float climb;
};

// An aeroplane's turn, forward and climb toward a target dy above it and
// the horizontal distance away (the climb is not clamped).
FlightInputs PlaneSteering(const SteerAim& aim, float dy, float horizontal);

// A helicopter's inputs and flight mode toward its waypoint: low when it is
// within 20 of the ground there; a mainly vertical leg (0x40 of the vehicle's
// flags) as the caller keeps it.
struct HeliSteer
{
    FlightInputs inputs;
    int32_t mode;
};
HeliSteer HeliSteering(const SteerAim& aim, float dy, float horizontal, int32_t low, int32_t vertical);

// A convoy follower's step: the throttle it takes, the damping of its bodies
// (below 0: unchanged) and whether it stops following.
struct ConvoyStep
{
    float throttle;
    float damping;
    int32_t stop;
};

// gap is the distance to the front vehicle (less 400 for wheeled followers);
// a chain gap of 0 or less keeps no distance to close.
ConvoyStep FollowChainStep(float gap, float chainGap, float throttle, float limit, int32_t frontDriveMode,
                           int32_t tracked);

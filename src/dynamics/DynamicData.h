/*
 * Plain records that the .dyn reader fills field by field. They have no constructors or
 * destructors, so a record is zeroed before it is read, and its name strings must be freed
 * separately before the record goes. Wheels and parts sit in fixed arrays inside the record, each
 * with a count that tells how many entries the file filled.
 */
#pragma once
// The records of ".dyn" files: the tuning of one dynamic body kind. Lengths are
// centimetres, angles degrees, masses kilograms; a triple is (f1, f2, f3) as
// the file holds it. Names are the reader's own copies; instances are filled
// in by the vehicle or feature that uses the record.

#include <cstdint>

class CEnvInstance;

// These limits size the arrays and are also the largest counts the reader accepts: a wheeled
// vehicle with 9 wheels is refused, not cut to 8.
constexpr int32_t DYN_MAX_WHEELS = 8;
constexpr int32_t DYN_MAX_ROAD_WHEELS = 22;
constexpr int32_t DYN_MAX_PARTS = 4;

struct SimpleDynData
{
    float mass;
    float worldFriction;
    float inertiaBox[3];
    float centreOfMass[3];
    float uprightAngle;
    int32_t modelKind;
    float sphereRadius;
    float sphereOffset[3];
    float boxEdges[3];
    float boxOffset[3];
    // Stays 0 for files below version 3.
    int32_t effectFlags;
};
// 21 words of 4 bytes.
static_assert(sizeof(SimpleDynData) == 84);

struct WheelDynData
{
    int32_t flags;
    float radius;
    float steeringFactor;
    // An index into the same vehicle's wheels; after reading it lies within 0 to wheelCount - 1,
    // and a wheel may name itself.
    int32_t masterWheel;
    float position[3];
    float collisionRadius;
    float collisionOffset[3];
    char* objectName;
    CEnvInstance* instance;
};

struct WheeledPartDynData
{
    float hingePosition[3];
    float openAngle;
    float closedAngle;
    float thirdAngle;
    char* objectName;
    CEnvInstance* instance;
};

struct WheeledVehicleDynData
{
    float driveTorque;
    float secondDriveTorque;
    float steeringMaximum;
    float rideHeight;
    float mass;
    float inertiaBox[3];
    float centreOfMass[3];
    float collisionBox[3];
    float collisionOffset[3];
    float suspensionTravel;
    float suspensionFifth;
    float suspensionDampingRatio;
    float suspensionLowerShare;
    float suspensionSpringDivisor;
    float groundSecondarySlip;
    float groundSoftness;
    float reserved;
    float looseGroundSoftness;
    float wheelbase;
    float wheelMass;
    float secondCorneringFriction;
    // Holds -1 for files below version 5, which do not carry the field.
    float corneringFriction;
    int32_t wheelCount;
    WheelDynData wheels[DYN_MAX_WHEELS];
    int32_t partCount;
    WheeledPartDynData parts[DYN_MAX_PARTS];
};

struct RoadWheelDynData
{
    int32_t flags;
    float radius;
    float keptFloat;
    int32_t keptInt;
    float position[3];
    float collisionRadius;
    float collisionOffset[3];
    char* objectName;
    CEnvInstance* instance;
};

struct TrackedPartDynData
{
    float hingePosition[3];
    float openAngle;
    float closedAngle;
    // Read from version 8 on; parts in version 7 files get 3.
    float speed;
    float hingeAxis[3];
    char* objectName;
    CEnvInstance* instance;
};

struct TrackedVehicleDynData
{
    float driveFactor;
    float secondDriveFactor;
    float rideHeight;
    float mass;
    float inertiaBox[3];
    float centreOfMass[3];
    float collisionBox[3];
    float collisionOffset[3];
    char* leftTrackName;
    CEnvInstance* leftTrack;
    char* rightTrackName;
    CEnvInstance* rightTrack;
    float trackLength;
    int32_t roadWheelCount;
    RoadWheelDynData roadWheels[DYN_MAX_ROAD_WHEELS];
    int32_t partCount;
    TrackedPartDynData parts[DYN_MAX_PARTS];
};

struct HeliDynData
{
    float forwardSpeedLimit;
    float verticalSpeedLimit;
    float pitchLimit;
    float rollLimit;
    // 0, 1 or 2; any other number makes the reader refuse the whole record.
    int32_t firstRotorAxis;
    char* firstRotorName;
    int32_t secondRotorAxis;
    char* secondRotorName;
};

struct PlaneDynData
{
    float speedLimit;
    float climbLimit;
    float pitchLimit;
    float bankLimit;
    // Stays 0 for files below version 4, whose propellerName is then null.
    int32_t hasPropeller;
    int32_t propellerAxis;
    char* propellerName;
};

#pragma once
// Vehicle records for the dynamics tests and benches: a four-wheel jeep of
// 60 kg in the kit (light enough for the wheels' 10 N m hold brake to keep
// it on a 10 degree slope), lengths in centimetres as a ".dyn" file holds them (triples as
// (across, up, along)), and ground for the kit: a floor through the origin
// tilted about the world's z axis.

#include "dynamics/DynamicData.h"
#include "dynamics/EnvTriangleSource.h"

#include <cmath>

inline WheeledVehicleDynData JeepRecord()
{
    WheeledVehicleDynData r{};
    r.driveTorque = 15.0f;
    r.secondDriveTorque = 20.0f;
    r.steeringMaximum = 1.0f;
    r.rideHeight = 0.0f;
    r.mass = 60.0f;
    r.inertiaBox[0] = 160.0f;
    r.inertiaBox[1] = 80.0f;
    r.inertiaBox[2] = 350.0f;
    r.collisionBox[0] = 160.0f;
    r.collisionBox[1] = 50.0f;
    r.collisionBox[2] = 350.0f;
    r.suspensionTravel = 20.0f;
    r.suspensionDampingRatio = 0.7f;
    r.suspensionLowerShare = 0.5f;
    r.suspensionSpringDivisor = 1.0f;
    r.groundSecondarySlip = 0.01f;
    r.groundSoftness = 0.001f;
    r.looseGroundSoftness = 0.001f;
    r.wheelbase = 240.0f;
    r.wheelMass = 2.0f;
    r.secondCorneringFriction = 50.0f;
    r.corneringFriction = -1.0f;
    r.wheelCount = 4;
    for (int i = 0; i < 4; ++i)
    {
        WheelDynData& w = r.wheels[i];
        const bool front = i < 2;
        w.flags = front ? 0x3 : 0x1;
        w.radius = 35.0f;
        w.collisionRadius = 35.0f;
        w.steeringFactor = 1.0f;
        w.masterWheel = i;
        w.position[0] = (i % 2) ? -80.0f : 80.0f;
        w.position[1] = -40.0f;
        w.position[2] = front ? 120.0f : -120.0f;
    }
    return r;
}

// A tank of 300 kg in the kit: a hull box 6 m long on five road wheels a side.
inline TrackedVehicleDynData TankRecord()
{
    TrackedVehicleDynData r{};
    r.driveFactor = 3.0f;
    r.secondDriveFactor = 4.0f;
    r.mass = 300.0f;
    r.inertiaBox[0] = 300.0f;
    r.inertiaBox[1] = 150.0f;
    r.inertiaBox[2] = 600.0f;
    r.collisionBox[0] = 300.0f;
    r.collisionBox[1] = 100.0f;
    r.collisionBox[2] = 600.0f;
    r.collisionOffset[1] = 30.0f;
    r.trackLength = 1400.0f;
    r.roadWheelCount = 10;
    for (int i = 0; i < 10; ++i)
    {
        RoadWheelDynData& w = r.roadWheels[i];
        const bool left = i < 5;
        w.flags = 0x80 | (left ? 0x20 : 0x40);
        w.radius = 30.0f;
        w.collisionRadius = 30.0f;
        w.position[0] = left ? 120.0f : -120.0f;
        w.position[1] = -40.0f;
        w.position[2] = float(i % 5) * 100.0f - 200.0f;
    }
    return r;
}

// The slope of the ground, in degrees about the world's z axis; the
// instance its polygon belongs to (none by default); and a wall across the
// x axis at the given x, facing -x, with its own instance, when one is set.
inline float g_VehicleGroundSlope = 0.0f;
inline CEnvInstance* g_pVehicleGroundInstance = nullptr;
inline CEnvInstance* g_pVehicleWall = nullptr;
inline float g_VehicleWallX = 0.0f;

inline void VisitVehicleGround(CEnvInstance*, const FVEC3&, float, uint32_t, EnvPolygonVisitor visit,
                               void* context)
{
    const float a = g_VehicleGroundSlope * float(M_PI) / 180.0f;
    const FVEC3 along(std::cos(a), std::sin(a), 0.0f);
    const FVEC3 across(0.0f, 0.0f, 1.0f);
    const float half = 10000.0f;
    const FVEC3 corners[4] = {along * -half + across * -half, along * -half + across * half,
                              along * half + across * half, along * half + across * -half};
    EnvPolygon polygon{};
    polygon.scale = 1.0f;
    polygon.vertices = corners;
    polygon.vertexCount = 4;
    polygon.normal = FVEC3(-std::sin(a), std::cos(a), 0.0f);
    polygon.instance = g_pVehicleGroundInstance;
    if (!visit(polygon, context) || !g_pVehicleWall)
        return;
    const float x = g_VehicleWallX;
    const FVEC3 wall[4] = {{x, 0.0f, -half}, {x, 400.0f, -half}, {x, 400.0f, half}, {x, 0.0f, half}};
    EnvPolygon face{};
    face.scale = 1.0f;
    face.vertices = wall;
    face.vertexCount = 4;
    face.normal = FVEC3(-1.0f, 0.0f, 0.0f);
    face.instance = g_pVehicleWall;
    visit(face, context);
}

inline const EnvTriangleSource kVehicleGround = {VisitVehicleGround, nullptr};

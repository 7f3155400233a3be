#pragma once
// What the wheeled and tracked bodies share: the vehicle material ids taken at
// level load, the hinged parts that swing open and shut, and the way a body's
// pose reaches the instance it moves.

#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/physics/PhysicsKit.h"

#include <cstdint>

class CEnvInstance;

// Each id is -1 until taken. No model carries the lettered ones: they serve
// only in material pairs.
extern int32_t g_WheeledWheelMaterial;
extern int32_t g_WheeledChassisMaterial;
extern int32_t g_TrackedHullMaterial;
extern int32_t g_TrackedRoadWheelMaterial;
extern int32_t g_VehicleMaterialA1;
extern int32_t g_VehicleMaterialA2;
extern int32_t g_VehicleMaterialB1;
extern int32_t g_VehicleMaterialB2;
extern int32_t g_VehicleMaterialB3;
extern int32_t g_VehicleMaterialC1;
extern int32_t g_VehicleMaterialC2;
extern int32_t g_VehicleMaterialD1;
extern int32_t g_VehicleMaterialD2;

void RegisterWheeledMaterials();
void RegisterTrackedMaterials();
void RegisterVehicleMaterialsA();
void RegisterVehicleMaterialsB();
void RegisterVehicleMaterialsC();
void RegisterVehicleMaterialsD();
// Every body kind's ids in the level loader's order: simple body, wheeled,
// tracked, then the lettered vehicle materials.
void RegisterBodyMaterials();
// All ids back to -1 (the kit's material table is gone).
void ForgetVehicleMaterials();

// The impact callback on each pair of the material with the groups' members,
// in order; a group is skipped when the pair of the first material with the
// group's first member already has one.
void SetVehicleImpactPairs(int32_t material, int32_t other);

// A door, hatch or ramp: its angle moves toward the open or the closed angle.
struct VehiclePart
{
    FVEC3 hinge;
    float openAngle;
    float closedAngle;
    float speed;
    CEnvInstance* instance;
    int32_t open;
    int32_t moving;
    float angle;
};

// Moves every moving part by at most speed x dt towards its target; answers
// whether any angle changed.
int32_t UpdateVehicleParts(VehiclePart* parts, int32_t count, float dt);

// The instance's matrix = quarter-turn matrix x local x body transform; its
// position = that matrix's translation in world units (or the position given).
void PoseInstance(CEnvInstance* instance, const _MATRIX& local, const _MATRIX& body);
void SetInstancePose(CEnvInstance* instance, const _MATRIX& pose, const FVEC3& position);
// Sets or clears the instance's state bit that marks it as touching the zone
// behind a portal.
void MarkBehindPortal(CEnvInstance* instance, const CEnvInstance* zone);

// The angles (degrees) of the kit's three-angle rotation that a body's
// orientation matrix holds; the inverse of MakeThreeAngleRotation.
FVEC3 ThreeAnglesOf(const _MATRIX& m);
// The angles (a, b, c) in degrees of the rotation Rx(a) Rz(c) Ry(b) (row
// vectors: about x first, the turn b about y last) that a body's orientation
// matrix holds. With the turn about y outermost they run on smoothly through
// every heading; only a body whose x axis stands straight up or down has no
// single answer. At b = 0 the rotation is MakeThreeAngleRotation's (a, 0, c).
FVEC3 HeadingAnglesOf(const _MATRIX& m);

// The world instance of a contact's triangle, or null.
CEnvInstance* ContactInstance(const McdContact& contact);
// The damage of a vehicle striking the world: for each contact with an
// instance, an instance whose owner does not stop vehicles drops the
// contacts (answers 0); with damage above 0 the instance's damage callback
// gets it (its answer becomes the result), and a vehicle that fell for more
// than a second since its fall time takes the fall damage itself, once for
// the landing: the fall time becomes now (result 1).
int32_t VehicleStrikesWorld(const MdtContactGroup* group, float damage, CEnvInstance* vehicle,
                            float& fallTime, float fallDamage);

// The game clock in seconds.
float DynamicsNowSeconds();

// Impact damage of a mass at a speed: none under 2 m/s, else scale x mass x
// speed, 0 under 1 and at most the most.
float VehicleImpactDamage(float mass, float speed, float scale, float most);

// Body helpers in kit units.
FVEC3 BodyVelocity(MdtBody* body);
_MATRIX BodyTransform(MdtBody* body);
void WakeBody(MdtBody* body);
// Wakes the body and gives it the impulse direction x scale (kit newton
// seconds: a body of mass m gains scale / m metres a second along a unit
// direction), through the world point (world units) when one is given, else
// through its centre of mass. Nothing for a scale of 0 or no body.
void PushBody(MdtBody* body, const FVEC3& direction, float scale, const FVEC3* point);
// The inertia of a solid box of the mass and edges, then the mass.
void SetBoxInertia(MdtBody* body, float mass, const FVEC3& box);

// Moves the vehicle's instance to the body's pose: the matrix (quarter-turn
// matrix x body transform), the world re-homing and the position of the point
// at the negated centre of mass. Answers the zone behind a portal that the
// instance touches, or null.
CEnvInstance* PoseVehicleInstance(CEnvInstance* instance, const _MATRIX& body, const FVEC3& negatedCentre);

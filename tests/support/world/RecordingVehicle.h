/*
 * Answers the vehicle interface in two ways: plain getters return a public field as it stands, and
 * the calls a test may want to check also pass through Note, which appends one line to calls in
 * the order they came. Crew state is kept for one soldier only: TakeSeat stores him with his seat,
 * GetCrewSeat and GetCrewIndex answer from that, and RemoveFromSeat forgets him. Mount angles make
 * a similar loop from AimMount to GetMountAngles. A test sets the fields first, runs the soldier
 * or player code, then asks Called or reads calls.
 */
#pragma once
// A vehicle double for the soldiers' and players' tests: it answers from
// fields the test sets and records every call the soldier or the player
// makes of it, as "name arg arg" lines. It stands at its own bare instance,
// so it has a position and a facing; Join puts it among the manager's active
// vehicles (the finder walks them) and Leave takes it out again before the
// manager purges its own objects.

#include "Tessaro3/Base/MemoryTracker.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/files/HLOPlacement.h"

#include <string>
#include <vector>

namespace
{
// The braces zero every field first, so only the type, side and id differ from an empty placement;
// the side travels in the first of its bytes.
inline HLOPlacement VehiclePlacement(uint8_t side, int32_t id)
{
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_VEHICLE;
    placement.bytes[0] = side;
    placement.id = id;
    return placement;
}

class RecordingVehicle : public CHLOVehicle
{
public:
    // Two vehicles made with the defaults carry the same id, 900, so a test that tells vehicles
    // apart by id gives each its own.
    explicit RecordingVehicle(int32_t kind = PROPULSION_WHEELS, uint8_t side = 0, int32_t vehicleId = 900)
        : CHLOVehicle(VehiclePlacement(side, vehicleId), nullptr), propulsion(kind)
    {
        // body owns the instance, while the base's instance pointer only borrows it.
        body = TrackedNew<CEnvInstance>("RecordingVehicle", MEMCAT_DEFAULT);
        instance = body.get();
        instance->SetPosition(FVEC3(0, 0, 0), 0);
        health = 100.0f;
        // Or-ed in, so flags the base constructor may have set stay.
        unitFlags |= UNIT_ENTERABLE;
    }
    // The borrowed pointer is cleared first: body is released after this line and before the base
    // destructor runs, which would otherwise see a dangling instance.
    ~RecordingVehicle() override { instance = nullptr; }
    void Join()
    {
        g_pHLOManager->Link(this);
        g_pHLOManager->Activate(this);
    }
    void Leave() { g_pHLOManager->Unlink(this); }
    void Note(const std::string& line) { calls.push_back(line); }
    // Compares whole lines, so after "TakeSeat 1 0" a search for "TakeSeat 1" finds nothing;
    // arguments must be spelled out exactly as the override writes them.
    bool Called(const std::string& line) const
    {
        for (const std::string& call : calls)
            if (call == line)
                return true;
        return false;
    }

    // The null test matters because rider is null while the vehicle is empty, and a null grunt
    // would otherwise count as aboard. The index is written even for a stranger, as 0, so the
    // returned kind is what tells the two apart.
    int32_t GetCrewSeat(CHLOGrunt* grunt, int32_t* index) override
    {
        const bool aboard = grunt && grunt == rider;
        if (index)
            *index = aboard ? riderSeat : 0;
        return aboard ? riderKind : CREW_SEAT_NOT_ABOARD;
    }
    int32_t GetPropulsion() override { return propulsion; }
    // Only the presence of an attacker is recorded, not which one: 25 points in region 3 give
    // "ProjectileHit 25 attacker 3", or "ProjectileHit 25 none 3" without one.
    void ProjectileHit(uint16_t amount, CHLO* attacker, int32_t region) override
    {
        Note("ProjectileHit " + std::to_string(amount) + (attacker ? " attacker " : " none ") +
             std::to_string(region));
    }
    float GetBoardingRange() override { return boardingRange; }
    int32_t PassengersHoldWeapons() override { return passengersArmed; }
    int32_t IsMoving() override { return moving; }
    CHLOItem* GetSeatWeapon(int32_t weaponSeat) override
    {
        Note("GetSeatWeapon " + std::to_string(weaponSeat));
        return seatWeapon;
    }
    // Both outputs are written without a null check, and also when seatFree is 0, so callers pass
    // real pointers and go by the return value. The query leaves no line in calls.
    int32_t FindSeatForGrunt(CHLOGrunt*, int32_t* kind, int32_t* index) override
    {
        *kind = offeredKind;
        *index = offeredSeat;
        return seatFree;
    }
    // The line is noted before the refusal, so an attempt with seatTakes at 0 still shows in calls
    // while the crew stays as it was. A successful call replaces the previous rider without
    // asking.
    int32_t TakeSeat(CHLOGrunt* grunt, int32_t kind, int32_t index) override
    {
        Note("TakeSeat " + std::to_string(kind) + " " + std::to_string(index));
        if (!seatTakes)
            return 0;
        rider = grunt;
        riderKind = kind;
        riderSeat = index;
        return 1;
    }
    // A stranger gets -1 here, since 0 is a real seat index.
    int32_t GetCrewIndex(CHLOGrunt* grunt) override { return grunt && grunt == rider ? riderSeat : -1; }
    int32_t FindExitPoint(CHLOGrunt*) override
    {
        Note("FindExitPoint");
        return exitPoint;
    }
    // Leaves rider in place even when it returns 1; only RemoveFromSeat clears him.
    int32_t PutGruntOut(CHLOGrunt*) override
    {
        Note("PutGruntOut");
        return exitClear;
    }
    // Every seat's exit stands at the vehicle; the spot there is clear as
    // exitClear says.
    int32_t GetSeatPosition(FVEC3* point, int32_t, int32_t) override
    {
        if (point)
            *point = FVEC3(0.0f, 0.0f, 0.0f);
        return 1;
    }
    // Hands the asked point and zone straight back, also when exitClear is 0, so a changed output
    // is no sign of success.
    int32_t FindClearSpot(const FVEC3& point, CEnvInstance* pointZone, FVEC3* outPoint,
                          CEnvInstance** outZone, float) override
    {
        Note("FindClearSpot");
        if (outPoint)
            *outPoint = point;
        if (outZone)
            *outZone = pointZone;
        return exitClear;
    }
    // Noted for whichever grunt is passed, but the seat empties only for the rider. His kind and
    // index stay behind unused, because the crew queries test rider first.
    void RemoveFromSeat(CHLOGrunt* grunt) override
    {
        Note("RemoveFromSeat");
        if (grunt == rider)
            rider = nullptr;
    }
    void GetMountAngles(int32_t mount, FVEC3* angles) override
    {
        Note("GetMountAngles " + std::to_string(mount));
        *angles = mountAngles;
    }
    // aimed keeps the angles of the latest call, while mountAngles follows only when hold is set.
    // After an aim without hold, GetMountAngles still returns the earlier angles. One set of
    // angles serves all mounts; the number appears only in the line.
    void AimMount(int32_t mount, const FVEC3& angles, int32_t hold) override
    {
        Note("AimMount " + std::to_string(mount) + " " + std::to_string(hold));
        aimed = angles;
        if (hold)
            mountAngles = angles;
    }
    int32_t IsMountAtYawMin(int32_t) override { return atYawMin; }
    int32_t IsMountAtYawMax(int32_t) override { return atYawMax; }
    int32_t IsMountOutOfAmmo() override { return outOfAmmo; }
    int32_t MayGunnerFire(CHLOGrunt*) override { return mayFire; }
    int32_t GetWeaponConnectorPos(FVEC3* angles, int32_t) override
    {
        *angles = connectorAngles;
        return 1;
    }

    // Seat kinds, doors and hatches, and the driver's input.
    const VehicleStats* GetVehicleStats() const override { return record; }
    int32_t GetSeatKind(int32_t seat) override
    {
        // The range check keeps a negative or too large seat from reading outside the table.
        return seat >= 0 && seat < VEHICLE_SEATS ? seatKinds[seat] : CREW_SEAT_NOT_ABOARD;
    }
    int32_t GetPlayerControl() override { return playerDriven; }
    void SetThrottle(float value, int32_t withSound) override
    {
        // The cast drops the fraction, so 1.0 is noted as 1 but 0.75 and -0.5 both as 0; tests can
        // tell only whole values apart.
        Note("SetThrottle " + std::to_string(int32_t(value)) + " " + std::to_string(withSound));
    }
    void SetDriveInput(float value) override { Note("SetDriveInput " + std::to_string(int32_t(value))); }
    // A count of 0 still means a door list, just an empty one: HasDoors returns 1 then and 0 only
    // for a negative count, which GetDoorCount reports as 0.
    int32_t HasDoors() override { return doorCount >= 0; }
    int32_t GetDoorCount() override { return doorCount < 0 ? 0 : doorCount; }
    int32_t FindNearestDoor(const FVEC3&) override
    {
        Note("FindNearestDoor");
        return nearestDoor;
    }
    void RequestDoorOpen(int32_t door, int32_t open) override
    {
        Note("RequestDoorOpen " + std::to_string(door) + " " + std::to_string(open));
    }
    void SetDoorsBusy(int32_t busy) override { Note("SetDoorsBusy " + std::to_string(busy)); }

    // Borrowed from the test, which keeps it alive as long as the vehicle may be asked; null until
    // set.
    const VehicleStats* record = nullptr;
    int32_t seatKinds[VEHICLE_SEATS] = {CREW_SEAT_DRIVER, CREW_SEAT_WEAPON, CREW_SEAT_OTHER, CREW_SEAT_OTHER,
                                        CREW_SEAT_OTHER,  CREW_SEAT_OTHER,  CREW_SEAT_OTHER, CREW_SEAT_OTHER};
    int32_t playerDriven = 0;
    // -1: no dynamics body (no door list at all); otherwise its doors.
    int32_t doorCount = -1;
    int32_t nearestDoor = 0;

    std::vector<std::string> calls;
    int32_t propulsion;
    float boardingRange = 400.0f;
    int32_t passengersArmed = 0;
    int32_t moving = 0;
    int32_t seatFree = 1;
    int32_t offeredKind = CREW_SEAT_DRIVER;
    int32_t offeredSeat = 0;
    int32_t seatTakes = 1;
    int32_t exitPoint = 0;
    int32_t exitClear = 1;
    int32_t outOfAmmo = 0;
    int32_t mayFire = 1;
    int32_t atYawMin = 0;
    int32_t atYawMax = 0;
    CHLOItem* seatWeapon = nullptr;
    FVEC3 mountAngles{0.0f, 0.0f, 0.0f};
    FVEC3 aimed{0.0f, 0.0f, 0.0f};
    FVEC3 connectorAngles{0.0f, 0.0f, 0.0f};
    CHLOGrunt* rider = nullptr;
    int32_t riderKind = CREW_SEAT_NOT_ABOARD;
    int32_t riderSeat = 0;

private:
    TrackedPtr<CEnvInstance> body;
};
} // namespace

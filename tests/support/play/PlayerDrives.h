#pragma once
// How the test player (support/play/Player.h) gets into a vehicle and drives
// it: up to it and aboard by the action key once it is offered, then by the
// throttle, brake and turn keys toward a point, the speed read off the way
// the vehicle moves from frame to frame, as a driver sees it go. Reads the
// game to decide; acts by keys and mouse only.

#include "support/play/Player.h"

#include "game/player/ContextActionCodes.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <cmath>
#include <cstdint>
#include <string>

class CPlayerDriver
{
public:
    explicit CPlayerDriver(CPlayer& player) : m_player(player) {}

    // The vehicle his soldier rides (none: -1).
    static HLOID Ride()
    {
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        return soldier && soldier->vehicle ? soldier->vehicle->id : HLOID(-1);
    }

    // Up to the vehicle, turned toward it, and aboard by the action key once
    // it is offered (its boarding range is 300); whether he rides it.
    bool Board(HLOID vehicle)
    {
        CHLO* object = CPlayer::Object(vehicle);
        if (!object || !m_player.WalkTo(object->GetPosition(), 60000, 240.0f))
            return false;
        for (int32_t tries = 0; tries < 4 && Ride() != vehicle; ++tries)
        {
            m_player.Until(
                [&]
                {
                    const float error =
                        m_player.SteerMouse(CPlayer::Bearing(CPlayer::Where(), object->GetPosition()));
                    return std::fabs(error) < 10.0f && CPlayer::Local()->m_ContextAction == CONTEXT_BOARD;
                },
                4000);
            m_player.Press("ACTION", 120);
            m_player.Until([vehicle] { return Ride() == vehicle; }, 4000);
        }
        return Ride() == vehicle;
    }

    // In the vehicle's driver's seat, moved there on the crew screen (its
    // key pressed) when he sat elsewhere; whether he drives.
    bool TakeTheWheel()
    {
        auto* vehicle = dynamic_cast<CHLOVehicle*>(CPlayer::Object(Ride()));
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        int32_t seat = 0;
        for (int32_t i = 0; vehicle && soldier && i < 4 && vehicle->GetCrewSeat(soldier, &seat) != CREW_SEAT_DRIVER;
             ++i)
        {
            m_player.Press("INVENTORY", 120);
            m_player.Wait(1500);
        }
        return vehicle && soldier && vehicle->GetCrewSeat(soldier, &seat) == CREW_SEAT_DRIVER;
    }

    // The vehicle driven by its keys to the point: the turn keys toward it,
    // the throttle while the speed is under the limit (slower through a
    // sharp turn); held up, backed off with the wheel the other way and on
    // again. Whether it came within the reach (or the mission ended on the
    // way) in the time.
    bool DriveTo(const FVEC3& to, float reach, float limit, uint32_t ms = 60000)
    {
        const HLOID ride = Ride();
        Speed();
        return m_player.Until(
            [&]
            {
                if (CPlayer::MissionState() != MISSION_RUNNING)
                    return true;
                CHLO* vehicle = CPlayer::Object(ride);
                if (!vehicle || Ride() != ride)
                    return false;
                const FVEC3 at = vehicle->GetPosition();
                const float dx = to.x - at.x, dz = to.z - at.z;
                if (dx * dx + dz * dz <= reach * reach)
                    return true;
                const float speed = Speed();
                const float error = CPlayer::Wrap(CPlayer::Bearing(at, to) - m_heading);
                m_stuck = m_pedal && std::string(m_pedal) == "FORWARD" && speed < 20.0f
                              ? m_stuck + CPlayer::FRAME_MS
                              : 0;
                if (m_stuck >= 2000)
                {
                    Steer(error > 0.0f ? "TURN_LEFT" : "TURN_RIGHT");
                    Throttle("BACKWARD");
                    m_backing = true;
                    m_player.Wait(1500);
                    m_backing = false;
                    Throttle(nullptr);
                    Steer(nullptr);
                    m_player.Wait(300);
                    m_stuck = 0;
                    Speed();
                    return false;
                }
                Steer(error > 5.0f ? "TURN_RIGHT" : error < -5.0f ? "TURN_LEFT" : nullptr);
                const float want = std::fabs(error) > 30.0f ? 200.0f : limit;
                Throttle(speed < want ? "FORWARD" : speed > want * 1.3f ? "BACKWARD" : nullptr);
                return false;
            },
            ms);
    }

    // Both pedals and the wheel let go, braked to a stop.
    void Stop()
    {
        Steer(nullptr);
        Throttle(nullptr);
        m_player.Until(
            [&]
            {
                const float speed = Speed();
                Throttle(speed > 30.0f ? "BACKWARD" : nullptr);
                return speed < 5.0f;
            },
            10000);
        Throttle(nullptr);
        m_player.Wait(400);
    }

private:
    // The vehicle's speed since the last look (cm a second), and the way it
    // goes, as the driver sees it go (not while backing).
    float Speed()
    {
        CHLO* vehicle = CPlayer::Object(Ride());
        const FVEC3 at = vehicle ? vehicle->GetPosition() : FVEC3(0, 0, 0);
        const FVEC3 d = at - m_last;
        m_last = at;
        const float moved = std::sqrt(d.x * d.x + d.z * d.z);
        if (moved > 2.0f && !m_backing)
            m_heading = std::atan2(d.x, d.z) * 57.29578f;
        return moved * 1000.0f / float(CPlayer::FRAME_MS);
    }
    // Of a pair of keys (the wheel's, the pedals'), the one wanted held and
    // the other let go (none wanted: both let go).
    void Switch(const char*& held, const char* wanted)
    {
        if (held == wanted)
            return;
        if (held)
            m_player.Release(held);
        if (wanted)
            m_player.Hold(wanted);
        held = wanted;
    }
    void Steer(const char* turn) { Switch(m_wheel, turn); }
    void Throttle(const char* pedal) { Switch(m_pedal, pedal); }

    CPlayer& m_player;
    FVEC3 m_last{0.0f, 0.0f, 0.0f};
    const char* m_wheel = nullptr;
    const char* m_pedal = nullptr;
    uint32_t m_stuck = 0;
    bool m_backing = false;
    float m_heading = 0.0f;
};

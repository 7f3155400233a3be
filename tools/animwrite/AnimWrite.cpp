// animwrite: writes skeletal animations of the demo figure (".prs" with its
// event file ".aed" beside it) from procedural joint rotations, and key
// animations (".kan") from a list of keys.
//
//   animwrite description.animdesc output.prs     (also writes output.aed, and the
//                                                 binary form output.prb that the
//                                                 game reads first from catalogs)
//   animwrite description.kandesc output.kan
//
// Animation description ('#' starts a comment):
//   motion M                   the procedural motion: walk (with the root's
//                              travel), idle, death, and in place: march, run,
//                              runlow, walkback, strafeleft, straferight,
//                              leanleft, leanright, kneel, kneelwalk, prone,
//                              crawl, getdown (standing to prone), fall, land,
//                              turnleft, turnright, kick (a door kicked open),
//                              signalstop, signalfollow, signallock (the
//                              squad gestures of the right arm), seated,
//                              driving, gunner (a rider on his seat; the
//                              gunner's frames follow his gun from raised
//                              to lowered), helpmefront, helpmeback (a downed
//                              man lying on his front or his back, lifting an
//                              arm for help), embark, disembark (a rider
//                              climbing from beside his seat into it, and
//                              from his seat out to stand beside it); and the
//                              goat's, over the goat's skeleton: goatstand,
//                              goatgraze, goatwalk (in place), goatdeath
//   frames N                   key count of every track (1..65535)
//   fps F                      playback rate
//   connector                  adds a "BIP01 GUNR CONNECTOR" track on the right hand
//   from X Y Z                 embark: where he stands at the first frame, seen
//                              from the seat; disembark: where the seat is,
//                              seen from where he stands at the last frame
//                              (the figure's own space)
//   seat POSE                  the seat pose he climbs into or out of:
//                              seated (the default) or driving
//   timemode M                 1: event times in seconds, 0: in frames
//   event KIND TIME [X Y Z]    an event (the vector for kind 1)
//
// Key animation description:
//   track NAME FLAGS MIN MAX   starts a track (flags and repeat delays)
//   channel JOINT              a joint the track drives (the name is hashed upper case)
//   key FLAGS TIME DURATION AX AY AZ [PX PY PZ]   a key (angles in degrees)

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "anim/Anim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;

struct Joint
{
    const char* name;
    const char* parent;
    float x, y, z; // offset in the parent's space
};

// The demo figure: the soldier model's 24 joints (the game's 22 named joints
// and the upper arms) with the model's own hierarchy and rest offsets. BIP01
// is the hips and carries the root's motion; it is written as the second
// track, the one the root's travel is read from. The figure faces -z, as
// the game turns a character's model round: knees bend, kicks swing and
// arms point toward -z, and the toes lie that way; his left limbs hang on
// the +x side. A turn about the up axis by a positive angle so swings his
// front toward his right, and one about z leans him to his right.
const Joint kFigure[] = {
    {"BIP01 PELVIS", "BIP01", 0.0f, 0.0f, 0.0f},
    {"BIP01", "", 0.0f, 95.0f, 0.0f},
    {"BIP01 SPINE", "BIP01 PELVIS", 0.0f, 10.0f, 0.0f},
    {"BIP01 SPINE1", "BIP01 SPINE", 0.0f, 12.0f, 0.0f},
    {"BIP01 SPINE2", "BIP01 SPINE1", 0.0f, 12.0f, 0.0f},
    {"BIP01 SPINE3", "BIP01 SPINE2", 0.0f, 12.0f, 0.0f},
    {"BIP01 NECK", "BIP01 SPINE3", 0.0f, 14.0f, 0.0f},
    {"BIP01 HEAD", "BIP01 NECK", 0.0f, 10.0f, 0.0f},
    {"BIP01 L CLAVICLE", "BIP01 NECK", 8.0f, -2.0f, 0.0f},
    {"BIP01 L UPPERARM", "BIP01 L CLAVICLE", 12.0f, 0.0f, 0.0f},
    {"BIP01 L FOREARM", "BIP01 L UPPERARM", 0.0f, -28.0f, 0.0f},
    {"BIP01 L HAND", "BIP01 L FOREARM", 0.0f, -25.0f, 0.0f},
    {"BIP01 R CLAVICLE", "BIP01 NECK", -8.0f, -2.0f, 0.0f},
    {"BIP01 R UPPERARM", "BIP01 R CLAVICLE", -12.0f, 0.0f, 0.0f},
    {"BIP01 R FOREARM", "BIP01 R UPPERARM", 0.0f, -28.0f, 0.0f},
    {"BIP01 R HAND", "BIP01 R FOREARM", 0.0f, -25.0f, 0.0f},
    {"BIP01 L THIGH", "BIP01 PELVIS", 10.0f, -5.0f, 0.0f},
    {"BIP01 L CALF", "BIP01 L THIGH", 0.0f, -42.0f, 0.0f},
    {"BIP01 L FOOT", "BIP01 L CALF", 0.0f, -40.0f, 0.0f},
    {"BIP01 L TOE0", "BIP01 L FOOT", 0.0f, -6.0f, -12.0f},
    {"BIP01 R THIGH", "BIP01 PELVIS", -10.0f, -5.0f, 0.0f},
    {"BIP01 R CALF", "BIP01 R THIGH", 0.0f, -42.0f, 0.0f},
    {"BIP01 R FOOT", "BIP01 R CALF", 0.0f, -40.0f, 0.0f},
    {"BIP01 R TOE0", "BIP01 R FOOT", 0.0f, -6.0f, -12.0f},
};
const Joint kGunConnector = {"BIP01 GUNR CONNECTOR", "BIP01 R HAND", 0.0f, -6.0f, 4.0f};

// The demo goat: a body 70 above its hooves with a neck and head in front
// (toward -z: the game turns a goat's model round), four legs (the left ones
// on the +x side) and a tail.
const Joint kGoat[] = {
    {"GOAT BODY", "", 0.0f, 70.0f, 0.0f},
    {"GOAT NECK", "GOAT BODY", 0.0f, 10.0f, -40.0f},
    {"GOAT HEAD", "GOAT NECK", 0.0f, 25.0f, -8.0f},
    {"GOAT FL LEG", "GOAT BODY", 12.0f, -10.0f, -32.0f},
    {"GOAT FR LEG", "GOAT BODY", -12.0f, -10.0f, -32.0f},
    {"GOAT BL LEG", "GOAT BODY", 12.0f, -10.0f, 32.0f},
    {"GOAT BR LEG", "GOAT BODY", -12.0f, -10.0f, 32.0f},
    {"GOAT TAIL", "GOAT BODY", 0.0f, 12.0f, 42.0f},
};

struct Quat
{
    float x, y, z, w;
};

Quat AxisAngle(float ax, float ay, float az, float degrees)
{
    const float h = degrees * kPi / 360.0f;
    const float s = std::sin(h);
    return {ax * s, ay * s, az * s, std::cos(h)};
}

struct Event
{
    int kind;
    float time;
    float x, y, z;
};

struct AnimDesc
{
    std::string motion = "idle";
    int frames = 24;
    int fps = 24;
    int connector = 0;
    int timeMode = 1;
    std::vector<Event> events;
    float from[3] = {0.0f, 0.0f, 0.0f};
    std::string seat = "seated";
};

bool IsClimb(const std::string& motion)
{
    return motion == "embark" || motion == "disembark";
}

float SmoothStep(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// The in-place motions of the soldier's stances: the pelvis height and the
// bend of each joint, with a step wave for the moving ones.
void MovePose(const std::string& motion, const std::string& name, float p, float wave, float& py, Quat& q)
{
    const bool left = name.find(" L ") != std::string::npos;
    const float side = left ? 1.0f : -1.0f;
    const bool thigh = name.find("THIGH") != std::string::npos;
    const bool calf = name.find("CALF") != std::string::npos;
    const bool clavicle = name.find("CLAVICLE") != std::string::npos;
    // 0 standing .. 1 lying, for the prone motions.
    float lying = 0.0f;
    if (motion == "prone" || motion == "crawl")
        lying = 1.0f;
    else if (motion == "getdown")
        lying = p * p * (3.0f - 2.0f * p);
    if (motion == "march" || motion == "run" || motion == "runlow" || motion == "walkback")
    {
        const bool running = motion == "run" || motion == "runlow";
        const float swing = running ? 40.0f : 25.0f;
        // Backwards the legs swing the other way round.
        const float w = motion == "walkback" ? -wave : wave;
        // Running low: crouched, the body bent well forwards.
        const float low = motion == "runlow" ? 1.0f : 0.0f;
        if (name == "BIP01")
            py += (running ? 5.0f : 2.0f) * std::fabs(w) - (running ? 6.0f : 0.0f) - 18.0f * low;
        else if (thigh)
            q = AxisAngle(1, 0, 0, side * swing * w - 25.0f * low);
        else if (calf)
            q = AxisAngle(1, 0, 0, -swing * (1.0f - side * w) * 0.5f - 30.0f * low);
        else if (clavicle)
            q = AxisAngle(1, 0, 0, -side * swing * 0.6f * w);
        else if (name == "BIP01 SPINE1" && running)
            q = AxisAngle(1, 0, 0, 12.0f + 25.0f * low);
    }
    else if (motion == "strafeleft" || motion == "straferight")
    {
        // Side steps: the legs swing out and in across the body.
        const float to = motion == "strafeleft" ? -1.0f : 1.0f;
        if (name == "BIP01")
            py += 2.0f * std::fabs(wave);
        else if (thigh)
            q = AxisAngle(0, 0, 1, to * 18.0f * wave * side);
        else if (calf)
            q = AxisAngle(1, 0, 0, -15.0f * std::fabs(wave));
        else if (name == "BIP01 SPINE1")
            q = AxisAngle(0, 1, 0, to * 10.0f);
    }
    else if (motion == "leanleft" || motion == "leanright")
    {
        // Leaning out round a corner: the spine bends sideways, the head
        // stays level.
        const float to = motion == "leanleft" ? -1.0f : 1.0f;
        const float in = std::sin(0.5f * kPi * std::min(1.0f, 4.0f * p));
        if (name == "BIP01 SPINE1" || name == "BIP01 SPINE2")
            q = AxisAngle(0, 0, 1, to * 14.0f * in);
        else if (name == "BIP01 HEAD")
            q = AxisAngle(0, 0, 1, -to * 16.0f * in);
    }
    else if (motion == "kneel" || motion == "kneelwalk")
    {
        const float step = motion == "kneelwalk" ? 10.0f * wave : 0.0f;
        if (name == "BIP01")
            py -= 40.0f;
        else if (name == "BIP01 L THIGH")
            q = AxisAngle(1, 0, 0, -80.0f + step);
        else if (name == "BIP01 L CALF")
            q = AxisAngle(1, 0, 0, 80.0f);
        else if (name == "BIP01 R THIGH")
            q = AxisAngle(1, 0, 0, -10.0f - step);
        else if (name == "BIP01 R CALF")
            q = AxisAngle(1, 0, 0, 100.0f);
        else if (name == "BIP01 SPINE2")
            q = AxisAngle(1, 0, 0, 1.5f * std::sin(2.0f * kPi * p));
    }
    else if (lying > 0.0f)
    {
        const float crawl = motion == "crawl" ? wave : 0.0f;
        if (name == "BIP01")
        {
            py -= 78.0f * lying;
            q = AxisAngle(1, 0, 0, 90.0f * lying);
        }
        else if (name == "BIP01 HEAD")
            q = AxisAngle(1, 0, 0, -60.0f * lying);
        else if (thigh)
            q = AxisAngle(1, 0, 0, side * 25.0f * crawl);
        else if (calf)
            q = AxisAngle(1, 0, 0, -30.0f * std::fabs(crawl));
        else if (clavicle)
            q = AxisAngle(1, 0, 0, -120.0f * lying - side * 30.0f * crawl);
    }
    else if (motion == "fall")
    {
        if (clavicle)
            q = AxisAngle(0, 0, 1, -side * 100.0f - 10.0f * wave);
        else if (thigh)
            q = AxisAngle(1, 0, 0, -30.0f + side * 10.0f * wave);
        else if (calf)
            q = AxisAngle(1, 0, 0, 40.0f);
    }
    else if (motion == "land")
    {
        const float crouch = std::sin(kPi * p);
        if (name == "BIP01")
            py -= 30.0f * crouch;
        else if (thigh)
            q = AxisAngle(1, 0, 0, -50.0f * crouch);
        else if (calf)
            q = AxisAngle(1, 0, 0, 80.0f * crouch);
    }
    else if (motion == "kick")
    {
        // A kick at a door in front: the right leg swings up and out with
        // the knee straightening at the top, and back down.
        const float lift = std::sin(kPi * p);
        if (name == "BIP01 R THIGH")
            q = AxisAngle(1, 0, 0, -75.0f * lift);
        else if (name == "BIP01 R CALF")
            q = AxisAngle(1, 0, 0, 60.0f * std::sin(2.0f * kPi * p) * (p < 0.5f ? 1.0f : 0.0f));
        else if (name == "BIP01 SPINE1")
            q = AxisAngle(1, 0, 0, -10.0f * lift);
    }
    else if (motion == "signalstop" || motion == "signalfollow" || motion == "signallock")
    {
        // The squad gestures with the right arm, raised and lowered again
        // over the animation: stop holds the arm straight up, follow raises it
        // forward and beckons with the forearm twice, lock chops it down from
        // overhead to point ahead.
        const float lift = std::sin(kPi * p);
        if (name == "BIP01 R CLAVICLE")
        {
            const float raise = motion == "signalstop"     ? 165.0f
                                : motion == "signalfollow" ? 100.0f
                                                           : 170.0f - 80.0f * p;
            q = AxisAngle(1, 0, 0, -raise * lift);
        }
        else if (name == "BIP01 R FOREARM" && motion == "signalfollow")
            q = AxisAngle(1, 0, 0, -70.0f * std::fabs(std::sin(2.0f * kPi * p)) * lift);
        else if (name == "BIP01 HEAD")
            q = AxisAngle(0, 1, 0, -10.0f * lift);
    }
    else if (motion == "seated" || motion == "driving" || motion == "gunner")
    {
        // A rider on his seat: the hips down on the seat (his origin), the
        // thighs forward and the shins hanging. A passenger's hands rest on
        // his knees, a driver's reach forward to the wheel; a gunner's hold
        // the grips of a gun in front of him, the gun raised 30 degrees at
        // the first frame and lowered 30 at the last, his body and head
        // bending with it.
        const float raise = motion == "gunner" ? 30.0f - 60.0f * p : 0.0f;
        if (name == "BIP01")
            py -= 80.0f;
        else if (thigh)
            q = AxisAngle(1, 0, 0, -85.0f);
        else if (calf)
            q = AxisAngle(1, 0, 0, 80.0f);
        else if (clavicle)
            q = AxisAngle(1, 0, 0,
                          motion == "seated"    ? -35.0f
                          : motion == "driving" ? -65.0f
                                                : -85.0f - raise);
        else if (name.find("FOREARM") != std::string::npos)
            q = AxisAngle(1, 0, 0, motion == "seated" ? -45.0f : motion == "driving" ? -25.0f : -35.0f);
        else if (name == "BIP01 SPINE1")
            q = AxisAngle(1, 0, 0,
                          motion == "gunner" ? 10.0f - 0.3f * raise : 1.5f * std::sin(2.0f * kPi * p));
        else if (name == "BIP01 HEAD")
            q = AxisAngle(1, 0, 0, -0.5f * raise);
    }
    else if (motion == "turnleft" || motion == "turnright")
    {
        const float turn = motion == "turnleft" ? -1.0f : 1.0f;
        if (thigh)
            q = AxisAngle(0, 1, 0, turn * side * 15.0f * std::fabs(wave));
        else if (name == "BIP01 SPINE1")
            q = AxisAngle(0, 1, 0, turn * 8.0f);
    }
}

// A downed man lying still: on his front as a prone man lies, or on his back
// as the death ends; his right arm lifts and sinks again, calling for help.
void HelpMePose(bool back, const std::string& name, float wave, float& py, Quat& q)
{
    if (name == "BIP01")
    {
        py -= back ? 80.0f : 78.0f;
        q = AxisAngle(1, 0, 0, back ? -90.0f : 90.0f);
    }
    else if (name == "BIP01 HEAD")
        q = AxisAngle(1, 0, 0, back ? -20.0f : -40.0f);
    else if (name == "BIP01 L THIGH" || name == "BIP01 R THIGH")
        q = AxisAngle(1, 0, 0, back ? 30.0f : 0.0f);
    else if (name == "BIP01 L CLAVICLE")
        q = AxisAngle(1, 0, 0, back ? 0.0f : -120.0f);
    else if (name == "BIP01 R CLAVICLE")
        q = AxisAngle(1, 0, 0, (back ? -40.0f : -120.0f) - 15.0f * (1.0f + wave));
}

// The goat's motions: standing it looks about and flicks its tail; grazing
// its neck bends its head down to the ground and it nibbles; walking its
// legs swing in diagonal pairs; dying it sinks and rolls on to its side.
void GoatPose(const std::string& motion, const std::string& name, float p, float wave, float& py, Quat& q)
{
    const bool leg = name.find("LEG") != std::string::npos;
    // The diagonal pairs: front left with back right.
    const float pair = name == "GOAT FL LEG" || name == "GOAT BR LEG" ? 1.0f : -1.0f;
    if (motion == "goatstand")
    {
        if (name == "GOAT HEAD")
            q = AxisAngle(0, 1, 0, 25.0f * std::sin(kPi * p));
        else if (name == "GOAT TAIL")
            q = AxisAngle(0, 1, 0, 30.0f * std::sin(4.0f * kPi * p));
    }
    else if (motion == "goatgraze")
    {
        if (name == "GOAT NECK")
            q = AxisAngle(1, 0, 0, -100.0f);
        else if (name == "GOAT HEAD")
            q = AxisAngle(1, 0, 0, -10.0f + 8.0f * std::fabs(std::sin(4.0f * kPi * p)));
        else if (name == "GOAT BODY")
            py -= 4.0f;
    }
    else if (motion == "goatwalk")
    {
        if (name == "GOAT BODY")
            py += 3.0f * std::fabs(wave);
        else if (leg)
            q = AxisAngle(1, 0, 0, pair * 25.0f * wave);
        else if (name == "GOAT NECK")
            q = AxisAngle(1, 0, 0, 5.0f * wave);
    }
    else if (motion == "goatdeath")
    {
        const float fall = p < 0.6f ? p / 0.6f : 1.0f;
        const float eased = fall * fall * (3.0f - 2.0f * fall);
        if (name == "GOAT BODY")
        {
            py -= 50.0f * eased;
            q = AxisAngle(0, 0, 1, 90.0f * eased);
        }
        else if (leg)
            q = AxisAngle(1, 0, 0, pair * 15.0f * eased);
        else if (name == "GOAT NECK")
            q = AxisAngle(1, 0, 0, 30.0f * eased);
    }
}

// Climbing into a seat from beside it, or out of it again (the same motion
// run backwards): he stands a moment beside the seat (or sits a moment in
// it), steps across, over the sill, with short steps, while he sinks into
// the seat pose (or rises from it); p runs 0..1 from the first frame to the
// last. The climb starts at once in its first frame (no blend from the pose
// he had), so that frame is where he stands (or sits) before it.
void ClimbPose(const AnimDesc& d, const std::string& name, float p, float& px, float& py, float& pz, Quat& q)
{
    const bool embark = d.motion == "embark";
    const float inward = embark ? p : 1.0f - p;
    // How far he has come from the door toward the seat, and how far he sits.
    const float across = SmoothStep((inward - 0.3f) / 0.5f);
    const float sits = SmoothStep((inward - 0.55f) / 0.4f);
    const float side = name.find(" L ") != std::string::npos ? 1.0f : -1.0f;
    const float step = std::sin(4.0f * kPi * across) * (1.0f - sits);
    const bool driving = d.seat == "driving";
    if (name == "BIP01")
    {
        const float share = embark ? 1.0f - across : across;
        px += d.from[0] * share;
        py += d.from[1] * share - 80.0f * sits + 15.0f * std::sin(kPi * across);
        pz += d.from[2] * share;
    }
    else if (name.find("THIGH") != std::string::npos)
        q = AxisAngle(1, 0, 0, -85.0f * sits + side * 25.0f * step);
    else if (name.find("CALF") != std::string::npos)
        q = AxisAngle(1, 0, 0, 80.0f * sits - 20.0f * std::fabs(step));
    else if (name.find("CLAVICLE") != std::string::npos)
        q = AxisAngle(1, 0, 0, (driving ? -65.0f : -35.0f) * sits);
    else if (name.find("FOREARM") != std::string::npos)
        q = AxisAngle(1, 0, 0, (driving ? -25.0f : -45.0f) * sits);
}

// The pose of one joint at phase p (0..1 over the animation).
void Pose(const std::string& motion, const Joint& j, float p, float& px, float& py, float& pz, Quat& q)
{
    px = j.x;
    py = j.y;
    pz = j.z;
    q = {0.0f, 0.0f, 0.0f, 1.0f};
    const float wave = std::sin(2.0f * kPi * p);
    const std::string name = j.name;
    if (motion == "walk")
    {
        if (name == "BIP01")
        {
            py += 2.0f * std::fabs(wave);
            pz += 120.0f * p; // the root's travel over one cycle
        }
        else if (name == "BIP01 L THIGH")
            q = AxisAngle(1, 0, 0, 25.0f * wave);
        else if (name == "BIP01 R THIGH")
            q = AxisAngle(1, 0, 0, -25.0f * wave);
        else if (name == "BIP01 L CALF")
            q = AxisAngle(1, 0, 0, -20.0f * (1.0f - wave) * 0.5f);
        else if (name == "BIP01 R CALF")
            q = AxisAngle(1, 0, 0, -20.0f * (1.0f + wave) * 0.5f);
        else if (name == "BIP01 L CLAVICLE")
            q = AxisAngle(1, 0, 0, -15.0f * wave);
        else if (name == "BIP01 R CLAVICLE")
            q = AxisAngle(1, 0, 0, 15.0f * wave);
        else if (name == "BIP01 SPINE1")
            q = AxisAngle(0, 1, 0, -5.0f * wave);
    }
    else if (motion == "idle")
    {
        if (name == "BIP01 SPINE2")
            q = AxisAngle(1, 0, 0, 2.0f * wave);
        else if (name == "BIP01 HEAD")
            q = AxisAngle(0, 1, 0, -10.0f * std::sin(kPi * p));
    }
    else if (motion == "death")
    {
        const float fall = p < 0.6f ? p / 0.6f : 1.0f;
        const float eased = fall * fall * (3.0f - 2.0f * fall);
        if (name == "BIP01")
        {
            py -= 80.0f * eased;
            q = AxisAngle(1, 0, 0, -90.0f * eased);
        }
        else if (name == "BIP01 L THIGH" || name == "BIP01 R THIGH")
            q = AxisAngle(1, 0, 0, 30.0f * eased);
        else if (name == "BIP01 HEAD")
            q = AxisAngle(1, 0, 0, -20.0f * eased);
    }
    else if (motion == "helpmefront" || motion == "helpmeback")
        HelpMePose(motion == "helpmeback", name, wave, py, q);
    else if (motion.compare(0, 4, "goat") == 0)
        GoatPose(motion, name, p, wave, py, q);
    else
        MovePose(motion, name, p, wave, py, q);
}

int WriteAnimation(const AnimDesc& d, const char* outPath)
{
    const bool goat = d.motion.compare(0, 4, "goat") == 0;
    std::vector<Joint> joints = goat ? std::vector<Joint>(std::begin(kGoat), std::end(kGoat))
                                     : std::vector<Joint>(std::begin(kFigure), std::end(kFigure));
    if (d.connector)
        joints.push_back(kGunConnector);
    FILE* f = std::fopen(outPath, "wb");
    if (!f)
    {
        std::fprintf(stderr, "animwrite: cannot write %s\n", outPath);
        return 1;
    }
    std::fprintf(f, "Header 1\r\nTracks %d\r\n", int(joints.size()));
    std::fprintf(f, "BoundsData {\r\nCount %d\r\nBoundsInfo {\r\n", d.frames);
    for (int i = 0; i < d.frames; ++i)
    {
        const float p = float(i) / float(d.frames);
        const float travel = d.motion == "walk" ? 120.0f * p : 0.0f;
        float top = d.motion == "death" ? 185.0f - 150.0f * (p < 0.6f ? p / 0.6f : 1.0f) : 185.0f;
        if (d.motion == "kneel" || d.motion == "kneelwalk")
            top = 145.0f;
        else if (d.motion == "prone" || d.motion == "crawl")
            top = 45.0f;
        else if (d.motion == "getdown")
            top = 185.0f - 140.0f * p;
        else if (d.motion == "seated" || d.motion == "driving" || d.motion == "gunner")
            top = 105.0f;
        else if (d.motion == "helpmefront" || d.motion == "helpmeback")
            top = 45.0f;
        else if (IsClimb(d.motion))
            top = 185.0f + std::max(0.0f, d.from[1]);
        else if (goat)
            top = d.motion == "goatdeath" ? 110.0f - 70.0f * (p < 0.6f ? p / 0.6f : 1.0f) : 110.0f;
        // A goat is longer than it is wide.
        const float depth = goat ? 70.0f : 40.0f;
        // A climb reaches from the seat to the spot beside it.
        const float wide = IsClimb(d.motion) ? std::fabs(d.from[0]) : 0.0f;
        const float deep = IsClimb(d.motion) ? std::fabs(d.from[2]) : 0.0f;
        std::fprintf(f, "Frame %d\r\nMin %.3f %.3f %.3f\r\n%.3f %.3f %.3f\r\nDummy 0\r\n", i, -40.0f - wide,
                     std::min(0.0f, d.from[1]), travel - depth - deep, 40.0f + wide, top,
                     travel + depth + deep);
        std::fprintf(f, "Centre %.3f %.3f %.3f\r\nRadius %.3f\r\n", 0.0f, top * 0.5f, travel, top * 0.6f);
    }
    std::fprintf(f, "}\r\n}\r\n");
    for (const Joint& j : joints)
    {
        std::fprintf(f, "Track {\r\nName \"%s\"\r\nParent \"%s\"\r\nKeys %d\r\nFps %d\r\nPRSInfo {\r\n",
                     j.name, j.parent, d.frames, d.fps);
        for (int i = 0; i < d.frames; ++i)
        {
            float px, py, pz;
            Quat q;
            if (IsClimb(d.motion))
            {
                // A climb ends exactly in the pose the next action starts from.
                px = j.x;
                py = j.y;
                pz = j.z;
                q = {0.0f, 0.0f, 0.0f, 1.0f};
                ClimbPose(d, j.name, d.frames > 1 ? float(i) / float(d.frames - 1) : 1.0f, px, py, pz, q);
            }
            else
                Pose(d.motion, j, float(i) / float(d.frames), px, py, pz, q);
            std::fprintf(f, "Pos %.4f %.4f %.4f Rot 0 0 0 Scl 1 1 1 Quat %.6f %.6f %.6f %.6f\r\n", px, py, pz,
                         q.x, q.y, q.z, q.w);
        }
        std::fprintf(f, "}\r\n}\r\n");
    }
    if (std::fclose(f) != 0)
        return 1;
    std::string eventPath = outPath;
    size_t dot = eventPath.find_last_of('.');
    eventPath = (dot == std::string::npos ? eventPath : eventPath.substr(0, dot)) + ".aed";
    FILE* e = std::fopen(eventPath.c_str(), "wb");
    if (!e)
    {
        std::fprintf(stderr, "animwrite: cannot write %s\n", eventPath.c_str());
        return 1;
    }
    std::fprintf(e, "1\r\n%d\r\n%d\r\n", d.timeMode, int(d.events.size()));
    for (const Event& ev : d.events)
    {
        if (ev.kind == 1)
            std::fprintf(e, "%d %.4f %.4f %.4f %.4f\r\n", ev.kind, ev.time, ev.x, ev.y, ev.z);
        else
            std::fprintf(e, "%d %.4f\r\n", ev.kind, ev.time);
    }
    return std::fclose(e) == 0 ? 0 : 1;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, n);
        std::fclose(f);
    }
    return text;
}

// The binary form of the written animation and its events (".prb" beside
// it), as the game's reader makes it from the text: the pack holds it, so
// the game never writes it there.
int WriteBinaryForm(const char* prsPath)
{
    std::string base = prsPath;
    const size_t dot = base.find_last_of('.');
    base = dot == std::string::npos ? base : base.substr(0, dot);
    std::string text = ReadText(prsPath);
    std::string events = ReadText(base + ".aed");
    CAnim anim;
    if (text.empty() || !anim.ParseText(text.data(), prsPath) ||
        (!events.empty() && !anim.ReadAnimEventsText(events.data())))
    {
        std::fprintf(stderr, "animwrite: %s cannot be read back\n", prsPath);
        return 1;
    }
    const std::string binary = base + ".prb";
    if (!anim.WriteBinary(binary.c_str()))
    {
        std::fprintf(stderr, "animwrite: cannot write %s\n", binary.c_str());
        return 1;
    }
    return 0;
}

struct KanKey
{
    unsigned flags = 0x2;
    float time = 0.0f, duration = 1.0f;
    float angles[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
};

struct KanTrack
{
    std::string name;
    unsigned flags = 0;
    float delayMin = -1.0f, delayMax = -1.0f;
    std::vector<std::string> channels;
    std::vector<KanKey> keys;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    StoreLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

void PutF32(std::vector<uint8_t>& out, float v)
{
    uint8_t b[4];
    StoreLEFloat(b, v);
    out.insert(out.end(), b, b + 4);
}

void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    char field[64] = {};
    std::strncpy(field, name.c_str(), sizeof(field) - 1);
    out.insert(out.end(), field, field + sizeof(field));
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, uint32_t size)
{
    out.insert(out.end(), tag, tag + 4);
    PutU32(out, size);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int WriteKan(const std::string& animName, const std::vector<KanTrack>& tracks, const char* outPath)
{
    std::vector<uint8_t> out;
    PutChunk(out, "KANM", 0);
    PutName(out, animName);
    PutU32(out, HashStringNoCase(animName.c_str()));
    PutU32(out, uint32_t(tracks.size()));
    for (const KanTrack& t : tracks)
    {
        PutChunk(out, "KTRK", 0);
        PutName(out, t.name);
        PutU32(out, t.flags);
        PutF32(out, t.delayMin);
        PutF32(out, t.delayMax);
        PutU32(out, HashStringNoCase(t.name.c_str()));
        PutU32(out, uint32_t(t.keys.size()));
        PutU32(out, uint32_t(t.channels.size()));
        for (const std::string& c : t.channels)
            PutU32(out, HashString(Upper(c).c_str()));
        for (const std::string& c : t.channels)
            PutName(out, c);
        for (const KanKey& k : t.keys)
        {
            PutChunk(out, "KKEY", 92);
            PutU32(out, k.flags);
            PutU32(out, 0);
            const float curve[6] = {0.4f, 0.6f, 0.3f, 0.3f, 0.3f, 0.3f};
            for (float v : curve)
                PutF32(out, v);
            PutF32(out, k.time);
            PutF32(out, k.duration);
            for (float v : k.angles)
                PutF32(out, v);
            for (int i = 0; i < 4; ++i)
                PutF32(out, 0.0f);
            for (float v : k.position)
                PutF32(out, v);
            for (int i = 0; i < 3; ++i)
                PutF32(out, 1.0f);
        }
    }
    FILE* f = std::fopen(outPath, "wb");
    if (!f)
    {
        std::fprintf(stderr, "animwrite: cannot write %s\n", outPath);
        return 1;
    }
    const bool whole = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && whole ? 0 : 1;
}

std::string Stem(const char* path)
{
    std::string s = path;
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    size_t dot = s.find_last_of('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

int Fail(const char* source, int line, const char* what)
{
    std::fprintf(stderr, "animwrite: %s:%d: %s\n", source, line, what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: animwrite description.animdesc|description.kandesc output\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in)
    {
        std::fprintf(stderr, "animwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    const bool kan = std::strstr(argv[1], ".kandesc") != nullptr;
    AnimDesc anim;
    std::vector<KanTrack> tracks;
    char line[512];
    int number = 0;
    while (std::fgets(line, sizeof(line), in))
    {
        ++number;
        if (char* hash = std::strchr(line, '#'))
            *hash = 0;
        char word[64] = {};
        if (std::sscanf(line, "%63s", word) != 1)
            continue;
        const char* rest = line + (std::strstr(line, word) - line) + std::strlen(word);
        if (!kan && std::strcmp(word, "motion") == 0)
        {
            char m[64] = {};
            static const char* const MOTIONS[] = {
                "walk",      "idle",       "death",       "march",       "run",          "runlow",
                "walkback",  "strafeleft", "straferight", "leanleft",    "leanright",    "kneel",
                "kneelwalk", "prone",      "crawl",       "getdown",     "fall",         "land",
                "turnleft",  "turnright",  "kick",        "signalstop",  "signalfollow", "signallock",
                "seated",    "driving",    "gunner",      "helpmefront", "helpmeback",   "goatstand",
                "goatgraze", "goatwalk",   "goatdeath",   "embark",      "disembark"};
            const bool read = std::sscanf(rest, "%63s", m) == 1;
            bool known = false;
            for (const char* motion : MOTIONS)
                known = known || std::strcmp(m, motion) == 0;
            if (!read || !known)
                return Fail(argv[1], number, "motion is not one of the motions animwrite makes");
            anim.motion = m;
        }
        else if (!kan && std::strcmp(word, "frames") == 0)
        {
            if (std::sscanf(rest, "%d", &anim.frames) != 1 || anim.frames < 1 || anim.frames > 65535)
                return Fail(argv[1], number, "frames is 1..65535");
        }
        else if (!kan && std::strcmp(word, "fps") == 0)
        {
            if (std::sscanf(rest, "%d", &anim.fps) != 1 || anim.fps < 1 || anim.fps > 65535)
                return Fail(argv[1], number, "fps is 1..65535");
        }
        else if (!kan && std::strcmp(word, "connector") == 0)
            anim.connector = 1;
        else if (!kan && std::strcmp(word, "from") == 0)
        {
            if (std::sscanf(rest, "%f %f %f", &anim.from[0], &anim.from[1], &anim.from[2]) != 3)
                return Fail(argv[1], number, "from X Y Z");
        }
        else if (!kan && std::strcmp(word, "seat") == 0)
        {
            char pose[64] = {};
            if (std::sscanf(rest, "%63s", pose) != 1 ||
                (std::strcmp(pose, "seated") != 0 && std::strcmp(pose, "driving") != 0))
                return Fail(argv[1], number, "seat is seated or driving");
            anim.seat = pose;
        }
        else if (!kan && std::strcmp(word, "timemode") == 0)
            std::sscanf(rest, "%d", &anim.timeMode);
        else if (!kan && std::strcmp(word, "event") == 0)
        {
            Event e{0, 0.0f, 0.0f, 0.0f, 0.0f};
            if (std::sscanf(rest, "%d %f %f %f %f", &e.kind, &e.time, &e.x, &e.y, &e.z) < 2)
                return Fail(argv[1], number, "event KIND TIME [X Y Z]");
            anim.events.push_back(e);
        }
        else if (kan && std::strcmp(word, "track") == 0)
        {
            KanTrack t;
            char name[64] = {};
            if (std::sscanf(rest, "%63s %x %f %f", name, &t.flags, &t.delayMin, &t.delayMax) != 4)
                return Fail(argv[1], number, "track NAME FLAGS MIN MAX");
            t.name = name;
            tracks.push_back(t);
        }
        else if (kan && std::strcmp(word, "channel") == 0)
        {
            if (tracks.empty())
                return Fail(argv[1], number, "channel before any track");
            std::string joint = rest;
            while (!joint.empty() && std::isspace(static_cast<unsigned char>(joint.front())))
                joint.erase(joint.begin());
            while (!joint.empty() && std::isspace(static_cast<unsigned char>(joint.back())))
                joint.pop_back();
            tracks.back().channels.push_back(joint);
        }
        else if (kan && std::strcmp(word, "key") == 0)
        {
            if (tracks.empty())
                return Fail(argv[1], number, "key before any track");
            KanKey k;
            int got =
                std::sscanf(rest, "%x %f %f %f %f %f %f %f %f", &k.flags, &k.time, &k.duration, &k.angles[0],
                            &k.angles[1], &k.angles[2], &k.position[0], &k.position[1], &k.position[2]);
            if (got < 6)
                return Fail(argv[1], number, "key FLAGS TIME DURATION AX AY AZ [PX PY PZ]");
            tracks.back().keys.push_back(k);
        }
        else
            return Fail(argv[1], number, "unknown keyword");
    }
    std::fclose(in);
    if (kan)
        return WriteKan(Stem(argv[2]), tracks, argv[2]);
    return WriteAnimation(anim, argv[2]) != 0 ? 1 : WriteBinaryForm(argv[2]);
}

// Getting into the demo level's parked jeep and out of it again through the
// seats' own animations: the jeep's type loads them as the level starts
// (unless the level script declines them), ACTION at the driver's door plays
// the climb into his seat before he takes the wheel, and once it stands he
// climbs out at his door; with no room to stand at his door he is seated at
// once.

#include "anim/AnimInstance.h"
#include "anim/AnimLayer.h"
#include "anim/AnimManager.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "game/stats/StatResources.h"
#include "records/StatRecords.h"
#include "support/LogCapture.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/world/SoldierActions.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

// The hips: the figure's root joint, which carries the climb across.
constexpr int32_t HIPS = 0;

class DemoEmbark : public PlayedDemoLevelTest
{
protected:
    DemoEmbark() : PlayedDemoLevelTest("demoembark") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
        ASSERT_NE(jeep, nullptr);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        // The jeep comes to rest on its wheels; the yard's cut-scene plays the
        // first time he enters the yard.
        Frames(100);
        rifleman->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
        Frames(120);
    }
    FVEC3 Exit(int32_t seat)
    {
        FVEC3 at;
        EXPECT_EQ(jeep->GetSeatPosition(&at, seat, 1), 1) << seat;
        return at;
    }
    static float Across(const FVEC3& a, const FVEC3& b) { return Length(FVEC3(a.x - b.x, 0.0f, a.z - b.z)); }
    FVEC3 Hips()
    {
        FVEC3 at;
        rifleman->GetAnimInstance()->GetJointPosition(HIPS, at, 0);
        return at;
    }
    const CAnim* Playing()
    {
        CAnimInstance* body = rifleman->GetAnimInstance();
        return body && body->IsLayerPlaying(0) ? body->GetLayer(0)->m_pAnim : nullptr;
    }
    // He stands out from the driver's door, facing the jeep, and walks up
    // to it until the jeep is offered.
    void WalkUpToTheDriversDoor()
    {
        const FVEC3 exit = Exit(0);
        FVEC3 out = exit - jeep->GetPosition();
        out.y = 0.0f;
        out = Normalised(out);
        const FVEC3 at(exit.x + out.x * 250.0f, jeep->GetPosition().y - 60.0f, exit.z + out.z * 250.0f);
        rifleman->instance->SetPosition(at, 1);
        FVEC3 facing;
        GetAnglesBetweenPoints(jeep->GetPosition(), at, facing);
        rifleman->SetRotation(FVEC3(0.0f, facing.y, 0.0f));
        rifleman->FindZone();
        Frames(2);
        HeldKeys keys;
        for (int32_t frame = 0; frame < 30 && player->m_ContextAction != CONTEXT_BOARD; ++frame)
            keys.Frame({KEY_W});
        keys.Frame({});
        ASSERT_EQ(player->m_ContextAction, CONTEXT_BOARD) << "the jeep is offered";
    }
    // Frames until he is out of the action (at most the limit); how many,
    // and how near his hips came to the point on the way.
    int32_t FramesWhileIn(int32_t action, int32_t limit, const FVEC3& point, float& nearest)
    {
        int32_t frames = 0;
        nearest = Across(Hips(), point);
        for (; frames < limit && rifleman->action == action; ++frames)
        {
            Frames(1);
            nearest = std::min(nearest, Across(Hips(), point));
        }
        return frames;
    }

    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* rifleman = nullptr;
};

// What the level script answers when asked for a vehicle's crew animations,
// while a case runs.
int32_t s_CrewAnimationsAnswer = 1;
HLOLevelEventSender s_LevelEvents = nullptr;

int32_t AnswerCrewAnimations(int32_t code, int32_t* args)
{
    if (code != EVENT_QUERY_CREW_ANIMATIONS)
        return s_LevelEvents(code, args);
    args[0] = s_CrewAnimationsAnswer;
    return 1;
}

struct CrewAnimationsCase
{
    const char* what;
    int32_t answer;
    // A name the driver's seat's embark animation takes instead of its own.
    const char* driverEmbark;
    // The seats (of 8) that end with both animations.
    uint32_t loadedSeats;
    const char* logged;
};
} // namespace

// The jeep's record names an embark and a disembark animation for each of
// its four seats and none for the others: the level start loaded those, and
// no more. Loaded again with the script declining, nothing loads; with a
// name that names no file, that seat goes without and the log says so.
TEST_F(DemoEmbark, TheJeepsSeatsHaveTheAnimationsItsRecordNames)
{
    auto* record = const_cast<VehicleStats*>(jeep->GetVehicleStats());
    ASSERT_NE(record, nullptr);
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        const bool named = seat < 4;
        EXPECT_EQ(record->embarkAnimNames[seat][0] != 0, named) << seat;
        EXPECT_EQ(record->embarkAnims[seat] != nullptr, named) << "embark " << seat;
        EXPECT_EQ(record->disembarkAnims[seat] != nullptr, named) << "disembark " << seat;
    }
    // The pack's climbs, a second long and more.
    for (StatAnimation* climb : {record->embarkAnims[0], record->disembarkAnims[2]})
    {
        const auto* anim = reinterpret_cast<const CAnim*>(climb);
        ASSERT_NE(anim, nullptr);
        EXPECT_GE(float(anim->m_FrameCount) / anim->m_FramesPerSecond, 1.0f);
    }

    const VehicleStats kept = *record;
    s_LevelEvents = g_pfnHLOLevelEvent;
    for (const CrewAnimationsCase& c :
         {CrewAnimationsCase{"the script lets it", 1, nullptr, 0x0f, nullptr},
          CrewAnimationsCase{"the script declines", 0, nullptr, 0x00, nullptr},
          CrewAnimationsCase{"a file missing", 1, "NOSUCHCLIMB.prs", 0x0e,
                             "Unable to load embark animation NOSUCHCLIMB.prs"}})
    {
        for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
            record->embarkAnims[seat] = record->disembarkAnims[seat] = nullptr;
        if (c.driverEmbark)
            std::strcpy(record->embarkAnimNames[0], c.driverEmbark);
        s_CrewAnimationsAnswer = c.answer;
        g_pfnHLOLevelEvent = AnswerCrewAnimations;
        LogCapture log;
        jeep->LoadCrewAnimations();
        g_pfnHLOLevelEvent = s_LevelEvents;
        for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
        {
            const bool loaded = (c.loadedSeats >> seat) & 1;
            EXPECT_EQ(record->embarkAnims[seat] != nullptr, loaded) << c.what << ": embark " << seat;
            EXPECT_EQ(record->disembarkAnims[seat] != nullptr, loaded || (c.driverEmbark && seat == 0))
                << c.what << ": disembark " << seat;
        }
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
        else
            EXPECT_EQ(log.Complaints(), "") << c.what;
        std::strcpy(record->embarkAnimNames[0], kept.embarkAnimNames[0]);
    }
    *record = kept;
}

// When the level's models are resolved, the script is asked about each
// vehicle type once, however many vehicles of the type the level holds.
TEST_F(DemoEmbark, TheScriptIsAskedOnceForEachVehicleType)
{
    static std::vector<int32_t> s_Asked;
    std::set<const VehicleStats*> types;
    int32_t vehicles = 0;
    for (int32_t side = 0; side < 3; ++side)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_VEHICLE); object; object = object->next)
        {
            types.insert(static_cast<CHLOVehicle*>(object)->GetVehicleStats());
            ++vehicles;
        }
    ASSERT_GT(vehicles, int32_t(types.size())) << "the demo has two jeeps";
    s_Asked.clear();
    s_LevelEvents = g_pfnHLOLevelEvent;
    g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
    {
        if (code == EVENT_QUERY_CREW_ANIMATIONS)
            s_Asked.push_back(args[1]);
        return s_LevelEvents(code, args);
    };
    resolveStatModels();
    g_pfnHLOLevelEvent = s_LevelEvents;
    std::set<const VehicleStats*> asked;
    for (const int32_t id : s_Asked)
    {
        auto* vehicle = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(id));
        ASSERT_NE(vehicle, nullptr);
        EXPECT_TRUE(asked.insert(vehicle->GetVehicleStats()).second) << "asked twice for the type of " << id;
    }
    for (const VehicleStats* type : types)
        EXPECT_EQ(asked.count(type), 1u) << (type ? type->name : "no record");
    EXPECT_NE(jeep->GetVehicleStats()->embarkAnims[0], nullptr) << "the climbs are loaded again";
}

// ACTION at the driver's door: he climbs in (the driver's embark animation,
// starting from where he stood beside the door) and only when it has played
// does he take the wheel in the driver's pose. The jeep stands, so ACTION
// lets him out again: he climbs out from his seat through the driver's
// disembark animation and stands at his door once it has played.
TEST_F(DemoEmbark, ThePlayerClimbsInAtTheDriversDoorAndOutAgain)
{
    ASSERT_NO_FATAL_FAILURE(WalkUpToTheDriversDoor());
    const auto* record = jeep->GetVehicleStats();
    const auto* climbIn = reinterpret_cast<const CAnim*>(record->embarkAnims[0]);
    const auto* climbOut = reinterpret_cast<const CAnim*>(record->disembarkAnims[0]);
    ASSERT_NE(climbIn, nullptr);
    ASSERT_NE(climbOut, nullptr);
    const FVEC3 door = Exit(0);
    Tap(KEY_E);
    ASSERT_EQ(rifleman->vehicle, jeep);
    EXPECT_EQ(rifleman->IsVehicleDriver(), 1);
    Frames(1);
    ASSERT_EQ(rifleman->action, ACTION_EMBARKING) << "climbing in";
    EXPECT_EQ(Playing(), climbIn);
    // The climb plays to its end before he is seated.
    const float seconds = float(climbIn->m_FrameCount) / climbIn->m_FramesPerSecond;
    float nearest = 0.0f;
    const int32_t climbing = FramesWhileIn(ACTION_EMBARKING, 200, door, nearest);
    EXPECT_GE(climbing, int32_t(seconds / 0.04f) - 4) << "the climb is not cut short";
    EXPECT_LT(nearest, 30.0f) << "from beside his door";
    ASSERT_EQ(rifleman->action, ACTION_DRIVE) << "at the wheel once he is in";
    Frames(2);
    EXPECT_EQ(Playing(), g_pAnimManager->AddAnimation("data\\Characters\\Anims\\Driving.prs"));
    FVEC3 seat;
    CAnimInstance* model = dynamic_cast<CAnimInstance*>(jeep->instance);
    ASSERT_NE(model, nullptr);
    const int32_t connector = model->FindConnector(record->seatConnectorKeys[0]);
    ASSERT_GE(connector, 0);
    seat = model->UseConnector(connector)->GetTranslation();
    EXPECT_LT(Across(Hips(), seat), 40.0f) << "in his seat";

    ASSERT_EQ(jeep->IsMoving(), 0);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE);
    Tap(KEY_E);
    ASSERT_EQ(rifleman->action, ACTION_DISEMBARKING) << "climbing out";
    EXPECT_EQ(rifleman->vehicle, jeep) << "aboard until he is out";
    Frames(1);
    EXPECT_EQ(Playing(), climbOut);
    FramesWhileIn(ACTION_DISEMBARKING, 200, seat, nearest);
    EXPECT_LT(nearest, 30.0f) << "from his seat";
    EXPECT_EQ(rifleman->vehicle, nullptr) << "out once the climb has played";
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), -1);
    EXPECT_LT(Across(rifleman->GetPosition(), door), 40.0f) << "at his own door";
    Frames(2);
    EXPECT_LT(Across(Hips(), door), 40.0f) << "standing at his door";
}

// The jeep's driver's door, shut along the body's flank, swings out at the
// start of his climb, its far edge towards his exit (as far as
// it turns before the climb's eighth frame shuts it), and shuts again
// behind him before he takes the wheel; the passenger's door on the
// other flank stays shut. The same on his way out.
TEST_F(DemoEmbark, TheDriversDoorOpensForHisClimbAndShutsBehindHim)
{
    ASSERT_NO_FATAL_FAILURE(WalkUpToTheDriversDoor());
    const FVEC3 door = Exit(0);
    ASSERT_EQ(jeep->GetDoorCount(), 2);
    // How far each door's far edge (80 behind its hinge) stands from the
    // driver's exit.
    const auto edgesFromExit = [&]
    {
        std::vector<float> away;
        for (int32_t i = 0; i < 2; ++i)
        {
            FVEC3 edge;
            jeep->partModels[i]->TransformPoint(FVEC3(0.0f, 0.0f, -80.0f), edge);
            away.push_back(Across(edge, door));
        }
        return away;
    };
    const std::vector<float> shut = edgesFromExit();
    const int32_t drivers = shut[0] < shut[1] ? 0 : 1;
    EXPECT_GT(shut[drivers], 60.0f) << "shut along the flank";
    for (const int32_t action : {ACTION_EMBARKING, ACTION_DISEMBARKING})
    {
        Tap(KEY_E);
        float widest = 1e9f;
        float passengers = 1e9f;
        for (int32_t frame = 0; frame < 200 && (frame == 0 || rifleman->action == action); ++frame)
        {
            Frames(1);
            const std::vector<float> now = edgesFromExit();
            widest = std::min(widest, now[drivers]);
            passengers = std::min(passengers, now[1 - drivers]);
        }
        EXPECT_LT(widest, shut[drivers] - 25.0f) << action << ": the driver's door swings out towards his exit";
        EXPECT_GT(passengers, shut[1 - drivers] - 5.0f) << action << ": the passenger's door stays shut";
        Frames(50);
        EXPECT_NEAR(edgesFromExit()[drivers], shut[drivers], 5.0f) << action << ": shut again behind him";
        ASSERT_EQ(rifleman->action, action == ACTION_EMBARKING ? ACTION_DRIVE : rifleman->action);
    }
    EXPECT_EQ(rifleman->vehicle, nullptr);
}

// With the jeep's middle in the yard's rock there is no room to stand at his
// door: boarding there seats him at once; in the open he climbs in.
TEST_F(DemoEmbark, WithNoRoomAtHisDoorHeIsSeatedAtOnce)
{
    const FVEC3 free = jeep->GetPosition();
    FVEC3 turned;
    jeep->GetRotation(turned);
    struct Place
    {
        const char* what;
        bool againstTheRock;
        int32_t atOnce;
        int32_t action;
    };
    for (const Place& place :
         {Place{"in the open", false, 0, ACTION_EMBARKING}, Place{"against the rock", true, 1, ACTION_DRIVE}})
    {
        if (place.againstTheRock)
        {
            jeep->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
            jeep->instance->SetPosition(FVEC3(865.0f, 20.0f, -1075.0f), 1);
        }
        else
        {
            jeep->SetRotation(turned);
            jeep->instance->SetPosition(free, 1);
        }
        rifleman->instance->SetPosition(Exit(0), 1);
        rifleman->FindZone();
        ASSERT_EQ(rifleman->EnterVehicle(jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1) << place.what;
        EXPECT_EQ(rifleman->action, place.action) << place.what;
        EXPECT_EQ(rifleman->NeedsEmbarkAtOnce(), place.atOnce) << place.what;
        // Out again where there is room.
        jeep->SetRotation(turned);
        jeep->instance->SetPosition(free, 1);
        ASSERT_EQ(rifleman->ExitVehicle(0, 0, 1), 1) << place.what;
    }
}

// Standing at the driver's door, he climbs in from where he stands: the
// climb shows its first frame, beside the door, at once, rather than first
// gliding out there from the seat he is already linked to; it ends in the
// seat. Out again, the climb starts in the seat and ends at his door, where
// he then stands.
TEST_F(DemoEmbark, TheClimbsStartWhereHeIsAndEndWhereHeGoes)
{
    // The opponents leave play: nobody shoots him out of the jeep.
    std::vector<CHLO*> opponents;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                       [&](CHLO* object)
                                       {
                                           if (object->side != 0)
                                               opponents.push_back(object);
                                       });
    for (CHLO* soldier : opponents)
        soldier->SetActive(0);
    // He walks up to the door from beside it, facing the jeep, and stops there.
    const FVEC3 door = Exit(0);
    FVEC3 out = door - jeep->GetPosition();
    out.y = 0.0f;
    out = Normalised(out);
    rifleman->instance->SetPosition(FVEC3(door.x + out.x * 120.0f, 0.0f, door.z + out.z * 120.0f), 1);
    FVEC3 facing;
    GetAnglesBetweenPoints(jeep->GetPosition(), rifleman->GetPosition(), facing);
    rifleman->SetRotation(FVEC3(0.0f, facing.y, 0.0f));
    rifleman->FindZone();
    Frames(2);
    {
        HeldKeys keys;
        for (int32_t frame = 0; frame < 60 && Across(rifleman->GetPosition(), door) > 10.0f; ++frame)
            keys.Frame({KEY_W});
        keys.Frame({});
    }
    Frames(25);
    ASSERT_LT(Across(rifleman->GetPosition(), door), 30.0f) << "at the door";
    ASSERT_EQ(player->m_ContextAction, CONTEXT_BOARD) << "the jeep is offered";
    const FVEC3 stood = Hips();
    CAnimInstance* model = dynamic_cast<CAnimInstance*>(jeep->instance);
    ASSERT_NE(model, nullptr);
    const int32_t connector = model->FindConnector(jeep->GetVehicleStats()->seatConnectorKeys[0]);
    ASSERT_GE(connector, 0);
    const FVEC3 seat = model->UseConnector(connector)->GetTranslation();

    // Where the hips were drawn over the climb's first fifth of a second
    // (before he moves off) and in its last frame (before the action that
    // follows it).
    struct Climb
    {
        float farthestAtFirst = 0.0f;
        FVEC3 last;
    };
    auto climb = [this](int32_t action, const FVEC3& from)
    {
        Climb c;
        for (int32_t frame = 0; frame < 200 && (frame < 2 || rifleman->action == action); ++frame)
        {
            Play(frame == 0   ? InputFrame{{KEY_E}, {}}
                 : frame == 1 ? InputFrame{{}, {KEY_E}}
                              : InputFrame{{}, {}});
            if (rifleman->action != action)
                continue;
            c.last = Hips();
            if (frame < 5)
                c.farthestAtFirst = std::max(c.farthestAtFirst, Length(c.last - from));
        }
        return c;
    };

    const Climb in = climb(ACTION_EMBARKING, stood);
    EXPECT_LT(in.farthestAtFirst, 25.0f) << "the climb in begins where he stood";
    EXPECT_LT(Across(in.last, seat), 30.0f) << "its last frame in the seat";
    ASSERT_EQ(rifleman->action, ACTION_DRIVE);
    // Out again as soon as ACTION offers it.
    for (int32_t frame = 0; frame < 100 && player->m_ContextAction != CONTEXT_LEAVE_VEHICLE; ++frame)
        Frames(1);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE);
    const FVEC3 sat = Hips();
    const Climb outOfIt = climb(ACTION_DISEMBARKING, sat);
    EXPECT_LT(outOfIt.farthestAtFirst, 25.0f) << "the climb out begins where he sat";
    EXPECT_LT(Across(outOfIt.last, door), 30.0f) << "its last frame at his door";
    ASSERT_EQ(rifleman->vehicle, nullptr);
    float farthest = 0.0f;
    for (int32_t frame = 0; frame < 12; ++frame, Frames(1))
        farthest = std::max(farthest, Length(Hips() - outOfIt.last));
    EXPECT_LT(farthest, 25.0f) << "standing at his door once he is out";
}

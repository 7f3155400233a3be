// The vehicles' cost in the dynamics step, each as a fraction of a 16.7 ms
// frame calibrated in the same run: 8 jeeps driving in circles against 8
// plain boxes of the jeep's chassis, 4 tanks pivoting against 4 jeeps, and
// 100 aircraft (50 helicopters, 50 planes) flying. Goal for every scene: under
// 10% of the frame.

#include "Tessaro3/Base/MemoryTracker.h"
#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/SimpleDynObject.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "world/env/EnvInstance.h"

#include "bench/FrameFraction.h"
#include "tests/support/files/VehicleRecords.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Puts groups of jeeps, plain boxes, tanks or aircraft through the dynamics manager and reports
// the mean processor time of one step as a fraction of a frame. Each benchmark passes a kind and a
// count to RunScene, which builds a Scene, times its Step calls and lets the destructor take the
// world down. The scenes share the global dynamics manager and the ground triangle source, so one
// must be gone before the next is built.
enum class Kind
{
    Jeeps,
    Boxes,
    Tanks,
    // Built by the constructor's final else, so a new kind without a branch of its own would also
    // come out as aircraft.
    Aircraft,
};

struct Scene
{
    // Held through pointers so that growing the vector moves no instance: the dynamics objects and
    // their records are given raw addresses into it.
    std::vector<std::unique_ptr<CEnvInstance>> instances;
    std::vector<TrackedPtr<CWheeledDynObject>> jeeps;
    std::vector<TrackedPtr<CTankDynObject>> tanks;
    std::vector<TrackedPtr<CSimpleDynObject>> boxes;
    std::vector<TrackedPtr<CHeliDynamics>> helis;
    std::vector<TrackedPtr<CPlaneDynamics>> planes;
    // The time handed to the manager. It only moves forward, by 16 a step.
    uint32_t now = 1000;

    CEnvInstance* NewInstance(const FVEC3& position)
    {
        instances.push_back(std::make_unique<CEnvInstance>());
        instances.back()->SetPosition(position, 0);
        return instances.back().get();
    }

    Scene(Kind kind, int count)
    {
        // release() gives the manager to the raw global, so no smart pointer frees it; the
        // destructor does.
        g_pDynamicsManager =
            TrackedNew<CDynamicsManager>("VehicleBench", MEMCAT_DEFAULT, 300, 300, 300).release();
        RegisterBodyMaterials();
        SetEnvTriangleSource(&kVehicleGround);
        for (int i = 0; i < count; ++i)
        {
            // Four columns, 1500 apart, rows filled in order: object 5 is in column 1 of row 1, at
            // x = -750 and z = -750.
            const FVEC3 at(float(i % 4) * 1500.0f - 2250.0f, 80.0f, float(i / 4) * 1500.0f - 2250.0f);
            if (kind == Kind::Jeeps)
            {
                // A fresh record for each jeep, because its wheels are pointed at instances of
                // their own, apart from the body's.
                WheeledVehicleDynData record = JeepRecord();
                for (int w = 0; w < record.wheelCount; ++w)
                    record.wheels[w].instance = NewInstance(at);
                jeeps.push_back(TrackedNew<CWheeledDynObject>("VehicleBench", MEMCAT_DEFAULT));
                jeeps.back()->Init(at, FVEC3(0.0f, 90.0f, 0.0f), NewInstance(at), &record, 1);
                jeeps.back()->SetDriveInput(1.0f);
                // Constant drive and steer keep a jeep circling; odd and even ones turn opposite
                // ways.
                jeeps.back()->SetSteerInput(i % 2 ? 0.5f : -0.5f);
                g_pDynamicsManager->AddObject(jeeps.back().get());
            }
            else if (kind == Kind::Tanks)
            {
                TrackedVehicleDynData record = TankRecord();
                for (int w = 0; w < record.roadWheelCount; ++w)
                    record.roadWheels[w].instance = NewInstance(at);
                // Each track needs an instance too, so a tank uses its road wheel count plus
                // three, the body included.
                record.leftTrack = NewInstance(at);
                record.rightTrack = NewInstance(at);
                tanks.push_back(TrackedNew<CTankDynObject>("VehicleBench", MEMCAT_DEFAULT));
                tanks.back()->Init(at, FVEC3(0.0f, 90.0f, 0.0f), NewInstance(at), &record);
                // Equal and opposite inputs turn the tank on the spot.
                tanks.back()->SetTrackInputs(1.0f, -1.0f);
                g_pDynamicsManager->AddObject(tanks.back().get());
            }
            else if (kind == Kind::Boxes)
            {
                // A plain box of the jeep's chassis and mass.
                SimpleDynData record{};
                record.mass = 60.0f;
                record.worldFriction = 1.0f;
                record.inertiaBox[0] = 160.0f;
                record.inertiaBox[1] = 80.0f;
                record.inertiaBox[2] = 350.0f;
                record.uprightAngle = -1.0f;
                record.modelKind = 2;
                record.boxEdges[0] = 160.0f;
                record.boxEdges[1] = 50.0f;
                record.boxEdges[2] = 350.0f;
                boxes.push_back(TrackedNew<CSimpleDynObject>("VehicleBench", MEMCAT_DEFAULT));
                boxes.back()->Init(at, FVEC3(0.0f, 90.0f, 0.0f), NewInstance(at), &record);
                g_pDynamicsManager->AddObject(boxes.back().get());
            }
            else
            {
                // The grid place is kept but raised well above the ground, 10 higher for each
                // aircraft: 3000 for the first of 100, 3990 for the last.
                const FVEC3 high(at.x, 3000.0f + float(i) * 10.0f, at.z);
                // Odd indices become helicopters and even ones planes, so an even count splits in
                // halves.
                if (i % 2)
                {
                    HeliDynData record{};
                    record.forwardSpeedLimit = 1500.0f;
                    record.verticalSpeedLimit = 400.0f;
                    record.pitchLimit = 20.0f;
                    record.rollLimit = 30.0f;
                    helis.push_back(TrackedNew<CHeliDynamics>("VehicleBench", MEMCAT_DEFAULT));
                    helis.back()->Init(high, FVEC3(0.0f, float(i * 7), 0.0f), NewInstance(high), &record,
                                       nullptr, -1, -1);
                    helis.back()->SetSpeedInput(0.7f, 0);
                    helis.back()->SetYawInput(0.3f);
                    g_pDynamicsManager->AddObject(helis.back().get());
                }
                else
                {
                    PlaneDynData record{};
                    record.speedLimit = 3000.0f;
                    record.climbLimit = 500.0f;
                    record.pitchLimit = 70.0f;
                    record.bankLimit = 45.0f;
                    planes.push_back(TrackedNew<CPlaneDynamics>("VehicleBench", MEMCAT_DEFAULT));
                    planes.back()->Init(high, FVEC3(0.0f, float(i * 7), 0.0f), NewInstance(high), &record,
                                        nullptr, -1);
                    planes.back()->SetSpeedInput(1.0f, 1);
                    planes.back()->SetYawInput(0.2f, 0);
                    g_pDynamicsManager->AddObject(planes.back().get());
                }
            }
        }
        // Untimed steps let the objects get past their start before measuring; they bring the
        // clock from 1000 to 1800.
        for (int i = 0; i < 50; ++i)
            Step();
    }
    ~Scene()
    {
        auto remove = [](auto& list)
        {
            // The manager was given raw pointers, so each object is taken out of it before clear()
            // destroys the object.
            for (auto& object : list)
                g_pDynamicsManager->RemoveObject(object.get());
            list.clear();
        };
        remove(jeeps);
        remove(tanks);
        remove(boxes);
        remove(helis);
        remove(planes);
        // Only after every list is emptied, since the removals above still go through the manager.
        TrackedDelete("VehicleBench", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
    }
    void Step()
    {
        // The boxes are kept sliding, as the jeeps keep driving.
        for (auto& box : boxes)
            box->ApplyForce(FVEC3(0.0f, 0.0f, 1.0f), 20.0f, nullptr);
        // Time must advance before the update, so that each call has a new interval of 16 to
        // simulate.
        now += 16;
        g_pDynamicsManager->UpdateAt(now);
    }
};

void RunScene(benchmark::State& state, Kind kind, int count)
{
    // Measured before the scene exists, in the same processor time as the steps, so the speed of
    // the machine largely cancels out of the ratio.
    const double frame = MeasureFrame(CalibrateFrame());
    Scene scene(kind, count);
    double total = 0.0;
    int64_t steps = 0;
    for (auto _ : state)
    {
        const double start = CpuSeconds();
        scene.Step();
        // Only the step is summed; building the scene and its first 50 steps stay outside.
        total += CpuSeconds() - start;
        ++steps;
    }
    // Mean seconds a step over seconds a frame: 0.5 ms against 16.7 ms gives about 0.03. With no
    // steps it reports 0 instead of dividing by zero.
    ReportGoal(state, "frame_fraction", steps ? total / double(steps) / frame : 0.0, GoalKind::AtMost, 0.10);
}

void BM_Step8Jeeps(benchmark::State& state)
{
    RunScene(state, Kind::Jeeps, 8);
}
// A fixed count keeps the library from rerunning the function to find one, which would rebuild the
// scene, and gives every run the same 4800 units of simulated time.
BENCHMARK(BM_Step8Jeeps)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Same count, grid and iterations as the eight jeeps, so the difference between the two is what
// the wheeled object adds to a plain body.
void BM_Step8ChassisBoxes(benchmark::State& state)
{
    RunScene(state, Kind::Boxes, 8);
}
BENCHMARK(BM_Step8ChassisBoxes)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_Step4Tanks(benchmark::State& state)
{
    RunScene(state, Kind::Tanks, 4);
}
BENCHMARK(BM_Step4Tanks)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Four jeeps rather than eight, to match the tanks' count.
void BM_Step4Jeeps(benchmark::State& state)
{
    RunScene(state, Kind::Jeeps, 4);
}
BENCHMARK(BM_Step4Jeeps)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_Step100Aircraft(benchmark::State& state)
{
    RunScene(state, Kind::Aircraft, 100);
}
BENCHMARK(BM_Step100Aircraft)->Unit(benchmark::kMicrosecond)->Iterations(300);
} // namespace

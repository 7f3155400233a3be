// A soldier's body in the world's line tests as he boards a vehicle and gets
// out of it: a rider is left out (the vehicle's own body stands for him), a
// soldier on foot again is struck by a line across him.

#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"
#include "world/CourseWorld.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
class GruntVehicleLineTests : public GruntWorldOn<course_world::CourseWorld>
{
protected:
    void SetUp() override
    {
        GruntWorldOn::SetUp();
        if (HasFatalFailure())
            return;
        // His body: a man-sized box standing on the floor at the origin.
        std::vector<FBSPBUILDTRIANGLE> triangles;
        AppendBoxTriangles(triangles, FVEC3(-20, 0, -20), FVEC3(20, 180, 20), 1);
        EvoLevelSpec level;
        level.objectName = "body";
        level.nodeName = "ROOT_OBJECT";
        level.boxMin = FVEC3(-20, 0, -20);
        level.boxMax = FVEC3(20, 180, 20);
        level.subtreeMin = level.boxMin;
        level.subtreeMax = level.boxMax;
        level.collision.push_back(MakeEvoTreeEntry(triangles, 0));
        const std::string path = m_Folder.Path() + "/body";
        std::ofstream(path + ".evo", std::ios::binary) << WriteEvoFile({level});
        CEnvObject* object = LoadEvoObjectFile(0, (path + ".pi2").c_str(), &m_Context, 7, 0);
        ASSERT_NE(object, nullptr);
        m_World->AddObject(object);
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->instance =
            m_World->CreateInstance("Body", object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        ASSERT_NE(soldier->instance, nullptr);
        soldier->SetAction(2);
    }
    void TearDown() override
    {
        if (soldier)
            soldier->vehicle = nullptr;
        GruntWorldOn::TearDown();
    }
    // Whether a line across him at chest height strikes his body.
    bool StruckAcross()
    {
        CollisionResult hit;
        const int32_t any = m_World->LineTestSimple(FVEC3(-200, 100, 0), FVEC3(200, 100, 0), &hit, 0);
        return any && hit.instance == soldier->instance;
    }
    CHLOGrunt* soldier = nullptr;
};
} // namespace

TEST_F(GruntVehicleLineTests, ARiderIsLeftOutOfLineTestsAndAManOnFootIsStruck)
{
    RecordingVehicle jeep;
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    EXPECT_FALSE(StruckAcross()) << "aboard";
    ASSERT_EQ(soldier->ExitVehicle(0, 0, 1), 1);
    ASSERT_EQ(soldier->vehicle, nullptr);
    EXPECT_TRUE(StruckAcross()) << "got out at once";

    // Through his leaving animation: still left out until its end puts him
    // on his feet.
    soldier->SetAction(2);
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    g_GruntRuleLinks.seatAnimation = [](CHLOGrunt*, int32_t value)
    { return value == 7 ? reinterpret_cast<const CAnim*>(uintptr_t(0x9000)) : nullptr; };
    ASSERT_EQ(soldier->ExitVehicle(0, 0, 0), 1);
    ASSERT_EQ(soldier->vehicle, &jeep);
    EXPECT_FALSE(StruckAcross()) << "climbing out";
    g_GruntRuleLinks.leaveVehicle(soldier);
    ASSERT_EQ(soldier->vehicle, nullptr);
    EXPECT_TRUE(StruckAcross()) << "got out through his leaving";
    g_GruntRuleLinks.seatAnimation = savedRuleLinks.seatAnimation;
    soldier->SetAction(2);

    // At a fixed mount (a searchlight) he stands in the open: struck aboard
    // and after.
    RecordingVehicle light(PROPULSION_SEARCHLIGHT);
    light.offeredKind = CREW_SEAT_WEAPON;
    ASSERT_EQ(soldier->EnterVehicle(&light, light.offeredKind, light.offeredSeat, 0, 0), 1);
    EXPECT_TRUE(StruckAcross()) << "at the searchlight";
    ASSERT_EQ(soldier->ExitVehicle(0, 0, 0), 1);
    EXPECT_TRUE(StruckAcross()) << "left the searchlight";
}

// Healed back to life on foot he is struck again; a wounded rider healed in
// his seat stays left out.
TEST_F(GruntVehicleLineTests, AManHealedBackToLifeIsStruckAndAHealedRiderIsNot)
{
    soldier->SetActive(1);
    soldier->damageFactor = 1.0f;
    soldier->flags &= ~HLOFLAG_NO_DAMAGE;
    soldier->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    soldier->ApplyHit(soldier->health + 1.0f, nullptr);
    ASSERT_LE(soldier->health, 0.0f);
    EXPECT_TRUE(StruckAcross()) << "down on foot";
    soldier->Heal(20.0f);
    ASSERT_GT(soldier->health, 0.0f);
    EXPECT_TRUE(StruckAcross()) << "healed on foot";

    RecordingVehicle jeep;
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    soldier->ApplyHit(5.0f, nullptr);
    soldier->Heal(5.0f);
    ASSERT_EQ(soldier->vehicle, &jeep);
    EXPECT_FALSE(StruckAcross()) << "healed in his seat";
}

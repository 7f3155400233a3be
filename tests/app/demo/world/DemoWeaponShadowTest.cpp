// A weapon model without a shadow object of its own casts the shadow its
// class is given ("Rifle_Shadow", "Pistol_Shadow"...): the level start finds
// the shadow object in the pack, gives its mesh the face records a shadow
// volume is built from, and hangs it on the model. The records let go of the
// models at the level's end, so that a level started after it (restarted, or
// afresh) hangs its own objects on the soldiers and on the models.

#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "support/LogCapture.h"
#include "support/demo/DemoLevelSession.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

namespace
{
class DemoWeaponShadow : public DemoLevelTestBase
{
protected:
    DemoWeaponShadow() : DemoLevelTestBase("weaponshadow", "Demo.dll") {}
    // Taken before the level starts (the fixture's set-up starts it).
    LogCapture log;

    // Every weapon of the level casts a shadow object, not its own mesh; the
    // records that looked the shadow up hang it on their models.
    void ExpectClassShadows(const char* start)
    {
        SCOPED_TRACE(start);
        DemoLevelSession::PlayFrames(2);
        EXPECT_FALSE(log.Contains("_Shadow")) << "every shadow object the weapon table names is in the pack:\n"
                                              << log.Complaints();
        int32_t given = 0;
        for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
        {
            const WeaponStats& weapon = g_WeaponStats[i];
            if (!weapon.model || !weapon.shadowName[0])
                continue;
            const CEnvObject* caster = weapon.model->FindShadowCaster();
            ASSERT_NE(caster, nullptr) << weapon.name;
            EXPECT_NE(caster, weapon.model) << weapon.name << " casts a shadow object, not its own mesh";
            if (!weapon.shadowModel)
                continue; // another record of the same model gave it the shadow
            ++given;
            EXPECT_EQ(weapon.model->m_pShadowLevel, weapon.shadowModel) << weapon.name;
            EXPECT_EQ(caster, weapon.shadowModel) << weapon.name;
            ASSERT_NE(weapon.shadowModel->m_pVBuffer, nullptr) << weapon.name;
            const CVertexBuffer* buffer = weapon.shadowModel->m_pVBuffer->GetFirstBuffer();
            ASSERT_NE(buffer, nullptr) << weapon.name;
            EXPECT_NE(buffer->GetShadowData(), nullptr) << weapon.name << ": its shadow has face records";
        }
        EXPECT_GT(given, 0) << "the level's weapons are given their class's shadow";
    }
};

TEST_F(DemoWeaponShadow, AWeaponWithoutAShadowOfItsOwnCastsItsClasssShadowAtEveryStart)
{
    ASSERT_FALSE(HasFatalFailure());
    ExpectClassShadows("first start");
    session.Restart();
    ASSERT_FALSE(HasFatalFailure());
    ExpectClassShadows("restart");
    session.Restart(false);
    ASSERT_FALSE(HasFatalFailure());
    ExpectClassShadows("new game of the level");
}

TEST(WeaponShadowRecords, TheLevelsEndLetsGoOfTheRecordsModels)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    DemoLevelSession session("weaponshadowend");
    session.Start("Demo.dll");
    ASSERT_FALSE(HasFatalFailure());
    int32_t resolved = 0;
    for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
        resolved += g_WeaponStats[i].model ? 1 : 0;
    ASSERT_GT(resolved, 0) << "the level start resolves its weapons' models";
    EndCurrentStage();
    for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
    {
        EXPECT_EQ(g_WeaponStats[i].model, nullptr) << g_WeaponStats[i].name;
        EXPECT_EQ(g_WeaponStats[i].shadowModel, nullptr) << g_WeaponStats[i].name;
    }
}
} // namespace

// A weapon model without a shadow object of its own casts the shadow its
// class is given ("Rifle_Shadow", "Pistol_Shadow"...): the level start finds
// the shadow object in the pack, gives its mesh the face records a shadow
// volume is built from, and hangs it on the model.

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
};

TEST_F(DemoWeaponShadow, AWeaponWithoutAShadowOfItsOwnCastsItsClasssShadow)
{
    DemoLevelSession::PlayFrames(1);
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
    EXPECT_GT(given, 0) << "the demo's placed weapons are given their class's shadow";
}
} // namespace

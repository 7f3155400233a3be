#pragma once
// The started demo level for tests that fire its weapons from muzzles they
// place: the mission does not end while the level plays, the player's narrow
// fire cone puts each round where aimed, no tracer goes with a soldier's
// shot, and the locale shows English, whatever the settings left. Soldier
// finds a soldier of the level by id; Decals counts the decals laid.

#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/memory/RingBuffer.h"
#include "render/lights/DecalManager.h"
#include "support/demo/DemoLevelSession.h"
#include "support/world/GivenMuzzle.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

class DemoShotsTestBase : public DemoLevelTestBase
{
protected:
    explicit DemoShotsTestBase(const std::string& tag, DemoDisplay display = DemoDisplay::Smallest,
                               DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase(tag, "Demo.env", display, pixels)
    {
    }
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ClearOption('u');
        SetOption('z', 1);
        muzzle.emplace();
        g_WeaponLinks.inLineOfFire = nullptr;
        language.emplace(0);
    }
    void TearDown() override
    {
        language.reset();
        muzzle.reset();
        ClearOption('z');
        DemoLevelTestBase::TearDown();
    }

    static CHLOGrunt* Soldier(HLOID id)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        EXPECT_TRUE(object && object->IsGrunt()) << id;
        return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
    }

    // The decals laid in the level.
    static int32_t Decals()
    {
        return g_pDecalManager->GetRing() ? g_pDecalManager->GetRing()->GetCount() : 0;
    }

    std::optional<GivenMuzzle> muzzle;
    std::optional<LanguageShown> language;
};

#pragma once
// The demo level's parked jeep come to rest on its wheels, and the player's
// rifleman moved out into the yard once the yard's cut-scene (which plays the
// first time he enters it) is over.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

inline void SettleTheParkedJeepWithTheRiflemanInTheYard(CHLOVehicle*& jeep, CHLOGrunt* rifleman)
{
    CHLO* object = g_pHLOManager->GetHLOByID(demo_ids::PARKED_JEEP);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type, uint32_t(HLOTYPE_VEHICLE));
    jeep = static_cast<CHLOVehicle*>(object);
    recorded_input::Frames(100);
    ASSERT_LT(jeep->GetBodySpeed(), 5.0f);
    rifleman->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
    recorded_input::Frames(120);
}

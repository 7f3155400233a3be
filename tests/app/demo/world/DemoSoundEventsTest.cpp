// The demo pack's sound banks carry the events the soldiers' fighting plays:
// the remarks and cries of every squad member's voice and the enemy's, the
// interface sounds of a vehicle bumping a soldier and a civilian killed, and
// the reload of the rifle and the pistol.

#include "Screens/MenuRegistry.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using DemoSoundEvents = DemoLevelIn<"demosoundevents">;

CSoundBank* BankOf(HLOID id)
{
    CHLO* object = g_pHLOManager->GetHLOByID(id);
    return object ? object->soundBank : nullptr;
}
} // namespace

TEST_F(DemoSoundEvents, TheBanksCarryTheEventsOfTheSoldiersFighting)
{
    ASSERT_NE(g_pSoundManager, nullptr);
    // The remarks (warning shout, under fire, man down, grenade and its quiet
    // line, take cover, hit, sighting, death and fire cries, friendly fire)
    // and the enemy's chatter.
    const std::vector<int32_t> voiceLines = {3,    101,  1157, 1662, 2005, 2160, 2471,
                                             2581, 2837, 3417, 3901, 3955, 4056};
    struct Voice
    {
        HLOID soldier;
        const char* who;
    };
    const Voice voices[] = {
        {401, "rifleman"}, {402, "sniper"}, {403, "heavy"}, {404, "engineer"}, {507, "enemy"}};
    for (const Voice& v : voices)
    {
        CSoundBank* bank = BankOf(v.soldier);
        ASSERT_NE(bank, nullptr) << v.who;
        for (int32_t line : voiceLines)
            EXPECT_EQ(g_pSoundManager->HasEvent(bank, SoundEventId(line)), 1) << v.who << " line " << line;
    }
    CSoundBank* interfaceBank = getInterfaceSoundBank();
    ASSERT_NE(interfaceBank, nullptr);
    for (int32_t event : {1467, 2052})
        EXPECT_EQ(g_pSoundManager->HasEvent(interfaceBank, SoundEventId(event)), 1) << "interface " << event;
    // The rifle and the pistol lying in room A: the shot and the reload.
    for (HLOID weapon : {HLOID(301), HLOID(302)})
    {
        CSoundBank* bank = BankOf(weapon);
        ASSERT_NE(bank, nullptr) << "weapon " << weapon;
        for (int32_t event : {0, 2})
            EXPECT_EQ(g_pSoundManager->HasEvent(bank, SoundEventId(event)), 1)
                << "weapon " << weapon << " event " << event;
    }
}

// The demo level script's staging, bound with the recording table standing
// in for the game: what its first frame asks for, and what its timed events
// ask for when the ring runs them.

#include "support/world/BoundDemoLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

namespace
{
// The slots the staging calls, as the script function table numbers them.
constexpr int32_t SLOT_UNIT_SET_ROTATION = 387;
constexpr int32_t SLOT_QUEUE_CAMERA_EVENT = 388;
constexpr int32_t SLOT_LOAD_ANIM = 391;
constexpr int32_t SLOT_REGION_PARTICLES = 407;
constexpr int32_t SLOT_PLAY_ANIM_ONCE = 481;
constexpr int32_t SLOT_RELOAD_WEAPON = 518;
constexpr int32_t SLOT_UNIT_ADD_LIGHT = 500;

class DemoStaging : public BoundDemoLibrary
{
protected:
    void SetUp() override
    {
        BoundDemoLibrary::SetUp();
        if (HasFatalFailure())
            return;
        Bind();
        if (HasFatalFailure())
            return;
        fake.Clear();
        callbacks->LevelUpdate();
    }
    // The callback the first frame queued with the delay.
    ScriptRingCallback Queued(double delay) const
    {
        for (const ScriptCall& call : fake.calls)
            if (call.slot == SLOT_QUEUE_CAMERA_EVENT && call.Float(3) == delay)
                return reinterpret_cast<ScriptRingCallback>(const_cast<void*>(call.Pointer(0)));
        return nullptr;
    }
};
} // namespace

TEST_F(DemoStaging, TheFirstFrameLightsTheCrateAndStartsTheSmoke)
{
    const ScriptCall* light = fake.Find(SLOT_UNIT_ADD_LIGHT);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Int(0), 206);
    EXPECT_EQ(light->Int(1), 14);
    const ScriptCall* smoke = fake.Find(SLOT_REGION_PARTICLES);
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->Int(0), 2) << "the yard";
    EXPECT_EQ(smoke->Int(1), 4000);
    EXPECT_EQ(smoke->Int(2), 40);
    // The smoke comes again: its event queues itself once more.
    ScriptRingCallback again = Queued(7000.0);
    ASSERT_NE(again, nullptr);
    fake.Clear();
    again(nullptr);
    EXPECT_EQ(fake.Count(SLOT_REGION_PARTICLES), 1u);
    EXPECT_EQ(Queued(7000.0), again);
}

// The newcomer turns and waves, and the lookout reloads, only while in play
// and alive.
TEST_F(DemoStaging, TheNewcomerWavesAndTheLookoutReloadsOnlyWhenThereAndAlive)
{
    ScriptRingCallback wave = Queued(21000.0);
    ScriptRingCallback reload = Queued(24000.0);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(reload, nullptr);
    static int animation;
    fake.SetAnswerPointer(SLOT_LOAD_ANIM, &animation);
    const struct
    {
        const char* name;
        int64_t active;
        int64_t dead;
        size_t waves;
    } cases[] = {
        {"in play", 1, 0, 1},
        {"not come in", 0, 0, 0},
        {"dead", 1, 1, 0},
    };
    for (const auto& c : cases)
    {
        fake.SetAnswer(SLOT_UNIT_IS_ACTIVE, c.active);
        fake.SetAnswer(SLOT_UNIT_IS_DEAD, c.dead);
        fake.Clear();
        wave(nullptr);
        reload(nullptr);
        EXPECT_EQ(fake.Count(SLOT_RELOAD_WEAPON), c.waves) << c.name;
        EXPECT_EQ(fake.Count(SLOT_PLAY_ANIM_ONCE), c.waves) << c.name;
        EXPECT_EQ(fake.Count(SLOT_UNIT_SET_ROTATION), c.waves) << c.name;
        if (c.waves)
        {
            const ScriptCall* turn = fake.Find(SLOT_UNIT_SET_ROTATION);
            EXPECT_EQ(turn->Int(0), 520);
            EXPECT_EQ(turn->Int(1), 22);
            const ScriptCall* play = fake.Find(SLOT_PLAY_ANIM_ONCE);
            EXPECT_EQ(play->Pointer(1), &animation);
            EXPECT_EQ(play->Int(2), 0) << "handed back after the wave";
            EXPECT_NE(fake.Find(SLOT_LOAD_ANIM)->Text(0).find("SignalFollow"), std::string::npos);
            EXPECT_EQ(fake.Find(SLOT_RELOAD_WEAPON)->Int(0), 504);
        }
    }
}

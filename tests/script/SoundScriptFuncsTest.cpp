// The sound script functions through the table, on a sound manager with an
// offline mixer: looped sounds and their release, samples, the sound queue,
// the sound environments by index.

#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "support/devices/SoundFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class SoundScriptFuncs : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        ASSERT_EQ(LoadCache(Sample("Long", 44100, Tone(44100, 200000))), SOUND_CACHE_READ);
        g_ScriptSoundQueue = ScriptSoundQueue{};
    }
    void TearDown() override
    {
        g_ScriptSoundQueue = ScriptSoundQueue{};
        SoundFixture::TearDown();
    }
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
};
} // namespace

// The answer of a release is no sound, so a script that keeps it holds no
// released sound; a released or made-up handle changes nothing.
TEST_F(SoundScriptFuncs, ALoopedSoundIsReleasedOnceAndTheScriptKeepsNoHandle)
{
    ScriptLoopedSound* sound = t.PlayLoopedSound(int32_t(SoundSampleId("Long")));
    ASSERT_NE(sound, nullptr);
    auto* object = reinterpret_cast<SoundObject*>(sound);
    EXPECT_NE(object->flags & SOUND_OBJECT_IN_USE, 0);
    ScriptLoopedSound* kept = sound;
    sound = t.ReleaseLoopedSound(sound);
    EXPECT_EQ(sound, nullptr);
    EXPECT_NE(object->flags & SOUND_OBJECT_RELEASE, 0);

    LogCapture log;
    int32_t bogus = 0;
    for (ScriptLoopedSound* handle : {kept, reinterpret_cast<ScriptLoopedSound*>(&bogus),
                                      reinterpret_cast<ScriptLoopedSound*>(reinterpret_cast<uint8_t*>(object) + 1)})
        EXPECT_EQ(t.ReleaseLoopedSound(handle), nullptr);
    EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(),
                         "ReleaseLoopedSound: the handle names no looped sound that still plays"),
              3);
    EXPECT_EQ(t.PlayLoopedSound(0), nullptr) << "sample 0 is no sample";
    EXPECT_EQ(t.PlaySound(0), 0);
}

// A position flag with bit 0 set takes the position given, whatever its
// other bits; the queue holds twelve entries.
TEST_F(SoundScriptFuncs, TheQueueTakesEachEntrysPositionAndTwelveEntries)
{
    const float first[3] = {1.0f, 2.0f, 3.0f};
    const float second[3] = {7.0f, 8.0f, 9.0f};
    t.ClearSoundQueue();
    EXPECT_EQ(t.FlushSoundQueue(), 0) << "an empty queue plays nothing";
    struct
    {
        int32_t flag;
        const float* position;
        uint32_t positioned;
        float x;
    } cases[] = {{1, first, 1, 1.0f}, {3, second, 1, 7.0f}, {0, first, 0, 0.0f}, {1, nullptr, 0, 0.0f}};
    for (const auto& c : cases)
    {
        g_ScriptSoundQueue = ScriptSoundQueue{};
        ASSERT_EQ(t.QueueSound(5, 6, c.flag, c.position, HLOID_NONE), 1);
        const ScriptSoundQueueEntry& entry = g_ScriptSoundQueue.entries[0];
        EXPECT_EQ(entry.flags & 1u, c.positioned) << c.flag;
        EXPECT_EQ(entry.position.x, c.x) << c.flag;
    }
    // A second use of the entry with flag 3 does not keep the first's place.
    g_ScriptSoundQueue = ScriptSoundQueue{};
    t.QueueSound(5, 6, 1, first, HLOID_NONE);
    g_ScriptSoundQueue.count = 0;
    t.QueueSound(5, 6, 3, second, HLOID_NONE);
    EXPECT_EQ(g_ScriptSoundQueue.entries[0].position.z, 9.0f);

    t.ClearSoundQueue();
    for (int32_t i = 0; i < SCRIPT_SOUND_QUEUE_ENTRIES; ++i)
        EXPECT_EQ(t.QueueSound(i, 0, 0, nullptr, HLOID_NONE), 1);
    EXPECT_EQ(t.QueueSound(99, 0, 1, first, HLOID_NONE), 0);
    EXPECT_EQ(g_ScriptSoundQueue.count, SCRIPT_SOUND_QUEUE_ENTRIES);
    EXPECT_EQ(g_ScriptSoundQueue.entries[SCRIPT_SOUND_QUEUE_ENTRIES - 1].event, SCRIPT_SOUND_QUEUE_ENTRIES - 1);
}

TEST_F(SoundScriptFuncs, ASoundEnvironmentOutsideTheLevelsIsRefused)
{
    LogCapture log;
    float out[3] = {5.0f, 5.0f, 5.0f};
    EXPECT_EQ(t.GetSoundEnvironmentPosition(out, 3), out);
    EXPECT_EQ(out[0], 0.0f);
    t.EnableSoundEnvironment(-1);
    t.SetSoundEnvironmentValue(40, 2);
    EXPECT_TRUE(log.Contains("sound environment 3 is not one of the level")) << log.Text();
    EXPECT_TRUE(log.Contains("sound environment -1")) << log.Text();
    EXPECT_TRUE(log.Contains("sound environment 40")) << log.Text();
}

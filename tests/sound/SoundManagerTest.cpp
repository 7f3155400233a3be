// The sound manager on an offline mixer: channels and priorities, the end of
// one-shot samples, fades, 2-D sound, mute, looping refills, and what reaches
// the mixed output.
#include "support/devices/SoundFixture.h"

#include <cstring>

#include "Tessaro3/Base/Random.h"

namespace
{
// Gives every test a manager whose cache holds three tone samples and a bank of four events, then
// checks it through channel flags, buffer settings and mixed samples. A test starts sounds through
// the manager, steps time with Frame, and reads what the step left on the channels. Many results
// appear only after a Frame, because stops fade and changed volumes, positions and pitches reach
// the buffers when the manager is updated. Channel indices are part of the checks: 0 is music, 1
// to 4 serve sound objects, 5 to 8 environments, 9 the 2-D sound, and 10 to 15 general effects.
class SoundManager : public SoundFixture
{
protected:
    // The base SetUp has to run first, since it provides the manager that LoadCache fills. The
    // tones last 0.1 s (4410 / 44100), about 4.5 s and 2.5 s, so a test can pick one that ends
    // within a few frames or one that outlasts it.
    void SetUp() override
    {
        SoundFixture::SetUp();
        // Events 1 and 2 share priority 7 and differ in length. Event 3 has 20, above the limit of
        // 15, and event 4 has 3, low enough for the caller's priority to win over it.
        std::vector<SoundEventDesc> events = {{1, {ShortEntry("Short", 7)}},
                                              {2, {ShortEntry("Long", 7)}},
                                              {3, {ShortEntry("Long", 20)}},
                                              {4, {ShortEntry("Long", 3)}}};
        ASSERT_EQ(LoadCache(Sample("Short", 44100, Tone(44100, 4410)) +
                            Sample("Long", 44100, Tone(44100, 200000)) +
                            Sample("TwoAndAHalf", 44100, Tone(44100, 110250)) +
                            SoundChunk("BANK", SoundBankChunkData(1, events))),
                  SOUND_CACHE_READ);
        // The pointer is borrowed from the manager's list, so it must not be used once that list
        // has been emptied, as Purge does.
        bank = manager->bankList;
        ASSERT_NE(bank, nullptr);
    }
    static SoundEntryDesc ShortEntry(const char* name, uint16_t priority)
    {
        SoundEntryDesc e;
        e.sampleId = SoundSampleId(name);
        e.priority = priority;
        return e;
    }
    // Counts from the first channel after the fixed ones, here 16 - 6 = 10. A channel that is
    // fading out still has CHANNEL_ACTIVE and is counted, so a test that has just stopped a sound
    // needs further frames before the count drops.
    uint32_t ActiveGeneral()
    {
        uint32_t n = 0;
        for (uint32_t i = SOUND_FIXED_CHANNELS; i < manager->channelCount; ++i)
            n += (manager->channels[i].flags & CHANNEL_ACTIVE) ? 1 : 0;
        return n;
    }
    CSoundBank* bank = nullptr;
};

TEST_F(SoundManager, InitialiseMakesTheChannelsOfTheSoftwarePath)
{
    EXPECT_EQ(manager->use3D, 0u);
    EXPECT_EQ(manager->generalChannelCount, 6u);
    ASSERT_EQ(manager->channelCount, 16u);
    // The music ring is twice the size of the others: 352800 / (44100 x 4) is 2 s of 16-bit
    // stereo, while 176400 is 2 s of 16-bit mono at the same rate.
    EXPECT_EQ(manager->channels[0].bufferBytes, 352800u);
    EXPECT_EQ(manager->channels[0].group, SOUND_GROUP_MUSIC);
    EXPECT_EQ(manager->channels[3].group, SOUND_GROUP_OBJECTS);
    EXPECT_EQ(manager->channels[7].group, SOUND_GROUP_ENVIRONMENTS);
    EXPECT_EQ(manager->channels[9].group, SOUND_GROUP_2D);
    EXPECT_EQ(manager->channels[15].group, SOUND_GROUP_GENERAL);
    for (uint32_t i = 1; i < 16; ++i)
        EXPECT_EQ(manager->channels[i].bufferBytes, 176400u);
    EXPECT_EQ(manager->counterTicksPerMs, 1000u);
}

TEST_F(SoundManager, AnEventPlaysOnAGeneralChannelAndReachesTheOutput)
{
    ASSERT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 1);
    EXPECT_EQ(ActiveGeneral(), 1u);
    std::vector<int16_t> out = Mix(4410);
    EXPECT_GT(Peak(out, 0), 8000.0);
    // An unpositioned sound has no pan, so left and right must match to within one step of sample
    // value.
    EXPECT_NEAR(Peak(out, 0), Peak(out, 1), 1.0);
    // Effects volume and the master fade scale it: 0.5 gives (1 - 0.5) x -3000.
    manager->effectsVolume = 0.5f;
    // Assigning effectsVolume changes a field and no buffer, so a frame has to pass before
    // GetVolume can show the new level.
    Frame(20);
    int32_t volume = 0;
    SoundChannel* channel = &manager->channels[SOUND_FIXED_CHANNELS];
    channel->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -1500);
    // Disabled: nothing plays, null banks and unknown events give 0.
    EXPECT_EQ(manager->PlayEvent(nullptr, 2, nullptr, 1000.0f, 0, 7), 0);
    EXPECT_EQ(manager->PlayEvent(bank, 99, nullptr, 1000.0f, 0, 7), 0);
    EXPECT_EQ(manager->SetEnabled(0), 1);
    EXPECT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 0);
    // While disabled, PlaySample hands back the id it was given, where PlayEvent gives 0. A
    // nonzero result therefore doesn't prove that a sound started, which is why the channel count
    // is checked next.
    EXPECT_EQ(manager->PlaySample(77, nullptr, 1000.0f, 0), 77u);
    EXPECT_EQ(ActiveGeneral(), 1u);
}

TEST_F(SoundManager, ChannelsGoByPriorityThenByAge)
{
    for (int i = 0; i < 6; ++i)
    {
        // Moving the clock before each start gives the six channels different ages, +10 to +60, so
        // that the choice of the oldest one further down has a single answer.
        clock.m_Time += 10;
        ASSERT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 1);
    }
    EXPECT_EQ(ActiveGeneral(), 6u);
    // Equal priority: no channel.
    EXPECT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 0);
    // An entry above 15 plays at 7, so it gets none either.
    EXPECT_EQ(manager->PlayEvent(bank, 3, nullptr, 1000.0f, 0, 3), 0);
    // A higher request takes the first lowest.
    SoundKey key = manager->NewSoundKey();
    // The entry asks for 3 and the caller for 9, and the higher one is stored on the channel. All
    // six channels hold 7, so the tie goes to the lowest index, channel 10.
    ASSERT_EQ(manager->PlayEvent(bank, 4, nullptr, 1000.0f, key, 9), 1);
    SoundChannel* first = &manager->channels[SOUND_FIXED_CHANNELS];
    EXPECT_EQ(first->key, key);
    EXPECT_EQ((first->flags & CHANNEL_PRIORITY_MASK) >> CHANNEL_PRIORITY_SHIFT, 9u);
    // A request above 15 (the caller's priority above the entry's) takes the
    // channel started longest ago, even over higher priorities.
    SoundKey late = manager->NewSoundKey();
    // Channel 10 was taken over at clock +60, so it is no longer the oldest. Channel 11, started
    // at +20, is.
    ASSERT_EQ(manager->PlayEvent(bank, 4, nullptr, 1000.0f, late, 20), 1);
    EXPECT_EQ(manager->channels[SOUND_FIXED_CHANNELS + 1].key, late);
    EXPECT_EQ(manager->IsKeyPlaying(late), 1);
    // Stopping by key marks the channel and leaves it to fade, so the test looks for
    // CHANNEL_STOPPING and not for a cleared CHANNEL_ACTIVE.
    manager->StopKey(late);
    EXPECT_TRUE(manager->channels[SOUND_FIXED_CHANNELS + 1].flags & CHANNEL_STOPPING);
}

TEST_F(SoundManager, AOneShotSampleEndsPastItsEndAlsoAcrossTheWrapAndCallsTheHook)
{
    // Being static, the list can be reached by a lambda without captures, which is what a plain
    // function hook requires. It also outlives the test body, so it is cleared before use.
    static std::vector<SoundKey> finished;
    finished.clear();
    manager->soundFinishedHook = [](SoundKey key) { finished.push_back(key); };
    SoundKey key = manager->NewSoundKey();
    ASSERT_EQ(manager->PlaySample(SoundSampleId("TwoAndAHalf"), nullptr, 1000.0f, key), 1u);
    SoundChannel* channel = &manager->channels[SOUND_FIXED_CHANNELS];
    uint32_t frames = 0;
    // The limit of 100 frames turns a sound that doesn't end into a failed check instead of an
    // endless loop.
    while ((channel->flags & CHANNEL_ACTIVE) && frames < 100)
    {
        Frame(100);
        ++frames;
    }
    // 2.5 s of data in a 2 s ring: it ends after the play cursor wrapped, also
    // when the cursor stops exactly on the end or wraps exactly to 0.
    EXPECT_GE(frames, 25u);
    // 25 frames of 100 ms are exactly the 2.5 s of data. The upper bound leaves three frames for
    // the manager to notice that the play cursor has passed the end.
    EXPECT_LE(frames, 28u);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], key);
    EXPECT_EQ(manager->IsKeyPlaying(key), 0);

    finished.clear();
    ASSERT_EQ(manager->PlayEvent(bank, 1, nullptr, 1000.0f, 0, 7), 1);
    frames = 0;
    while ((channel->flags & CHANNEL_ACTIVE) && frames < 100)
    {
        // Short lasts 0.1 s, two of these frames, and the check below again allows three more.
        Frame(50);
        ++frames;
    }
    EXPECT_LE(frames, 5u);
    EXPECT_TRUE(finished.empty()); // no key, no hook
}

// The counter's reading when a sound starts is the machine's (a test's or a
// replay's frames start wherever it stood): a sound lasts as many frames from
// any reading, also one whose low 32 bits are within a service's spacing of 0.
TEST_F(SoundManager, ASoundLastsAsManyFramesWhateverTheCounterReadsAtItsStart)
{
    // At 1000 ticks per ms, the 20000 in the third value is 20 ms past a wrap of the low 32 bits,
    // half of one 40 ms frame. The second value has low bits of exactly 0, and the other two are
    // ordinary readings for comparison.
    const int64_t starts[] = {1000000, int64_t(1) << 32, (int64_t(5) << 32) + 20000, 7777777};
    std::vector<uint32_t> lengths;
    for (int64_t start : starts)
    {
        PlatformTimeSetCounter(start);
        SoundKey key = manager->NewSoundKey();
        ASSERT_EQ(manager->PlaySample(SoundSampleId("TwoAndAHalf"), nullptr, 1000.0f, key), 1u);
        uint32_t frames = 0;
        // 2.5 s at 40 ms a frame is about 63 frames, so 200 is far beyond a normal ending.
        while (manager->IsKeyPlaying(key) && frames < 200)
        {
            Frame(40);
            ++frames;
        }
        lengths.push_back(frames);
    }
    for (size_t i = 1; i < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], lengths[0]) << "started at " << starts[i];
}

TEST_F(SoundManager, GeneralChannelsFadeForATenthOfASecondAndTwoDSoundStopsAtOnce)
{
    ASSERT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 1);
    SoundChannel* channel = &manager->channels[SOUND_FIXED_CHANNELS];
    // The stop starts a 100 ms fade: after 50 ms the volume is 0.5, at 100 ms the channel is still
    // active, and the next frame finds it released. Code that waits for a free channel must allow
    // for that extra frame.
    manager->StopChannel(channel);
    Frame(50);
    EXPECT_NEAR(channel->volume, 0.5f, 1e-6);
    EXPECT_TRUE(channel->flags & CHANNEL_ACTIVE);
    Frame(50);
    EXPECT_TRUE(channel->flags & CHANNEL_ACTIVE);
    Frame(50);
    EXPECT_FALSE(channel->flags & CHANNEL_ACTIVE);

    // The last argument chooses the volume control: 1 puts CHANNEL_MUSIC_VOLUME on the channel.
    // Channel 9 is the one that 2-D sound uses, and StopChannel clears it without a frame in
    // between.
    ASSERT_EQ(manager->PlayEvent2D(bank, 2, 1), 1);
    SoundChannel* two = &manager->channels[9];
    EXPECT_TRUE(two->flags & CHANNEL_ACTIVE);
    EXPECT_TRUE(two->flags & CHANNEL_MUSIC_VOLUME);
    manager->StopChannel(two);
    EXPECT_FALSE(two->flags & CHANNEL_ACTIVE);

    manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7);
    manager->PlayEvent2D(bank, 2, 0);
    // The 2-D channel is free on return, while the general ones are checked after a frame. That
    // frame is 10 ms, far less than the 100 ms fade, so this stop doesn't wait for the fade.
    manager->StopAllEffects();
    EXPECT_FALSE(two->flags & CHANNEL_ACTIVE);
    Frame(10);
    EXPECT_EQ(ActiveGeneral(), 0u);
}

TEST_F(SoundManager, DeferredMuteTogglesAtTheNextChannelStart)
{
    // The second argument defers the change, so muted stays 0 until a channel is started. The
    // start that flips it still plays, which is why one general channel is active afterwards. With
    // 0 as the second argument the change is immediate.
    manager->SetMute(1, 1);
    EXPECT_EQ(manager->muted, 0u);
    ASSERT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 1);
    EXPECT_EQ(manager->muted, 1u);
    EXPECT_EQ(manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7), 1); // the mute value, nothing played
    EXPECT_EQ(ActiveGeneral(), 1u);
    manager->SetMute(0, 0);
    EXPECT_EQ(manager->muted, 0u);
}

TEST_F(SoundManager, PositionedSoundsGetVolumeAndPanFromTheNearestListener)
{
    FVEC3 right(2000.0f, 0.0f, 0.0f);
    // The range passed here, 1000, is the distance up to which the sound keeps full volume, and 50
    // times it is where the sound is cut off.
    ASSERT_EQ(manager->PlayEvent(bank, 2, &right, 1000.0f, 0, 7), 1);
    SoundChannel* channel = &manager->channels[SOUND_FIXED_CHANNELS];
    Frame(10);
    int32_t volume = 0, pan = 0;
    channel->buffer->GetVolume(&volume);
    channel->buffer->GetPan(&pan);
    // Mode 0: 1 - (2000 - 1000) / (50000 - 1000) of full volume, to the right.
    float e = 1.0f - 1000.0f / 49000.0f;
    // 1000 / 49000 is about 0.0204, and times -3000 that is -61.2, which the cast truncates to
    // -61.
    EXPECT_EQ(volume, int32_t((1.0f - e) * -3000.0f));
    EXPECT_EQ(pan, 6000);
    std::vector<int16_t> out = Mix(4410);
    EXPECT_GT(Peak(out, 1), 3.0 * Peak(out, 0));
    // Turned to face it (yaw 90), the sound is ahead: no pan.
    Frame(10, FVEC3(0, 0, 0), 90.0f);
    channel->buffer->GetPan(&pan);
    EXPECT_EQ(pan, 0);
    // Two listeners: the nearer one decides.
    FVEC3 positions[2] = {FVEC3(-50000, 0, 0), FVEC3(2000, 0, 500)};
    FVEC3 angles[2] = {FVEC3(0, 0, 0), FVEC3(0, 0, 0)};
    // Update is called directly to pass two listeners. The first is 52000 away and the second 500,
    // which is inside the full-volume range of 1000, so the volume becomes 0.
    manager->Update(2, positions, angles);
    EXPECT_EQ(manager->NearestListener(right), 1u);
    channel->buffer->GetVolume(&volume);
    EXPECT_EQ(volume, 0);
    // Beyond 50 x the range the channel is stopped.
    Frame(10, FVEC3(60000, 0, 0));
    // The listener is now 58000 from the sound, past 50 x 1000 = 50000. The channel is marked as
    // stopping and fades like any other stop.
    EXPECT_TRUE(channel->flags & CHANNEL_STOPPING);
}

TEST_F(SoundManager, SoftwareRolloffModes)
{
    // The channel is allocated without starting a sample, because SoftwareVolumePan needs just its
    // buffer, flags, distances and position. The flags that a real start would set are added by
    // hand.
    SoundChannel* channel = manager->AllocChannel(SOUND_GROUP_GENERAL, 7);
    ASSERT_NE(channel, nullptr);
    channel->flags |= CHANNEL_ACTIVE | CHANNEL_POSITIONED;
    channel->minDistance = 100.0f;
    channel->maxDistance = 1100.0f;
    // With distances 100 and 1100, mode 1 falls linearly, (1100 - 600) / 1000 = 0.5, and mode 2
    // squares that to 0.25. Mode 3 rises from silence at the listener, 500 / 1000 = 0.5, and falls
    // over the last 100, (1100 - 1050) / 100 = 0.5. Mode 4 squares the rise, giving 0.25 at 500.
    struct Case
    {
        uint32_t mode;
        float distance;
        // 0 reports out of range, as mode 1 does at 1200. Modes 3 and 4 go silent beyond the
        // maximum but still return 1, so a caller can't take 1 to mean audible.
        int32_t result;
        float e; // < 0: silent
    } cases[] = {
        {1, 50.0f, 1, 1.0f},    {1, 600.0f, 1, 0.5f},   {1, 1200.0f, 0, 0.0f},  {2, 600.0f, 1, 0.25f},
        {3, 0.0f, 1, -1.0f},    {3, 500.0f, 1, 0.5f},   {4, 500.0f, 1, 0.25f},  {3, 1050.0f, 1, 0.5f},
        {3, 1100.0f, 1, -1.0f}, {3, 1500.0f, 1, -1.0f}, {4, 5000.0f, 1, -1.0f},
    };
    for (const Case& c : cases)
    {
        channel->rolloffMode = c.mode;
        channel->position = FVEC3(0.0f, 0.0f, c.distance);
        ASSERT_EQ(manager->SoftwareVolumePan(channel), c.result) << c.mode << " " << c.distance;
        // An out-of-range result says nothing about the buffer's volume, so e isn't compared for
        // that row.
        if (!c.result)
            continue;
        int32_t volume = 0;
        channel->buffer->GetVolume(&volume);
        EXPECT_EQ(volume, c.e < 0.0f ? DSBVOLUME_MIN : int32_t((1.0f - c.e) * -3000.0f))
            << c.mode << " " << c.distance;
    }
    // Equal minimum and maximum distances divide by nothing.
    channel->maxDistance = channel->minDistance;
    for (uint32_t mode : {1u, 2u, 3u, 4u})
    {
        channel->rolloffMode = mode;
        channel->position = FVEC3(0.0f, 0.0f, 100.0f);
        manager->SoftwareVolumePan(channel);
        // Starting at 1, outside the accepted range, makes the check fail if GetVolume writes
        // nothing.
        int32_t volume = 1;
        channel->buffer->GetVolume(&volume);
        EXPECT_GE(volume, DSBVOLUME_MIN) << mode;
        EXPECT_LE(volume, 0) << mode;
    }
    EXPECT_FLOAT_EQ(ComputeRolloffValue(100.0f, 100.0f), 1000.0f);
    // The value agrees with 30.6227766 x 100 / (1100 - 100), the factor being the square root of
    // 1000 less 1. The same formula gives about 0.0003 for 1 and 100000, so the 0.1 below is a
    // lower bound, and 1000 is the result for equal distances.
    EXPECT_NEAR(ComputeRolloffValue(100.0f, 1100.0f), 3.06227766f, 1e-5);
    EXPECT_FLOAT_EQ(ComputeRolloffValue(1.0f, 100000.0f), 0.1f);
}

TEST_F(SoundManager, ThreeDParametersChooseTheMinimumDistanceForTheAttenuation)
{
    // The control is declared before the channel that points to it, and no general channel is
    // involved, so the test works although the manager itself runs without 3-D.
    IDirectSound3DBuffer control;
    SoundChannel channel{};
    channel.buffer3D = &control;
    channel.flags = CHANNEL_ACTIVE | CHANNEL_POSITIONED;
    channel.minDistance = 1000.0f;
    channel.maxDistance = 3000.0f;
    channel.rolloffMode = 1;
    channel.position = FVEC3(2000.0f, 0.0f, 0.0f);
    ASSERT_EQ(manager->Set3DParameters(&channel), 1);
    float minimum = 0;
    control.GetMinDistance(&minimum);
    // Halfway between 1000 and 3000 the level is 0.5, which is -1500 or 15 dB down. DirectSound
    // loses about 6 dB for each doubling of the minimum distance, so the minimum goes 2.5
    // doublings below the real 2000, about 353.6, and is then scaled by 0.01 to 3.54.
    EXPECT_NEAR(minimum, 2000.0f / std::pow(2.0f, 2.5f) * 0.01f, 1e-4);
    channel.rolloffMode = 3;
    channel.position = FVEC3(0, 0, 0);
    // Mode 3 is silent at the listener. Here that gives 0, whereas SoftwareVolumePan returns 1 for
    // the same case and sets the minimum volume.
    EXPECT_EQ(manager->Set3DParameters(&channel), 0);
    channel.rolloffMode = 0;
    channel.position = FVEC3(500, 0, 0);
    ASSERT_EQ(manager->Set3DParameters(&channel), 1);
    float maximum = 0;
    control.GetMaxDistance(&maximum);
    EXPECT_FLOAT_EQ(maximum, 200.0f); // min(1000 x 50, 20000) x 0.01
}

TEST_F(SoundManager, SamplesThatAreNotWholeBlocksNeverSpinALoopingRefill)
{
    // Neither sample ends on a block boundary, and the 8-byte one doesn't hold even one block. A
    // looping refill that went back to the start without having written anything would make no
    // progress, so the failure guarded against is a hang rather than a wrong value.
    std::string oneBlockAndABit = Tone(22050, 30) + std::string(4, '\0');
    std::string lessThanABlock(8, '\x11');
    ASSERT_EQ(LoadCache(Sample("Ragged", 22050, oneBlockAndABit) + Sample("Crumb", 22050, lessThanABlock)),
              SOUND_CACHE_READ);
    SoundObject* ragged = manager->CreateSoundObjectForSample(SoundSampleId("Ragged"), nullptr, 1.0f);
    SoundObject* crumb = manager->CreateSoundObjectForSample(SoundSampleId("Crumb"), nullptr, 1.0f);
    ASSERT_NE(ragged, nullptr);
    ASSERT_NE(crumb, nullptr);
    Frame(10);
    // The ragged sample loops its whole block; the crumb has nothing to loop and stops.
    ASSERT_NE(ragged->channel, nullptr);
    EXPECT_TRUE(ragged->channel->flags & CHANNEL_ACTIVE);
    EXPECT_GT(Peak(Mix(2205), 0), 1000.0);
    for (uint32_t i = 1; i <= 4; ++i)
    {
        // Binding i - 1 belongs to channel i, because channel 0 is music. The crumb is looked up
        // this way since it may no longer be bound to any channel.
        if (manager->objectBindings[i - 1] == crumb)
        {
            EXPECT_FALSE(manager->channels[i].flags & CHANNEL_ACTIVE);
        }
    }
    for (int i = 0; i < 30; ++i)
        Frame(100);
    EXPECT_TRUE(ragged->channel->flags & CHANNEL_ACTIVE);
}

TEST_F(SoundManager, AFifthSoundObjectWaitsForOneOfTheNearerFour)
{
    SoundObject* objects[5];
    for (int i = 0; i < 5; ++i)
    {
        FVEC3 p(100.0f * float(i + 1), 0.0f, 0.0f);
        objects[i] = manager->CreateSoundObjectForSample(SoundSampleId("Long"), &p, 1.0f);
        ASSERT_NE(objects[i], nullptr);
        // The raised maximum keeps all five objects, at 100 to 500, well within range, so the
        // fifth goes without a channel because of its rank and not its distance.
        objects[i]->maxDistance = 10000.0f;
    }
    Frame(10);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(objects[i]->channel, nullptr) << i;
    EXPECT_EQ(objects[4]->channel, nullptr);
    // The release sets the caller's pointer to null, so a copy is kept to see the record's flags
    // cleared by the next frame.
    SoundObject* released = objects[1];
    manager->ReleaseSoundObject(&objects[1]);
    EXPECT_EQ(objects[1], nullptr);
    Frame(10);
    EXPECT_EQ(released->flags, 0u);
    // The freed channel fades first, then the fifth object takes it.
    for (int i = 0; i < 5 && !objects[4]->channel; ++i)
        Frame(50);
    EXPECT_NE(objects[4]->channel, nullptr);
    // Pitch above 8 is refused.
    manager->SetSoundObjectPitch(objects[0], 9.0f);
    EXPECT_FLOAT_EQ(objects[0]->rateFactor, 1.0f);
    manager->SetSoundObjectPitch(objects[0], 2.0f);
    // The pitch is stored on the object and carried to its channel by a frame. The buffer then
    // runs at 44100 x 2 = 88200.
    Frame(10);
    EXPECT_FLOAT_EQ(objects[0]->channel->rateFactor, 2.0f);
    uint32_t frequency = 0;
    objects[0]->channel->buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 88200u);
}

TEST_F(SoundManager, SoundEnvironmentsReadTheirBlockAndPlayTheNearest)
{
    // After the file and a name come the position, a flag that is 0 for an unpositioned sound, the
    // volume, and the two distances. The 2000 and 5000 on the bell are its shortest and longest
    // interval.
    const char* text = "ENV \"data\\Sound\\Long.wav\" hum 0 0 0 0 0.5 100 1000 0.5 0 0 1\n"
                       "ENV Long.wav near 500 0 0 1 0.8 100 1000 0.8 0 0 1\n"
                       "ENV Long.wav far 50000 0 0 1 0.8 100 1000 0.8 0 0 1\n"
                       "ENV Long.wav bell 450 0 0 1 1.0 400 900 1.0 2000 5000 1\n"
                       "ENV \"Short.wav\" second 0 0 0 0 0.4 100 1000 0.4 0 0 1\n"
                       "ENDENVS trailing";
    const char* cursor = text;
    manager->ReadSoundEnvironments(&cursor);
    ASSERT_EQ(manager->GetEnvironmentCount(), 5u);
    // The cursor is passed by address and is left just after ENDENVS, so the caller can go on
    // reading the same text from there.
    EXPECT_NE(std::strstr(cursor, "trailing"), nullptr);
    EXPECT_EQ(std::strstr(cursor, "ENDENVS"), nullptr);
    SoundEnvironment* hum = manager->GetEnvironment(0);
    // Quotes, folder and extension play no part in the id: the full path gives the same one as the
    // bare sample name.
    EXPECT_EQ(hum->sampleId, SoundSampleId("Long"));
    EXPECT_FLOAT_EQ(hum->maxDistance, 1000.0f);
    EXPECT_EQ(manager->GetEnvironment(3)->minInterval, 2000u);

    Frame(10);
    // Both unpositioned records come first, the later one ahead; then the nearest.
    EXPECT_EQ(manager->environmentBindings[0], manager->GetEnvironment(4));
    EXPECT_EQ(manager->environmentBindings[1], manager->GetEnvironment(0));
    EXPECT_EQ(manager->environmentBindings[2], manager->GetEnvironment(1));
    EXPECT_EQ(manager->environmentBindings[3], nullptr); // the bell is farther than 400
    EXPECT_EQ(manager->channels[7].rolloffMode, 1u);

    // The bell triggers within 400, keeps playing back to just inside 900 and
    // does not come back outside 900 until it is within 400 again.
    SoundEnvironment* bell = manager->GetEnvironment(3);
    EXPECT_EQ(bell->inRange, 0u);
    // The bell is at x = 450, so the four listener positions are 350, 890, 910 and 550 away. The
    // last is inside 900 but not 400, which is why the bell stays off.
    Frame(10, FVEC3(100, 0, 0));
    EXPECT_EQ(bell->inRange, 1u);
    Frame(10, FVEC3(-440, 0, 0));
    EXPECT_EQ(bell->inRange, 1u);
    Frame(10, FVEC3(-460, 0, 0));
    EXPECT_EQ(bell->inRange, 0u);
    Frame(10, FVEC3(-100, 0, 0));
    EXPECT_EQ(bell->inRange, 0u);

    manager->SetEnvironmentActive(0, 0);
    // The volume is overwritten while the record is inactive, to show that activating it again
    // brings back the 0.5 it was read with.
    hum->volume = 0.1f;
    manager->SetEnvironmentActive(0, 1);
    EXPECT_FLOAT_EQ(hum->volume, 0.5f);
}

TEST_F(SoundManager, AnIntervalEmitterReplaysBetweenItsIntervalsAfterItsSampleEnds)
{
    const char* text = "ENV Short.wav tick 0 0 0 0 1.0 100 1000 1.0 2000 5000 1\nENDENVS";
    const char* cursor = text;
    manager->ReadSoundEnvironments(&cursor);
    // A fixed seed makes draws from the game's generator the same on each run.
    SeedRand15(99);
    SoundChannel* channel = &manager->channels[5];
    std::vector<uint32_t> starts, ends;
    bool wasActive = false;
    // 600 frames of 50 ms are 30 s, enough for four starts even if each wait is the longest, 5 s.
    for (int i = 0; i < 600 && starts.size() < 4; ++i)
    {
        Frame(50);
        bool active = (channel->flags & CHANNEL_ACTIVE) != 0;
        if (active && !wasActive)
            starts.push_back(clock.m_Time);
        if (!active && wasActive)
            ends.push_back(clock.m_Time);
        wasActive = active;
    }
    ASSERT_GE(starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i)
    {
        // Starts and ends alternate, beginning with a start, so the end before starts[i] is ends[i
        // - 1]. It exists for each i from 1, since a new start is recorded only after an inactive
        // frame.
        uint32_t wait = starts[i] - ends[i - 1];
        EXPECT_GE(wait, 2000u) << i;
        EXPECT_LE(wait, 5000u + 100u) << i; // scheduled in the frame after the end
    }
    // The wait counts from the end of the sample, so an emitter with intervals must play once and
    // not loop.
    EXPECT_FALSE(channel->flags & CHANNEL_LOOPING);
}

TEST_F(SoundManager, SequencesPlayTheirEntriesOneAfterAnother)
{
    SoundSequence sequence{};
    SoundKey first = manager->NewSoundKey(), second = manager->NewSoundKey();
    sequence.count = 2;
    // The third field says whether the position that follows is used: the first entry plays
    // unpositioned, and the second is placed at x = 300.
    sequence.entries[0] = SoundSequenceEntry{bank, 1, 0, 0, 0, 0, first};
    sequence.entries[1] = SoundSequenceEntry{bank, 1, 1, 300.0f, 0, 0, second};
    ASSERT_EQ(manager->PlaySequence(sequence), 1);
    SoundChannel* channel = manager->sequences[0].channel;
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->key, first);
    // IsKeyPlaying also answers 1 for an entry that hasn't started, so a caller waiting on a key
    // doesn't take a queued sound for a finished one.
    EXPECT_EQ(manager->IsKeyPlaying(second), 1); // still queued
    for (int i = 0; i < 20 && channel->key != second; ++i)
        Frame(50);
    EXPECT_EQ(channel->key, second);
    EXPECT_TRUE(channel->flags & CHANNEL_POSITIONED);
    EXPECT_FLOAT_EQ(channel->position.x, 300.0f);
    // The count is the number of entries still to start. It is already 0 while the last one plays.
    EXPECT_EQ(manager->sequences[0].count, 0u);
    // Both slots busy: nothing is queued.
    sequence.count = 1;
    // Nonzero counts, set by hand, are enough to make both slots taken.
    manager->sequences[0].count = 1;
    manager->sequences[1].count = 1;
    EXPECT_EQ(manager->PlaySequence(sequence), 0);
}

TEST_F(SoundManager, TheFiftyFirstEnvironmentIsDropped)
{
    std::string text;
    for (int i = 0; i < 51; ++i)
        text += "E Long.wav n 0 0 0 1 1 1 2 1 0 0 0\n";
    text += "ENDENVS";
    const char* cursor = text.c_str();
    std::vector<std::string> lines;
    // The lambda can't capture, so the list travels as the context pointer. The previous sink is
    // kept and put back before the list goes out of scope, as later log lines would otherwise be
    // written through a dangling pointer.
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char* line, void* context)
                                      { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                                      &lines);
    manager->ReadSoundEnvironments(&cursor);
    // A record cut off in the middle, with no ENDENVS after it: the reader has to stop at the end
    // of the string, and the count must stay at the maximum.
    const char* unended = "E Long.wav n 0 0 0";
    cursor = unended;
    manager->ReadSoundEnvironments(&cursor);
    LogSetSink(saved.sink, saved.context);
    EXPECT_EQ(manager->GetEnvironmentCount(), SOUND_ENVIRONMENT_MAX);
    bool tooMany = false;
    for (const std::string& line : lines)
        tooMany = tooMany || line.find("Too many sounds!") != std::string::npos;
    EXPECT_TRUE(tooMany);
}

TEST_F(SoundManager, PurgeEmptiesTheLevel)
{
    manager->PlayEvent(bank, 2, nullptr, 1000.0f, 0, 7);
    manager->musicIntensity.AddEvent(4);
    // No frame follows, so the channels have to be silent when Purge returns, without a fade. The
    // bank and sample tree are gone as well, and the bank pointer held by the fixture must not be
    // used after this.
    manager->Purge();
    EXPECT_EQ(ActiveGeneral(), 0u);
    EXPECT_EQ(manager->bankList, nullptr);
    EXPECT_EQ(manager->sampleTree, nullptr);
    EXPECT_FLOAT_EQ(manager->musicIntensity.GetContribution(4), 0.0f);
    EXPECT_EQ(manager->PlaySample(SoundSampleId("Long"), nullptr, 1000.0f, 0),
              1u); // found nothing: 1, silent
    EXPECT_EQ(ActiveGeneral(), 0u);
}
} // namespace

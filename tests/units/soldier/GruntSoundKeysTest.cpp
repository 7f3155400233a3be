// The sounds a soldier makes move with him: what plays under his voice's key
// and his held item's key follows his position at the end of his movement
// step; other sounds stay where they were started.

#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "support/devices/SoundFixture.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Plays real bank events on the mixer, then reads a key's position straight from the channel
// table, so the checks need no mixed output.
class GruntSoundKeys : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        std::vector<SoundEventDesc> events;
        // Event 1 plays a tone of 44100 samples at 44100 Hz, which is one second long. The test
        // runs no frames, so the sounds are still playing when their positions are read.
        events.push_back({1, {Entry("Tone")}});
        ASSERT_EQ(LoadCache(Sample("Tone", 44100, Tone(44100, 44100)) +
                            SoundChunk("BANK", SoundBankChunkData(1, events))),
                  SOUND_CACHE_READ);
        bank = manager->bankList;
        ASSERT_NE(bank, nullptr);
        pack.Start("GruntSoundKeysTest");
    }
    void TearDown() override
    {
        // The body is a member of the fixture, so the soldier lets go of it before the pack stops.
        // He is null when a test ended before making him.
        if (soldier)
            soldier->instance = nullptr;
        pack.Stop();
        SoundFixture::TearDown();
    }
    // The position of the playing positioned sound under the key.
    bool PositionOf(SoundKey key, FVEC3& out) const
    {
        // The fixed channels at the front of the table are skipped. When no channel matches, the
        // result is false and out keeps its old value.
        for (uint32_t i = SOUND_FIXED_CHANNELS; i < manager->channelCount; ++i)
        {
            const SoundChannel& c = manager->channels[i];
            if ((c.flags & CHANNEL_ACTIVE) && (c.flags & CHANNEL_POSITIONED) && c.key == key)
            {
                out = c.position;
                return true;
            }
        }
        return false;
    }

    CSoundBank* bank = nullptr;
    PackObjects pack;
    CEnvInstance body;
    CHLOGrunt* soldier = nullptr;
};

TEST_F(GruntSoundKeys, WhatPlaysUnderHisKeysMovesWithHim)
{
    soldier = MakePackSoldier("SAS_Rifleman", 0);
    ASSERT_NE(soldier, nullptr);
    soldier->instance = &body;
    body.SetPosition(FVEC3(0, 0, 0), 0);
    CHLOItem* rifle = MakePackItem("M16", STAT_WEAPON);
    ASSERT_NE(rifle, nullptr);
    soldier->heldItem = rifle;
    ASSERT_NE(soldier->soundKey, 0u);
    ASSERT_NE(rifle->soundKey, 0u);
    // The two keys must differ, or a move made for one would also pass the check of the other.
    ASSERT_NE(rifle->soundKey, soldier->soundKey);
    const FVEC3 start(0, 0, 0);
    // This key belongs to neither the soldier nor his rifle, so its sound shows that the step
    // leaves foreign keys alone.
    const SoundKey other = manager->NewSoundKey();
    for (SoundKey key : {soldier->soundKey, rifle->soundKey, other})
        manager->PlayEvent(bank, SoundEventId(1), &start, 1000.0f, key, 7);

    body.SetPosition(FVEC3(300, 0, -200), 0);
    soldier->MoveSoundKeys();
    for (SoundKey key : {soldier->soundKey, rifle->soundKey})
    {
        FVEC3 at;
        ASSERT_TRUE(PositionOf(key, at)) << key;
        EXPECT_EQ(at, FVEC3(300, 0, -200)) << key;
    }
    FVEC3 stays;
    ASSERT_TRUE(PositionOf(other, stays));
    EXPECT_EQ(stays, start);
    // Nothing in his hand: his voice alone moves.
    soldier->heldItem = nullptr;
    // The rifle's sound is still playing, but the soldier no longer holds the rifle. It must stay
    // at (300, 0, -200), where the previous step left it, and not jump to (10, 0, 10).
    body.SetPosition(FVEC3(10, 0, 10), 0);
    soldier->MoveSoundKeys();
    FVEC3 rifleAt;
    ASSERT_TRUE(PositionOf(rifle->soundKey, rifleAt));
    EXPECT_EQ(rifleAt, FVEC3(300, 0, -200));
}
} // namespace

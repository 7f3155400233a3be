// Soldier speech on an offline mixer: a line queued by a soldier reaches the
// mixed output on his sound key, he says one thing at a time, the quiet
// variant, the shared timers that keep a remark from repeating (even when the
// speaker was too busy to say it), and the enemies' idle chatter by
// alertness and distance.

#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "support/LogCapture.h"
#include "support/devices/SoundFixture.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
class GruntSpeech : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // Every line of the test's voice bank is a tone of its own length;
        // line 11 is only a quiet line, line 10 is not in the bank.
        std::vector<SoundEventDesc> events;
        for (uint16_t line : {11, 2581, 2160, 2471, 3417})
            events.push_back({line, {Entry("Line")}});
        ASSERT_EQ(LoadCache(Sample("Line", 44100, Tone(44100, 8820)) +
                            SoundChunk("BANK", SoundBankChunkData(1, events))),
                  SOUND_CACHE_READ);
        bank = manager->bankList;
        ASSERT_NE(bank, nullptr);
        pack.Start("GruntSpeechTest");
        savedLinks = g_GruntSpeechLinks;
        LocalSide = 0;
        clock.m_Time = 100000;
    }
    void TearDown() override
    {
        for (CHLO* soldier : soldiers)
            soldier->instance = nullptr;
        g_GruntSpeechLinks = savedLinks;
        pack.Stop();
        SoundFixture::TearDown();
    }
    CHLOGrunt* Soldier(uint8_t side)
    {
        CHLOGrunt* soldier = MakePackSoldier(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side);
        bodies.push_back(std::make_unique<CEnvInstance>());
        bodies.back()->SetPosition(FVEC3(0.0f, 0.0f, 100.0f), 0);
        soldier->instance = bodies.back().get();
        soldier->soundBank = bank;
        soldier->unitFlags &= ~UNIT_NO_CONTACT;
        soldiers.push_back(soldier);
        return soldier;
    }
    // The loudest sample of the next 50 ms of the mix.
    double Heard()
    {
        const std::vector<int16_t> out = Mix(2205);
        return std::max(Peak(out, 0), Peak(out, 1));
    }
    // Lets every voice finish.
    void Silence()
    {
        for (int32_t i = 0; i < 12; ++i)
            Frame(50);
    }

    CSoundBank* bank = nullptr;
    PackObjects pack;
    std::vector<std::unique_ptr<CEnvInstance>> bodies;
    std::vector<CHLO*> soldiers;
    GruntSpeechLinks savedLinks{};
};
} // namespace

TEST_F(GruntSpeech, ALineIsPlayedOnHisKeyAndHeardInTheMix)
{
    CHLOGrunt* soldier = Soldier(0);
    const uint32_t now = clock.m_Time;
    soldier->Speak(2581, 2581, 1, 1, 0, 0, nullptr);
    EXPECT_EQ(manager->IsKeyPlaying(soldier->soundKey), 1);
    EXPECT_EQ(soldier->lastSpeechTime, now);
    EXPECT_GT(Heard(), 3000.0);
    soldier->UpdateSpeechState();
    EXPECT_TRUE(soldier->flags3 & GRUNT3_SPEAKING);
    Silence();
    EXPECT_EQ(manager->IsKeyPlaying(soldier->soundKey), 0);
    soldier->UpdateSpeechState();
    EXPECT_FALSE(soldier->flags3 & GRUNT3_SPEAKING);
    EXPECT_LT(Heard(), 1.0);
}

// The speech call a level script's answer fills: a bank word of 0 is his
// own bank; a level script hands its bank as the low half of the bank's
// address, which names one of the loaded banks; a word that names none is
// reported and his own bank speaks.
TEST_F(GruntSpeech, TheScriptFilledCallSpeaksFromTheBankItsWordNames)
{
    CHLOGrunt* soldier = Soldier(0);
    LogCapture log;
    soldier->Speak(2581, 2581, 1, 1, 0, 0, 0, 0);
    EXPECT_GT(Heard(), 3000.0);
    EXPECT_EQ(log.Complaints(), "");
    Silence();
    const int32_t word = int32_t(uint32_t(reinterpret_cast<uintptr_t>(bank)));
    soldier->soundBank = nullptr; // he has no voice of his own: only the named bank speaks
    soldier->Speak(2581, 2581, 1, 1, 0, 0, word, 1);
    EXPECT_GT(Heard(), 3000.0) << "the bank the word names";
    EXPECT_EQ(log.Complaints(), "");
    Silence();
    soldier->soundBank = bank;
    soldier->Speak(2581, 2581, 1, 1, 0, 0, word ^ 0x10, 9);
    EXPECT_GT(Heard(), 3000.0) << "his own bank";
    EXPECT_FALSE(log.Complaints().empty());
}

TEST_F(GruntSpeech, AQuietSoldierOnFootSaysTheQuietLine)
{
    CHLOGrunt* loud = Soldier(0);
    loud->Speak(10, 11, 1, 1, 0, 0, nullptr);
    EXPECT_LT(Heard(), 1.0) << "line 10 is not in his bank";
    CHLOGrunt* quiet = Soldier(0);
    quiet->unitFlags |= UNIT_NO_CONTACT;
    quiet->Speak(10, 11, 1, 1, 0, 0, nullptr);
    EXPECT_GT(Heard(), 3000.0);
}

TEST_F(GruntSpeech, ASharedTimerKeepsARemarkFromRepeatingEvenWhenItWasNotSaid)
{
    CHLOGrunt* busy = Soldier(0);
    CHLOGrunt* other = Soldier(0);
    busy->Speak(11, 11, 1, 1, 0, 0, nullptr); // his voice is taken
    busy->SayHit();
    EXPECT_EQ(g_GruntSpeechTimers[GRUNT_SPEECH_HIT_OWN], clock.m_Time) << "stamped though he said nothing";
    Silence();
    other->SayHit();
    EXPECT_LT(Heard(), 1.0) << "within the gap nobody makes the remark";
    clock.m_Time += 20000;
    other->SayHit();
    EXPECT_GT(Heard(), 3000.0);
}

TEST_F(GruntSpeech, EnemiesChatterByAlertnessWhileAPlayerUnitIsNear)
{
    struct Case
    {
        int32_t alertness;
        float playerDistance;
        int32_t line; // 0: silent
    } cases[] = {{1, 1500.0f, 2160}, {2, 2000.0f, 2471}, {1, 2500.0f, 0}, {3, 100.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alertness " << c.alertness << " at " << c.playerDistance);
        Silence();
        CHLOGrunt* guard = Soldier(1);
        guard->alertness = c.alertness;
        guard->behaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
        guard->nearestPlayerUnitDistance = c.playerDistance;
        g_GruntChatterTime = clock.m_Time;
        guard->IdleChatter();
        EXPECT_EQ(Heard() > 3000.0, c.line != 0);
        const uint32_t earliest = c.alertness < 3 ? clock.m_Time + 6000 : clock.m_Time;
        EXPECT_GE(g_GruntChatterTime, earliest) << "the next chatter time moves on, spoken or not";
    }
}

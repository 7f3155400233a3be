// Banks from ".sbk" images and cache chunks, and the weighted entry choice
// with the game's 15-bit generator.
#include "sound/SoundBank.h"
#include "sound/InformationBank.h"
#include "sound/SoundByteReader.h"
#include "sound/SoundManager.h"
#include "support/files/LooseFileFolder.h"
#include "tools/common/SoundWriters.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Sets only the sample and the weight; every other field keeps the default of SoundEntryDesc
// unless a test overwrites it.
SoundEntryDesc Entry(uint32_t id, float weight)
{
    SoundEntryDesc e;
    e.sampleId = id;
    e.weight = weight;
    return e;
}

// Sample ids count from 1 in weight order, so the id of a chosen entry tells which weight won.
// entryCount is held apart from the vector and has to be set to match it.
CSoundEvent EventOf(const std::vector<float>& weights)
{
    CSoundEvent event;
    for (size_t i = 0; i < weights.size(); ++i)
    {
        SoundEventEntry e{};
        e.sampleId = uint32_t(i + 1);
        e.weight = weights[i];
        event.entries.push_back(e);
    }
    event.entryCount = uint16_t(weights.size());
    return event;
}

TEST(SoundEvent, ChoiceFollowsXEqualsNTimesROver32767)
{
    // Weights 0.5, 1.0, 0.5 over three entries: x runs 0..3, the walk covers
    // 0..2 and the rest goes to the first entry, so the odds are 3:2:1.
    CSoundEvent event = EventOf({0.5f, 1.0f, 0.5f});
    // The values of r sit on both sides of each boundary. With n = 3, r = 5462 gives x = 0.50008,
    // just past the first weight, 16383 gives 1.49995 and 16384 gives 1.50005 around the running
    // sum 1.5, and 21846 gives 2.0001, past all the weights and so back to the first entry.
    struct Case
    {
        int32_t r;
        uint32_t id;
    } cases[] = {{0, 1}, {5000, 1}, {5462, 2}, {16383, 2}, {16384, 3}, {21844, 3}, {21846, 1}, {32767, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(event.ChooseEntryFor(c.r)->sampleId, c.id) << c.r;

    // A fixed seed makes the 60000 draws the same on every run. Entry 1 owns 0.5 of the range and
    // receives the uncovered 1.0 as well, which is 1.5 of 3, or one half.
    SeedRand15(12345);
    int counts[4] = {};
    for (int i = 0; i < 60000; ++i)
        ++counts[event.ChooseEntry()->sampleId];
    EXPECT_NEAR(counts[1] / 60000.0, 0.5, 0.01);
    EXPECT_NEAR(counts[2] / 60000.0, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(counts[3] / 60000.0, 1.0 / 6.0, 0.01);

    // Weights that sum to the entry count split the choice in proportion.
    CSoundEvent even = EventOf({0.75f, 1.5f, 0.75f});
    // Each possible r is tried once, so this split is counted rather than sampled. The weights sum
    // to 3, the full range of x, so almost nothing falls through to the first entry and 0.75 of 3
    // comes out as a quarter.
    int split[4] = {};
    for (int r = 0; r <= 32767; ++r)
        ++split[even.ChooseEntryFor(r)->sampleId];
    EXPECT_NEAR(split[1] / 32768.0, 0.25, 0.001);
    EXPECT_NEAR(split[2] / 32768.0, 0.5, 0.001);
    EXPECT_NEAR(split[3] / 32768.0, 0.25, 0.001);
}

TEST(SoundEvent, EdgeChoices)
{
    // A lone entry is chosen whatever r is, even with weight zero, because a walk that finds
    // nothing falls back on the first entry.
    CSoundEvent single = EventOf({0.0f});
    for (int32_t r : {0, 1, 16000, 32767})
        EXPECT_EQ(single.ChooseEntryFor(r)->sampleId, 1u);
    CSoundEvent none = EventOf({});
    EXPECT_EQ(none.ChooseEntry(), nullptr);
    EXPECT_EQ(none.ChooseEntryFor(0), nullptr);
    // Heavy weights never choose past the last entry.
    CSoundEvent heavy = EventOf({5.0f, 5.0f});
    // With two entries x reaches 2 at most, which the first weight of 5 already covers.
    for (int32_t r : {0, 32767})
        EXPECT_NE(heavy.ChooseEntryFor(r), nullptr);
}

TEST(SoundBank, ReadsVersionedAndOldFilesWithTheirDefaults)
{
    // Ids 3 and 9 leave a gap between them, so the lookups below can miss inside the id range as
    // well as outside it.
    std::vector<SoundEventDesc> events = {{3, {Entry(10, 1.0f)}}, {9, {Entry(11, 1.0f), Entry(12, 1.0f)}}};
    events[0].entries[0].priority = 12;
    events[0].entries[0].rolloffMode = 2;
    events[0].entries[0].minDistance = 50.0f;
    std::string file = SoundBankFile({"Alpha", "Beta"}, events);
    CSoundBank bank;
    CInformationBank information;
    // Loading fills two objects: the events go into the bank, and the sample names go into the
    // information bank, where they are found by sample id.
    ASSERT_EQ(bank.LoadImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), information), 1);
    EXPECT_EQ(bank.eventCount, 2);
    EXPECT_EQ(bank.minId, 3);
    EXPECT_EQ(bank.maxId, 9);
    EXPECT_STREQ(information.Find(SoundSampleId("Beta")), "Beta");
    const SoundEventEntry* e = bank.FindEvent(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->priority, 12);
    EXPECT_EQ(e->rolloffMode, 2);
    EXPECT_FLOAT_EQ(e->minDistance, 50.0f);
    EXPECT_EQ(bank.FindEvent(2), nullptr);  // below minId
    EXPECT_EQ(bank.FindEvent(10), nullptr); // above maxId
    EXPECT_EQ(bank.FindEvent(5), nullptr);  // inside, but no such event

    // The old form: u16 16, version 1 entries of 16 bytes.
    std::string old;
    // The fields follow in order: the mark 16, a name count of zero, one event, its id 7, its one
    // entry, then that entry's sample id and three floats. The first float is the volume.
    AppendLE16(old, 16);
    AppendLE32(old, 0);
    AppendLE16(old, 1);
    AppendLE16(old, 7);
    AppendLE16(old, 1);
    AppendLE32(old, 99);
    AppendFloat(old, 0.5f);
    AppendFloat(old, 0.0f);
    AppendFloat(old, 1.0f);
    CSoundBank oldBank;
    ASSERT_EQ(oldBank.LoadImage(reinterpret_cast<const uint8_t*>(old.data()), old.size(), information), 1);
    e = oldBank.FindEvent(7);
    ASSERT_NE(e, nullptr);
    // The old entry has no room for a priority or distances, so these three values are defaults
    // supplied by the reader.
    EXPECT_EQ(e->priority, 7);
    EXPECT_FLOAT_EQ(e->minDistance, 1000.0f);
    EXPECT_FLOAT_EQ(e->maxDistance, 20000.0f);
    EXPECT_FLOAT_EQ(e->volume, 0.5f);
}

TEST(SoundBank, BadFilesAreRefused)
{
    std::string good = SoundBankFile({"Alpha"}, {{1, {Entry(10, 1.0f)}}});
    std::vector<std::string> bad;
    // Takes every proper prefix, from the empty image to one byte short, so a read that runs out
    // at any field must refuse the bank.
    for (size_t cut = 0; cut < good.size(); ++cut)
        bad.push_back(good.substr(0, cut));
    std::string version0 = good;
    // The version follows the 'V' in little-endian order, so byte 1 is its low byte.
    version0[1] = 0;
    bad.push_back(version0);
    std::string longName(1, 'V');
    AppendLE32(longName, 2);
    AppendLE32(longName, 1);
    AppendLE32(longName, 5);
    AppendLE32(longName, 256); // names are at most 255 bytes
    longName += std::string(256, 'a');
    AppendLE16(longName, 0);
    bad.push_back(longName);
    std::string hugeCount(1, 'V');
    AppendLE32(hugeCount, 2);
    AppendLE32(hugeCount, 0);
    // Promises 65535 events with no bytes behind the count, so the count must not be believed
    // before the data is there.
    AppendLE16(hugeCount, 0xFFFF);
    bad.push_back(hugeCount);
    std::string oldMark;
    // 17 is neither the old form's 16 nor an image beginning with 'V'.
    AppendLE16(oldMark, 17);
    bad.push_back(oldMark);
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    for (const std::string& image : bad)
    {
        CSoundBank bank;
        CInformationBank information;
        EXPECT_EQ(bank.LoadImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), information),
                  0)
            << image.size();
    }
    LogSetSink(saved.sink, saved.context);
}

TEST(SoundBank, CacheChunksReadTheirStoredEntries)
{
    SoundEntryDesc a = Entry(42, 1.0f);
    a.volume = 0.25f;
    a.maxDistance = 3000.0f;
    // The chunk carries the bank's name as a hash. Event 5 has one entry and event 6 has none.
    std::string data = SoundBankChunkData(0xABCDu, {{5, {a}}, {6, {}}});
    SoundByteReader reader(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    CSoundBank bank;
    ASSERT_EQ(bank.ReadFromSoundCache(reader), 1);
    EXPECT_EQ(bank.nameHash, 0xABCDu);
    const SoundEventEntry* e = bank.FindEvent(5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sampleId, 42u);
    EXPECT_FLOAT_EQ(e->volume, 0.25f);
    EXPECT_FLOAT_EQ(e->maxDistance, 3000.0f);
    // An event with no entries gives none, not "the first entry".
    EXPECT_EQ(bank.FindEvent(6), nullptr);
    // The buffer still holds the whole chunk beyond each cut, so the read fails only if the reader
    // respects the length it was given.
    for (size_t cut = 0; cut < data.size(); ++cut)
    {
        SoundByteReader shortReader(reinterpret_cast<const uint8_t*>(data.data()), cut);
        CSoundBank partial;
        EXPECT_EQ(partial.ReadFromSoundCache(shortReader), 0) << cut;
    }
}

TEST(SoundBank, TheManagerKeysBanksByTheNameAsGiven)
{
    LooseFileFolder folder("soundbank");
    std::string path = folder.Path() + "/Mortar.sbk";
    // The entry refers to its sample by the id of the same name that the bank lists, which lets
    // the report at the end give the name instead of a number.
    std::string file = SoundBankFile({"Boom"}, {{1, {Entry(SoundSampleId("Boom"), 1.0f)}}});
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the manager opens it.
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    std::vector<std::string> reports;
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char* text, void* context)
                                      { static_cast<std::vector<std::string>*>(context)->push_back(text); },
                                      &reports);
    CSoundManager manager;
    CSoundManager* previous = g_pSoundManager;
    g_pSoundManager = &manager;
    std::string bare = folder.Path() + "/Mortar";
    // The bare name has the extension supplied for it, so both calls read the same file, yet each
    // spelling gets a bank of its own.
    CSoundBank* a = manager.LoadSoundBank(bare.c_str(), 0);
    CSoundBank* b = manager.LoadSoundBank(path.c_str(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Repeating a name returns the bank already loaded. The list below still starts with b, the
    // newest, so the repeat neither adds a bank nor moves one.
    EXPECT_EQ(manager.LoadSoundBank(bare.c_str(), 0), a);
    EXPECT_EQ(manager.bankList, b);
    EXPECT_EQ(manager.LoadSoundBank("", 0), nullptr);
    std::string missing = folder.Path() + "/Nothing";
    EXPECT_EQ(manager.LoadSoundBank(missing.c_str(), 0), nullptr);
    EXPECT_EQ(manager.HasEvent(a, 1), 1);
    EXPECT_EQ(manager.HasEvent(a, 2), 0);
    g_pSoundManager = previous;
    LogSetSink(saved.sink, saved.context);
    // The bank's sample is not in the (empty) cache: reported with its name, bank kept.
    bool named = false;
    // One matching report is enough; how many there are is left open, since two banks were loaded
    // from the file.
    for (const std::string& line : reports)
        named = named || line.find("Sample \"Boom\" is not in the sound cache!") != std::string::npos;
    EXPECT_TRUE(named);
}
} // namespace

// Reading sound cache images: chunks, speech selectors, unknown tags, damaged
// chunks (a fatal report that ends the program with a failure code), the
// sample tree and sample ids.
#include "support/LogCapture.h"
#include "support/devices/SoundFixture.h"
#include "support/files/LooseFileFolder.h"

#include "sound/WaveDataSourcePsf.h"

#include <fstream>

namespace
{
class SoundCache : public SoundFixture
{
};

// An empty tree has depth 0 and a single node 1, so the recursion ends on null children.
int32_t Depth(const CWaveDataSource* node)
{
    return node ? 1 + std::max(Depth(node->left), Depth(node->right)) : 0;
}

TEST_F(SoundCache, SpeechSelectorsPickTheLanguage)
{
    std::string block(16, '\0');
    // The last argument is the speech selector. At the fixture's language selector 0 is kept and 6
    // is skipped, while all bits set is kept regardless of language.
    ASSERT_EQ(LoadCache(Sample("English", 22050, block, 0) + Sample("Other", 22050, block, 6) +
                        Sample("Always", 22050, block, 0xFFFFFFFFu)),
              SOUND_CACHE_READ);
    EXPECT_NE(manager->FindSampleNode(SoundSampleId("English")), nullptr);
    EXPECT_EQ(manager->FindSampleNode(SoundSampleId("Other")), nullptr);
    EXPECT_NE(manager->FindSampleNode(SoundSampleId("Always")), nullptr);
    // Without the purge, "English" would still be in the tree from the first read and the check
    // for its absence would fail. The language is set before loading because the selector is
    // applied as chunks are read.
    manager->Purge();
    manager->speechLanguage = 6;
    ASSERT_EQ(LoadCache(Sample("English", 22050, block, 0) + Sample("Other", 22050, block, 6)),
              SOUND_CACHE_READ);
    EXPECT_EQ(manager->FindSampleNode(SoundSampleId("English")), nullptr);
    EXPECT_NE(manager->FindSampleNode(SoundSampleId("Other")), nullptr);
}

TEST_F(SoundCache, TheSampleTreeStaysBalancedAndFindsEveryId)
{
    std::string chunks;
    for (int i = 0; i < 500; ++i)
        chunks += Sample(("S" + std::to_string(i)).c_str(), 22050, std::string(16, '\0'));
    ASSERT_EQ(LoadCache(chunks), SOUND_CACHE_READ);
    for (int i = 0; i < 500; ++i)
        EXPECT_NE(manager->FindSampleNode(SoundSampleId("S" + std::to_string(i))), nullptr) << i;
    // 500 nodes need at least 9 levels, while a tree that never rebalanced could grow to 500 for
    // ids arriving in sorted order.
    EXPECT_LE(Depth(manager->sampleTree), 12); // 1.44 log2(500) and a little
    std::vector<std::string> lines;
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char* line, void* context)
                                      { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                                      &lines);
    EXPECT_EQ(manager->GetSampleId("S42"), SoundSampleId("S42"));
    EXPECT_EQ(manager->GetSampleId(""), 0u);
    EXPECT_EQ(manager->GetSampleId("Missing"), 0u);
    LogSetSink(saved.sink, saved.context);
    // Three lookups leave one line: a found sample and an empty name are both silent, although the
    // empty name also gives 0.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Sample \"Missing\" is not in the sound cache!"), std::string::npos);
}

TEST_F(SoundCache, UnknownTagsEndTheReadKeepingWhatWasRead)
{
    // The unknown chunk stands between two good ones, which shows that reading stops there rather
    // than skipping to the next chunk.
    std::string chunks = Sample("Kept", 22050, std::string(16, '\0')) + SoundChunk("WHAT", "xyz") +
                         Sample("Lost", 22050, std::string(16, '\0'));
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    EXPECT_EQ(LoadCache(chunks), SOUND_CACHE_UNKNOWN_TAG);
    LogSetSink(saved.sink, saved.context);
    EXPECT_NE(manager->FindSampleNode(SoundSampleId("Kept")), nullptr);
    EXPECT_EQ(manager->FindSampleNode(SoundSampleId("Lost")), nullptr);
    // Not a cache at all: an empty cache.
    const uint8_t junk[] = {'X', 'Y', 'Z', 0, 1, 0, 0, 0};
    EXPECT_EQ(manager->ReadSoundCacheImage(junk, sizeof junk), SOUND_CACHE_READ);
}

TEST_F(SoundCache, DamagedChunksAreCorrupt)
{
    // One complete chunk of each kind is built here; the loop shortens them, so each must be valid
    // as it stands.
    std::string sample = SoundMemorySampleChunkData(0xFFFFFFFFu, 5, 22050, 4, std::string(32, '\0'));
    std::string stream = SoundStreamChunkData(0xFFFFFFFFu, 6, 22050, 4, 64, "x.psf");
    std::string music = SoundIMusChunkData(7, "m.imu", {IMusSectionDesc{}, IMusSectionDesc{}});
    std::string bank = SoundBankChunkData(1, {{1, {SoundEntryDesc{}}}});
    struct Case
    {
        const char* tag;
        std::string data;
    } cases[] = {{"PFSM", sample}, {"PFST", stream}, {"IMUS", music}, {"BANK", bank}};
    for (const Case& c : cases)
    {
        // The data is cut before SoundChunk wraps it, so the damage lies inside the chunk's own
        // fields. Each length from zero to one byte short has to be called corrupt.
        for (size_t cut = 0; cut < c.data.size(); ++cut)
        {
            manager->Purge();
            EXPECT_EQ(LoadCache(SoundChunk(c.tag, c.data.substr(0, cut))), SOUND_CACHE_CORRUPT)
                << c.tag << cut;
        }
        // The uncut data must read properly after a purge, which shows that the cuts caused the
        // failures and not the chunk itself.
        manager->Purge();
        EXPECT_EQ(LoadCache(SoundChunk(c.tag, c.data)), SOUND_CACHE_READ) << c.tag;
    }
    // A stream name without its zero, or an empty one.
    std::string unended = SoundStreamChunkData(0xFFFFFFFFu, 6, 22050, 4, 64, "x.psf");
    // Swapping the final zero for a letter keeps the length unchanged, so only the check for the
    // terminator can refuse this chunk.
    unended.pop_back();
    unended.push_back('y');
    EXPECT_EQ(LoadCache(SoundChunk("PFST", unended)), SOUND_CACHE_CORRUPT);
    // A file cut short inside a chunk.
    std::string truncated = SoundCacheFile(SoundChunk("PFSM", sample));
    // Here the chunk is whole when wrapped and the file loses its last 10 bytes, so the chunk
    // claims more than the image holds.
    truncated.resize(truncated.size() - 10);
    EXPECT_EQ(
        manager->ReadSoundCacheImage(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size()),
        SOUND_CACHE_CORRUPT);
}

TEST_F(SoundCache, AMissingCacheIsEmptyAndADamagedOneEndsTheProgramWithAFailure)
{
    LooseFileFolder folder("soundcache");
    std::string missing = folder.Path() + "/Nothing.sch";
    // A missing file counts as success and leaves the sample tree empty.
    EXPECT_EQ(manager->SetSoundCache(missing.c_str()), 1);
    EXPECT_EQ(manager->sampleTree, nullptr);

    std::string good = folder.Path() + "/Good.sch";
    std::string file = SoundCacheFile(Sample("Fine", 22050, std::string(16, '\0')));
    std::ofstream(good, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    EXPECT_EQ(manager->SetSoundCache(good.c_str()), 1);
    EXPECT_NE(manager->FindSampleNode(SoundSampleId("Fine")), nullptr);

    std::string bad = folder.Path() + "/Bad.sch";
    // Three bytes are too few for a sample chunk, so this file has a valid mark but corrupt
    // contents.
    file = SoundCacheFile(SoundChunk("PFSM", "abc"));
    std::ofstream(bad, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    // The statement runs in a child process, so the exit leaves this process and its manager
    // running. Deleting the file is visible here all the same, as both share the disk. The last
    // argument is matched against what the child prints to stderr.
    EXPECT_EXIT(manager->SetSoundCache(bad.c_str()), ::testing::ExitedWithCode(1), "iradicated");
    // As the message says, the damaged file is gone: the restart it asks for
    // runs without it.
    ASSERT_FALSE(std::ifstream(bad).good());
    // With the file deleted, the same path now takes the missing-cache route and succeeds.
    EXPECT_EQ(manager->SetSoundCache(bad.c_str()), 1);
    // The same with the sound thread running, as in the game: the exit stops
    // the thread first instead of aborting on it.
    std::ofstream(bad, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    // The bad file had to be written again because the first exit deleted it. The thread is
    // started inside the statement so that it exists in the child, where the exit happens.
    EXPECT_EXIT(
        {
            StartSoundThread();
            manager->SetSoundCache(bad.c_str());
        },
        ::testing::ExitedWithCode(1), "iradicated");
}

TEST_F(SoundCache, AFileWithoutTheCachesMarkIsReadAsEmptyAndSaysSo)
{
    LooseFileFolder folder("soundcache");
    const std::string stranger = folder.Path() + "/Stranger.sch";
    // The file is 64 bytes long, so it is refused for its first bytes and not for being empty.
    const std::string file = "RIFF" + std::string(60, 'x');
    std::ofstream(stranger, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    LogCapture log;
    // A foreign file is treated more mildly than a damaged cache: the call returns 1 and the
    // program goes on, with only a log line naming the path.
    EXPECT_EQ(manager->SetSoundCache(stranger.c_str()), 1);
    EXPECT_EQ(manager->sampleTree, nullptr);
    EXPECT_TRUE(log.Contains(stranger + ": no sound cache")) << log.Text();
}
} // namespace

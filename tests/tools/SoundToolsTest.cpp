// The sound packer's output in the demo data pack, read back by the game: the
// front end's cache with its samples, stream and interactive music, and the
// bank files whose events play from it.
#include "support/devices/SoundFixture.h"
#include "support/files/CheckoutPaths.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
class SoundTools : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(BinaryDir() + "/gamedata");
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        saved = LogSetSink([](LogSeverity, const char*, const char* line, void* context)
                           { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                           &lines);
    }
    void TearDown() override
    {
        LogSetSink(saved.sink, saved.context);
        SetUseSearchPaths(1);
        std::filesystem::current_path(previous);
        SoundFixture::TearDown();
    }
    std::filesystem::path previous;
    std::vector<std::string> lines;
    LogSinkBinding saved{};
};

TEST_F(SoundTools, TheFrontEndCacheAndBanksLoadAndPlay)
{
    ASSERT_EQ(manager->SetSoundCache("data\\Sound\\FrontEnd.sch"), 1);
    for (const char* name : {"Click", "Select", "Back", "Error", "Whoosh", "Hum", "Speech", "FrontEndMusic"})
        EXPECT_NE(manager->FindSampleNode(SoundSampleId(name)), nullptr) << name;
    ASSERT_NE(manager->bankList, nullptr);
    EXPECT_EQ(manager->bankList->nameHash, ElfHash("FrontEnd", 8));
    EXPECT_EQ(manager->HasEvent(manager->bankList, 2), 1);

    CSoundBank* interface = manager->LoadSoundBank("data\\Sound\\Interface", 0);
    CSoundBank* frontEnd = manager->LoadSoundBank("data\\Sound\\FrontEnd", 0);
    CSoundBank* music = manager->LoadSoundBank("data\\Sound\\Music", 0);
    ASSERT_NE(interface, nullptr);
    ASSERT_NE(frontEnd, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(lines.empty()) << lines.front(); // every sample the banks name is in the cache
    for (SoundEventId id = 0; id <= 4; ++id)
        EXPECT_EQ(manager->HasEvent(interface, id), 1) << id;

    ASSERT_EQ(manager->PlayEvent(interface, 1, nullptr, 1000.0f, 0, 7), 1);
    EXPECT_GT(Peak(Mix(2205), 0), 2000.0);

    // The music bank's event plays the interactive music on channel 0, and a
    // section's end moves on by the intensity.
    manager->musicVolume = 1.0f;
    manager->PlayMusic(music, 0, 1);
    SoundThreadTurn();
    SoundChannel* channel = manager->GetChannel(0);
    ASSERT_TRUE(channel->flags & CHANNEL_ACTIVE);
    EXPECT_EQ(manager->musicSection, 1u);
    EXPECT_GT(Peak(Mix(4410), 0), 2000.0);
    for (uint32_t event : {1u, 4u, 7u})
        manager->musicIntensity.AddEvent(event); // 4.2: the top level
    for (int turn = 0; turn < 30; ++turn)
    {
        Mix(4410);
        PlatformTimeAdvanceCounter(100000);
        SoundThreadTurn();
    }
    EXPECT_TRUE(channel->flags & CHANNEL_ACTIVE);
    EXPECT_EQ(manager->musicSection, 3u);

    // The speech stream plays on channel 0 too.
    manager->PlayMusicSampleQueued(SoundSampleId("Speech"));
    SoundThreadTurn();
    ASSERT_TRUE(channel->flags & CHANNEL_ACTIVE);
    EXPECT_EQ(channel->source->sampleId, SoundSampleId("Speech"));
    EXPECT_GT(Peak(Mix(4410), 1), 2000.0);
}
} // namespace

// A melody is made of notes by name; a word that is no note is refused with
// the line that holds it.
TEST(SoundToolsMelody, NotesByNameMakeTheTuneAndOtherWordsAreRefused)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("q2-melody-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto pack = [&](const std::string& notes)
    {
        std::ofstream((dir / "tune.psfdesc").string()) << "rate 22050\nbits 4\nleft melody 100 0.5 " << notes
                                                       << "\nright melody 100 0.5 " << notes << "\n";
        const std::string command = BinaryDir() + "/tools/sndpack " + (dir / "tune.psfdesc").string() + " " +
                                    (dir / "tune.psf").string() + " 2>" + (dir / "err").string();
        return std::system(command.c_str());
    };
    EXPECT_EQ(pack("A3 C4 - Eb4 G7"), 0);
    const auto made = std::filesystem::file_size(dir / "tune.psf");
    EXPECT_EQ(pack("A3 C4 - Eb4 G7 A1"), 0);
    // One more note of 100 ms: 2,205 samples more on each side.
    EXPECT_GT(std::filesystem::file_size(dir / "tune.psf"), made + 1000);
    for (const char* bad : {"H4", "A8", "A", "Cb", "A4x", "b4"})
        EXPECT_NE(pack(std::string("A3 ") + bad), 0) << bad;
    std::filesystem::remove_all(dir);
}

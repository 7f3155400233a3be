// Wave sources that read files: stereo streams (4- and 8-bit) and interactive
// music, whose sections follow the music intensity.
#include "support/devices/SoundFixture.h"
#include "support/files/LooseFileFolder.h"

#include "sound/SoundByteReader.h"
#include "sound/WaveDataSourceIMus.h"
#include "sound/WaveDataSourcePsfStream.h"

#include <fstream>

namespace
{
// Keeps the music and stream files of these tests in a loose folder and builds sources over them.
// The tests set the inputs on the fixture's manager directly: musicSection is the section Open
// starts from, and musicIntensity picks an entry of that section's next table.
class WaveSources : public SoundFixture
{
protected:
    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before a source opens it.
        std::ofstream(folder.Path() + "/" + name, std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string Path(const std::string& name) { return folder.Path() + "/" + name; }

    // A music file of four sections whose first samples are 100, 200, 300
    // and 400 (raw PCM), with section 0 naming 1, 1, 2, 3.
    void MakeMusic(std::vector<IMusSectionDesc>& sections, uint16_t badNext = 0)
    {
        // Section s holds 64 stereo frames of the value 100 * s, so a single sample read back
        // tells which section was opened.
        std::string file;
        for (int s = 0; s < 4; ++s)
        {
            IMusSectionDesc d;
            // Taken before the section is appended, so it is the byte position where this section
            // begins in the file.
            d.offset = uint32_t(file.size());
            std::string pcm;
            for (int i = 0; i < 64; ++i)
            {
                AppendLE16(pcm, uint16_t(100 * s));
                AppendLE16(pcm, uint16_t(100 * s));
            }
            file += SoundIMusSection(3, pcm);
            sections.push_back(d);
        }
        uint16_t next0[4] = {1, 1, 2, 3};
        std::copy(next0, next0 + 4, sections[0].next);
        // Sections 1 to 3 name themselves in every entry, so once one of them is reached no
        // intensity leads away from it.
        for (int s = 1; s < 4; ++s)
            for (uint16_t& n : sections[s].next)
                n = uint16_t(s);
        // Zero leaves the table as it is; another value replaces the entry section 1 uses at the
        // lowest intensity.
        if (badNext)
            sections[1].next[0] = badNext;
        Write("Music.imu", file);
    }
    std::unique_ptr<CWaveDataSourceIMus> MakeIMus(const std::vector<IMusSectionDesc>& sections)
    {
        std::string chunk = SoundIMusChunkData(9, Path("Music.imu"), sections);
        SoundByteReader reader(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        auto source = std::make_unique<CWaveDataSourceIMus>();
        // EXPECT rather than ASSERT, as an ASSERT macro can't be used in a function that returns a
        // value.
        EXPECT_TRUE(source->ReadFromSoundCache(reader));
        return source;
    }
    int16_t FirstSample(CWaveDataSourceIMus& source, WaveSourceState& state)
    {
        EXPECT_TRUE(source.Open(state));
        // Room for one stereo frame of 4 bytes. It starts at zero, which is none of the values the
        // tests expect, so a read that fills nothing can't pass for a section.
        int16_t two[2] = {};
        EXPECT_TRUE(source.Read(state, reinterpret_cast<uint8_t*>(two), 4));
        return two[0];
    }

    LooseFileFolder folder{"wavesources"};
};

TEST_F(WaveSources, MusicSectionsFollowTheIntensity)
{
    std::vector<IMusSectionDesc> sections;
    MakeMusic(sections);
    auto source = MakeIMus(sections);
    struct Case
    {
        float level;
        // The whole part of the level, less one, is the entry of section 0's table: 2.5 takes
        // entry 1, which names section 1 (sample 100), and 4.9 takes entry 3, which names section
        // 3 (sample 300).
        int16_t first;
    } cases[] = {{1.0f, 100}, {2.5f, 100}, {3.0f, 200}, {4.9f, 300}};
    for (const Case& c : cases)
    {
        WaveSourceState state;
        // Open moves musicSection on to the section it chose, so each case has to go back to
        // section 0.
        manager->musicSection = 0;
        manager->musicIntensity.SetLevel(c.level);
        EXPECT_EQ(FirstSample(*source, state), c.first) << c.level;
        // 64 frames of 4 bytes are 256; the frame FirstSample read leaves 252.
        EXPECT_EQ(source->GetRemaining(state), 64u * 4 - 4);
        source->Close(state);
    }
    // A looping channel restarts through Open: the section's own table decides.
    WaveSourceState state;
    manager->musicSection = 0;
    manager->musicIntensity.SetLevel(1.0f);
    EXPECT_EQ(FirstSample(*source, state), 100);
    manager->musicIntensity.SetLevel(4.0f);
    EXPECT_EQ(FirstSample(*source, state), 100); // section 1 names itself
    source->Close(state);
}

TEST_F(WaveSources, ANextSectionPastTheTableIsRefused)
{
    std::vector<IMusSectionDesc> sections;
    MakeMusic(sections, 17);
    auto source = MakeIMus(sections);
    WaveSourceState state;
    manager->musicSection = 0;
    manager->musicIntensity.SetLevel(1.0f);
    // This first Open goes from section 0 to section 1, whose first entry is 17; only the next
    // Open meets the bad number. The sink is set after it, so just the two failures below are
    // collected.
    EXPECT_EQ(FirstSample(*source, state), 100);
    std::vector<std::string> lines;
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char* line, void* context)
                                      { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                                      &lines);
    EXPECT_FALSE(source->Open(state));
    source->Close(state);
    // A missing file is reported as the game reports it.
    std::vector<IMusSectionDesc> missing = sections;
    std::string chunk = SoundIMusChunkData(9, Path("Gone.imu"), missing);
    SoundByteReader reader(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    CWaveDataSourceIMus gone;
    ASSERT_TRUE(gone.ReadFromSoundCache(reader));
    // Starting again from section 0 gives a valid next section, so this Open gets as far as the
    // missing file.
    manager->musicSection = 0;
    WaveSourceState other;
    EXPECT_FALSE(gone.Open(other));
    // The sink writes into the local vector, so the earlier one goes back before ASSERT_EQ, which
    // leaves the test when it fails.
    LogSetSink(saved.sink, saved.context);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("section 1 names section 17"), std::string::npos);
    EXPECT_NE(lines[1].find("I-Music file " + Path("Gone.imu") + " not found!"), std::string::npos);
}

TEST_F(WaveSources, OlderSectionHeadersAreConverted)
{
    // With the low bit clear the format is half the high digit (0x60 gives 6 / 2 = 3); with it
    // set, the high digit itself (0x51 gives 5).
    EXPECT_EQ(IMusSectionFormat(0x60), 3u);
    EXPECT_EQ(IMusSectionFormat(0x20), 1u);
    EXPECT_EQ(IMusSectionFormat(0x00), 0u);
    EXPECT_EQ(IMusSectionFormat(0x31), 3u);
    EXPECT_EQ(IMusSectionFormat(0x11), 1u);
    EXPECT_EQ(IMusSectionFormat(0x51), 5u);
}

TEST_F(WaveSources, StereoStreamsDecodeWholeSecondsFromTheirFile)
{
    for (bool eightBit : {false, true})
    {
        // Three seconds at 44100 Hz: steps of one second fill the scratch buffer
        // completely, the worst case being 8-bit data.
        std::vector<int16_t> left(132300), right(132300);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = int16_t(std::lrint(9000.0 * std::sin(double(i) * 0.03)));
            // The right channel mirrors the left, so swapped or mixed channels would show.
            right[i] = int16_t(-left[i]);
        }
        std::string adpcm = AdpcmEncodeStereo(left, right, eightBit);
        Write("Speech.psf", SoundStreamFile(44100, adpcm));
        std::string chunk = SoundStreamChunkData(0xFFFFFFFFu, 3, 44100, eightBit ? 8 : 4,
                                                 uint32_t(adpcm.size() / 2), Path("Speech.psf"));
        // The source reads its data from the fifth byte of the chunk on.
        SoundByteReader reader(reinterpret_cast<const uint8_t*>(chunk.data() + 4), chunk.size() - 4);
        CWaveDataSourcePsfStream stream;
        ASSERT_TRUE(stream.ReadFromSoundCache(reader));
        WaveSourceState state;
        ASSERT_TRUE(stream.Open(state));
        // The remainder counts decoded bytes, 4 for each stereo frame, not the encoded bytes in
        // the file.
        EXPECT_EQ(stream.GetRemaining(state), 132300u * 4);
        std::vector<int16_t> out(132300 * 2);
        ASSERT_TRUE(stream.Read(state, reinterpret_cast<uint8_t*>(out.data()), uint32_t(out.size() * 2)));
        EXPECT_EQ(stream.GetRemaining(state), 0u);
        for (size_t i = 0; i < left.size(); i += 97)
        {
            // ADPCM is lossy, so a sample may be off by 700 against a peak of 9000.
            EXPECT_NEAR(out[2 * i], left[i], 700) << i;
            EXPECT_NEAR(out[2 * i + 1], right[i], 700) << i;
        }
        // Reading past the data gives silence and a failure, never stale bytes.
        int16_t more[240];
        EXPECT_FALSE(stream.Read(state, reinterpret_cast<uint8_t*>(more), sizeof more));
        stream.Close(state);
        EXPECT_EQ(state.file, nullptr);
    }
    std::string chunk = SoundStreamChunkData(0xFFFFFFFFu, 3, 44100, 4, 64, Path("Absent.psf"));
    SoundByteReader reader(reinterpret_cast<const uint8_t*>(chunk.data() + 4), chunk.size() - 4);
    CWaveDataSourcePsfStream absent;
    // Reading the cache entry succeeds without the file; only Open needs it.
    ASSERT_TRUE(absent.ReadFromSoundCache(reader));
    WaveSourceState state;
    EXPECT_FALSE(absent.Open(state));
}

TEST_F(WaveSources, AStreamPlaysOnTheMusicChannelAndEndsThere)
{
    std::vector<int16_t> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lrint(9000.0 * std::sin(double(i) * 0.05)));
    std::string adpcm = AdpcmEncodeStereo(tone, tone, false);
    Write("Line.psf", SoundStreamFile(44100, adpcm));
    ASSERT_EQ(
        LoadCache(SoundChunk("PFST", SoundStreamChunkData(0xFFFFFFFFu, SoundSampleId("Line"), 44100, 4,
                                                          uint32_t(adpcm.size() / 2), Path("Line.psf")))),
        SOUND_CACHE_READ);
    manager->musicVolume = 1.0f;
    manager->PlayMusicSample(SoundSampleId("Line"));
    SoundChannel* music = manager->GetChannel(0);
    ASSERT_TRUE(music->flags & CHANNEL_ACTIVE);
    // A stereo stream is refused by a mono channel.
    LogSinkBinding saved = LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    EXPECT_EQ(manager->PlaySample(SoundSampleId("Line"), nullptr, 1000.0f, 0), 0u);
    LogSetSink(saved.sink, saved.context);
    std::vector<int16_t> out = Mix(4410);
    EXPECT_GT(Peak(out, 0), 6000.0);
    int turns = 0;
    // A second of tone is ten mixes of 4410 frames, one of them already made above. The limit of
    // 40 keeps a channel that never ends from hanging the test, and the check for 12 leaves a few
    // turns for the end to be noticed.
    while ((music->flags & CHANNEL_ACTIVE) && turns < 40)
    {
        Mix(4410);
        PlatformTimeAdvanceCounter(100000);
        SoundThreadTurn();
        ++turns;
    }
    EXPECT_FALSE(music->flags & CHANNEL_ACTIVE);
    EXPECT_LE(turns, 12);
    EXPECT_EQ(music->state.file, nullptr);
}
} // namespace

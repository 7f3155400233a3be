// Stream files (".psf") and interactive music files read by the wave sources:
// the input is written as the stream file; its first bytes also choose the
// chunk fields the cache would give (data length, bits per sample, music
// sections), and the sources decode until they run dry or fail.

#include "FuzzFiles.h"

#include "platform/thread/PlatformThread.h"
#include "sound/SoundByteReader.h"
#include "sound/SoundManager.h"
#include "sound/WaveDataSourceIMus.h"
#include "sound/WaveDataSourcePsfStream.h"
#include "tools/common/SoundWriters.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void Drain(CWaveDataSource& source, WaveSourceState& state, uint32_t step)
{
    std::vector<uint8_t> pcm(step);
    for (int i = 0; i < 64 && source.GetRemaining(state) > 0; ++i)
        if (!source.Read(state, pcm.data(), step))
            break;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile file("stream.psf");
    // The sound-system mutex is made first so that it outlives the manager at exit.
    static CTimedMutex& mutex = SoundSystemMutex();
    static CSoundManager manager;
    (void)mutex;
    if (size < 12 || !file.Write(data, size))
        return 0;
    g_pSoundManager = &manager;
    const uint32_t length = LoadLE32(data) % (1u << 22);
    const uint32_t bits = (data[4] & 1) ? 8 : 4;
    const uint32_t steps[] = {120, 4096, 176400, 352800};
    const uint32_t step = steps[data[5] & 3];

    std::string stream = SoundStreamChunkData(0xFFFFFFFFu, 1, 22050, bits, length, file.Path());
    SoundByteReader reader(reinterpret_cast<const uint8_t*>(stream.data() + 4), stream.size() - 4);
    CWaveDataSourcePsfStream psf;
    if (psf.ReadFromSoundCache(reader))
    {
        WaveSourceState state;
        if (psf.Open(state))
            Drain(psf, state, step);
        psf.Close(state);
    }

    // Music: sections at offsets taken from the input, next sections as given.
    std::vector<IMusSectionDesc> sections(4);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        sections[i].offset = (i * 8 < size) ? uint32_t(i * 8 + data[6 + i % 6]) % uint32_t(size) : 0;
        for (size_t j = 0; j < 4; ++j)
            sections[i].next[j] = uint16_t(data[(i * 4 + j + 7) % size] % 6);
    }
    std::string music = SoundIMusChunkData(2, file.Path(), sections);
    SoundByteReader musicReader(reinterpret_cast<const uint8_t*>(music.data()), music.size());
    CWaveDataSourceIMus imus;
    if (imus.ReadFromSoundCache(musicReader))
    {
        WaveSourceState state;
        manager.musicSection = 0;
        for (int restart = 0; restart < 4; ++restart)
        {
            manager.musicIntensity.SetLevel(float(1 + restart));
            if (!imus.Open(state))
                break;
            Drain(imus, state, step);
        }
        imus.Close(state);
    }
    g_pSoundManager = nullptr;
    return 0;
}

// Sound cache files as the game reads them: the input is a whole ".sch"
// image; every bank and sample it builds is then used: each event's entry is
// chosen, each in-memory sample is opened and decoded to its end.

#include "sound/SoundManager.h"
#include "sound/WaveDataSource.h"

#include "Tessaro3/Base/Log.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
void DecodeAll(CWaveDataSource* node)
{
    if (!node)
        return;
    DecodeAll(node->left);
    DecodeAll(node->right);
    if (node->GetChannelCount() != 1)
        return; // streams read files of their own; the stream target covers them
    WaveSourceState state;
    if (!node->Open(state))
        return;
    std::vector<uint8_t> pcm(4096);
    for (int i = 0; i < 1000 && node->GetRemaining(state) > 0; ++i)
        if (!node->Read(state, pcm.data(), uint32_t(pcm.size())))
            break;
    node->Close(state);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSoundManager manager;
    manager.speechLanguage = size % 2 ? 6 : 0;
    if (manager.ReadSoundCacheImage(data, size) == SOUND_CACHE_CORRUPT)
        return 0;
    for (CSoundBank* bank = manager.bankList; bank; bank = bank->next)
        for (uint32_t id = bank->minId; id <= bank->maxId && id <= 0xFFFF && id - bank->minId < 64; ++id)
            bank->FindEvent(SoundEventId(id));
    DecodeAll(manager.sampleTree);
    return 0;
}

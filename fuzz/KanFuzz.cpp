// Key animations (".kan"): the chunks are read, then every track is played by
// a player bound to an override list for a few simulated seconds.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "anim/TmController.h"
#include "anim/TmKeyAnim.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_ready = [] { return LogSetSink(Quiet, nullptr), true; }();
    (void)s_ready;
    CTmKeyAnim anim;
    if (!anim.ReadChunks(data, size))
        return 0;
    JointOverrideList list;
    CGameClock clock;
    clock.m_Time = 0;
    for (const CTmKeyTrack& track : anim.m_Tracks)
    {
        CTmTrackPlayer player;
        player.Bind(nullptr, &list);
        player.SetRunning(1);
        player.SetTrack(&track);
        player.ResetToDefaults(&clock);
        for (int i = 0; i < 20; ++i)
        {
            clock.m_Time += 250;
            player.Update(&clock);
        }
        if (list.count > JOINT_OVERRIDE_CAPACITY)
            __builtin_trap();
    }
    return 0;
}

/*
 * Counts loading steps, passes every fourth to the loader's callback, and holds the stop answer; a
 * load starts with BeginLoadingProgress, which resets the counters and the stop answer but keeps
 * the installed stop query.
 */
#include "world/files/LoadingProgress.h"

namespace
{
LoadingProgressFn s_Callback = nullptr;
int32_t s_ExpectedTotal = -1;
int32_t s_Steps = 0;
LoadingStopQuery s_StopQuery = nullptr;
bool s_Stopped = false;
uint32_t s_StopAsks = 0;
// The question looks at the program's messages: asked once every so many
// records, it costs the load nothing.
constexpr uint32_t RECORDS_PER_ASK = 64;
} // namespace

void BeginLoadingProgress(LoadingProgressFn callback, int32_t expectedTotal)
{
    s_Callback = callback;
    s_ExpectedTotal = expectedTotal;
    s_Steps = 0;
    s_Stopped = false;
    s_StopAsks = 0;
}

void EndLoadingProgress()
{
    s_Callback = nullptr;
    s_ExpectedTotal = -1;
}

void LoadingProgressStep(const char* title)
{
    const int32_t before = s_Steps++;
    if (s_Callback && before % 4 == 0)
        s_Callback(title, s_ExpectedTotal, 0, 1);
}

int32_t GetLoadingProgressSteps()
{
    return s_Steps;
}

void SetLoadingStopQuery(LoadingStopQuery query)
{
    s_StopQuery = query;
}

bool LoadingMustStop()
{
    // With a query installed, the first call after a begin asks at once, then calls 65, 129 and so
    // on; a yes ends the asking.
    if (!s_Stopped && s_StopQuery && s_StopAsks++ % RECORDS_PER_ASK == 0)
        s_Stopped = s_StopQuery() != 0;
    return s_Stopped;
}

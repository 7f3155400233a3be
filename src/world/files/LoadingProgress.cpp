#include "world/files/LoadingProgress.h"

namespace
{
LoadingProgressFn s_Callback = nullptr;
int32_t s_ExpectedTotal = -1;
int32_t s_Steps = 0;
} // namespace

void BeginLoadingProgress(LoadingProgressFn callback, int32_t expectedTotal)
{
    s_Callback = callback;
    s_ExpectedTotal = expectedTotal;
    s_Steps = 0;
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

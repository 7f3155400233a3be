/*
 * A recording callback is driven through one load of nine steps and the start of a second, to show
 * when it runs and what it is given. The calls are kept in a static list, which the test clears
 * before it begins.
 */
#include "world/files/LoadingProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Call
{
    std::string title;
    int32_t total;
};
std::vector<Call> s_Calls;

void Record(const char* title, int32_t total, int32_t zero, int32_t one)
{
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(one, 1);
    s_Calls.push_back(Call{title ? title : "(none)", total});
}

TEST(LoadingProgressTest, TheCallbackRunsOnEveryFourthStepUntilTheLoadEnds)
{
    s_Calls.clear();
    BeginLoadingProgress(Record, 40);
    // The title is given at counter 4, a step that runs the callback.
    for (int32_t i = 0; i < 9; i++)
        LoadingProgressStep(i == 4 ? "Level" : nullptr);
    EXPECT_EQ(GetLoadingProgressSteps(), 9);
    // Counters 0, 4 and 8 before each step.
    ASSERT_EQ(s_Calls.size(), 3u);
    EXPECT_EQ(s_Calls[0].title, "(none)");
    EXPECT_EQ(s_Calls[1].title, "Level");
    EXPECT_EQ(s_Calls[2].total, 40);
    EndLoadingProgress();
    // Four steps in a row include a counter divisible by four, so a callback still active would
    // show.
    LoadingProgressStep(nullptr);
    LoadingProgressStep(nullptr);
    LoadingProgressStep(nullptr);
    LoadingProgressStep(nullptr);
    EXPECT_EQ(s_Calls.size(), 3u) << "no callback once the load ended";
    // A new load starts counting again.
    BeginLoadingProgress(Record, -1);
    LoadingProgressStep(nullptr);
    ASSERT_EQ(s_Calls.size(), 4u);
    EXPECT_EQ(s_Calls[3].total, -1);
    EndLoadingProgress();
}
} // namespace

// The profiler overlay's lines from a tree the test builds under the
// profiler root: the figures and shares in their columns, entries seen in
// too few frames left out, new entries blinking for three seconds, children
// indented, and the frame rate below the last line.
#include "Screens/ProfilerOverlay.h"

#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Piece
{
    std::string text;
    float x, y;
    bool operator==(const Piece&) const = default;
};
std::vector<Piece> s_Pieces;
void Record(const char* text, float x, float y)
{
    s_Pieces.push_back({text, x, y});
}

class ProfilerOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pInterfaceClock;
        g_pInterfaceClock = &clock;
        // Root: 10 ms a frame, figures 20 and 80. Its children in order: the
        // overlay's own section (0.5 ms), a section with a child, and one seen
        // in too few frames.
        Set(&g_ProfileRoot, 10000, 1, 20, 80, 100);
        CProfEntry* own = Make("ShowPGProf", &g_ProfileRoot, 500, 1, 0, 0, 30);
        CProfEntry* a = Make("Render", &g_ProfileRoot, 2000, 3, 10, 40, 30);
        CProfEntry* rare = Make("Rare", &g_ProfileRoot, 100, 1, 1, 1, 5);
        CProfEntry* child = Make("Sort", a, 1000, 1, 4, 8, 25);
        g_ProfileRoot.m_FirstChild = own;
        own->m_NextSibling = a;
        a->m_NextSibling = rare;
        a->m_FirstChild = child;
    }
    void TearDown() override
    {
        TrackedDelete("ProfilerOverlayTest", g_ProfileRoot.m_FirstChild);
        Set(&g_ProfileRoot, 0, 0, 0, 0, 0);
        g_pInterfaceClock = saved;
    }
    static void Set(CProfEntry* e, uint32_t us, uint32_t calls, uint32_t second, uint32_t third,
                    uint32_t frames)
    {
        e->m_Counters[PROFILE_TIME_US] = us;
        e->m_Counters[PROFILE_CALLS] = calls;
        e->m_Counters[PROFILE_SECOND] = second;
        e->m_Counters[PROFILE_THIRD] = third;
        e->m_Counters[PROFILE_FRAMES] = frames;
    }
    static CProfEntry* Make(const char* name, CProfEntry* parent, uint32_t us, uint32_t calls,
                            uint32_t second, uint32_t third, uint32_t frames)
    {
        CProfEntry* e = TrackedNew<CProfEntry>("ProfilerOverlayTest", MEMCAT_DEFAULT, name, parent).release();
        Set(e, us, calls, second, third, frames);
        return e;
    }
    std::vector<Piece> At(uint32_t time)
    {
        clock.m_Time = time;
        s_Pieces.clear();
        drawProfilerOverlay(Record);
        return s_Pieces;
    }
    std::vector<std::string> Names(const std::vector<Piece>& pieces)
    {
        std::vector<std::string> names;
        for (const Piece& p : pieces)
            if (p.x < 200)
                names.push_back(p.text);
        return names;
    }

    CGameClock clock;
    CGameClock* saved = nullptr;
};
} // namespace

TEST_F(ProfilerOverlayTest, FiguresAndSharesStandInTheirColumnsAndChildrenAreIndented)
{
    At(1000); // first shown: the blink starts
    const std::vector<Piece> p = At(1300);
    const std::vector<Piece> render = {
        {"Render", 140, 32}, {"6.0", 340, 32},  {"(60.0)", 380, 32}, {"(63.2)", 420, 32}, {"10.0", 480, 32},
        {"(50.0)", 520, 32}, {"40.0", 570, 32}, {"(50.0)", 610, 32}, {"3", 660, 32},
    };
    const std::vector<Piece> sort = {
        {"Sort", 150, 44},   {"1.0", 340, 44}, {"(10.0)", 380, 44}, {"(10.5)", 420, 44}, {"4.0", 480, 44},
        {"(20.0)", 520, 44}, {"8.0", 570, 44}, {"(10.0)", 610, 44}, {"1", 660, 44},      {"2.0", 690, 44},
    };
    auto contains = [&](const std::vector<Piece>& want)
    {
        for (const Piece& w : want)
            EXPECT_NE(std::find(p.begin(), p.end(), w), p.end()) << w.text << " at " << w.x << "," << w.y;
    };
    contains(render);
    contains(sort);
    // The rarely seen entry has no line; the rate follows the last line.
    EXPECT_EQ(Names(p),
              (std::vector<std::string>{"ShowPGProf", "Render", "Sort", "Frames Per Second - 100"}));
    EXPECT_EQ(p.back(), (Piece{"Frames Per Second - 100", 140, 56}));
}

TEST_F(ProfilerOverlayTest, NewEntriesBlinkForThreeSecondsThenStaySteady)
{
    const struct
    {
        uint32_t time;
        bool shown;
    } frames[] = {{1000, false}, {1300, true}, {1600, false}, {3600, false},
                  {3900, true},  {4100, true}, {4200, true}};
    for (const auto& f : frames)
    {
        const std::vector<Piece> p = At(f.time);
        EXPECT_EQ(Names(p).size(), f.shown ? 4u : 1u) << f.time;
        // Hidden lines keep their place: the rate's line does not move.
        EXPECT_EQ(p.back().y, 56.0f) << f.time;
    }
}

TEST_F(ProfilerOverlayTest, AnUntimedRootGivesNoRateAndAnEmptyTreeOnlyTheRate)
{
    g_ProfileRoot.m_Counters[PROFILE_TIME_US] = 0;
    EXPECT_EQ(At(5000).back().text, "Frames Per Second - 0");
    CProfEntry* tree = g_ProfileRoot.m_FirstChild;
    g_ProfileRoot.m_FirstChild = nullptr;
    const std::vector<Piece> p = At(5000);
    g_ProfileRoot.m_FirstChild = tree;
    EXPECT_EQ(p, (std::vector<Piece>{{"Frames Per Second - 0", 140, 20}}));
}

TEST_F(ProfilerOverlayTest, SwitchingTheFrameRateDisplayOffStartsTheProfilerAfresh)
{
    setFrameRateDisplay(1);
    EXPECT_EQ(isFrameRateDisplayOn(), 1);
    CountProfiledFrame();
    CountProfiledFrame();
    EXPECT_GT(g_ProfileFrameCounter, 0u);
    setFrameRateDisplay(0);
    EXPECT_EQ(isFrameRateDisplayOn(), 0);
    EXPECT_EQ(g_ProfileFrameCounter, 0u);
}

// The display modes an adapter offers: the game's standard sizes, in both
// depths, only as far as they fit on the desktop (without a display, the
// 1024 x 768 desktop the adapter assumes).

#include "platform/d3d9/D3D9Profile.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace
{
TEST(D3D9AdapterProfileTest, TheStandardSizesOfferedAreThoseThatFitOnTheDesktop)
{
    D3D9AdapterProfile profile;
    D3D9DefaultAdapterProfile(&profile, -1);
    ASSERT_EQ(profile.desktop.Width, 1024u);
    ASSERT_EQ(profile.desktop.Height, 768u);
    std::set<std::pair<uint32_t, uint32_t>> offered;
    for (uint32_t m = 0; m < profile.modeCount; ++m)
        offered.insert({profile.modes[m].Width, profile.modes[m].Height});
    const std::set<std::pair<uint32_t, uint32_t>> fitting = {{640, 480}, {800, 600}, {1024, 768}};
    EXPECT_EQ(offered, fitting);
}
} // namespace

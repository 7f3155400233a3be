// Whether the view of the item in hand may be drawn: always without the
// ADVANCE order's pointing view; while it is on, as the head view was wished
// when it began.

#include "game/player/LocalPlayer.h"

#include <gtest/gtest.h>

TEST(PlayerItemView, ThePointingViewKeepsTheHeadViewWishItFound)
{
    const struct
    {
        int32_t pointing, savedWish, headWish;
        int32_t allowed;
    } rows[] = {
        {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}, {1, 1, 0, 1},
    };
    for (const auto& row : rows)
    {
        CLocalPlayer player;
        player.m_PointingView = row.pointing;
        player.m_SavedHeadViewWanted = row.savedWish;
        player.m_HeadViewWanted = row.headWish;
        EXPECT_EQ(player.ItemViewAllowed(), row.allowed)
            << "pointing " << row.pointing << ", saved wish " << row.savedWish << ", wish " << row.headWish;
    }
}

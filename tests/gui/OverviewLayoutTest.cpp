/*
 * Checks the pure geometry of the overview against fixed numbers: the row height and LED size for
 * each controller count, where the three LED segments stack in a row, the channel labels, and the
 * row hit test with its inclusive edges.
 */
#include <gtest/gtest.h>

#include "shell/OverviewLayout.h"

using namespace Overview;

// LED size steps down as rows shrink: 18 px for rows of 56 or more, 12 px for 36..51, and 6 px for
// 34 or less.
TEST(OverviewLayout, RowHeightAndLedSizeForEveryControllerCount)
{
    // nC, hC, s
    const int table[][3] = {
        {1, 64, 18},  {8, 64, 18},  {9, 56, 18},  {10, 51, 12}, {11, 46, 12}, {12, 42, 12},
        {13, 39, 12}, {14, 36, 12}, {15, 34, 6},  {16, 32, 6},  {17, 30, 6},  {18, 28, 6},
        {19, 26, 6},  {20, 25, 6},  {21, 24, 6},  {22, 23, 6},  {23, 22, 6},  {24, 21, 6},
        {25, 20, 6},  {26, 19, 6},  {27, 18, 6},  {28, 18, 6},  {29, 17, 6},  {30, 17, 6},
        {31, 16, 6},  {32, 16, 6},
    };
    for (const auto& row : table) {
        EXPECT_EQ(RowHeight(row[0]), row[1]) << row[0];
        EXPECT_EQ(LedSize(RowHeight(row[0])), row[2]) << row[0];
    }
    // No controllers gives rows of no height.
    EXPECT_EQ(RowHeight(0), 0);
}

TEST(OverviewLayout, SegmentsStackFromTheBottomOfTheLedColumn)
{
    // 32 rows: row 31 spans 496..511, LEDs 6 px from y 501 (496 + 8 - 3) to 507.
    EXPECT_EQ(RowBottom(31, 16), 511);
    // Segment 0 is the lowest; a higher index moves up, so segment 2 sits 4 px above segment 0.
    const Box s0 = Segment(PEAK_X, RowTop(31, 16), 16, 0);
    const Box s2 = Segment(PEAK_X, RowTop(31, 16), 16, 2);
    EXPECT_EQ(s0.left, 105);
    EXPECT_EQ(s0.right, 111);
    EXPECT_EQ(s0.top, 505);
    EXPECT_EQ(s0.bottom, 507);
    EXPECT_EQ(s2.top, 501);
    EXPECT_EQ(s2.bottom, 503);
    // Eight rows: 64 px, LEDs of 18 with segments of 6, from 32 - 9 to 32 + 9.
    const Box t0 = Segment(TEMP_X, 0, 64, 0);
    EXPECT_EQ(t0.top, 35);
    EXPECT_EQ(t0.bottom, 41);
    EXPECT_EQ(t0.right - t0.left, 18);
    EXPECT_EQ(Segment(TEMP_X, 0, 64, 2).top, 23);
}

TEST(OverviewLayout, TenRowsEndAt509)
{
    // Row 9 starts at 9 × 51 = 459, so it ends at 459 + 50 = 509.
    EXPECT_EQ(RowBottom(9, RowHeight(10)), 509);
}

TEST(OverviewLayout, ChannelNumbersBelowTenCarryABlank)
{
    EXPECT_EQ(ChannelText(7), " 7");
    EXPECT_EQ(ChannelText(9), " 9");
    EXPECT_EQ(ChannelText(10), "10");
    EXPECT_EQ(ChannelText(32), "32");
}

TEST(OverviewLayout, HitRowFindsInclusiveBoxesOnly)
{
    // 10 rows of 51: the bottom line of the area (y 510) lies in no row.
    EXPECT_EQ(HitRow(100, 0, 10, 51, CONT_LEFT, CONT_RIGHT), 0);
    EXPECT_EQ(HitRow(465, 50, 10, 51, CONT_LEFT, CONT_RIGHT), 0);
    EXPECT_EQ(HitRow(10, 51, 10, 51, CONT_LEFT, CONT_RIGHT), 1);
    EXPECT_EQ(HitRow(100, 509, 10, 51, CONT_LEFT, CONT_RIGHT), 9);
    // y 510 = 10 × 51 lies past the bottom of row 9.
    EXPECT_EQ(HitRow(100, 510, 10, 51, CONT_LEFT, CONT_RIGHT), -1);
    EXPECT_EQ(HitRow(466, 10, 10, 51, CONT_LEFT, CONT_RIGHT), -1);
    EXPECT_EQ(HitRow(9, 10, 10, 51, CONT_LEFT, CONT_RIGHT), -1);
}

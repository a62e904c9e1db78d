/*
 * Sizes the overview's rows and LED columns from the row count, picks which controllers and groups
 * get rows, and hit-tests points against the rows' inclusive boxes.
 */
#include "shell/OverviewLayout.h"

#include <algorithm>

#include "document/FennickDoc.h"
#include "link/FennickApp.h"

namespace Overview {

int RowHeight(int count)
{
    // 20 rows give 512 / 20 = 25; 4 rows would give 128 and are capped at 64.
    return count > 0 ? std::min(TOTAL_HEIGHT / count, 64) : 0;
}

int LedSize(int rowHeight)
{
    const int t = std::clamp(rowHeight / 3, 6, 18);
    // Rounds down to a multiple of 6: height 25 gives t = 8 and size 6, height 64 gives 21,
    // clamped to 18.
    return (t / 6) * 6;
}

Box Segment(int columnX, int rowTop, int rowHeight, int k)
{
    const int s = LedSize(rowHeight);
    const int bottom = LedBottom(rowTop, rowHeight, s);
    // Segments are s / 3 tall, stacked upward: row top 0, height 64, s 18 gives bottom 41, so
    // segment 0 spans 35 to 41.
    return {columnX, bottom - (k + 1) * (s / 3), columnX + s, bottom - k * (s / 3)};
}

std::string ChannelText(int channel)
{
    return (channel < 10 ? " " : "") + std::to_string(channel);
}

std::vector<int> ShownControllers(const CFennickApp& app)
{
    std::vector<int> shown;
    for (int n = 0; n < CONT_MAX; ++n)
        if (app.IsShowAllControllers() || app.IsContPresent(n))
            shown.push_back(n);
    return shown;
}

std::vector<int> UsedGroups(const CFennickDoc& doc)
{
    std::vector<int> used;
    for (int g = 0; g < GRUP_MAX; ++g)
        if (doc.GetGrupUsed(g))
            used.push_back(g);
    return used;
}

int HitRow(int x, int y, int count, int rowHeight, int left, int right)
{
    for (int k = 0; k < count; ++k)
        if (PointInBox(x, y, left, RowTop(k, rowHeight), right, RowBottom(k, rowHeight)))
            return k;
    return -1;
}

int RowOfController(const std::vector<int>& shown, int n)
{
    auto it = std::find(shown.begin(), shown.end(), n);
    return it == shown.end() ? -1 : int(it - shown.begin());
}

} // namespace Overview

#pragma once
#include <string>
#include <vector>

class CFennickApp;
class CFennickDoc;

// The arithmetic of the overview: rows, LED columns and hit tests in logical pixels.
// Rectangles are (left, top, right, bottom) with right and bottom exclusive unless noted.
namespace Overview {

constexpr int TOTAL_WIDTH = 780;
constexpr int TOTAL_HEIGHT = 512;
constexpr int CONT_LEFT = 10;
constexpr int CONT_RIGHT = 465;
constexpr int GRUP_LEFT = 520;
constexpr int GRUP_RIGHT = 770;
constexpr int TEMP_X = 50;
constexpr int PEAK_X = 105;

struct Box {
    int left, top, right, bottom;
};

// Row height for `count` rows: min(512 / count, 64); 0 when there is no row.
int RowHeight(int count);
// LED size for a controller row height: t = hC / 3 limited to 6..18, then (t / 6) x 6.
int LedSize(int rowHeight);
// First and last pixel row of row k.
inline int RowTop(int k, int rowHeight) { return k * rowHeight; }
inline int RowBottom(int k, int rowHeight) { return k * rowHeight + rowHeight - 1; }
// The LED columns' span: top inclusive, bottom exclusive.
inline int LedTop(int rowTop, int rowHeight, int s) { return rowTop + rowHeight / 2 - s / 2; }
inline int LedBottom(int rowTop, int rowHeight, int s) { return rowTop + rowHeight / 2 + s / 2; }
// Segment k (0 at the bottom) of the LED column starting at x.
Box Segment(int columnX, int rowTop, int rowHeight, int k);
// All four sides inclusive.
inline bool PointInBox(int x, int y, int left, int top, int right, int bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}
// Channel number text: " %d" below 10, "%d" otherwise.
std::string ChannelText(int channel);

// Channels of the shown controllers in channel order (all 32, or the present ones).
std::vector<int> ShownControllers(const CFennickApp& app);
// Slots of the groups in use in slot order.
std::vector<int> UsedGroups(const CFennickDoc& doc);
// Index into `rows` of the row (left..right, inclusive boxes) that holds (x, y); -1 for none.
int HitRow(int x, int y, int count, int rowHeight, int left, int right);
// Row index of channel n among the shown controllers; -1 when it is not shown.
int RowOfController(const std::vector<int>& shown, int n);

} // namespace Overview

/*
 * Draws a trackbar's channel and thumb pixel by pixel into an offscreen image and leaves only the
 * tick marks to the Qt style. A local helper, Gdi, draws rectangles, lines and flood fills
 * straight onto a QImage, with exclusive right and bottom edges. The thumb colour is spread into
 * light, lighter, dark and darker shades, and the channel edges use mid tones of palette colours.
 * Every colour change runs ComputeColours before CreatePens so the two stay in step. Focus changes
 * swap in fixed focus colours, and Left, Right, Home and End move the focus instead of the thumb.
 */
#include "dialogs/CustomSliderCtrl.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <vector>

namespace {

// The system colours the drawing takes from the palette.
enum SysColour {
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_HIGHLIGHT = 13,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
};

// Fixed colours of channel and thumb while the control has the keyboard focus; focusOutEvent puts
// the palette colours back.
constexpr QRgb FOCUS_CHANNEL = qRgb(0, 192, 192);
constexpr QRgb FOCUS_THUMB = qRgb(255, 0, 0);
// Amount added to or taken from each channel for every lighter or darker shade.
constexpr int COLOUR_STEP = 48;

// Midpoint of two integers rounded down, whatever their order. From 10 to 3: d = -7 and the result
// is 10 - 4 = 6. From 3 to 10: 3 + 3 = 6. Both are the floor of 6.5.
int HalfWayFloor(int from, int to)
{
    const int d = to - from;
    return from + (d >= 0 ? d / 2 : -((-d + 1) / 2));
}

// Takes the floor midpoint of each channel; qRgb builds the result fully opaque.
QRgb MidColour(QRgb a, QRgb b)
{
    return qRgb(HalfWayFloor(qRed(a), qRed(b)), HalfWayFloor(qGreen(a), qGreen(b)),
                HalfWayFloor(qBlue(a), qBlue(b)));
}

// Drawing with the conventions of the Windows graphics interface: a rectangle (L, T, R, B)
// covers L..R-1 and T..B-1, a line leaves out its end pixel.
class Gdi {
public:
    // Holds a reference, so the image must outlive the helper; each drawing method makes one on
    // its own stack.
    explicit Gdi(QImage& image) : m_image(image) {}
    // Colour of Line, Polyline and the RoundRect outline.
    QRgb pen = 0;
    // Colour of the RoundRect inside and of FloodFill.
    QRgb brush = 0;

    // Quietly clips to the image and forces full alpha, so every drawn pixel is opaque, even with
    // the zero defaults of pen and brush.
    void Pixel(int x, int y, QRgb c)
    {
        if (x >= 0 && y >= 0 && x < m_image.width() && y < m_image.height())
            m_image.setPixel(x, y, c | 0xFF000000u);
    }
    // Integer Bresenham walk from a toward b that stops on reaching b before plotting it, so b is
    // never drawn and a zero-length line draws nothing. Example: (0,0) to (3,1) plots (0,0), (1,0)
    // and (2,1).
    void Line(QPoint a, QPoint b)
    {
        int x = a.x(), y = a.y();
        const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
        const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
        int err = dx + dy;
        while (x != b.x() || y != b.y()) {
            Pixel(x, y, pen);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
    // Joins consecutive points. Each segment leaves out its end, so a shared corner is drawn once,
    // by the next segment, and the final point stays undrawn.
    void Polyline(std::initializer_list<QPoint> points)
    {
        // Points into the initializer list's backing array, which lives until the call returns.
        const QPoint* prev = nullptr;
        for (const QPoint& p : points) {
            if (prev)
                Line(*prev, p);
            prev = &p;
        }
    }
    // Half-open: covers columns l..r-1 and rows t..b-1, so r <= l or b <= t fills nothing.
    void Fill(int l, int t, int r, int b, QRgb c)
    {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                Pixel(x, y, c);
    }
    // Outline in the pen, inside in the brush (the 2 x 2 corner rounding is below a pixel).
    void RoundRect(int l, int t, int r, int b)
    {
        // A box one pixel wide is drawn by its pen edges alone, because the inner fill is then
        // empty.
        if (r - l < 1 || b - t < 1)
            return;
        // Inside first, then the four one-pixel pen edges over it.
        Fill(l + 1, t + 1, r - 1, b - 1, brush);
        Fill(l, t, r, t + 1, pen);
        Fill(l, b - 1, r, b, pen);
        Fill(l, t, l + 1, b, pen);
        Fill(r - 1, t, r, b, pen);
    }
    // One-pixel bevel. The top row stops one short of the right edge and the left column one short
    // of the bottom, so the top-right and bottom-left corners take the bottom-right colour.
    void Rect3D(int l, int t, int r, int b, QRgb topLeft, QRgb bottomRight)
    {
        Fill(l, t, r - 1, t + 1, topLeft);
        Fill(l, t, l + 1, b - 1, topLeft);
        Fill(r - 1, t, r, b, bottomRight);
        Fill(l, b - 1, r, b, bottomRight);
    }
    // Fills with the brush the area around (x, y) bounded by `border`, kept inside `bounds`.
    void FloodFill(int x, int y, QRgb border, const QRect& bounds)
    {
        // Clipping to the image as well keeps pixel() and setPixel() inside it.
        const QRect area = bounds.intersected(m_image.rect());
        const QRgb stop = border | 0xFF000000u;
        const QRgb fill = brush | 0xFF000000u;
        // Nothing is filled when the seed is outside the area, already on the border, or when the
        // brush equals the border colour.
        if (!area.contains(x, y) || m_image.pixel(x, y) == stop || fill == stop)
            return;
        // Uses an explicit stack rather than recursion. Spread is four-connected, so an outline
        // joined only at diagonals, as Line draws it, still stops the fill.
        std::vector<QPoint> todo{{x, y}};
        while (!todo.empty()) {
            QPoint p = todo.back();
            todo.pop_back();
            if (!area.contains(p))
                continue;
            const QRgb c = m_image.pixel(p);
            // Pixels that already have the fill colour also stop the walk, so each pixel is
            // painted at most once and the loop ends.
            if (c == stop || c == fill)
                continue;
            m_image.setPixel(p, fill);
            todo.push_back({p.x() + 1, p.y()});
            todo.push_back({p.x() - 1, p.y()});
            todo.push_back({p.x(), p.y() + 1});
            todo.push_back({p.x(), p.y() - 1});
        }
    }

private:
    QImage& m_image;
};

} // namespace

// Starts vertical. The three base colours come from the palette and must be set before
// ComputeColours and CreatePens derive from them.
CCustomSliderCtrl::CCustomSliderCtrl(QWidget* parent) : CSliderCtrl(Qt::Vertical, parent)
{
    m_crThumb = SystemColour(COLOR_BTNFACE);
    m_crChannel = SystemColour(COLOR_WINDOW);
    m_crSelection = SystemColour(COLOR_HIGHLIGHT);
    ComputeColours();
    CreatePens();
}

CCustomSliderCtrl::~CCustomSliderCtrl() { DeletePens(); }

// Maps the enum indexes to palette roles; the window frame and any unknown index give black.
QRgb CCustomSliderCtrl::SystemColour(int index) const
{
    const QPalette& p = palette();
    switch (index) {
    case COLOR_WINDOW: return p.color(QPalette::Base).rgb();
    case COLOR_WINDOWFRAME: return qRgb(0, 0, 0);
    case COLOR_HIGHLIGHT: return p.color(QPalette::Highlight).rgb();
    case COLOR_BTNFACE: return p.color(QPalette::Button).rgb();
    case COLOR_BTNSHADOW: return p.color(QPalette::Dark).rgb();
    case COLOR_BTNHIGHLIGHT: return p.color(QPalette::Light).rgb();
    case COLOR_3DDKSHADOW: return p.color(QPalette::Shadow).rgb();
    default: return qRgb(0, 0, 0);
    }
}

// A channel that would pass 255 keeps its old value instead of being clamped. With n = 48, 230
// stays 230 and 200 becomes 248.
QRgb CCustomSliderCtrl::LighterColour(QRgb c, int n)
{
    auto up = [n](int x) { return x + n <= 255 ? x + n : x; };
    return qRgb(up(qRed(c)), up(qGreen(c)), up(qBlue(c)));
}

// A channel below n keeps its old value instead of going negative. With n = 48, 40 stays 40 and
// 100 becomes 52.
QRgb CCustomSliderCtrl::DarkerColour(QRgb c, int n)
{
    auto down = [n](int x) { return x >= n ? x - n : x; };
    return qRgb(down(qRed(c)), down(qGreen(c)), down(qBlue(c)));
}

// Two steps each way from the thumb colour. A grey of 200 gives light 248, lighter 248 again (296
// is out of range), dark 152 and darker 104. The channel edge colours come from the palette only,
// not from the channel colour.
void CCustomSliderCtrl::ComputeColours()
{
    m_crThumbLight = LighterColour(m_crThumb, COLOUR_STEP);
    m_crThumbLighter = LighterColour(m_crThumbLight, COLOUR_STEP);
    m_crThumbDark = DarkerColour(m_crThumb, COLOUR_STEP);
    m_crThumbDarker = DarkerColour(m_crThumbDark, COLOUR_STEP);
    m_crHighlight = SystemColour(COLOR_BTNHIGHLIGHT);
    m_crShadowMid = MidColour(SystemColour(COLOR_BTNSHADOW), SystemColour(COLOR_3DDKSHADOW));
    m_crFaceMid = MidColour(SystemColour(COLOR_BTNFACE), SystemColour(COLOR_BTNSHADOW));
}

// Rebuilds the one-pixel pens from the derived colours, so it has to follow ComputeColours.
void CCustomSliderCtrl::CreatePens()
{
    DeletePens();
    m_penThumbLight = QPen(QColor(m_crThumbLight), 1);
    m_penThumbLighter = QPen(QColor(m_crThumbLighter), 1);
    m_penThumbDark = QPen(QColor(m_crThumbDark), 1);
    m_penThumbDarker = QPen(QColor(m_crThumbDarker), 1);
    m_penShadowMid = QPen(QColor(m_crShadowMid), 1);
    m_penFaceMid = QPen(QColor(m_crFaceMid), 1);
    m_penHighlight = QPen(QColor(m_crHighlight), 1);
}

void CCustomSliderCtrl::DeletePens()
{
    // Resets each of the seven pens to no pen.
    for (QPen* pen : {&m_penThumbLight, &m_penThumbLighter, &m_penThumbDark, &m_penThumbDarker,
                      &m_penShadowMid, &m_penFaceMid, &m_penHighlight})
        *pen = QPen(Qt::NoPen);
}

// Takes effect at the next paint.
void CCustomSliderCtrl::SetChannelColour(QRgb colour)
{
    m_crChannel = colour;
    ComputeColours();
    CreatePens();
}

// repaint() draws at once instead of scheduling an update.
void CCustomSliderCtrl::SetThumbColour(QRgb colour)
{
    m_crThumb = colour;
    ComputeColours();
    CreatePens();
    repaint();
}

void CCustomSliderCtrl::SetSelectionColour(QRgb colour)
{
    m_crSelection = colour;
    ComputeColours();
    CreatePens();
    repaint();
}

// Values are in slider units. DrawChannel draws the selection only when start < end, so equal or
// reversed values clear it; update() schedules the repaint.
void CCustomSliderCtrl::SetSelection(int start, int end)
{
    m_nSelStart = start;
    m_nSelEnd = end;
    update();
}

// Returns true for Left, Right, Home and End even when the neighbour is null or this control, so
// those keys are consumed and never move the thumb. Any other key returns false.
bool CCustomSliderCtrl::MoveFocusToNeighbour(int key)
{
    QWidget* target = nullptr;
    switch (key) {
    case Qt::Key_End: target = m_pEndSlider; break;
    case Qt::Key_Home: target = m_pHomeSlider; break;
    case Qt::Key_Left: target = m_pLeftSlider; break;
    case Qt::Key_Right: target = m_pRightSlider; break;
    default: return false;
    }
    if (target && target != this)
        target->setFocus(Qt::OtherFocusReason);
    return true;
}

// Only keys that are not taken as focus moves reach the slider's own handling.
void CCustomSliderCtrl::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusToNeighbour(event->key()))
        return;
    CSliderCtrl::keyPressEvent(event);
}

// Base handling first, then the fixed focus colours; the thumb setter repaints at once.
void CCustomSliderCtrl::focusInEvent(QFocusEvent* event)
{
    CSliderCtrl::focusInEvent(event);
    SetChannelColour(FOCUS_CHANNEL);
    SetThumbColour(FOCUS_THUMB);
    ComputeColours();
    CreatePens();
}

// Back to the palette colours the constructor used.
void CCustomSliderCtrl::focusOutEvent(QFocusEvent* event)
{
    CSliderCtrl::focusOutEvent(event);
    SetChannelColour(SystemColour(COLOR_WINDOW));
    SetThumbColour(SystemColour(COLOR_BTNFACE));
    ComputeColours();
    CreatePens();
}

// A track 6 pixels across, centred on the thumb, that reaches half a thumb minus 2 from each end.
// Example, vertical with a 20 x 10 thumb at x 0: half = 5, x = 0 + 7 - 3 = 4, y = 3 and height =
// height() - 6.
QRect CCustomSliderCtrl::ChannelRect() const
{
    const QRect thumb = ThumbRect();
    if (orientation() == Qt::Vertical) {
        const int half = thumb.height() / 2;
        const int x = thumb.left() + (thumb.width() - half) / 2 - 3;
        return QRect(x, half - 2, 6, height() - 2 * half + 4);
    }
    const int half = thumb.width() / 2;
    const int y = thumb.top() + (thumb.height() - half) / 2 - 3;
    return QRect(half - 2, y, width() - 2 * half + 4, 6);
}

// The style paints only the tick marks. Channel and thumb go into a transparent image the size of
// the widget, laid over them, where untouched pixels stay transparent.
void CCustomSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &p, this);
    QImage items(size(), QImage::Format_ARGB32);
    items.fill(Qt::transparent);
    DrawItems(items);
    p.drawImage(0, 0, items);
}

void CCustomSliderCtrl::DrawItems(QImage& image) const
{
    const QRect thumb = ThumbRect();
    // The control counts as horizontal when its thumb is taller than wide.
    DrawChannel(image, ChannelRect(), thumb.height() > thumb.width());
    // While the slider is pressed, the thumb is drawn one step darker. The stored colour and its
    // shades change for this drawing and are put back afterwards, so getters and later paints see
    // the original.
    auto* self = const_cast<CCustomSliderCtrl*>(this);
    const QRgb kept = m_crThumb;
    const bool pressed = isSliderDown();
    if (pressed) {
        self->m_crThumb = DarkerColour(kept, COLOUR_STEP);
        self->ComputeColours();
        self->CreatePens();
    }
    if (thumb.height() > thumb.width())
        DrawHorizontalThumb(image, thumb);
    else
        DrawVerticalThumb(image, thumb);
    if (pressed) {
        self->m_crThumb = kept;
        self->ComputeColours();
        self->CreatePens();
    }
}

void CCustomSliderCtrl::DrawChannel(QImage& image, QRect rc, bool horizontal) const
{
    Gdi dc(image);
    // Converts to exclusive right and bottom edges for the Gdi calls.
    int L = rc.left(), T = rc.top(), R = rc.right() + 1, B = rc.bottom() + 1;
    // With a range other than 0..0, the box loses one pixel at top and bottom.
    if (minimum() != 0 || maximum() != 0)
        ++T, --B;
    // Horizontal loses one pixel at left and right and gains one at the bottom; vertical loses one
    // more at top and bottom.
    if (horizontal)
        ++L, --R, ++B;
    else
        ++T, --B;
    dc.pen = m_crShadowMid;
    dc.brush = m_crChannel;
    // The filled box is drawn only when it is more than 3 pixels across; the edge lines below are
    // drawn in any case.
    if ((horizontal && B - T > 3) || (!horizontal && R - L > 3))
        dc.RoundRect(L, T, R, B);
    // The edges sit one pixel outside the box at left, top and right. A face-mid line with cut
    // corners runs down the left and across the top, and a highlight line runs along the bottom
    // and right.
    --L, --T, ++R;
    dc.pen = m_crFaceMid;
    dc.Polyline({{L, B - 2}, {L, T + 2}, {L + 2, T}, {R - 2, T}});
    dc.pen = m_crHighlight;
    dc.Polyline({{L + 1, B - 1}, {L + 2, B}, {R - 2, B}, {R - 2, B - 1}, {R - 1, B - 1},
                 {R - 1, T + 2}, {R - 3, T}});
    // Needs a non-empty range, which also keeps the divisions below from dividing by zero.
    if (m_nSelStart < m_nSelEnd && maximum() != minimum()) {
        // Maps values linearly onto the full length of rc. With length 100, range 0..200 and
        // selection 50..150, a = 25 and b = 75. A vertical selection then starts at top + 25 and
        // is 50 long, and the insets shrink it to rows top + 27 to top + 72.
        const int n = horizontal ? rc.width() : rc.height();
        const double span = double(maximum() - minimum());
        const int a = int(n * (m_nSelStart - minimum()) / span);
        const int b = int(n * (m_nSelEnd - minimum()) / span);
        int qL = rc.left(), qT = rc.top(), qR = rc.right() + 1, qB = rc.bottom() + 1;
        if (horizontal) {
            qL += a;
            qR = qL + (b - a);
            qL += 2, qT += 2, qR -= 2, qB -= 1;
        } else {
            qT += a;
            qB = qT + (b - a);
            qL += 1, qT += 2, qR -= 1, qB -= 2;
        }
        // Positions are not limited to rc; Pixel still keeps every write inside the image.
        dc.Fill(qL, qT, qR, qB, m_crSelection);
    }
}

// The thumb of a slider with ticks on both sides: a rounded box with a 3D edge.
void CCustomSliderCtrl::DrawThumbBox(QImage& image, QRect rc) const
{
    Gdi dc(image);
    dc.pen = SystemColour(COLOR_WINDOWFRAME);
    dc.brush = m_crThumb;
    const int L = rc.left(), T = rc.top(), R = rc.right() + 1, B = rc.bottom() + 1;
        dc.RoundRect(L, T, R, B);
        dc.Rect3D(L + 1, T + 1, R - 1, B - 1, m_crThumbLight, m_crThumbDark);
        // The bevel's top-left corner gets the lighter shade and its bottom-right the darker one.
        // The other two corners, where light and dark edges meet, go back to the plain thumb
        // colour.
        dc.Pixel(L + 1, T + 1, m_crThumbLighter);
        dc.Pixel(R - 2, T + 1, m_crThumb);
        dc.Pixel(R - 2, B - 2, m_crThumbDarker);
        dc.Pixel(L + 1, B - 2, m_crThumb);
}

void CCustomSliderCtrl::DrawVerticalThumb(QImage& image, QRect rc) const
{
    Gdi dc(image);
    const QRgb frame = SystemColour(COLOR_WINDOWFRAME);
    dc.pen = frame;
    dc.brush = m_crThumb;
    const int L = rc.left(), T = rc.top(), R = rc.right() + 1, B = rc.bottom() + 1;
    // h2, half the thumb's height, sets the size of the pointed end.
    const int h = B - T, h2 = h / 2;
    int gL, gT, gR;
    // TBS_BOTH is tested first, so it wins when both bits are set. gL, gT and gR place the grip
    // lines for each shape.
    if (m_nThumbStyle & TBS_BOTH) {
        DrawThumbBox(image, rc);
        gL = L + 1, gT = T + 1, gR = R - 1;
    } else if (m_nThumbStyle & TBS_TOP_OR_LEFT) {
        dc.Polyline({{L + h2 - 1, T}, {L, T + h2 - 1}, {L, B - h2}, {L + h2 - 1, B - 1},
                     {R - 2, B - 1}, {R - 1, B - 2}, {R - 1, T + 1}, {R - 2, T}, {L + h2 - 2, T}});
        // Fills from the shape's centre out to the frame just drawn, kept within rc.
        dc.FloodFill(L + h2, T + h2, frame, rc);
        // Bevel: lighter along the upper diagonal; light down the tip and along the top; dark
        // along the lower diagonal, the bottom and the right.
        dc.pen = m_crThumbLighter;
        dc.Polyline({{L + 1, T + h2 - 1}, {L + h2, T}});
        dc.pen = m_crThumbLight;
        dc.Polyline({{L + 1, T + h2 + 1}, {L + 1, T + h2 - 1}});
        dc.Polyline({{L + h2, T + 1}, {R - 2, T + 1}});
        dc.pen = m_crThumbDark;
        dc.Polyline({{L + 2, B - h2 + 1}, {L + h2 - 1, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
        gL = L + 2, gT = T + 1, gR = R;
    } else {
        // Right-pointing mirror image, with the darker shade on its lower right diagonal.
        dc.Polyline({{L, T + 1}, {L, B - 2}, {L + 1, B - 1}, {R - h2, B - 1}, {R - 1, B - h2},
                     {R - 1, T + h2 - 1}, {R - h2, T}, {L, T}});
        dc.FloodFill(L + h2, T + h2, frame, rc);
        dc.pen = m_crThumbLight;
        dc.Polyline({{L + 1, B - 2}, {L + 1, T + 1}, {R - h2 + 1, T + 1}});
        dc.Pixel(L + 1, T + 1, m_crThumbLighter);
        dc.pen = m_crThumbDark;
        dc.Polyline({{L + 2, B - 2}, {R - h2, B - 2}});
        dc.Polyline({{R - 2, T + h2}, {R - 2, T + h2 - 1}, {R - h2, T + 1}});
        dc.pen = m_crThumbDarker;
        dc.Polyline({{R - h2, B - 2}, {R - 1, B - h2 - 1}});
        gL = L, gT = T + 1, gR = R - 1;
    }
    // No grip on a disabled control or on a thumb 5 pixels high or less.
    if (!isEnabled() || h <= 5)
        return;
    // Light rows stop before gR - 5; dark rows reach one pixel further, stopping before gR - 4.
    auto light = [&](int y) {
        dc.pen = m_crThumbLight;
        dc.Line({gL + 5, y}, {gR - 5, y});
    };
    auto dark = [&](int y) {
        dc.pen = m_crThumbDarker;
        dc.Line({gL + 5, y}, {gR - 4, y});
    };
    // Light rows fall on odd offsets from gT and darker rows on even ones. Thumbs taller than 9
    // get 4 light and 3 dark rows instead of 2 and 2.
    light(gT + 1);
    light(gT + 3);
    if (h > 9) {
        light(gT + 5);
        light(gT + 7);
    }
    dark(gT + 2);
    dark(gT + 4);
    if (h > 9)
        dark(gT + 6);
    // A lighter dot at gL + 4 starts each light row.
    dc.Pixel(gL + 4, gT + 1, m_crThumbLighter);
    dc.Pixel(gL + 4, gT + 3, m_crThumbLighter);
    if (h > 9) {
        dc.Pixel(gL + 4, gT + 5, m_crThumbLighter);
        dc.Pixel(gL + 4, gT + 7, m_crThumbLighter);
    }
}

void CCustomSliderCtrl::DrawHorizontalThumb(QImage& image, QRect rc) const
{
    Gdi dc(image);
    const QRgb frame = SystemColour(COLOR_WINDOWFRAME);
    dc.pen = frame;
    dc.brush = m_crThumb;
    const int L = rc.left(), T = rc.top(), R = rc.right() + 1, B = rc.bottom() + 1;
    // Same scheme turned by 90 degrees: w and w2 stand where h and h2 did, the point is at the top
    // or bottom, and the grip is made of columns.
    const int w = R - L, w2 = w / 2;
    int gL, gT, gB;
    // TBS_BOTH again takes precedence over TBS_TOP_OR_LEFT.
    if (m_nThumbStyle & TBS_BOTH) {
        DrawThumbBox(image, rc);
        gL = L + 1, gT = T + 1, gB = B - 1;
    } else if (m_nThumbStyle & TBS_TOP_OR_LEFT) {
        // Top-pointing shape with a square bottom and clipped corners.
        dc.Polyline({{L, T + w2 - 1}, {L, B - 2}, {L + 1, B - 1}, {R - 2, B - 1}, {R - 1, B - 2},
                     {R - 1, T + w2 - 1}, {R - w2, T}, {L + w2 - 1, T}, {L, T + w2 - 1}});
        dc.FloodFill(L + w2, T + w2, frame, rc);
        // Thumbs 5 pixels wide or less keep only the filled outline and get no bevel.
        if (w > 5) {
            dc.pen = m_crThumbLight;
            dc.Polyline({{L + 1, T + w2}, {L + 1, B - 2}});
            dc.Polyline({{R - w2, T + 1}, {R - w2 - 2, T + 1}});
            dc.pen = m_crThumbLighter;
            dc.Polyline({{L + 1, T + w2 - 1}, {L + w2, T}});
            dc.pen = m_crThumbDark;
            dc.Polyline({{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + w2 - 1}, {R - w2, T + 1}});
        }
        gL = L + 1, gT = T + 2, gB = B;
    } else {
        // Bottom-pointing shape; the darker shade runs down its lower right diagonal.
        dc.Polyline({{L, T + 1}, {L, B - w2}, {L + w2 - 1, B - 1}, {R - w2, B - 1},
                     {R - 1, B - w2}, {R - 1, T + 1}, {R - 2, T}, {L, T}});
        dc.FloodFill(L + w2, T + w2, frame, rc);
        if (w > 5) {
            dc.Pixel(L + 1, T + 1, m_crThumbLighter);
            dc.pen = m_crThumbLight;
            dc.Polyline({{L + 1, T + 2}, {L + 1, B - w2 + 1}});
            dc.Polyline({{L + 2, T + 1}, {R - 2, T + 1}});
            dc.pen = m_crThumbDark;
            dc.Polyline({{L + 2, B - w2 + 1}, {L + w2 - 1, B - 2}, {R - w2, B - 2}});
            dc.Polyline({{R - 2, B - w2 - 1}, {R - 2, T + 1}});
            dc.pen = m_crThumbDarker;
            dc.Polyline({{R - w2, B - 2}, {R - 1, B - w2 - 1}});
        }
        gL = L + 1, gT = T, gB = B - 2;
    }
    // Grip columns start at gT + 5, and a lighter dot in row gT + 4 tops each light column.
    if (!isEnabled() || w <= 5)
        return;
    auto light = [&](int x) {
        dc.pen = m_crThumbLight;
        dc.Line({x, gT + 5}, {x, gB - 5});
    };
    auto dark = [&](int x) {
        dc.pen = m_crThumbDarker;
        dc.Line({x, gT + 5}, {x, gB - 4});
    };
    light(gL + 1);
    light(gL + 3);
    if (w > 9) {
        light(gL + 5);
        light(gL + 7);
    }
    dark(gL + 2);
    dark(gL + 4);
    if (w > 9)
        dark(gL + 6);
    dc.Pixel(gL + 1, gT + 4, m_crThumbLighter);
    dc.Pixel(gL + 3, gT + 4, m_crThumbLighter);
    if (w > 9) {
        dc.Pixel(gL + 5, gT + 4, m_crThumbLighter);
        dc.Pixel(gL + 7, gT + 4, m_crThumbLighter);
    }
}

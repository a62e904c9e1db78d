/*
 * Draws the program's bitmaps and icons with QPainter at run time. Wallpaper tiles come from
 * MarbleTile, which blends two colours by layered smooth value noise on a lattice that wraps at
 * the tile edges, plus a sine vein. The large background paints a cone of radial gradients over
 * such a tile. Build maps a bitmap id to its drawing, and LoadBitmapResource keeps each result in
 * a static hash, so each id is drawn once. LoadIconResource draws its icons anew on every call.
 */
#include "shell/Images.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>

#include "dialogs/DialogWidgets.h"

namespace {

// Hash noise on a lattice that wraps at the tile size, so tiles join without seams.
uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x8da6b343u) ^ (static_cast<uint32_t>(y) * 0xd8163841u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

double LatticeValue(int x, int y, int period, uint32_t seed)
{
    // The double modulo also maps coordinates at or past the period back into 0..period-1: with
    // period 3, x = 3 gives 0 and x = -1 gives 2, so the lattice repeats across the tile.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // The low 16 bits of the hash, scaled to 0..1.
    return (Hash(x, y, seed) & 0xffff) / 65535.0;
}

// Smooth noise in 0..1 over a w x h tile: `cells` lattice cells across each side.
double TileNoise(double u, double v, int cells, uint32_t seed)
{
    const double x = u * cells;
    const double y = v * cells;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    // Smoothstep weights 3f² - 2f³: at fx = 0.5, sx = 0.5. The slope is zero at cell edges, so
    // neighbouring cells meet without creases.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    // Because u < 1, x0 runs from 0 to cells-1, and x0 + 1 = cells wraps to lattice 0. The right
    // edge therefore matches the left one.
    const double a = LatticeValue(x0, y0, cells, seed);
    const double b = LatticeValue(x0 + 1, y0, cells, seed);
    const double c = LatticeValue(x0, y0 + 1, cells, seed);
    const double d = LatticeValue(x0 + 1, y0 + 1, cells, seed);
    // Bilinear blend of the four corners: first along the top (a to b) and the bottom (c to d) by
    // sx, then between those two by sy.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// A seamless marbled tile between two colours.
QPixmap MarbleTile(int w, int h, QColor dark, QColor light, uint32_t seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w;
            const double v = double(y) / h;
            // Three octaves at 3, 6 and 12 cells, each of which wraps at the tile. The weights sum
            // to 1, so n stays within 0..1.
            double n = 0.55 * TileNoise(u, v, 3, seed) + 0.3 * TileNoise(u, v, 6, seed + 1) +
                       0.15 * TileNoise(u, v, 12, seed + 2);
            // u + v spans 0 to 2, so the phase advances by 4π across each side and the veins also
            // join at the tile edges; the noise term bends them.
            const double vein = 0.5 + 0.5 * std::sin((u + v) * 2 * M_PI * 2 + n * 7.0);
            const double t = std::clamp(0.65 * n + 0.35 * vein, 0.0, 1.0);
            // Per-channel linear blend: at t = 0.5 between 150 and 196 the channel is 173.
            img.setPixel(x, y, qRgb(int(dark.red() + (light.red() - dark.red()) * t),
                                    int(dark.green() + (light.green() - dark.green()) * t),
                                    int(dark.blue() + (light.blue() - dark.blue()) * t)));
        }
    }
    return QPixmap::fromImage(img);
}

// The large grey background: a stylised loudspeaker cone on brushed grey.
QPixmap LargeBackground()
{
    QPixmap pm = MarbleTile(222, 219, QColor(150, 150, 150), QColor(196, 196, 196), 159);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(111, 104);
    // Rings of radius 86, 74, ..., 14, drawn largest first so each smaller one overlays the last.
    // The rim lightens with r: r = 86 gives (103, 103, 109).
    for (int r = 86; r > 10; r -= 12) {
        QRadialGradient g(c, r);
        g.setColorAt(0, QColor(90, 90, 96));
        g.setColorAt(1, QColor(60 + r / 2, 60 + r / 2, 66 + r / 2));
        p.setBrush(g);
        p.setPen(QPen(QColor(40, 40, 44), 1));
        p.drawEllipse(c, r, r);
    }
    p.setBrush(QColor(30, 30, 34));
    p.drawEllipse(c, 10, 10);
    p.setPen(QColor(235, 235, 235));
    QFont f("Sans Serif");
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    // The caption sits in the strip below the cone, y 194 to 216 of the 219-pixel height.
    p.drawText(QRect(0, 194, 222, 22), Qt::AlignCenter, "FENNICK");
    return pm;
}

// The product picture of the About box: a controller front panel with LEDs.
QPixmap ProductPicture()
{
    QPixmap pm(77, 79);
    pm.fill(QColor(212, 208, 200));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 8, 0, 70);
    g.setColorAt(0, QColor(70, 72, 80));
    g.setColorAt(1, QColor(25, 26, 30));
    p.setBrush(g);
    p.setPen(QPen(Qt::black, 1));
    p.drawRoundedRect(QRectF(4.5, 10.5, 68, 58), 5, 5);
    // Four LEDs 15 px apart at x 16 to 61; only the first is red.
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 0 ? QColor(255, 64, 64) : QColor(0, 192, 0));
        p.drawEllipse(QPointF(16 + i * 15, 24), 3.5, 3.5);
    }
    QRadialGradient knob(QPointF(38, 48), 13);
    knob.setColorAt(0, QColor(200, 200, 205));
    knob.setColorAt(1, QColor(90, 90, 96));
    p.setBrush(knob);
    p.drawEllipse(QPointF(38, 48), 12, 12);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    // The knob's pointer line, from its centre toward the upper right.
    p.drawLine(QPointF(38, 48), QPointF(46, 41));
    return pm;
}

QPixmap Build(int id)
{
    // Any other id yields a null pixmap.
    switch (id) {
    case 134: return ToggleBitmap(false);
    case 135: return ToggleBitmap(true);
    case 142: return MarbleTile(74, 73, QColor(128, 128, 132), QColor(176, 176, 180), 142);
    case 153: return ProductPicture();
    case 159: return LargeBackground();
    case 161: return MarbleTile(57, 56, QColor(140, 140, 140), QColor(188, 188, 188), 161);
    case 162: return MarbleTile(87, 86, QColor(24, 48, 120), QColor(88, 128, 200), 162);
    case 163: return MarbleTile(87, 86, QColor(20, 84, 40), QColor(96, 164, 100), 163);
    default: return QPixmap();
    }
}

} // namespace

QImage DrawAppIcon(int size, bool program)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32 x 32 grid, scaled to the size asked.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(program ? QColor(24, 64, 150) : QColor(60, 60, 66));
    p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 4, 4);
    QRadialGradient g(QPointF(16, 16), 10);
    g.setColorAt(0, QColor(40, 40, 40));
    g.setColorAt(1, QColor(170, 170, 176));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setBrush(program ? QColor(255, 255, 255) : QColor(255, 64, 64));
    p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
    return img;
}

namespace {

QIcon AppIcon(bool program)
{
    QIcon icon;
    // Three sizes let QIcon pick the closest one for each use.
    for (int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size, program)));
    return icon;
}

// Small icon of the picture windows: a framed landscape.
QPixmap PictureIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 66));
    p.setBrush(QColor(170, 210, 250));
    p.drawRect(1, 2, 13, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 60));
    p.drawPolygon(QPolygon({QPoint(2, 13), QPoint(7, 7), QPoint(10, 10), QPoint(14, 6),
                            QPoint(14, 13)}));
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(QPoint(5, 5), 1, 1);
    return pm;
}

} // namespace

QPixmap LoadBitmapResource(int id)
{
    // Drawn once per id; only ever used on the UI thread.
    static QHash<int, QPixmap> cache;
    // A null pixmap built for an unknown id is stored too, so later calls return it without
    // calling Build again. The static hash has no lock.
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.insert(id, Build(id));
    return *it;
}

QIcon LoadIconResource(int id)
{
    // Ids other than 128, 129 and 144 give an empty QIcon.
    if (id == 128)
        return AppIcon(false);
    if (id == 129)
        return AppIcon(true);
    if (id == 144)
        return QIcon(PictureIcon());
    return QIcon();
}

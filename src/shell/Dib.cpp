/*
 * Turns the bytes of a Windows bitmap into a QImage and draws it. CDib::Read parses the bytes into
 * CDibData, and ToImage converts them row by row through PixelAt. PixelAt picks a palette entry
 * for 1-, 4- and 8-bit pixels, masked channels for 16 and 32 bits, and byte triples for 24 bits.
 * On failure Read clears both the data and the image, so the two are either both set or both
 * empty. CBitmapWnd paints its CDib stretched over its whole client area, and closing it only
 * hides it.
 */
#include "shell/Dib.h"

#include <QCloseEvent>
#include <QPainter>
#include <bit>

#include "platform/SafeFile.h"
#include "platform/Trace.h"
#include "platform/UiServices.h"

namespace {

// Compression codes of the bitmap info header: uncompressed pixels, and pixels whose channels lie
// where three masks say.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Little-endian read of up to four bytes; the caller must keep pos + bytes inside `bits`. For
// example, bytes 0x34, 0x12 give 0x1234.
uint32_t ReadLe(const std::vector<uint8_t>& bits, size_t pos, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(bits[pos + size_t(i)]) << (8 * i);
    return v;
}

// Where red, green and blue lie in a 16- or 32-bit pixel.
struct ChannelMasks {
    uint32_t mask[3] = {};

    // One channel scaled to 0..255.
    int Channel(uint32_t pixel, int c) const
    {
        const uint32_t m = mask[c];
        if (m == 0)
            return 0;
        // The field is shifted down and scaled by its own maximum. For mask 0x03E0: shift 5, max
        // 31, so a field of 31 gives 255 and a field of 16 gives 16*255/31 = 131.
        const int shift = std::countr_zero(m);
        const uint32_t max = m >> shift;
        return int(uint64_t((pixel & m) >> shift) * 255 / max);
    }
};

// The masks of a 16- or 32-bit picture: given after the info header (BI_BITFIELDS), else
// 5-5-5 for 16 bits and 8-8-8 for 32; false when the picture has none.
bool MasksOf(const CDibData& data, ChannelMasks& out)
{
    const int bpp = data.BitCount();
    if (bpp != 16 && bpp != 32)
        return false;
    // Uncompressed 16- and 32-bit pictures carry no masks, so the fixed layouts are used.
    if (data.Compression() == BI_RGB) {
        out = bpp == 16 ? ChannelMasks{{0x7C00, 0x03E0, 0x001F}}
                        : ChannelMasks{{0xFF0000, 0x00FF00, 0x0000FF}};
        return true;
    }
    const auto& block = data.InfoBlock();
    // The three masks are 4-byte words right after the 40-byte info header, at offsets 40, 44 and
    // 48, so the block needs at least 52 bytes.
    if (data.Compression() != BI_BITFIELDS || block.size() < 40 + 12)
        return false;
    for (int c = 0; c < 3; ++c)
        out.mask[c] = ReadLe(block, 40 + 4 * size_t(c), 4);
    return true;
}

QRgb PaletteColor(const CDibData& data, uint32_t index)
{
    const auto& pal = data.Palette();
    // An index past the palette, such as one from a short or missing palette, draws black.
    if (index >= pal.size())
        return qRgb(0, 0, 0);
    return qRgb(pal[index].red, pal[index].green, pal[index].blue);
}

QRgb PixelAt(const CDibData& data, const ChannelMasks& masks, size_t rowStart, int x)
{
    const auto& bits = data.Bits();
    const int bpp = data.BitCount();
    const size_t bitPos = size_t(x) * size_t(bpp);
    const size_t pos = rowStart + bitPos / 8;
    // Pixels under 8 bits still need the one byte that holds them.
    const size_t bytes = bpp >= 8 ? size_t(bpp / 8) : 1;
    if (pos + bytes > bits.size())
        return qRgb(0, 0, 0);
    switch (bpp) {
    case 1:
    case 4: {
        // The leftmost pixel sits in the high bits. At 4 bits, x=1 gives bitPos 4 and shift 0,
        // which is the low nibble. At 1 bit, x=3 gives shift 8-1-3 = 4.
        const int shift = 8 - bpp - int(bitPos % 8);
        return PaletteColor(data, (bits[pos] >> shift) & ((1u << bpp) - 1));
    }
    case 8: return PaletteColor(data, bits[pos]);
    case 16:
    case 32: {
        const uint32_t v = ReadLe(bits, pos, int(bytes));
        return qRgb(masks.Channel(v, 0), masks.Channel(v, 1), masks.Channel(v, 2));
    }
    // A 24-bit pixel is stored blue, green, red.
    case 24: return qRgb(bits[pos + 2], bits[pos + 1], bits[pos]);
    default: return qRgb(0, 0, 0);
    }
}

} // namespace

QImage CDib::ToImage(const CDibData& data)
{
    // Limits checked before any allocation. Both sides are at most 16384, so w * rows cannot
    // overflow int64.
    constexpr int64_t MAX_SIDE = 16384;
    // The largest picture the reader takes: a few bytes that promise more make no image.
    constexpr int64_t MAX_PIXELS = int64_t(4096) * 4096;
    ChannelMasks masks;
    const bool withMasks = MasksOf(data, masks);
    if (data.IsEmpty() || (data.Compression() != BI_RGB && !withMasks))
        return QImage();
    const int64_t w = data.Width();
    const int64_t h = data.Height();
    // A negative height marks a top-down picture; its absolute value is the row count.
    const int64_t rows = h < 0 ? -h : h;
    const uint64_t rowBytes = CDibData::RowBytes(data.Width(), data.BitCount());
    if (w <= 0 || rows == 0 || w > MAX_SIDE || rows > MAX_SIDE || w * rows > MAX_PIXELS ||
        rowBytes == 0)
        return QImage();
    QImage img(int(w), int(rows), QImage::Format_RGB32);
    // Rows the data stops short of stay this black.
    img.fill(Qt::black);
    const size_t available = data.Bits().size();
    for (int64_t r = 0; r < rows; ++r) {
        const uint64_t rowStart = uint64_t(r) * rowBytes;
        // Truncated pixel data ends the loop; the rows already read are kept.
        if (rowStart >= available)
            break;
        // Bottom-up pictures store the lowest row first. With rows = 3, r = 0 goes to y = 2.
        const int y = int(h < 0 ? r : rows - 1 - r);
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = PixelAt(data, masks, size_t(rowStart), x);
    }
    return img;
}

int CDib::Read(IUiServices& ui, const std::vector<uint8_t>& bytes)
{
    // A failed read leaves no trace of the previous picture.
    Clear();
    if (m_data.Read(bytes))
        m_image = ToImage(m_data);
    // A picture that cannot be shown (too large, or an encoding not drawn) is no picture.
    if (m_image.isNull()) {
        Clear();
        ui.MessageBox("Read error", MB_OK);
        return 0;
    }
    return 1;
}

int CDib::Read(IUiServices& ui, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // The bytes read go through the same parsing and the same error box as bytes given in memory.
    ReadRegularFile(path, DIB_FILE_MAX, bytes);
    return Read(ui, bytes);
}

int CDib::Draw(QPainter& painter, QPoint origin, QSize size) const
{
    if (IsEmpty() || m_image.isNull())
        return 0;
    // drawImage scales the whole image to the target rectangle.
    painter.drawImage(QRect(origin, size), m_image);
    return 1;
}

void CDib::Clear()
{
    m_data.Clear();
    m_image = QImage();
}

CBitmapWnd::CBitmapWnd(QWidget* parent) : QWidget(parent, Qt::Window)
{
}

bool CBitmapWnd::DestroyWindow()
{
    hide();
    return true;
}

void CBitmapWnd::paintEvent(QPaintEvent*)
{
    DebugTrace("CBitmapWnd::OnPaint mit X=%d und Y=%d\n", width(), height());
    QPainter painter(this);
    m_Dib.Draw(painter, QPoint(0, 0), size());
    // Palettes are a matter of the platform here: true-colour drawing needs none.
    DebugTrace("Lade Systempalette\n");
    DebugTrace("Systempalette wieder geladen\n");
}

void CBitmapWnd::closeEvent(QCloseEvent* event)
{
    // The close is refused and the window is hidden instead, so m_Dib and the window survive.
    event->ignore();
    DestroyWindow();
}

/*
 * Builds small bitmap files byte by byte and checks how the picture readers take them.
 * CDibData::Read parses a byte buffer and reports success or failure. CDib::Read takes UI services
 * and either bytes or a path, returns 1 or 0, and on failure shows one "Read error" box. MakeBmp
 * lays out a 14-byte file header and a 40-byte info header from a BmpSpec; tests then overwrite
 * single fields with PutU32 to make headers hostile, add colour masks or set a compression. Later
 * tests draw the pictures they read, through CBitmapWnd or CDib::Draw, and compare pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "FakeUiServices.h"
#include "platform/DibReader.h"
#include "platform/Trace.h"
#include "shell/Dib.h"

namespace {

// Stores v little-endian, lowest byte first, as the bitmap headers hold their fields; pos + 3 must
// lie inside b.
void PutU32(std::vector<uint8_t>& b, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + size_t(i)] = uint8_t(v >> (8 * i));
}

void PutU16(std::vector<uint8_t>& b, size_t pos, uint16_t v)
{
    b[pos] = uint8_t(v);
    b[pos + 1] = uint8_t(v >> 8);
}

// The tests fill these fields in declaration order, so {4, 1, 8, 0, 0, 256, 4} is width 4, height
// 1, 8 bits, colours used 0, image size 0, 256 table entries and 4 pixel bytes. pixelBytes is what
// actually follows the table, whatever the header promises. infoSize only sets the header field,
// because the layout always assumes 40 bytes.
struct BmpSpec {
    int32_t width = 3;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t colorsUsed = 0;
    uint32_t imageSize = 0;
    int tableEntries = 0;   // colour table entries written
    uint32_t pixelBytes = 24;
    uint32_t infoSize = 40;
};

std::vector<uint8_t> MakeBmp(const BmpSpec& s)
{
    // Pixels start right after the 54 header bytes and four bytes per table entry, so 256 entries
    // give 1078. Fields not set stay zero, among them compression at byte 30, so the picture is
    // uncompressed unless a test writes there.
    const uint32_t offset = 14 + 40 + 4 * uint32_t(s.tableEntries);
    std::vector<uint8_t> b(offset + s.pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, uint32_t(b.size()));
    PutU32(b, 10, offset);
    PutU32(b, 14, s.infoSize);
    PutU32(b, 18, uint32_t(s.width));
    PutU32(b, 22, uint32_t(s.height));
    PutU16(b, 26, 1);
    PutU16(b, 28, s.bits);
    PutU32(b, 34, s.imageSize);
    PutU32(b, 46, s.colorsUsed);
    // Entry i gets blue i, green 2i and red 3i, so entry 5 reads as red 15, green 10, blue 5; the
    // fourth byte stays zero.
    for (int i = 0; i < s.tableEntries; ++i) {
        b[54 + 4 * size_t(i)] = uint8_t(i);          // blue
        b[54 + 4 * size_t(i) + 1] = uint8_t(2 * i);  // green
        b[54 + 4 * size_t(i) + 2] = uint8_t(3 * i);  // red
    }
    return b;
}

} // namespace

TEST(Dib, ReadsTheWellFormedCases)
{
    CDibData dib;
    // 24-bit 3 x 2 with image size 0: rows of 12 bytes, 24 bytes of pixels.
    ASSERT_TRUE(dib.Read(MakeBmp({})));
    EXPECT_EQ(dib.ImageBytes(), 24u);
    EXPECT_EQ(dib.ColorTableEntries(), 0);

    // 8-bit with colours used 0: 256 palette entries from the colour table.
    BmpSpec eight{4, 1, 8, 0, 0, 256, 4};
    ASSERT_TRUE(dib.Read(MakeBmp(eight)));
    ASSERT_EQ(dib.Palette().size(), 256u);
    EXPECT_EQ(dib.Palette()[5].red, 15);
    EXPECT_EQ(dib.Palette()[5].green, 10);
    EXPECT_EQ(dib.Palette()[5].blue, 5);

    // Colours used 20: 20 entries.
    BmpSpec twenty{4, 1, 8, 20, 0, 20, 4};
    ASSERT_TRUE(dib.Read(MakeBmp(twenty)));
    EXPECT_EQ(dib.Palette().size(), 20u);

    // 1-bit of width 33: rows of 8 bytes.
    EXPECT_EQ(CDibData::RowBytes(33, 1), 8u);
    BmpSpec mono{33, 2, 1, 0, 0, 2, 16};
    ASSERT_TRUE(dib.Read(MakeBmp(mono)));
    EXPECT_EQ(dib.ImageBytes(), 16u);
}

TEST(Dib, RefusesEveryHostileHeader)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto ba = MakeBmp({});
    ba[1] = 'A';
    cases.push_back({"BA", ba});
    cases.push_back({"shorter than the file header", std::vector<uint8_t>{'B', 'M', 0, 0}});
    auto shortBlock = MakeBmp({});
    // Pixels now start at 44, which leaves 30 bytes after the file header where the info header
    // claims 40.
    PutU32(shortBlock, 10, 14 + 30);  // info block of 30 bytes
    cases.push_back({"info block below 40", shortBlock});
    BmpSpec noTable{4, 1, 8, 0, 0, 16, 4};  // 8 bits want 256 entries; 16 present
    cases.push_back({"colour table beyond the block", MakeBmp(noTable)});
    // Colours used 300 exceeds the full table of 256 the file holds.
    BmpSpec tooMany{4, 1, 8, 300, 0, 256, 4};
    cases.push_back({"more than 256 colours", MakeBmp(tooMany)});
    BmpSpec topDown{3, -2, 24, 0, 0, 0, 24};
    cases.push_back({"negative height with computed size", MakeBmp(topDown)});
    // 0x7fffffff rows of 0x7fffffff pixels at 4 bytes do not fit in 32 bits, while only 24 pixel
    // bytes follow.
    BmpSpec huge{0x7fffffff, 0x7fffffff, 32, 0, 0, 0, 24};
    cases.push_back({"overflowing size", MakeBmp(huge)});
    // 3 x 2 at 24 bits needs 24 bytes, but only 20 follow.
    BmpSpec shortPixels{3, 2, 24, 0, 0, 0, 20};
    cases.push_back({"pixels shorter than promised", MakeBmp(shortPixels)});
    BmpSpec bigImage{3, 2, 24, 0, 1000000, 0, 24};
    cases.push_back({"image size beyond the file", MakeBmp(bigImage)});
    auto offsetPast = MakeBmp({});
    PutU32(offsetPast, 10, 100000);
    cases.push_back({"pixel offset beyond the file", offsetPast});

    // A fresh object per case, so a refusal must leave IsEmpty true on its own, not because of an
    // earlier read.
    for (const Case& c : cases) {
        CDibData dib;
        EXPECT_FALSE(dib.Read(c.bytes)) << c.name;
        EXPECT_TRUE(dib.IsEmpty()) << c.name;
    }
}

TEST(Dib, Os2HeaderIsTracedAndRefusedWithReadError)
{
    BmpSpec os2;
    os2.infoSize = 12;
    FakeUiServices ui;
    TraceCapture trace;
    CDib dib;
    // Info size 12 is below the 40 bytes of the only layout MakeBmp writes. The reader must trace
    // the OS/2 message, show exactly one OK box and stay empty.
    EXPECT_EQ(dib.Read(ui, MakeBmp(os2)), 0);
    EXPECT_TRUE(trace.Contains("Not a valid Windows bitmap -- probably an OS/2 bitmap\n"));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Read error");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK));
    EXPECT_TRUE(dib.IsEmpty());
}

TEST(Dib, MissingFileIsAReadError)
{
    FakeUiServices ui;
    CDib dib;
    EXPECT_EQ(dib.Read(ui, std::string("/nonexistent/EXPERTSUB.FNI")), 0);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Read error"});
}

// Picture files are read as regular files only and never beyond DIB_FILE_MAX: a FIFO or a
// device neither blocks nor fills the memory, and a picture larger than that is no bitmap.
TEST(Dib, PictureFilesAreReadBoundedAndWithoutBlocking)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // Writes the bytes, then sets the file length to size, so the file ends in zeros up to that
    // length.
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes, uintmax_t size) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        fs::resize_file(path, size);  // sparse: takes no disk space
        return path.string();
    };
    const std::string fifo = (folder / "fifo.FNI").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With pixelBytes 0 only the headers are written; resizing adds the 4097 x 4096 x 4 pixel
    // bytes, 54 + 67,125,248 = 67,125,302 bytes in all.
    BmpSpec large{4097, 4096, 32, 0, 0, 0, 0};
    const uintmax_t largeSize = 54 + uintmax_t(4097) * 4096 * 4;
    const struct {
        std::string path;
        int result;
    } cases[] = {
        {fifo, 0},
        {"/dev/zero", 0},
        {write("large.FNI", MakeBmp(large), largeSize), 0},
        {write("padded.FNI", MakeBmp(BmpSpec{}), uintmax_t(1) << 30), 1},
    };
    // The padded 2^30-byte file is the only case expected to read: it holds a valid picture in its
    // first bytes. The FIFO, /dev/zero and the large picture each give 0 and one "Read error" box.
    for (const auto& c : cases) {
        FakeUiServices ui;
        CDib dib;
        EXPECT_EQ(dib.Read(ui, c.path), c.result) << c.path;
        EXPECT_EQ(ui.BoxTexts(), c.result ? std::vector<std::string>{}
                                          : std::vector<std::string>{"Read error"})
            << c.path;
    }
}

TEST(Dib, BitmapWindowStretchesThePictureAndHidesOnClose)
{
    // 2 x 1 picture, 24 bits: left pixel red, right pixel blue; rows of 8 bytes.
    BmpSpec s{2, 1, 24, 0, 0, 0, 8};
    auto bytes = MakeBmp(s);
    const size_t px = 54;
    // Pixels are stored blue, green, red, so byte 2 is the red of pixel 0 and byte 3 the blue of
    // pixel 1; bytes 6 and 7 pad the row to 8.
    bytes[px + 2] = 255;      // red of pixel 0
    bytes[px + 3 + 0] = 255;  // blue of pixel 1
    FakeUiServices ui;
    CBitmapWnd wnd;
    ASSERT_EQ(wnd.m_Dib.Read(ui, bytes), 1);
    wnd.resize(400, 300);
    wnd.show();
    const QImage shot = wnd.grab().toImage();
    // Stretched to 400 pixels, each source pixel covers half the width: x 50 lies in the left half
    // and x 350 in the right.
    EXPECT_EQ(QColor(shot.pixel(50, 150)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(350, 150)), QColor(0, 0, 255));

    // close may return false, but either way the window ends hidden and can be shown again.
    EXPECT_TRUE(wnd.close() == false || !wnd.isVisible());
    EXPECT_FALSE(wnd.isVisible());
    wnd.show();
    EXPECT_TRUE(wnd.isVisible());
}

TEST(Dib, PicturesWithColourMasksDrawTheirColours)
{
    // One pixel of each bit count, BI_BITFIELDS: three masks (red, green, blue) after the
    // info header.
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t masks[3];
        uint32_t pixel;
        QColor colour;
    } table[] = {
        {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F}, 0x07E0, QColor(0, 255, 0)},
        {"16-bit 5-6-5 red", 16, {0xF800, 0x07E0, 0x001F}, 0xF800, QColor(255, 0, 0)},
        {"32-bit in the high bytes", 32, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x11223300,
         QColor(0x11, 0x22, 0x33)},
    };
    for (const auto& row : table) {
        // Three table entries reserve the 12 bytes for the masks after the 40-byte header, so
        // pixels start at 66. The table values MakeBmp writes there are then replaced by the
        // masks.
        BmpSpec spec{1, 1, row.bits, 0, 0, 3, 4};
        auto bytes = MakeBmp(spec);
        PutU32(bytes, 30, 3);  // BI_BITFIELDS
        for (int c = 0; c < 3; ++c)
            PutU32(bytes, 54 + 4 * size_t(c), row.masks[c]);
        // The pixel sits in a row of 4 bytes; for 16 bits the low two bytes are the pixel and the
        // rest is padding. Under mask 0x07E0, pixel 0x07E0 fills the green mask and gives green
        // 255.
        PutU32(bytes, 66, row.pixel);
        FakeUiServices ui;
        CDib dib;
        ASSERT_EQ(dib.Read(ui, bytes), 1) << row.name;
        ASSERT_FALSE(dib.Image().isNull()) << row.name;
        EXPECT_EQ(QColor(dib.Image().pixel(0, 0)), row.colour) << row.name;
    }
}

// A picture's image never holds more pixels than the largest picture the reader takes
// (4096 x 4096), whatever sizes a few bytes promise; within that, long sides are fine. A
// picture that cannot be shown (too large, or run-length encoded) is read as none: "Read
// error", FALSE, an empty picture that draws nothing.
TEST(Dib, ImageSizeIsBoundedWhateverTheHeaderPromises)
{
    constexpr uint32_t BI_RLE8 = 1;
    // The bound is on the pixel count, not on a side. 16384 x 1024 is 16,777,216, exactly 4096 x
    // 4096, and reads. 16384 x 1025 and 5000 x 4000 exceed it and are refused.
    const struct {
        int32_t width, height;
        bool image;
        uint32_t compression = 0;
    } table[] = {
        {16384, 16384, false}, {4097, 4096, false}, {16384, 1025, false}, {5000, 4000, false},
        {4096, 4096, true},    {16384, 1024, true}, {1, 16384, true},     {4, 4, false, BI_RLE8},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        // Image size 4 matches the 4 pixel bytes present, so each row's outcome rests on its
        // dimensions and compression, not on absent pixel data.
        BmpSpec spec{row.width, row.height, 32, 0, 4, 0, 4};  // 4 bytes of pixels
        auto bytes = MakeBmp(spec);
        // MakeBmp leaves compression zero; only the BI_RLE8 row sets a value, and it must be
        // refused even at 4 x 4.
        PutU32(bytes, 30, row.compression);
        FakeUiServices ui;
        CDib dib;
        EXPECT_EQ(dib.Read(ui, bytes), row.image ? 1 : 0);
        EXPECT_EQ(ui.BoxTexts(), row.image ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Read error"});
        EXPECT_EQ(!dib.Image().isNull(), row.image);
        EXPECT_EQ(dib.IsEmpty(), !row.image);
        QImage target(10, 10, QImage::Format_RGB32);
        QPainter p(&target);
        // Draw returns 1 only when there is an image to paint, and 0 for a refused picture.
        EXPECT_EQ(dib.Draw(p, QPoint(0, 0), QSize(10, 10)), row.image ? 1 : 0);
        if (row.image) {
            EXPECT_EQ(dib.Image().size(), QSize(row.width, row.height));
        }
    }
}

TEST(Dib, EmptyPictureDrawsNothing)
{
    CDib dib;
    QImage target(10, 10, QImage::Format_RGB32);
    QPainter p(&target);
    EXPECT_EQ(dib.Draw(p, QPoint(0, 0), QSize(10, 10)), 0);
}

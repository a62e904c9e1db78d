// libFuzzer target: the Windows bitmap reader on arbitrary bytes. It must never read outside
// the data (AddressSanitizer) nor keep more bytes than the file holds. Every picture it accepts
// is turned into an image of the picture's size and drawn as the program shows it (Qt
// offscreen); no pixel is read outside the picture's bytes. A picture that cannot be shown is
// not accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/DibReader.h"
#include "platform/UiServices.h"
#include "shell/Dib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "dib_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietUiServices ui;
    CDib dib;
    if (!dib.Read(ui, std::vector<uint8_t>(data, data + size))) {  // an exact-size copy
        if (!dib.IsEmpty() || !dib.Image().isNull())
            __builtin_trap();
        return 0;
    }
    const CDibData& d = dib.Data();
    if (d.InfoBlock().size() + d.Bits().size() > size)
        __builtin_trap();
    if (d.ColorTableEntries() > 256 || d.Bits().size() != d.ImageBytes())
        __builtin_trap();
    const QImage& image = dib.Image();
    const int64_t height = d.Height();
    if (image.isNull() || image.width() != d.Width() ||
        image.height() != (height < 0 ? -height : height))
        __builtin_trap();
    QImage window(17, 13, QImage::Format_RGB32);
    QPainter painter(&window);
    if (!dib.Draw(painter, QPoint(0, 0), window.size()))
        __builtin_trap();
    return 0;
}

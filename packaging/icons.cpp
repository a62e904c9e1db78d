// Draws the installed icons with the program's own icon code, at build time:
//   icons OUT APP-ID MIME-ICON SIZE...
// writes OUT/hicolor/<size>x<size>/apps/APP-ID.png (the program's icon) and
// OUT/hicolor/<size>x<size>/mimetypes/MIME-ICON.png (the icon of its program windows, for
// program files) for each size.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "shell/Images.h"

namespace {

bool Write(const QImage& image, const QString& folder, const QString& name)
{
    if (!QDir().mkpath(folder) || !image.save(folder + "/" + name + ".png", "PNG")) {
        std::fprintf(stderr, "icons: cannot write %s/%s.png\n", qPrintable(folder), qPrintable(name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("usage: icons OUT APP-ID MIME-ICON SIZE...\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString appId = QString::fromLocal8Bit(argv[2]);
    const QString mimeIcon = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 16 || size > 512) {
            std::fprintf(stderr, "icons: %s is no icon size\n", argv[i]);
            return 2;
        }
        const QString folder = QString("%1/hicolor/%2x%2/").arg(out).arg(size);
        if (!Write(DrawAppIcon(size, false), folder + "apps", appId) ||
            !Write(DrawAppIcon(size, true), folder + "mimetypes", mimeIcon))
            return 1;
    }
    return 0;
}

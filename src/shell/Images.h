#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's own bitmaps, drawn in code: backgrounds 142, 159, 161, 162, 163, the
// product picture 153, the toggle images 134 (Off) and 135 (On). A null pixmap for any
// other id.
QPixmap LoadBitmapResource(int id);

// Icons 128 (main window), 129 (program windows) and 144 (picture windows).
QIcon LoadIconResource(int id);

// The program's icon (128), or with `program` set the program windows' one (129), drawn at
// size x size pixels. It needs no application object: the build draws the installed icons
// with it too.
QImage DrawAppIcon(int size, bool program);

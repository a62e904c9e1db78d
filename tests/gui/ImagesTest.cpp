/*
 * Checks each bitmap resource's width and height, saves some of them tiled three across and two
 * down for a look at their joins, and checks that an unknown id loads null while two icons load.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "ShellFixture.h"
#include "shell/Images.h"

TEST(Images, EveryBitmapHasItsSize)
{
    const struct {
        int id, w, h;
    } sizes[] = {{134, 60, 60}, {135, 60, 60}, {142, 74, 73}, {153, 77, 79},
                 {159, 222, 219}, {161, 57, 56}, {162, 87, 86}, {163, 87, 86}};
    // A sheet of each wallpaper tiled 3 x 2, to look at the joins.
    QImage sheet(3 * 222, 5 * 2 * 219, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int y = 0;
    for (const auto& s : sizes) {
        const QPixmap pm = LoadBitmapResource(s.id);
        EXPECT_EQ(pm.width(), s.w) << s.id;
        EXPECT_EQ(pm.height(), s.h) << s.id;
        // Only 142 and ids from 159 on are tiled, each taking two tile heights: 142 uses 146 rows,
        // 159 uses 438, leaving the sheet's 2190 rows enough room.
        if (s.id == 142 || s.id >= 159) {
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    p.drawPixmap(c * s.w, y + r * s.h, pm);
            y += 2 * s.h;
        }
    }
    // Painting must finish before the sheet is saved.
    p.end();
    SaveShot(sheet, "wallpapers");
    EXPECT_TRUE(LoadBitmapResource(999).isNull());
    EXPECT_FALSE(LoadIconResource(128).isNull());
    EXPECT_FALSE(LoadIconResource(129).isNull());
}

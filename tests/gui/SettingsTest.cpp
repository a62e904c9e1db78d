#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "shell/QtSettings.h"

// QSettings fixes its folder at first use: this is the only test that opens QtSettings.
TEST(QtSettingsTest, GarbageGivesDefaultsAndValuesRoundTripInTheIniFile)
{
    QTemporaryDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    const QString file = dir.path() + "/Tarvon/Fennick.ini";
    QDir().mkpath(dir.path() + "/Tarvon");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nAutoSend=yes\nGroupLock=1\nWallpaper=100\nDelayMode=\n"
                "LimiterOnTop=0x10\n");
    }
    FakeClock clock;
    FakeUiServices ui;
    {
        QtSettings settings;
        CFennickApp app(clock, settings, ui);
        app.ReadSettings();
        EXPECT_EQ(app.m_bAutoSend, 1);
        EXPECT_EQ(app.m_bGroupLock, 1);
        EXPECT_EQ(app.m_nWallpaper, 162);
        EXPECT_EQ(app.m_nDelayMode, 0);
        EXPECT_EQ(app.m_bLimiterOnTop, 1);
        app.m_nWallpaper = 163;
        app.m_strProgramsFolder = "/data/Shows";
        app.WriteSettings();
        CRecentFileList recent(settings);
        for (const char* p : {"/a/1.fnk", "/a/2.fnk", "/a/3.fnk", "/a/4.fnk", "/a/5.fnk", "/a/3.fnk"})
            recent.Add(p);
        EXPECT_EQ(recent.Files(),
                  (std::vector<std::string>{"/a/3.fnk", "/a/5.fnk", "/a/4.fnk", "/a/2.fnk"}));
        recent.Save();
        settings.Sync();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Wallpaper=163")) << text.constData();
    EXPECT_TRUE(text.contains("Programs=/data/Shows")) << text.constData();
    QtSettings again;
    CRecentFileList recent(again);
    recent.Load();
    EXPECT_EQ(recent.Files().front(), "/a/3.fnk");
    EXPECT_EQ(recent.Files().size(), 4u);
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "link/FennickApp.h"
#include "platform/Trace.h"
#include "shell/QtSettings.h"

// QSettings fixes its folder at first use: this is the only test that opens QSettings with
// its own choice of file.
TEST(QtSettingsTest, GarbageGivesDefaultsAndValuesRoundTripInTheIniFile)
{
    QTemporaryDir dir;
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    const QString file = dir.path() + "/Tarvon/Fennick.ini";
    EXPECT_EQ(QtSettings::DefaultFileName(), file);
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, "Tarvon", "Fennick").fileName(),
              file);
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

// A settings file that is not a regular file of bounded size is never opened or written: the
// start does not hang on a FIFO, the defaults apply, the values of the run stay in memory,
// and the entry is as it was after the shut-down's writing. A link to a regular file is used.
TEST(QtSettingsTest, SettingsFileThatIsNotARegularFileIsIgnored)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool used;
    };
    const Case cases[] = {
        {"FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false},
        {"link to a device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }, false},
        {"file beyond the size bound", [](const std::string& p) {
             QFile f(QString::fromStdString(p));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Settings]\nWallpaper=163\n");
             ASSERT_TRUE(f.resize(QtSettings::SETTINGS_FILE_MAX + 1));
         }, false},
        {"link to a regular file", [](const std::string& p) {
             const std::string target = p + ".real";
             QFile f(QString::fromStdString(target));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Settings]\nWallpaper=163\n");
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         }, true},
    };
    FakeClock clock;
    FakeUiServices ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/Tarvon"));
        const std::string path = (dir.path() + "/Tarvon/Fennick.ini").toStdString();
        c.make(path);
        struct stat before;
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);

        TraceCapture traces;
        QtSettings settings;
        EXPECT_EQ(traces.Contains("Settings file " + path + " ignored"), !c.used);
        CFennickApp app(clock, settings, ui);
        app.InitDefaults();
        app.ReadSettings();
        EXPECT_EQ(app.m_nWallpaper, c.used ? 163 : 162);
        app.m_nWallpaper = 159;
        app.WriteSettings();
        EXPECT_EQ(settings.GetInt("Settings", "Wallpaper", 0), 159);  // kept for this run
        CRecentFileList recent(settings);
        recent.Add("/a/1.fnk");
        recent.Save();
        settings.Sync();
        // The value of this run reaches the file exactly when the file is used.
        EXPECT_EQ(QtSettings().GetInt("Settings", "Wallpaper", 0) == 159, c.used);

        struct stat after;
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!c.used) {
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
    unsetenv("XDG_CONFIG_HOME");
}

// Paths are bytes: the programs folder and the recent files come back byte for byte from the
// file, also a path that is no UTF-8; a UTF-8 path stays readable text in the file, and the
// file of an earlier version (plain UTF-8 text) still loads.
TEST(QtSettingsTest, PathsKeepTheirBytesAndUtf8StaysReadable)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Fennick.ini";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Recent%20File%20List]\nFile1=/home/u/B\xC3\xBChne/alt.fnk\n");
    }
    const std::vector<std::string> paths = {
        "/home/u/B\xC3\xBChne/alt.fnk",    // from the earlier file
        "/data/Show-\xFF/R&D [*] x.fnk",  // no UTF-8
        "/data/cut-\xC3/x.fnk",           // a UTF-8 sequence cut short
        "/a,b;c\"d'e\\f=g#h/@x ",         // INI's own characters, a trailing blank
    };
    {
        QtSettings settings(file);
        CRecentFileList recent(settings);
        recent.Load();
        ASSERT_EQ(recent.Files(), std::vector<std::string>{paths[0]});
        for (size_t i = paths.size(); i-- > 1;)
            recent.Add(paths[i]);
        recent.Save();
        settings.SetString("Settings", "Programs", paths[1]);
        settings.Sync();
    }
    QtSettings again(file);
    CRecentFileList recent(again);
    recent.Load();
    EXPECT_EQ(recent.Files(), (std::vector<std::string>{paths[1], paths[2], paths[3], paths[0]}));
    EXPECT_EQ(again.GetString("Settings", "Programs", ""), paths[1]);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("File4=/home/u/B\xC3\xBChne/alt.fnk\n")) << text.constData();
}

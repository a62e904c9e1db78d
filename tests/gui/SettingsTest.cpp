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

// The settings file lies in XDG_CONFIG_HOME when that is absolute; unset, empty or relative
// (which the XDG base directories call invalid), in ~/.config: a relative one never puts the
// settings below the folder the program was started from.
TEST(QtSettingsTest, SettingsFileFollowsAnAbsoluteXdgConfigHomeOnly)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string home = root + "/home";
    const std::string start = root + "/start";
    ASSERT_EQ(::mkdir(start.c_str(), 0700), 0);
    const QByteArray oldHome = qgetenv("HOME");
    char oldCurrent[4096];
    ASSERT_NE(::getcwd(oldCurrent, sizeof oldCurrent), nullptr);
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(::chdir(start.c_str()), 0);
    const struct {
        const char* what;
        const char* value;  // null: unset
        std::string file;
    } rows[] = {
        {"absolute", "/srv/cfg", "/srv/cfg/Tarvon/Fennick.ini"},
        {"unset", nullptr, home + "/.config/Tarvon/Fennick.ini"},
        {"empty", "", home + "/.config/Tarvon/Fennick.ini"},
        {"a relative XDG_CONFIG_HOME", "relcfg", home + "/.config/Tarvon/Fennick.ini"},
        {"relative with a dot", "./relcfg", home + "/.config/Tarvon/Fennick.ini"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.value)
            setenv("XDG_CONFIG_HOME", r.value, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(QtSettings::DefaultFileName().toStdString(), r.file);
    }
    // Written with the relative value: the file is in ~/.config, nothing in the start folder.
    setenv("XDG_CONFIG_HOME", "relcfg", 1);
    {
        QtSettings settings;
        settings.SetInt("Settings", "Wallpaper", 163);
        settings.Sync();
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(home + "/.config/Tarvon/Fennick.ini")));
    EXPECT_TRUE(QDir(QString::fromStdString(start)).isEmpty());
    EXPECT_EQ(::chdir(oldCurrent), 0);
    setenv("HOME", oldHome.constData(), 1);
    unsetenv("XDG_CONFIG_HOME");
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

// One entry per file: another name of a listed file (a linked folder, a hard link, "..")
// takes its entry and stands first; a settings file of an earlier version that holds two
// names of one file loads as one entry; removing any name of a file removes its entry.
TEST(RecentFileListTest, OneEntryPerFileWhateverItsName)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";
    for (const char* folder : {"L", "R", "R/sub"})
        ASSERT_EQ(::mkdir((d + folder).c_str(), 0700), 0);
    for (const char* file : {"L/p.fnk", "R/p.fnk"}) {
        QFile f(QString::fromStdString(d + file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::symlink("R", (d + "RL").c_str()), 0);
    ASSERT_EQ(::link((d + "L/p.fnk").c_str(), (d + "L/hard.fnk").c_str()), 0);

    MemorySettings settings;
    CRecentFileList recent(settings);
    for (const char* p : {"L/p.fnk", "R/p.fnk", "RL/p.fnk", "R/sub/../p.fnk", "L/hard.fnk"})
        recent.Add(d + p);
    EXPECT_EQ(recent.Files(), (std::vector<std::string>{d + "L/hard.fnk", d + "R/sub/../p.fnk"}));

    const char* stored[] = {"R/p.fnk", "RL/p.fnk", "L/p.fnk", "L/hard.fnk"};
    for (int i = 0; i < 4; ++i)
        settings.SetString("Recent File List", "File" + std::to_string(i + 1), d + stored[i]);
    recent.Load();
    EXPECT_EQ(recent.Files(), (std::vector<std::string>{d + "R/p.fnk", d + "L/p.fnk"}));
    recent.Save();
    EXPECT_EQ(settings.GetString("Recent File List", "File2", "?"), d + "L/p.fnk");
    EXPECT_EQ(settings.GetString("Recent File List", "File3", "?"), "");

    recent.Remove(d + "RL/p.fnk");
    EXPECT_EQ(recent.Files(), std::vector<std::string>{d + "L/p.fnk"});
}

// The menu's texts: the name alone in the current folder; elsewhere the path up to 30
// characters, shortened in its middle ("/first/.../last folders/name") or, when not even that
// fits, to the name; entries that would read the same show more of their path.
TEST(RecentFileListTest, MenuTextsOfTheEntries)
{
    struct Row {
        const char* what;
        std::vector<std::string> files;
        std::vector<const char*> texts;
    };
    const std::string here = "/data/Shows";  // the current folder; none of the paths exists
    const Row rows[] = {
        {"in the current folder", {"/data/Shows/p.fnk"}, {"p.fnk"}},
        {"a path that fits", {"/data/p.fnk", "/p.fnk"}, {"/data/p.fnk", "/p.fnk"}},
        {"30 characters fit", {"/home/user/Programs/Hall/p.fnk"}, {"/home/user/Programs/Hall/p.fnk"}},
        {"folders of L and R",
         {"/home/user/Programs/Hall/L/p.fnk", "/home/user/Programs/Hall/R/p.fnk"},
         {"/home/.../Hall/L/p.fnk", "/home/.../Hall/R/p.fnk"}},
        {"as many last folders as fit", {"/home/user/Programs/Hall/Left/Wing/p.fnk"},
         {"/home/.../Hall/Left/Wing/p.fnk"}},
        {"only the name fits after the start", {"/srv/shows/2024/concert-hall-evening.fnk"},
         {"concert-hall-evening.fnk"}},
        {"a name longer than the menu", {"/data/a-program-name-of-forty-characters.fnk"},
         {"a-program-name-of-forty-characters.fnk"}},
        {"twins differ only early: the whole paths",
         {"/home/anna/projects/Hall/L/p.fnk", "/home/bert/projects/Hall/L/p.fnk", "/data/Shows/p.fnk"},
         {"/home/anna/projects/Hall/L/p.fnk", "/home/bert/projects/Hall/L/p.fnk", "p.fnk"}},
        {"twins differ in the next folder: one folder more",
         {"/home/user/hall/stage-left/p.fnk", "/home/user/wall/stage-left/p.fnk"},
         {"/home/.../hall/stage-left/p.fnk", "/home/.../wall/stage-left/p.fnk"}},
        {"the current folder's name stays, the other grows",
         {"/data/Shows/concert-hall-evening.fnk", "/srv/shows/2024/concert-hall-evening.fnk"},
         {"concert-hall-evening.fnk", "/srv/.../concert-hall-evening.fnk"}},
        {"characters, not bytes",
         {"/srv/u/B\xC3\xBChne/Gro\xC3\x9F" "er Saal/p.fnk"},
         {"/srv/u/B\xC3\xBChne/Gro\xC3\x9F" "er Saal/p.fnk"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<QString> expected;
        for (const char* t : row.texts)
            expected.push_back(QString::fromUtf8(t));
        EXPECT_EQ(RecentFileTexts(row.files, here), expected);
    }
}

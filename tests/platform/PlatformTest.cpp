#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "FakeClock.h"
#include "FakeUiServices.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/Trace.h"
#include "platform/Wait.h"

TEST(Clock, SignedComparisonSurvivesWrap)
{
    EXPECT_TRUE(ClockReached(100, 100));
    EXPECT_TRUE(ClockReached(101, 100));
    EXPECT_FALSE(ClockReached(99, 100));
    // A deadline just past the wrap of the 32-bit counter.
    EXPECT_FALSE(ClockReached(INT32_MAX, INT32_MIN + 5));
    EXPECT_TRUE(ClockReached(INT32_MIN + 5, INT32_MAX));
    // Sums and differences wrap with the clock.
    EXPECT_EQ(ClockAdd(INT32_MAX - 1, 3), INT32_MIN + 1);
    EXPECT_EQ(ClockDiff(INT32_MIN + 1, INT32_MAX - 1), 3);
    EXPECT_EQ(ClockDiff(INT32_MAX - 1, INT32_MIN + 1), -3);
}

TEST(Clock, SystemClockIsSharedAndMonotonic)
{
    SystemClock a, b;
    int32_t t1 = a.Now();
    int32_t t2 = b.Now();
    EXPECT_GE(t2, t1);
    EXPECT_GE(t1, 0);
}

TEST(DelaySeconds, ZeroReadsTheClockOnceAndReturns)
{
    FakeClock clock(500);
    DelaySeconds(clock, 0.0f);
    EXPECT_EQ(clock.Now(), 500);
}

TEST(DelaySeconds, WaitsUntilTheTruncatedEnd)
{
    FakeClock clock(0);
    DelaySeconds(clock, 0.25f);
    EXPECT_EQ(clock.Now(), 250);
    DelaySeconds(clock, 0.0015f);  // 1.5 ms truncates to 1
    EXPECT_EQ(clock.Now(), 251);
}

TEST(DelaySeconds, SleepsOnceToTheEndAlsoAcrossTheClockWrap)
{
    class CountingClock : public FakeClock {
    public:
        using FakeClock::FakeClock;
        void SleepMs(int32_t ms) override
        {
            ++sleeps;
            FakeClock::SleepMs(ms);
        }
        int sleeps = 0;
    };
    struct Case {
        int32_t start;
        float seconds;
        int32_t ms;
    };
    const Case cases[] = {
        {1000, 2.0f, 2000},
        {INT32_MAX - 100, 0.25f, 250},
        {INT32_MAX - 1999, 2.0f, 2000},
        {-1, 1.5f, 1500},
    };
    for (const Case& c : cases) {
        CountingClock clock(c.start);
        DelaySeconds(clock, c.seconds);
        EXPECT_EQ(ClockDiff(clock.Now(), c.start), c.ms) << c.start;
        EXPECT_EQ(clock.sleeps, 1) << c.start;
    }
}

TEST(DebugTrace, WritesTextUnchangedAndCutsLongTexts)
{
    TraceCapture capture;
    DebugTrace("CApp::Disconnect\n");
    DebugTrace("%s", std::string(5000, 'x').c_str());
    DebugTrace(nullptr);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CApp::Disconnect\n");
    EXPECT_EQ(lines[1].size(), 1023u);
}

TEST(DebugTrace, LinesFromManyThreadsStayWhole)
{
    TraceCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DebugTrace("thread %d line %d\n", t, i);
        });
    for (auto& th : threads)
        th.join();
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("thread ", 0), 0u);
}

// FENNICK_TRACE is read once per process: each case runs in a fresh one.
TEST(DebugTraceDeathTest, SinkIsChosenByFennickTraceAndSilentWithoutIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = ::testing::TempDir() + "fennick_trace_sink.txt";
    struct Case {
        const char* name;
        const char* env;  // nullptr: unset
        bool listening;
        const char* stderrPattern;
        bool toFile;
    } cases[] = {
        {"unset", nullptr, false, "^$", false},
        {"empty", "", false, "^$", false},
        {"stderr", "-", true, "^trace line 7\n$", false},
        {"file", file.c_str(), true, "^$", true},
        {"file that cannot be opened", "/nonexistent-fennick/trace.txt", false,
         "^FENNICK_TRACE: cannot open /nonexistent-fennick/trace.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file.c_str());
        EXPECT_EXIT(
            {
                if (c.env)
                    ::setenv("FENNICK_TRACE", c.env, 1);
                else
                    ::unsetenv("FENNICK_TRACE");
                DebugTrace("trace line %d\n", 7);
                std::exit(TraceEnabled() ? 1 : 0);
            },
            ::testing::ExitedWithCode(c.listening ? 1 : 0), c.stderrPattern);
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), c.toFile ? "trace line 7\n" : "");
    }
    std::remove(file.c_str());
}

TEST(DebugTrace, CaptureListensWhileItLives)
{
    ::unsetenv("FENNICK_TRACE");
    const bool before = TraceEnabled();
    {
        TraceCapture capture;
        EXPECT_TRUE(TraceEnabled());
    }
    EXPECT_EQ(TraceEnabled(), before);
}

TEST(ProgramFolder, HomeVariableWinsAndEndsWithSlash)
{
    setenv("FENNICK_HOME", "/opt/fennick", 1);
    EXPECT_EQ(GetProgramFolder(), "/opt/fennick/");
    setenv("FENNICK_HOME", "/opt/fennick/", 1);
    EXPECT_EQ(GetProgramFolder(), "/opt/fennick/");
    char current[4096];
    ASSERT_NE(::getcwd(current, sizeof current), nullptr);
    setenv("FENNICK_HOME", "fennick-home", 1);  // relative: below the current folder
    EXPECT_EQ(GetProgramFolder(), std::string(current) + "/fennick-home/");
    unsetenv("FENNICK_HOME");
    std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(FolderOfPath("/tools/app/program"), "/tools/app/");
}

// Where the program folder lies: an installed program (bin/ beside the share/ its package
// fills, wherever that tree is) takes the user's data folder, also as root and also when its
// desktop entry was deleted; a build tree or a copy in a folder of its own keeps the
// executable's folder, also beside a desktop entry of the user's; FENNICK_HOME wins everywhere.
TEST(ProgramFolder, InstalledProgramTakesTheUserDataFolder)
{
    char pattern[] = "/tmp/fennick-tree-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string t = pattern;
    const std::string entry = "share/applications/" FENNICK_APP_ID ".desktop";
    // The package's tree; the same without its desktop entry; a program copied into a bin/
    // beside a desktop entry of its own; a build tree; a folder of its own; another share/.
    const std::vector<std::string> files = {
        "/usr/bin/fennick", "/usr/" + std::string(INSTALLED_MARK), "/usr/" + entry,
        "/stripped/bin/fennick", "/stripped/" + std::string(INSTALLED_MARK),
        "/local/bin/fennick", "/local/" + entry,
        "/build/src/fennick", "/own/fennick", "/opt/bin/fennick", "/opt/share/fennick/other"};
    for (const std::string& file : files) {
        std::filesystem::create_directories(std::filesystem::path(t + file).parent_path());
        std::ofstream(t + file) << "x";
    }
    const std::string installed = t + "/usr/bin/fennick";
    struct Row {
        const char* name;
        std::string executable;
        bool installed;
        const char* fennickHome;
        const char* dataHome;
        const char* home;
        const char* accountHome;
        std::string folder;
    } rows[] = {
        {"installed", installed, true, nullptr, "/data", "/home/u", "", "/data/Tarvon/Fennick/"},
        {"installed, XDG_DATA_HOME unset", installed, true, nullptr, nullptr, "/home/u/", "",
         "/home/u/.local/share/Tarvon/Fennick/"},
        {"installed, XDG_DATA_HOME relative", installed, true, nullptr, "data", "/home/u", "",
         "/home/u/.local/share/Tarvon/Fennick/"},
        {"installed, XDG_DATA_HOME empty", installed, true, nullptr, "", "/home/u", "",
         "/home/u/.local/share/Tarvon/Fennick/"},
        {"installed, run as root", installed, true, nullptr, nullptr, "/root", "/root",
         "/root/.local/share/Tarvon/Fennick/"},
        {"installed, run as root without HOME", installed, true, nullptr, nullptr, nullptr, "/root",
         "/root/.local/share/Tarvon/Fennick/"},
        {"installed, FENNICK_HOME set", installed, true, "/show", "/data", "/home/u", "", "/show/"},
        {"installed, desktop entry removed", t + "/stripped/bin/fennick", true, nullptr, "/data",
         "/home/u", "", "/data/Tarvon/Fennick/"},
        {"copied into a bin/ beside a desktop entry of the user's", t + "/local/bin/fennick", false,
         nullptr, "/data", "/home/u", "", t + "/local/bin/"},
        {"build tree", t + "/build/src/fennick", false, nullptr, "/data", "/home/u", "",
         t + "/build/src/"},
        {"copied into a folder of its own", t + "/own/fennick", false, nullptr, "/data", "/home/u",
         "", t + "/own/"},
        {"copied into a bin/ beside another share/", t + "/opt/bin/fennick", false, nullptr, "/data",
         "/home/u", "", t + "/opt/bin/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsInstalledExecutable(r.executable), r.installed);
        ProgramFolderInputs in;
        in.executable = r.executable;
        in.installed = r.installed;
        in.fennickHome = r.fennickHome;
        in.dataHome = r.dataHome;
        in.home = r.home;
        in.accountHome = r.accountHome;
        EXPECT_EQ(ProgramFolderFor(in), r.folder);
    }
    std::filesystem::remove_all(t);
}

// The first start of the installed program makes its folder with Speakers/ and Programs/ in
// the data folder, private to the user (0700 whatever the umask), and nothing beside its
// executable. A folder that cannot be made is reported at the start by a box that names it
// and the reason; a program of a build tree, or one given FENNICK_HOME, makes nothing.
TEST(ProgramFolder, FirstStartMakesTheFoldersOrSaysWhyNot)
{
    char pattern[] = "/tmp/fennick-first-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string t = pattern;
    std::ofstream(t + "/file") << "x";  // a regular file where a folder would have to be
    ASSERT_TRUE(std::filesystem::create_directories(t + "/taken/Tarvon"));
    std::ofstream(t + "/taken/Tarvon/Fennick") << "x";
    ASSERT_TRUE(std::filesystem::create_directories(t + "/usr/bin"));
    const std::string executable = t + "/usr/bin/fennick";
    const std::string notADirectory = std::generic_category().message(ENOTDIR);
    struct Row {
        const char* name;
        bool installed;
        const char* fennickHome;
        std::string data;
        std::vector<std::string> made;  // folders below t that are there afterwards
        std::string failed;             // the folder that could not be made
    } rows[] = {
        {"first start", true, nullptr, t + "/data",
         {"/data", "/data/Tarvon", "/data/Tarvon/Fennick", "/data/Tarvon/Fennick/Speakers",
          "/data/Tarvon/Fennick/Programs"}, ""},
        {"second start", true, nullptr, t + "/data", {"/data/Tarvon/Fennick/Speakers"}, ""},
        {"a folder that cannot be made", true, nullptr, t + "/file/x", {}, t + "/file/x"},
        {"a file in the program folder's place", true, nullptr, t + "/taken", {},
         t + "/taken/Tarvon/Fennick"},
        {"build tree", false, nullptr, t + "/built", {}, ""},
        {"FENNICK_HOME set", true, "/nowhere/show", t + "/given", {}, ""},
    };
    struct ZeroUmask {
        mode_t before = ::umask(0);
        ~ZeroUmask() { ::umask(before); }
    } zeroUmask;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ProgramFolderInputs in;
        in.executable = executable;
        in.installed = r.installed;
        in.fennickHome = r.fennickHome;
        in.dataHome = r.data.c_str();
        FakeUiServices ui;
        EXPECT_EQ(PrepareProgramFolder(in, ui), r.failed.empty());
        for (const std::string& folder : r.made) {
            struct stat st{};
            EXPECT_EQ(::stat((t + folder).c_str(), &st), 0) << folder;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
        if (r.failed.empty()) {
            EXPECT_TRUE(ui.Boxes().empty());
        } else {
            ASSERT_EQ(ui.Boxes().size(), 1u);
            EXPECT_EQ(ui.Boxes()[0].text, "The program folder could not be made:\n" + r.data +
                                              "/Tarvon/Fennick/\n\n" + r.failed + ": " +
                                              notADirectory +
                                              "\n\nSpeaker types and programs cannot be stored there.");
            EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
        }
        for (const char* nothing : {"/built", "/given", "/usr/bin/Speakers", "/usr/bin/Programs"})
            EXPECT_FALSE(std::filesystem::exists(t + nothing)) << nothing;
    }
    std::filesystem::remove_all(t);
}

// Paths keep every byte, also those that are no UTF-8 (0xFF); a relative path is taken from
// the current folder, whatever bytes its name holds. A path names the file the kernel
// resolves: ".." below a linked folder leads to the real folder's parent, so it is never
// dropped by its text.
TEST(ProgramFolder, AbsolutePathsAndFileNamesKeepTheirBytes)
{
    struct Row {
        const char* path;
        const char* absolute;
    } rows[] = {
        {"/show/R&D [*] x.fnk", "/show/R&D [*] x.fnk"},
        {"/Show-\xFF/a.fnk", "/Show-\xFF/a.fnk"},
        {"//a//b/./c/", "/a/b/c/"},                                   // still asks for a folder
        {"/fennick-none-\xFF/b/../../c", "/fennick-none-\xFF/b/../../c"},  // nothing to resolve
        {"/..", "/"},
        {"/../c", "/c"},
        {"/", "/"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AbsolutePath(r.path), r.absolute) << r.path;
    EXPECT_EQ(FileNameOfPath("/Show-\xFF/R&D [*] \xFF.fnk"), "R&D [*] \xFF.fnk");
    EXPECT_EQ(FileNameOfPath("plain.fnk"), "plain.fnk");
    EXPECT_EQ(FileNameOfPath("/folder/"), "");

    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    char pattern[] = "/tmp/fennick-path-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/Show-\xFF";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    char current[4096];
    ASSERT_NE(::getcwd(current, sizeof current), nullptr);  // /tmp may be a link
    const std::string here = current;
    ASSERT_EQ(FileNameOfPath(here), "Show-\xFF");
    // L/a is a link to R/sub: L/a/.. is R, not L.
    for (const char* dir : {"L", "R", "R/sub"})
        ASSERT_EQ(::mkdir(dir, 0700), 0);
    ASSERT_EQ(::symlink("../R/sub", "L/a"), 0);
    for (const char* file : {"L/p.fnk", "R/p.fnk"})
        std::ofstream(file) << file;
    const struct {
        const char* path;
        std::string absolute;
    } relative[] = {
        {"x.fnk", here + "/x.fnk"},
        {"", here},
        {"L/a/../p.fnk", here + "/R/p.fnk"},
        {"./L/a/./../../L/p.fnk", here + "/L/p.fnk"},
        {"L/a/../..", here},
        {"L/a/p.fnk", here + "/L/a/p.fnk"},           // a link on the way stays as written
        {"R/sub/../p.fnk", here + "/R/p.fnk"},
        {"none/../y.fnk", here + "/none/../y.fnk"},  // no folder: the kernel finds no file
    };
    for (const auto& r : relative)
        EXPECT_EQ(AbsolutePath(r.path), r.absolute) << r.path;
    EXPECT_TRUE(NamesSameFile("L/a/../p.fnk", here + "/R/p.fnk"));
    EXPECT_FALSE(NamesSameFile("L/a/../p.fnk", here + "/L/p.fnk"));
    EXPECT_TRUE(NamesSameFile("new.fnk", here + "/./new.fnk"));  // neither exists yet
    EXPECT_FALSE(NamesSameFile("new.fnk", here + "/R/p.fnk"));
    ASSERT_EQ(::chdir(saved), 0);
    for (const char* entry : {"/L/a", "/L/p.fnk", "/R/p.fnk"})
        ::unlink((folder + entry).c_str());
    for (const char* dir : {"/R/sub", "/R", "/L", ""})
        ::rmdir((folder + dir).c_str());
    ::rmdir(pattern);
}

// The command line: --help and --version answer at once, an unknown option is refused with
// status 2, "--" ends the options, and the first plain argument is the program file.
TEST(CommandLine, OptionsEndOfOptionsAndTheProgramFile)
{
    using Action = CommandLine::Action;
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string file;
        std::string error;
        int status;
    } rows[] = {
        {{"--help"}, Action::Help, "", "", 0},
        {{"-h"}, Action::Help, "", "", 0},
        {{"show.fnk", "--help"}, Action::Help, "", "", 0},
        {{"--version"}, Action::Version, "", "", 0},
        {{"--bogus", "show.fnk"}, Action::Error, "", "fennick: unknown option '--bogus'", 2},
        {{"show.fnk", "-x"}, Action::Error, "", "fennick: unknown option '-x'", 2},
        {{"--version=2"}, Action::Error, "", "fennick: unknown option '--version=2'", 2},
        {{"--", "-x"}, Action::Run, "-x", "", 0},
        {{"--", "--help"}, Action::Run, "--help", "", 0},
        {{"--", "--"}, Action::Run, "--", "", 0},
        {{"show.fnk"}, Action::Run, "show.fnk", "", 0},
        {{"/shows/R&D [*] \xFF.fnk", "other.fnk"}, Action::Run, "/shows/R&D [*] \xFF.fnk", "", 0},
        {{"-"}, Action::Run, "-", "", 0},
        {{}, Action::Run, "", "", 0},
    };
    for (const auto& r : rows) {
        std::string name;
        for (const auto& a : r.args)
            name += a + " ";
        const CommandLine line = ParseCommandLine(r.args);
        EXPECT_EQ(line.action, r.action) << name;
        EXPECT_EQ(line.programFile, r.file) << name;
        EXPECT_EQ(line.error, r.error) << name;
        EXPECT_EQ(ExitStatusOf(line.action), r.status) << name;
    }
    EXPECT_EQ(UsageHint(), "Try 'fennick --help' for more information.\n");
    for (const char* part : {"Usage: fennick [OPTION]... [--] [PROGRAM-FILE]\n", "--help",
                             "--version", "FENNICK_HOME", "FENNICK_PORTS", "FENNICK_TRACE"})
        EXPECT_NE(UsageText().find(part), std::string::npos) << part;
}

TEST(StringTable, KnownAndUnknownIds)
{
    EXPECT_STREQ(LoadStringId(61222), "Ready.");
    EXPECT_STREQ(LoadStringId(61236), "Tarvon Dongle connected to port COM%s.");
    EXPECT_STREQ(LoadStringId(61240), "Tarvon Fennick Programs (*.fnk)|*.fnk|All Files (*.*)|*.*||");
    EXPECT_STREQ(LoadStringId(1), "");
}

TEST(UiServices, MessageBoxIdShowsTheTableText)
{
    FakeUiServices ui;
    ui.QueueAnswer(IDYES);
    EXPECT_EQ(MessageBoxId(ui, 61218, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(MessageBoxId(ui, 61218, MB_YESNO), IDNO);  // unscripted question: No
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "Are you sure you want to quit program?");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST(Settings, MemoryStoreDefaultsAndValues)
{
    MemorySettings s;
    EXPECT_EQ(s.GetInt("Settings", "AutoSend", 1), 1);
    s.SetInt("Settings", "AutoSend", 0);
    EXPECT_EQ(s.GetInt("Settings", "AutoSend", 1), 0);
    EXPECT_EQ(s.GetString("Settings", "Programs", "x"), "x");
    s.SetString("Settings", "Programs", "/home/p");
    EXPECT_EQ(s.GetString("Settings", "Programs", "x"), "/home/p");
    EXPECT_TRUE(s.Contains("Settings", "Programs"));
    EXPECT_FALSE(s.Contains("Other", "Programs"));
}

// The program's own command line, on the built executable: --help, --version and a wrong
// option are answered before the window system is asked for anything, and touch no settings,
// lock or program folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 when it did not exit
    std::string out, err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// Runs the program with `args`, no display, and its folders below `root`. Its standard output
// is read, or goes to the file `stdoutTo`, or is closed when that is "-".
Outcome RunProgram(const std::vector<std::string>& args, const std::string& root,
                   const char* stdoutTo = nullptr)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        static const char* const dropped[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                              "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                              "XDG_RUNTIME_DIR", "FENNICK_HOME", "FENNICK_TRACE"};
        bool drop = false;
        for (const char* d : dropped)
            drop = drop || name == d;
        if (!drop)
            env.push_back(entry);
    }
    for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                               "FENNICK_HOME"})
        env.push_back(std::string(folder) + "=" + root + "/" + folder);
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = FENNICK_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    Outcome run;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutTo)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else if (std::strcmp(stdoutTo, "-") == 0)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutTo, O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, FENNICK_PATH, &actions, nullptr, argv.data(),
                                      envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    run.out = ReadAll(out[0]);
    run.err = ReadAll(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// An answer that cannot be written (a full disk, a closed output) ends with status 1 and says
// why on stderr.
TEST(ProgramCommandLine, AnsweredWithoutDisplayAndWithoutTouchingAnything)
{
    const std::string full = "fennick: write error: " + std::generic_category().message(ENOSPC) + "\n";
    const std::string closed = "fennick: write error: " + std::generic_category().message(EBADF) + "\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string outStart;  // what stdout begins with
        std::string err;
        const char* stdoutTo = nullptr;
    } rows[] = {
        {{"--help"}, 0, "Usage: fennick [OPTION]... [--] [PROGRAM-FILE]\n", ""},
        {{"--version"}, 0, "Fennick " FENNICK_VERSION "\n", ""},
        {{"--bogus"}, 2, "",
         "fennick: unknown option '--bogus'\nTry 'fennick --help' for more information.\n"},
        {{"show.fnk", "-x"}, 2, "",
         "fennick: unknown option '-x'\nTry 'fennick --help' for more information.\n"},
        {{"--help"}, 1, "", full, "/dev/full"},
        {{"--version"}, 1, "", full, "/dev/full"},
        {{"--help"}, 1, "", closed, "-"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0]);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const Outcome run = RunProgram(r.args, root.path().toStdString(), r.stdoutTo);
        EXPECT_EQ(run.status, r.status);
        EXPECT_EQ(run.out.substr(0, r.outStart.size()), r.outStart);
        if (r.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.err, r.err);
        // No settings, lock, data or program folder: nothing was made.
        EXPECT_TRUE(QDir(root.path()).isEmpty()) << QDir(root.path()).entryList().join(' ').toStdString();
    }
}

} // namespace

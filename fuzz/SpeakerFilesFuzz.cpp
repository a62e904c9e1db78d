// libFuzzer target: arbitrary bytes as a .BLK image (check, LoadBlk, StoreBlk as from a
// controller), as "blk.ini" and as "subcfg.dat". Nothing crashes, nothing is read beyond the
// data, and nothing is written outside the Speakers folder.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "link/FennickApp.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/UiServices.h"
#include "speakers/BlkFile.h"

namespace fs = std::filesystem;

namespace {

class StillClock : public IClock {
public:
    int32_t Now() override { return 0; }
    void SleepMs(int32_t) override {}
};

// A folder on tmpfs where there is one: every write syncs its file and folder, which costs
// nothing there, so the run spends its time in the code and not waiting for a disk.
std::string FolderPattern()
{
    struct statfs st;
    if (::statfs("/dev/shm", &st) == 0 && st.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm/fennick-fuzz-speakers-XXXXXX";
    return "/tmp/fennick-fuzz-speakers-XXXXXX";
}

// The program folder of the run, removed when the run ends.
struct Env {
    fs::path root;
    fs::path home;
    fs::path speakers;
    Env()
    {
        std::string pattern = FolderPattern();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        home = root / "home";
        speakers = home / "Speakers";
        fs::create_directories(speakers);
        ::setenv("FENNICK_HOME", home.c_str(), 1);
    }
    ~Env()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Write(const fs::path& path, const uint8_t* data, size_t size) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Only the inputs and files directly in Speakers may exist; the files are removed.
    void CheckAndClean() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path rel = entry.path().lexically_relative(home);
            const bool stored = rel.parent_path() == "Speakers" && entry.is_regular_file() &&
                                !entry.is_symlink();
            if (!stored && rel != "." && rel != "Speakers" && rel != "in.blk" &&
                rel != "blk.ini" && rel != "subcfg.dat")
                std::abort();
        }
        for (const auto& entry : fs::directory_iterator(speakers))
            fs::remove(entry.path());
    }
};

// Every input starts from an empty speaker type table.
void ClearTable(CFennickApp& app)
{
    for (int k = 0; k < BLK_SLOTS; ++k) {
        app.m_strBlkName[k].assign(BLK_NAME_LEN, ' ');
        app.m_aBlkData[k].clear();
        app.m_bBlkLoaded[k] = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Env env;
    static StillClock clock;
    static MemorySettings settings;
    static QuietUiServices ui;
    static CFennickApp app(clock, settings, ui);
    static bool ready = false;
    if (!ready) {
        app.InitDefaults();
        app.ResetContData();
        ready = true;
    }
    ClearTable(app);

    // The check on an exact-size copy, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    const bool valid = CheckBlkImage(copy.get(), size) == nullptr;

    env.Write(env.home / "in.blk", data, size);
    if (app.LoadBlk((env.home / "in.blk").string(), 0) != (valid && size <= BLK_FILE_MAX))
        std::abort();
    app.StoreBlk(copy.get(), static_cast<int>(size));

    env.Write(env.home / "blk.ini", data, size);
    app.ReadBlkIni();
    for (int k = 0; k < BLK_SLOTS; ++k)
        if (app.m_strBlkName[k].size() != 16)
            std::abort();
    app.WriteBlkIni();

    env.Write(env.home / "subcfg.dat", data, size);
    app.ReadSubCfgDat();
    app.WriteSubCfgDat();

    env.CheckAndClean();
    return 0;
}

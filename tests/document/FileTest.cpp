// The program file: exact bytes, round trip, refused and damaged files.
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "DocFixture.h"
#include "document/Archive.h"

namespace fs = std::filesystem;

namespace {

// The box texts the open path shows: INVALID for an empty file, a wrong version or a wrong record
// index; UNEXPECTED for an archive that ends early or holds an impossible length.
constexpr const char* INVALID = "Program can not be loaded.\nInvalid Program File !";
constexpr const char* UNEXPECTED = "Unexpected file format.";

// Each test works in its own folder, named by process id and test name so that concurrent runs do
// not collide; the destructor removes it with everything in it.
struct FileFixture : DocFixture {
    fs::path dir;
    FileFixture()
    {
        dir = fs::temp_directory_path() /
              ("fennick-doc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~FileFixture() override { fs::remove_all(dir); }

    // Serializes into memory only, so byte checks need no file.
    std::vector<uint8_t> Store(CFennickDoc& d)
    {
        CArchive ar;
        d.Serialize(ar);
        return ar.Buffer();
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Opens `bytes` in a fresh document; returns its result and the boxes shown.
    int Open(const std::vector<uint8_t>& bytes, std::vector<std::string>* boxes = nullptr)
    {
        ui.Clear();
        CFennickDoc d(app);
        const int ok = d.OnOpenDocument(Write("p.fnk", bytes));
        if (boxes)
            *boxes = ui.BoxTexts();
        return ok;
    }
    // Writes v as four little-endian bytes at offset at, the form in which the version and record
    // index are stored.
    void Put(std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            b[at + k] = uint8_t(v >> (8 * k));
    }
};

}  // namespace

TEST_F(FileFixture, NewDefaultProgramBytes)
{
    ASSERT_TRUE(doc.OnNewDocument());  // offline: defaults, no question
    EXPECT_TRUE(ui.Boxes().empty());
    // For the defaults this is 4 + 17792 + 439 + 32 + 608 = 18875 bytes. "Controller 1" to
    // "Controller 9" take 12 characters plus a length byte; "Controller 10" and later take 13 plus
    // one.
    const auto b = Store(doc);
    // 4 + 32 x 556 + names (9 x 13 + 23 x 14) + 32 empty group names + 32 x 19
    EXPECT_EQ(b.size(), 4u + 32 * 556 + (9 * 13 + 23 * 14) + 32 + 32 * 19);

    // Version 2 as a little-endian u32, then index 0 of the first record, followed by that
    // record's bytes as a default program stores them.
    std::vector<uint8_t> expect = {2, 0, 0, 0, 0, 0, 0, 0};
    expect.insert(expect.end(), 128, 0);
    expect.push_back(12);
    for (char ch : std::string("Controller 1"))
        expect.push_back(uint8_t(ch));
    expect.push_back(0);
    expect.insert(expect.end(), {0, 0, 0, 0});
    for (uint32_t v : {0u, 0u, 0u, 1u, 0u, 8u, 1u})
        expect.insert(expect.end(), {uint8_t(v), 0, 0, 0});
    expect.push_back(18);
    for (char ch : NO_SPEAKER_NAME)
        expect.push_back(uint8_t(ch));
    expect.insert(expect.end(), 392, 0);
    expect.insert(expect.end(), {1, 0, 0, 0});
    ASSERT_GE(b.size(), expect.size());
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + long(expect.size())), expect);
}

TEST_F(FileFixture, FullProgramRoundTrip)
{
    doc.LoadContDefault();
    for (int i = 0; i < CONT_MAX; ++i) {
        ContValues& c = doc.m_Cont[i];
        // Controller 3's 300-character name needs the 16-bit length form; all other names stay
        // below 255 characters and use one length byte.
        c.name = std::string(i == 3 ? 300 : 20 + i, char('A' + i % 26));
        // Exactly 18 characters plus a NUL, so the round trip must keep a NUL inside a text.
        c.speakerName = (std::string("Top 12 ") + std::to_string(i) + std::string(20, ' ')).substr(0, 18) + '\0';
        c.input = i % 4;
        c.hiCut = i;
        c.hiCutSlope = i % 3;
        c.expertSub = i & 1;
        c.masterLevel = -60 + i;
        c.masterDelay = 5512 - i;
        c.level[i % 3] = -i;
        c.delay[i % 3] = 254 - i;
        c.phaseRev[(i + 1) % 3] = 1;
        c.mute[(i + 2) % 3] = 1;
        c.eq[i % EQ_BANDS] = -36 + i;
        c.eqGain = 24 - i;
        c.eqBypass = i % 2;
        c.speakerType = 7;
        c.state = 1;
        GrupValues& g = doc.m_Grup[i];
        g.used = 1;
        // Group 5's 70000 characters exceed 16 bits and need the 32-bit length form.
        g.name = i == 5 ? std::string(70000, 'g') : "Group name " + std::to_string(i);
        g.masterLevel = 12 - i;
        g.masterDelay = i * 100;
        g.masterMute = i & 1;
        g.masterPhaseRev = (i >> 1) & 1;
        g.level[2] = i;
        g.delay[1] = i;
        g.eq[(i * 7) % EQ_BANDS] = 24 - i;
        g.eqGain = -i;
        g.eqBypass = (i >> 2) & 1;
        g.state = 2;
        for (int k = 0; k < GRUP_MAX; ++k)
            doc.m_bAssoc[i][k] = (i * 31 + k * 7) % 3 == 0;
    }
    doc.SetModifiedFlag(true);
    const std::string path = (dir / "full.fnk").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());

    CFennickDoc back(app);
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_TRUE(back.IsValid());
    EXPECT_TRUE(ui.Boxes().empty());
    for (int i = 0; i < CONT_MAX; ++i) {
        SCOPED_TRACE(i);
        ContValues expect = doc.m_Cont[i];
        // State and speaker type are not stored, so they load as 0.
        expect.state = 0;
        expect.speakerType = 0;
        const ContValues& got = back.m_Cont[i];
        EXPECT_EQ(got.name, expect.name);
        EXPECT_EQ(got.speakerName, expect.speakerName);
        EXPECT_EQ(got.state, 0);
        EXPECT_EQ(got.speakerType, 0);
        EXPECT_EQ(got.hiCut, expect.hiCut);
        EXPECT_EQ(got.hiCutSlope, expect.hiCutSlope);
        EXPECT_EQ(got.expertSub, expect.expertSub);
        EXPECT_EQ(got.input, expect.input);
        EXPECT_EQ(got.masterLevel, expect.masterLevel);
        EXPECT_EQ(got.masterDelay, expect.masterDelay);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got.level[k], expect.level[k]);
            EXPECT_EQ(got.delay[k], expect.delay[k]);
            EXPECT_EQ(got.phaseRev[k], expect.phaseRev[k]);
            EXPECT_EQ(got.mute[k], expect.mute[k]);
        }
        for (int b = 0; b < EQ_BANDS; ++b)
            EXPECT_EQ(got.eq[b], expect.eq[b]);
        EXPECT_EQ(got.eqGain, expect.eqGain);
        EXPECT_EQ(got.eqBypass, expect.eqBypass);
        const GrupValues& g = back.m_Grup[i];
        const GrupValues& e = doc.m_Grup[i];
        EXPECT_EQ(g.used, 1);
        EXPECT_EQ(g.state, 0);
        EXPECT_EQ(g.name, e.name);
        EXPECT_EQ(g.masterLevel, e.masterLevel);
        EXPECT_EQ(g.masterDelay, e.masterDelay);
        EXPECT_EQ(g.masterMute, e.masterMute);
        EXPECT_EQ(g.masterPhaseRev, e.masterPhaseRev);
        EXPECT_EQ(g.level[2], e.level[2]);
        EXPECT_EQ(g.delay[1], e.delay[1]);
        for (int b = 0; b < EQ_BANDS; ++b)
            EXPECT_EQ(g.eq[b], e.eq[b]);
        EXPECT_EQ(g.eqGain, e.eqGain);
        EXPECT_EQ(g.eqBypass, e.eqBypass);
        for (int k = 0; k < GRUP_MAX; ++k)
            EXPECT_EQ(back.m_bAssoc[i][k], doc.m_bAssoc[i][k]);
    }
    // Saving the loaded program gives the same bytes.
    EXPECT_EQ(Store(back), Store(doc));
}

TEST_F(FileFixture, LongTextForms)
{
    struct Case {
        size_t len;
        std::vector<uint8_t> prefix;
    };
    // Lengths at the edges of each form: 254 still fits one byte, and 255 is 0xFF then a 16-bit
    // 255. 65533 still fits 16 bits, but 65534 needs 0xFF 0xFFFF and a 32-bit length, since 0xFFFE
    // marks the wide form.
    for (const Case& c : {Case{254, {0xFE}}, Case{255, {0xFF, 0xFF, 0x00}},
                          Case{65533, {0xFF, 0xFD, 0xFF}},
                          Case{65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}}}) {
        CArchive ar;
        ar.WriteString(std::string(c.len, 'x'));
        const auto& b = ar.Buffer();
        ASSERT_EQ(b.size(), c.prefix.size() + c.len);
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + long(c.prefix.size())), c.prefix);
        CArchive in(b.data(), b.size());
        std::string s;
        ASSERT_TRUE(in.ReadString(s));
        EXPECT_EQ(s.size(), c.len);
    }
}

TEST_F(FileFixture, ReadsWideTextForm)
{
    // 0xFF 0xFFFE, length 3, "Ab" and a character beyond 8 bits.
    const std::vector<uint8_t> b = {0xFF, 0xFE, 0xFF, 3, 'A', 0, 'b', 0, 0x3A, 0x26};
    CArchive in(b.data(), b.size());
    std::string s;
    ASSERT_TRUE(in.ReadString(s));
    // The text is 16-bit units, low byte first: 'A', 'b', and a unit above 0xFF that is read as
    // '?'.
    EXPECT_EQ(s, "Ab?");
}

TEST_F(FileFixture, WrongVersionOrIndexRefused)
{
    doc.LoadContDefault();
    const auto good = Store(doc);
    std::vector<std::string> boxes;
    // Only version 2 loads; versions 1 and 3 show the same INVALID box.
    for (uint32_t version : {1u, 3u}) {
        auto b = good;
        Put(b, 0, version);
        EXPECT_FALSE(Open(b, &boxes));
        EXPECT_EQ(boxes, std::vector<std::string>{INVALID}) << version;
    }
    // Record 5 carries the index 6.
    size_t at = 4;
    for (int i = 0; i < 5; ++i)
        at += 556 + 1 + doc.m_Cont[i].name.size() + 1 + 1 + 18;
    auto b = good;
    // Checks that the offset lands on record 5's index before changing it.
    ASSERT_EQ(b[at], 5);
    Put(b, at, 6);
    EXPECT_FALSE(Open(b, &boxes));
    EXPECT_EQ(boxes, std::vector<std::string>{INVALID});
    // The unchanged bytes open, so each failure above came from its single change.
    EXPECT_TRUE(Open(good, &boxes));
    EXPECT_TRUE(boxes.empty());
}

// A file cut short anywhere fails with the archive's message; an empty one with the
// invalid-file message.
TEST_F(FileFixture, CutShortAtEveryOffset)
{
    doc.LoadContDefault();
    doc.m_Grup[0].name = std::string(300, 'n');  // a 16-bit length form as well
    const auto good = Store(doc);
    std::vector<std::string> boxes;
    // An empty file counts as invalid, while the cuts below, from 3 bytes on, give UNEXPECTED.
    EXPECT_FALSE(Open({}, &boxes));
    EXPECT_EQ(boxes, std::vector<std::string>{INVALID});
    // Every offset of the first two records (every field and text form) and of the last one.
    CFennickDoc target(app);
    // Tries every length within the first 1800 and the last 700 bytes, and every 101st length in
    // between. One target document is reused for all cuts, and each must stop with EndOfFile.
    for (size_t len = 1; len < good.size(); len += (len < 1800 || len > good.size() - 700) ? 1 : 101) {
        CArchive ar(good.data(), len);
        target.Serialize(ar);
        ASSERT_EQ(ar.Error(), ArchiveError::EndOfFile) << len;
    }
    // One full round through the open path for a few cut points.
    for (size_t len : {size_t(3), size_t(4), size_t(140), size_t(700), good.size() - 1}) {
        EXPECT_FALSE(Open(std::vector<uint8_t>(good.begin(), good.begin() + long(len)), &boxes));
        EXPECT_EQ(boxes, std::vector<std::string>{UNEXPECTED}) << len;
    }
}

TEST_F(FileFixture, HugeLengthPrefixRefusedWithoutAllocation)
{
    doc.LoadContDefault();
    auto b = Store(doc);
    // Keeps the version, the index and the 128 bytes before the first name, so the length form
    // pushed below belongs to that name.
    b.resize(4 + 4 + 128);
    for (uint8_t v : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
        b.push_back(v);  // 0xFF 0xFFFF, then a u32 length of 4 GB - 1
    std::vector<std::string> boxes;
    EXPECT_FALSE(Open(b, &boxes));
    EXPECT_EQ(boxes, std::vector<std::string>{UNEXPECTED});
}

TEST_F(FileFixture, ValuesOutsideRangesStillLoad)
{
    doc.LoadContDefault();
    // All three values lie outside their ranges; loading keeps them as stored rather than clamping
    // them.
    doc.m_Cont[0].masterLevel = -500;
    doc.m_Cont[0].hiCutSlope = 3;
    doc.m_Cont[0].delay[0] = 100000;
    const std::string path = (dir / "odd.fnk").string();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CFennickDoc back(app);
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(back.m_Cont[0].masterLevel, -500);
    EXPECT_EQ(back.m_Cont[0].hiCutSlope, 3);
    EXPECT_EQ(back.m_Cont[0].delay[0], 100000);
}

TEST_F(FileFixture, MissingFileAndFailedSave)
{
    CFennickDoc d(app);
    EXPECT_FALSE(d.OnOpenDocument((dir / "none.fnk").string()));
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Failed to open document."});
    EXPECT_FALSE(d.IsValid());

    doc.LoadContDefault();
    doc.SetModifiedFlag();
    ui.Clear();
    // A missing folder fails the save, and the modified mark stays.
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no-such-folder" / "p.fnk").string()));
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Failed to save document."});
    EXPECT_TRUE(doc.IsModified());

    // A target that cannot be replaced keeps what it was and leaves no temporary file.
    const fs::path busy = dir / "busy.fnk";
    // A folder with content stands at the target, so the save cannot replace it. Afterwards that
    // folder is the only entry, which shows no temporary file was left behind.
    fs::create_directories(busy / "inside");
    EXPECT_FALSE(doc.OnSaveDocument(busy.string()));
    EXPECT_TRUE(fs::is_directory(busy / "inside"));
    EXPECT_TRUE(doc.IsModified());
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename(), "busy.fnk");
}

// Nothing is read but a regular file, and no more of it than the largest program holds:
// a FIFO, a device or a folder never blocks the open, and of a huge file only the head that
// a program can fill is read.
TEST_F(FileFixture, OnlyBoundedRegularFilesAreOpened)
{
    doc.LoadContDefault();
    const auto good = Store(doc);
    const std::string fifo = (dir / "fifo.fnk").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open never returns
    fs::create_directory(dir / "folder.fnk");
    const std::string huge = Write("huge.fnk", good);
    // Only the head is read; the good program sits at its start, so the open succeeds with no box.
    fs::resize_file(huge, uintmax_t(1) << 30);  // sparse: takes no disk space
    // PROGRAM_FILE_MAX characters push the file's end past the bytes that are read, so the open
    // ends early with UNEXPECTED.
    doc.m_Grup[31].name = std::string(PROGRAM_FILE_MAX, 'g');  // ends beyond what is read
    const std::string beyond = Write("beyond.fnk", Store(doc));
    const struct {
        std::string path;
        std::vector<std::string> boxes;
    } cases[] = {
        {fifo, {"Failed to open document."}},
        {"/dev/zero", {"Failed to open document."}},
        {(dir / "folder.fnk").string(), {"Failed to open document."}},
        {huge, {}},
        {beyond, {UNEXPECTED}},
    };
    for (const auto& c : cases) {
        ui.Clear();
        CFennickDoc d(app);
        EXPECT_EQ(d.OnOpenDocument(c.path), c.boxes.empty() ? 1 : 0) << c.path;
        EXPECT_EQ(ui.BoxTexts(), c.boxes) << c.path;
    }
}

// A new program file is created as any program creates files (0666 less the umask); saving
// over a symbolic link writes the file it points to and keeps both the link and the mode.
TEST_F(FileFixture, SavingRespectsWhatIsThere)
{
    doc.LoadContDefault();
    // umask 027 turns the mode 0666 into 0640.
    const mode_t oldMask = ::umask(027);
    const fs::path created = dir / "new.fnk";
    const bool saved = doc.OnSaveDocument(created.string());
    ::umask(oldMask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::status(created).permissions(), fs::perms(0640));

    // The 0600 set here must survive the save through the link, and the link must stay a link.
    fs::permissions(created, fs::perms(0600));
    fs::create_symlink("new.fnk", dir / "link.fnk");
    doc.m_Cont[0].name = "Through the link";
    ASSERT_TRUE(doc.OnSaveDocument((dir / "link.fnk").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.fnk"));
    EXPECT_EQ(fs::status(created).permissions(), fs::perms(0600));
    CFennickDoc back(app);
    ASSERT_TRUE(back.OnOpenDocument(created.string()));
    // The change reached the file the link points to.
    EXPECT_EQ(back.GetContName(0), "Through the link");
}

/*
 * Tests how BLK speaker images are loaded, stored and kept in the table of BLK_SLOTS slots.
 * LoadBlk checks an image, fills a slot and stores a copy under the Speakers folder. StoreBlk
 * writes that copy under a safe file name; it never overwrites a file and never creates the
 * folder. AppendBlk, InsertBlk and RemoveBlk shift the table and drop duplicate names. All of them
 * share the fixture's app, its home and speakers folders and the FENNICK_HOME variable, which a
 * test may point elsewhere before it calls StoreBlk.
 */
#include "SpeakerFixture.h"
#include "speakers/BlkFile.h"
#include "speakers/SafeName.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One refusal case: the bytes written as the source file and the single trace line LoadBlk must
// give for them.
struct BlkCase {
    const char* label;
    Bytes image;
    // A "%s" in the trace stands for the source path; LoadBlkChecksInOrder puts the path in before
    // it compares.
    const char* trace;  // nullptr: accepted
};

// Takes the image by value, so each case gets its own changed copy of the one good image; nesting
// two calls changes two bytes.
Bytes With(Bytes b, size_t pos, uint8_t value)
{
    b[pos] = value;
    return b;
}

std::vector<BlkCase> BlkCases()
{
    // From the cases below: block 1's tag is byte 2 and its number byte 4; L2 is byte 41 (L1 + 1);
    // block 2's tag is byte 42 and its number byte 44.
    const Bytes good = MakeBlkImage("ABC");  // 64 bytes, L1 = 40
    // Shared by four cases whose image is too short for the fixed fields.
    const char* tooShort = "BLK-Datei ist zu kurz für ihre festen Felder.\n";
    // The traces show which check comes first. "22 bytes" keeps L1 = 40 and is still reported as
    // too short, so the fixed-field check comes before the L1 check. With tag and number both
    // wrong, only the tag is reported. A wrong value is reported as the expected one: 0x84 is
    // reported as 0x85. Images of 8000 bytes pass and 8001 bytes fail.
    return {
        {"valid", good, nullptr},
        {"exactly 8000 bytes", MakeBlkImage("ABC", 8000, 4000), nullptr},
        {"8001 bytes", MakeBlkImage("ABC", 8001, 4000), "BLK-Datei %s ist größer als BLK_FILE_MAX.\n"},
        {"L1 beyond the file", With(good, 1, 65), "BLK-Datei ist kleiner als Block 1 sein sollte.\n"},
        {"tag of block 1 (and its number)", With(With(good, 2, 0x84), 4, 0x02),
         "BLK-Datei-Kennung 0x85 in Block 1 falsch.\n"},
        {"number of block 1", With(good, 4, 0x02), "BLK-Datei-Kennung 0x01 in Block 1 falsch.\n"},
        {"L1 + L2 not the size", With(good, 41, 23), "BLK-Datei ist nicht so groß wie sie sein sollte.\n"},
        {"tag of block 2", With(good, 42, 0x05), "BLK-Datei-Kennung 0x85 in Block 2 falsch.\n"},
        {"number of block 2", With(good, 44, 0x01), "BLK-Datei-Kennung 0x02 in Block 2 falsch.\n"},
        {"L1 = size", With(good, 1, 64), tooShort},
        {"L1 = size - 4", With(good, 1, 60), tooShort},
        {"22 bytes", Bytes(good.begin(), good.begin() + 22), tooShort},
        {"empty file", Bytes(), tooShort},
    };
}

} // namespace

// Each case runs in a fresh Speakers folder, so an empty Tree(speakers) proves that a refused
// image left no stored copy.
TEST_F(SpeakerFixture, LoadBlkChecksInOrder)
{
    for (const BlkCase& c : BlkCases()) {
        SCOPED_TRACE(c.label);
        app.ResetContData();
        const fs::path file = root / "in.blk";
        WriteBytes(file, c.image);
        fs::remove_all(speakers);
        fs::create_directory(speakers);
        // Slot 3 is given an old name and old data first, to show what a refusal keeps and what it
        // clears.
        app.m_strBlkName[3] = Pad16("OLD");
        app.m_aBlkData[3] = {1, 2, 3};

        TraceCapture traces;
        const int result = app.LoadBlk(file.string(), 3);

        // Accepted: the name comes from the image, the slot holds the whole image with its loaded
        // flag set, and a copy is stored as ABC.BLK.
        if (!c.trace) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(app.m_strBlkName[3], Pad16("ABC"));
            EXPECT_EQ(app.m_aBlkData[3], c.image);
            EXPECT_EQ(app.m_bBlkLoaded[3], 1);
            EXPECT_EQ(ReadBytes(speakers / "ABC.BLK"), c.image);
            continue;
        }
        // Refused: the data and the loaded flag are cleared, but the old name stays in the slot.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(app.m_aBlkData[3].empty());
        EXPECT_EQ(app.m_strBlkName[3], Pad16("OLD"));
        EXPECT_EQ(app.m_bBlkLoaded[3], 0);
        EXPECT_TRUE(Tree(speakers).empty());
        std::string expected = c.trace;
        if (expected.find("%s") != std::string::npos)
            expected.replace(expected.find("%s"), 2, file.string());
        // Exactly one trace line per refusal, so no later check also fired.
        EXPECT_EQ(traces.Lines(), std::vector<std::string>{expected});
    }
}

// A source that cannot be opened returns 0, and the trace names the full path.
TEST_F(SpeakerFixture, LoadBlkMissingFile)
{
    TraceCapture traces;
    const std::string path = (root / "missing.BLK").string();
    EXPECT_EQ(app.LoadBlk(path, 0), 0);
    EXPECT_TRUE(traces.Contains("BLK-Datei " + path + " kann nicht geöffnet werden.\n"));
}

// Runs over the whole library check, with no fixture, file or app.
TEST(BlkFormat, NoReadBeyondTheImage)
{
    // Every prefix of a valid image is refused without touching bytes past its end.
    const Bytes good = MakeBlkImage("ABC");
    for (size_t size = 0; size < good.size(); ++size) {
        // The buffer is exactly `size` bytes (one when size is 0), so any byte read past the image
        // lies outside it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
        std::copy(good.begin(), good.begin() + static_cast<long>(size), exact.get());
        // A non-null result is the refusal message; every prefix, down to zero bytes, must get
        // one.
        EXPECT_NE(CheckBlkImage(exact.get(), size), nullptr) << size;
    }
}

// The first half shows that an existing stored file is left as it is. The second half shows that a
// missing Speakers folder is not created and that the user gets one error box naming the full
// target path.
TEST_F(SpeakerFixture, StoreNeverOverwritesAndNeverCreatesTheFolder)
{
    const Bytes image = MakeBlkImage("Top 12");
    WriteText(speakers / "Top 12.BLK", "old");
    app.StoreBlk(image, static_cast<int>(image.size()));
    EXPECT_EQ(ReadBytes(speakers / "Top 12.BLK"), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(Tree(speakers), std::set<std::string>{"Top 12.BLK"});

    fs::remove_all(speakers);
    app.StoreBlk(image, static_cast<int>(image.size()));
    EXPECT_FALSE(fs::exists(speakers));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Error writing speaker type file\n" + (speakers / "Top 12.BLK").string() + " !");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONHAND));
}

// A program folder with "Ü" in UTF-8 and a name with the Latin-1 byte 0xFC: the stored file
// is named in UTF-8 inside that folder, and a failure names the whole path, however long.
TEST_F(SpeakerFixture, StoredCopiesAndTheirMessagesUseTheFileSystemsEncoding)
{
    // The folder name holds "Ü" as the UTF-8 bytes C3 9C.
    const fs::path umlautHome = root / "Lautsprecher-\xC3\x9C";
    fs::create_directories(umlautHome / "Speakers");
    ::setenv("FENNICK_HOME", umlautHome.c_str(), 1);
    // 0xFC is one Latin-1 byte in the name; the stored file is named with its UTF-8 form C3 BC,
    // and SpeakerFilePath gives that same path.
    const Bytes image = MakeBlkImage("L\xFC" "fter 18");
    app.StoreBlk(image, static_cast<int>(image.size()));
    EXPECT_EQ(Tree(umlautHome), (std::set<std::string>{"Speakers",
                                                       "Speakers/L\xC3\xBC" "fter 18.BLK"}));
    EXPECT_EQ(SpeakerFilePath(Pad16("L\xFC" "fter 18"), ".BLK"),
              (umlautHome / "Speakers/L\xC3\xBC" "fter 18.BLK").string());
    EXPECT_TRUE(ui.Boxes().empty());

    // Five levels of 200 characters, so the path passes 1024 bytes and the box must still show it
    // whole.
    const fs::path longHome = umlautHome / std::string(200, 'd') / std::string(200, 'e') /
                              std::string(200, 'f') / std::string(200, 'g') / std::string(200, 'h');
    ::setenv("FENNICK_HOME", longHome.c_str(), 1);  // no Speakers folder there
    app.StoreBlk(image, static_cast<int>(image.size()));
    const std::string path = (longHome / "Speakers/L\xC3\xBC" "fter 18.BLK").string();
    ASSERT_GT(path.size(), 1024u);
    EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>{"Error writing speaker type file\n" + path + " !"});
}

// 22 bytes hold no complete name and are only traced; a null image with a size of 100 stores
// nothing either. Neither case opens a box.
TEST_F(SpeakerFixture, StoreRefusesImagesWithoutACompleteName)
{
    const Bytes image = MakeBlkImage("ABC");
    TraceCapture traces;
    app.StoreBlk(image, 22);
    app.StoreBlk(nullptr, 100);
    EXPECT_TRUE(Tree(speakers).empty());
    EXPECT_TRUE(traces.Contains("CApp::StoreBlk: image of 22 bytes holds no complete name, not stored.\n"));
    EXPECT_TRUE(ui.Boxes().empty());
}

// Worked rules from the table. A leading run of dots becomes '_' while inner dots stay ("a..b").
// '/' and '\\' become '_'. Control bytes, including CR and LF inside the name, become '_', and a
// NUL ends the name. Trailing blanks are cut. A leading "#" before a blank becomes "_", but "#1"
// stays. A name that is empty after this gets SPEAKER_FALLBACK_NAME.
TEST(SafeName, Table)
{
    // The safe form stays in single bytes; the file name is that form in UTF-8.
    const struct {
        std::string name;
        std::string safe;
        std::string file;  // "": the same as the safe form
    } cases[] = {
        {Pad16("ABC"), "ABC", ""},
        {"  Sub 18\t \r\n", "  Sub 18", ""},
        {Pad16("../x"), "___x", ""},
        {Pad16("/etc/passwd"), "_etc_passwd", ""},
        {Pad16("a\\b"), "a_b", ""},
        {Pad16(".hidden"), "_hidden", ""},
        {Pad16("."), "_", ""},
        {Pad16(".."), "__", ""},
        {Pad16("a..b"), "a..b", ""},
        {std::string("AB\0/CD", 6), "AB", ""},
        {std::string("A\x01\x7F" "B"), "A__B", ""},
        {Pad16("Top\r\nSub"), "Top__Sub", ""},
        {Pad16("# END (2)"), "_ END (2)", ""},
        {Pad16("#"), "_", ""},
        {Pad16("#1 Top"), "#1 Top", ""},
        {Pad16("L\xFC" "fter 18"), "L\xFC" "fter 18", "L\xC3\xBC" "fter 18"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\x83\xC2\xA9"},
        {std::string("\0ABC", 4), SPEAKER_FALLBACK_NAME, ""},
        {std::string(16, ' '), SPEAKER_FALLBACK_NAME, ""},
        {"", SPEAKER_FALLBACK_NAME, ""},
    };
    // The file name reads each byte of the safe form as Latin-1 and encodes it in UTF-8, so C3 A9
    // becomes C3 83 C2 A9.
    for (const auto& c : cases) {
        EXPECT_EQ(SafeSpeakerName(c.name), c.safe) << c.name;
        EXPECT_EQ(SafeSpeakerFileName(c.name), c.file.empty() ? c.safe : c.file) << c.name;
    }
}

// The slots show each name as it came in; only the stored file names are made safe.
TEST_F(SpeakerFixture, HostileNamesStayInsideSpeakers)
{
    // From a file and from a controller alike.
    const std::string names[] = {"../../outside", "/tmp/abs", "..", ".profile",
                                 std::string("x\0/../y", 7), std::string(16, ' ')};
    int slot = 0;
    for (const std::string& name : names) {
        const Bytes image = MakeBlkImage(name);
        const fs::path file = root / ("in" + std::to_string(slot) + ".blk");
        WriteBytes(file, image);
        EXPECT_EQ(app.LoadBlk(file.string(), slot), 1);
        EXPECT_EQ(app.m_strBlkName[slot], Pad16(name).substr(0, 16)) << "shown as it came";
        ++slot;
    }
    // The copies stored by LoadBlk are removed, so the set below comes from the StoreBlk calls
    // alone.
    fs::remove_all(speakers);
    fs::create_directory(speakers);
    for (const std::string& name : names) {
        const Bytes image = MakeBlkImage(name);
        app.StoreBlk(image.data(), static_cast<int>(image.size()));
    }
    // "../../outside" gives "___.._outside", the NUL in "x\0/../y" cuts it to "x", and sixteen
    // blanks give Unnamed.BLK.
    const std::set<std::string> expected = {"___.._outside.BLK", "_tmp_abs.BLK", "__.BLK",
                                            "_profile.BLK", "x.BLK", "Unnamed.BLK"};
    EXPECT_EQ(Tree(speakers), expected);
    EXPECT_EQ(Tree(home), std::set<std::string>({"Speakers", "Speakers/___.._outside.BLK",
                                                 "Speakers/_tmp_abs.BLK", "Speakers/__.BLK",
                                                 "Speakers/_profile.BLK", "Speakers/x.BLK",
                                                 "Speakers/Unnamed.BLK"}));
    // Nothing climbed out of the home folder into root.
    EXPECT_FALSE(fs::exists(root / "outside.BLK"));
}

// ---- the table ----

struct TableFixture : SpeakerFixture {
    // Source files lie in root, apart from Speakers, and carry .src, so no stored .BLK copy can
    // overwrite its own source.
    fs::path Blk(const std::string& name)
    {
        const fs::path file = root / (SafeSpeakerFileName(name) + ".src");
        WriteBytes(file, MakeBlkImage(name));
        return file;
    }
    void Fill(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            ASSERT_EQ(app.AppendBlk(Blk(name).string()), 1);
    }
    // Collects the names up to the first blank slot with trailing blanks cut. A blank slot in the
    // middle hides every slot after it.
    std::vector<std::string> Table()
    {
        std::vector<std::string> names;
        for (int k = 0; k < BLK_SLOTS && app.m_strBlkName[k] != std::string(16, ' '); ++k)
            names.push_back(app.m_strBlkName[k].substr(0, app.m_strBlkName[k].find_last_not_of(' ') + 1));
        return names;
    }
    // Checks each slot: it has a name exactly when its loaded flag is 1 and its data is not empty,
    // and a named slot's 16 name bytes equal bytes 7 to 22 of its image.
    bool Consistent()
    {
        for (int k = 0; k < BLK_SLOTS; ++k) {
            const bool named = app.m_strBlkName[k] != std::string(16, ' ');
            if (named != (app.m_bBlkLoaded[k] == 1) || named == app.m_aBlkData[k].empty())
                return false;
            if (named && app.m_strBlkName[k] != std::string(app.m_aBlkData[k].begin() + 7, app.m_aBlkData[k].begin() + 23))
                return false;
        }
        return true;
    }
};

using Names = std::vector<std::string>;

// The duplicate still returns 1 and writes its stored copy again, since A.BLK, removed just
// before, exists again.
TEST_F(TableFixture, AppendDropsADuplicate)
{
    Fill({"A", "B"});
    fs::remove(speakers / "A.BLK");
    TraceCapture traces;
    EXPECT_EQ(app.AppendBlk(Blk("A").string()), 1);
    EXPECT_EQ(Table(), Names({"A", "B"}));
    EXPECT_TRUE(Consistent());
    EXPECT_TRUE(traces.Contains("Filter war schon geladen!\n"));
    EXPECT_TRUE(fs::exists(speakers / "A.BLK")) << "the stored copy is still written";
}

// Inserting at 2 shifts C and D down by one; a duplicate insert returns 1 and changes nothing, and
// an image with a zeroed tag byte returns 0.
TEST_F(TableFixture, InsertShiftsAndDrops)
{
    Fill({"A", "B", "C", "D"});
    EXPECT_EQ(app.InsertBlk(Blk("new").string(), 2), 1);
    EXPECT_EQ(Table(), Names({"A", "B", "new", "C", "D"}));

    EXPECT_EQ(app.InsertBlk(Blk("C").string(), 0), 1);
    EXPECT_EQ(Table(), Names({"A", "B", "new", "C", "D"})) << "duplicate dropped";

    const fs::path bad = root / "bad.blk";
    WriteBytes(bad, With(MakeBlkImage("E"), 2, 0));
    EXPECT_EQ(app.InsertBlk(bad.string(), 1), 0);
    EXPECT_EQ(Table(), Names({"A", "B", "new", "C", "D"}));
    EXPECT_TRUE(Consistent());
}

// Each insert at slot 2 pushes the earlier one down, so Y ends up ahead of X.
TEST_F(TableFixture, InsertTwoInOneGo)
{
    Fill({"A", "B", "C", "D"});
    for (const char* name : {"X", "Y"})
        EXPECT_EQ(app.InsertBlk(Blk(name).string(), 2), 1);
    EXPECT_EQ(Table(), Names({"A", "B", "Y", "X", "C", "D"}));
    EXPECT_TRUE(Consistent());
}

// A blank name is loaded with its flag set, but the slot counts as free, so Table stops before it;
// inserting it is traced as already loaded.
TEST_F(TableFixture, BlankNameLoadsButCountsAsFree)
{
    Fill({"A", "B"});
    const std::string blank(16, ' ');
    EXPECT_EQ(app.AppendBlk(Blk(blank).string()), 1);
    EXPECT_EQ(Table(), Names({"A", "B"}));
    EXPECT_EQ(app.m_bBlkLoaded[2], 1);

    app.ResetContData();
    Fill({"A", "B"});
    TraceCapture traces;
    EXPECT_EQ(app.InsertBlk(Blk(blank).string(), 1), 1);
    EXPECT_EQ(Table(), Names({"A", "B"}));
    EXPECT_TRUE(traces.Contains("Filter war schon geladen!\n"));
}

// With all slots named, both calls return 0, leave every slot as it was, and trace only their own
// entry lines.
TEST_F(TableFixture, FullTable)
{
    const fs::path file = Blk("same");
    for (int k = 0; k < BLK_SLOTS; ++k) {
        app.m_strBlkName[k] = Pad16("T" + std::to_string(k));
        app.m_aBlkData[k] = {1};
        app.m_bBlkLoaded[k] = 1;
    }
    TraceCapture traces;
    EXPECT_EQ(app.AppendBlk(file.string()), 0);
    EXPECT_EQ(app.InsertBlk(file.string(), 0), 0);
    EXPECT_EQ(app.m_strBlkName[0], Pad16("T0"));
    EXPECT_EQ(app.m_strBlkName[119], Pad16("T119"));
    EXPECT_EQ(traces.Lines().size(), 2u) << "only the entry traces";
}

// Removing slot 1 moves the later slots up by one.
TEST_F(TableFixture, Remove)
{
    Fill({"A", "B", "C"});
    app.RemoveBlk(1);
    EXPECT_EQ(Table(), Names({"A", "C"}));
    app.RemoveBlk(1);
    EXPECT_EQ(Table(), Names({"A"}));
    EXPECT_TRUE(Consistent());
}

// "abc" and "ABC" both stay in the table, and bytes after a NUL do not count.
TEST_F(TableFixture, NamesCompareCaseSensitivelyUpToNul)
{
    EXPECT_FALSE(BlkNamesEqual(Pad16("abc"), Pad16("ABC")));
    EXPECT_TRUE(BlkNamesEqual(std::string("ABC\0x", 5), std::string("ABC\0y", 5)));
    Fill({"abc"});
    EXPECT_EQ(app.AppendBlk(Blk("ABC").string()), 1);
    EXPECT_EQ(Table(), Names({"abc", "ABC"}));
}

// Names that differ only where a file name cannot share one file name. The speaker type stored
// there first keeps its file; the other is refused with the store's message, whether it is
// appended, inserted or sent back by a controller, in either order; and after a restart the
// table holds the first one with its own filters.
TEST_F(TableFixture, TwoNamesNeverShareAFile)
{
    // Each pair differs only in bytes that the safe file name maps to the same form, so both names
    // lead to one stored path.
    const std::pair<std::string, std::string> pairs[] = {
        {"Mid/High 12", "Mid_High 12"}, {"Sub\\18", "Sub/18"}, {"Top 12\t", "Top 12"},
        {"..x", "__x"},                 {"# A", "_ A"},        {"A\x01", "A_"},
        {std::string("\0X", 2), SPEAKER_FALLBACK_NAME},
    };
    // A source file of its own for each, with filters of its own.
    const auto source = [&](const std::string& name, uint8_t filter) {
        Bytes image = MakeBlkImage(name);
        // Byte 30 is set to 1 or 2 only to tell the two images apart in the stored file.
        image[30] = filter;
        const fs::path file = root / ("source" + std::to_string(filter) + ".blk");
        WriteBytes(file, image);
        return std::make_pair(file.string(), image);
    };
    for (const auto& [a, b] : pairs) {
        // Both orders, so it is not always the same name that wins.
        for (const auto& [first, second] : {std::pair(a, b), std::pair(b, a)}) {
            SCOPED_TRACE(first + " | " + second);
            app.ResetContData();
            ui.Clear();
            fs::remove_all(speakers);
            fs::create_directory(speakers);
            const auto [firstFile, firstImage] = source(first, 1);
            const auto [secondFile, secondImage] = source(second, 2);
            const std::string stored = SpeakerFilePath(Pad16(first), ".BLK");
            // Precondition: the two names really share one stored path.
            ASSERT_EQ(SpeakerFilePath(Pad16(second), ".BLK"), stored);

            ASSERT_EQ(app.AppendBlk(firstFile), 1);
            EXPECT_EQ(app.AppendBlk(secondFile), 0);
            EXPECT_EQ(app.InsertBlk(secondFile, 0), 0);
            EXPECT_FALSE(app.StoreBlk(secondImage, static_cast<int>(secondImage.size())));
            // The second name is refused the same way by append, insert and direct store: three
            // identical boxes.
            EXPECT_EQ(ui.BoxTexts(), std::vector<std::string>(3, StoreBlkFailedText(stored)));
            EXPECT_EQ(app.m_strBlkName[0], Pad16(first).substr(0, 16));
            EXPECT_EQ(app.m_strBlkName[1], std::string(16, ' '));
            EXPECT_TRUE(Consistent());
            // The stored file still holds the first image, with its own filters.
            EXPECT_EQ(ReadBytes(stored), firstImage);
            EXPECT_EQ(Tree(speakers).size(), 1u);

            // A restart reads blk.ini; the Add Equipment command loads the named slots.
            app.WriteBlkIni();
            // A fresh app reads blk.ini and loads slot 0 from the stored path, as a restart would;
            // it must get the first image back.
            CFennickApp next{clock, settings, ui};
            next.ResetContData();
            next.ReadBlkIni();
            ASSERT_EQ(next.LoadBlk(SpeakerFilePath(next.m_strBlkName[0], ".BLK"), 0), 1);
            EXPECT_EQ(next.m_aBlkData[0], firstImage);
            EXPECT_EQ(next.m_strBlkName[0], app.m_strBlkName[0]);
            EXPECT_EQ(next.m_strBlkName[1], std::string(16, ' '));
        }
    }
}

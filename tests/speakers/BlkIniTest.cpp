#include "SpeakerFixture.h"
#include "speakers/SafeName.h"

namespace {

const std::string HEADER = "# BLK.INI - DO NOT EDIT!\r\n";
const std::string BLANK16(16, ' ');

std::string ToLf(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

} // namespace

TEST_F(SpeakerFixture, BlkIniEmptyTableIsHeaderAndEndLine)
{
    TraceCapture traces;
    app.WriteBlkIni();
    const std::string expected = HEADER + "# END (0) FILTERS\r\n";
    ASSERT_EQ(expected.size(), 45u);
    const auto bytes = ReadBytes(home / "blk.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(traces.Lines(), (std::vector<std::string>{"CApp::WriteBlkIni\n",
                                                        "CApp::File \"blk.ini\" written\n"}));
    EXPECT_EQ(Tree(home), (std::set<std::string>{"Speakers", "blk.ini"})) << "no temporary left";
}

TEST_F(SpeakerFixture, BlkIniRoundTripWithCrLfAndLf)
{
    app.m_strBlkName[0] = Pad16("Top 12");
    app.m_strBlkName[1] = "x  trailing    .";
    app.m_strBlkName[2] = Pad16("Sub 18");
    app.WriteBlkIni();
    const auto bytes = ReadBytes(home / "blk.ini");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, HEADER + Pad16("Top 12") + "\r\nx  trailing    .\r\n" + Pad16("Sub 18") +
                        "\r\n# END (3) FILTERS\r\n");

    for (const std::string& variant : {text, ToLf(text)}) {
        CFennickApp other{clock, settings, ui};
        other.ResetContData();
        WriteText(home / "blk.ini", variant);
        other.ReadBlkIni();
        for (int k = 0; k < BLK_SLOTS; ++k)
            EXPECT_EQ(other.m_strBlkName[k], app.m_strBlkName[k]) << k;
        EXPECT_EQ(other.m_bBlkLoaded[0], 0);
        EXPECT_TRUE(other.m_aBlkData[0].empty());
    }
}

TEST_F(SpeakerFixture, BlkIniFullTable)
{
    for (int k = 0; k < BLK_SLOTS; ++k)
        app.m_strBlkName[k] = Pad16("T" + std::to_string(k));
    app.WriteBlkIni();
    const auto bytes = ReadBytes(home / "blk.ini");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.size(), 26u + 120u * 18u + 21u);
    EXPECT_EQ(text.substr(text.size() - 21), "# END (120) FILTERS\r\n");

    // A file with more names than slots fills the 120 slots.
    WriteText(home / "blk.ini", text.substr(0, text.size() - 21) + "extra\r\n");
    CFennickApp other{clock, settings, ui};
    other.ResetContData();
    other.ReadBlkIni();
    EXPECT_EQ(other.m_strBlkName[119], Pad16("T119"));
}

TEST_F(SpeakerFixture, BlkIniReadLines)
{
    const std::string l100(100, 'L');
    const struct {
        const char* label;
        std::string body;  // after the header
        std::vector<std::string> names;  // slots 0.., the rest free
    } cases[] = {
        {"short and long lines", "AB\r\n0123456789abcdefXYZ\r\n", {Pad16("AB"), "0123456789abcdef"}},
        {"pieces of 79 characters", l100 + "\r\nC\r\n",
         {std::string(16, 'L'), std::string(16, 'L'), Pad16("C")}},
        {"'# ' ends the list", "A\r\n# comment\r\nB\r\n", {Pad16("A")}},
        {"'#' without blank is a name", "#A\r\n", {Pad16("#A")}},
        {"empty and blank lines give free slots", "A\r\n\r\n   \r\nB\r\n",
         {Pad16("A"), BLANK16, BLANK16, Pad16("B")}},
        {"last line without line end", "A\r\nBCD", {Pad16("A"), Pad16("BC")}},
        {"NUL ends a line", std::string("AB\0CD\r\nE\r\n", 10), {Pad16("A"), Pad16("E")}},
        {"lone CR stays", "A\rB\r\n", {Pad16("A\rB")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteText(home / "blk.ini", HEADER + c.body);
        app.ResetContData();
        app.ReadBlkIni();
        for (int k = 0; k < BLK_SLOTS; ++k)
            EXPECT_EQ(app.m_strBlkName[k], k < int(c.names.size()) ? c.names[k] : BLANK16) << k;
    }
}

TEST_F(SpeakerFixture, BlkIniNotReadWithoutHeader)
{
    for (const std::string& text : {std::string("# BLK.INI - DO NOT EDIT\r\nA\r\n"),
                                    std::string("A\r\n"), std::string()}) {
        WriteText(home / "blk.ini", text);
        app.ResetContData();
        TraceCapture traces;
        app.ReadBlkIni();
        EXPECT_EQ(app.m_strBlkName[0], BLANK16);
        EXPECT_TRUE(traces.Contains("CApp::Invalid \"blk.ini\" file.\n"));
    }
    fs::remove(home / "blk.ini");
    TraceCapture traces;
    app.ReadBlkIni();
    EXPECT_TRUE(traces.Contains("CApp::Could not load \"blk.ini\",\n"));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(SpeakerFixture, BlkIniWriteFailure)
{
    ::setenv("FENNICK_HOME", (root / "missing").c_str(), 1);
    app.m_strBlkName[0] = Pad16("A");
    TraceCapture traces;
    app.WriteBlkIni();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Could not write blk.ini file!\nLast filter configuration was not saved!");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONHAND));
    EXPECT_FALSE(traces.Contains("CApp::File \"blk.ini\" written\n"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

// Names from .BLK files and controllers may hold line ends, "# " or bytes above 0x7F: each is
// written as its safe file-name form, stays one line, and still finds its stored file.
TEST_F(SpeakerFixture, BlkIniKeepsEveryNameOnOneLineAndFindsItsFile)
{
    const std::vector<std::string> names = {Pad16("Top\r\nSub 12"), Pad16("Mid\n8"),
                                            Pad16("# END (1)"),       std::string("AB\0CD", 5),
                                            Pad16("L\xFC" "fter 18"), Pad16("Sub 18")};
    for (int k = 0; k < int(names.size()); ++k) {
        const fs::path file = root / ("in" + std::to_string(k) + ".blk");
        WriteBytes(file, MakeBlkImage(names[size_t(k)]));
        ASSERT_EQ(app.LoadBlk(file.string(), k), 1) << k;
    }
    app.WriteBlkIni();
    const auto bytes = ReadBytes(home / "blk.ini");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, HEADER + Pad16("Top__Sub 12") + "\r\n" + Pad16("Mid_8") + "\r\n" +
                        Pad16("_ END (1)") + "\r\n" + Pad16("AB") + "\r\n" +
                        Pad16("L\xFC" "fter 18") + "\r\n" + Pad16("Sub 18") +
                        "\r\n# END (6) FILTERS\r\n");

    CFennickApp next{clock, settings, ui};
    next.ResetContData();
    next.ReadBlkIni();
    for (int k = 0; k < int(names.size()); ++k) {
        // As the Add Equipment command loads a named slot: the file gives the name back.
        ASSERT_EQ(next.LoadBlk(SpeakerFilePath(next.m_strBlkName[k], ".BLK"), k), 1) << k;
        EXPECT_EQ(next.m_strBlkName[k], Pad16(names[size_t(k)]).substr(0, 16)) << k;
    }
    EXPECT_EQ(next.m_strBlkName[names.size()], BLANK16);
}

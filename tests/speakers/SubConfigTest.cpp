/*
 * Tests reading and writing subcfg.dat in the program folder. The file is 18 bytes: six one-byte Q
 * codes, then six two-byte shift codes, high byte first. The tests go from the rig's defaults to
 * the file and back, check float32 rounding and the largest values, and cover short, long, missing
 * and unwritable files.
 */
#include "SpeakerFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The file written from the rig's default values; FACTORY_Q and FACTORY_SHIFT hold what it reads
// back as, index by index.
const Bytes FACTORY_BYTES = {0x0C, 0x24, 0x08, 0x0C, 0x08, 0x28, 0x1F, 0x40, 0x21,
                             0x98, 0x0D, 0x48, 0x2E, 0xE0, 0x0D, 0x48, 0x23, 0xF0};
const float FACTORY_Q[6] = {0.8f, 2.0f, 0.6f, 0.8f, 0.6f, 2.2f};
const float FACTORY_SHIFT[6] = {0.9f, 0.93f, 0.67f, 1.1f, 0.67f, 0.96f};

} // namespace

TEST_F(SpeakerFixture, SubCfgFactoryBytesBothWays)
{
    app.WriteSubCfgDat();
    EXPECT_EQ(ReadBytes(home / "subcfg.dat"), FACTORY_BYTES);

    // Zeroed so that every value checked below must come from the read.
    for (int i = 0; i < 6; ++i)
        app.m_fSubQ[i] = app.m_fSubShift[i] = 0.0f;
    app.ReadSubCfgDat();
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(app.m_fSubQ[i], FACTORY_Q[i]) << i;
        EXPECT_FLOAT_EQ(app.m_fSubShift[i], FACTORY_SHIFT[i]) << i;
    }
    app.WriteSubCfgDat();
    EXPECT_EQ(ReadBytes(home / "subcfg.dat"), FACTORY_BYTES) << "values read write their codes";
}

TEST_F(SpeakerFixture, SubCfgFloat32Arithmetic)
{
    Bytes b = FACTORY_BYTES;
    // Shift code 7000 for index 0: byte 6 gets 27 and byte 7 gets 88.
    b[6] = 7000 / 256;
    b[7] = 7000 % 256;
    WriteBytes(home / "subcfg.dat", b);
    app.ReadSubCfgDat();
    // Compared exactly: the read yields the float32 result 0.84999996f, not the float nearest
    // 0.85.
    EXPECT_EQ(app.m_fSubShift[0], 0.84999996f);
    EXPECT_NE(app.m_fSubShift[0], 0.85f);
}

TEST_F(SpeakerFixture, SubCfgLargestValues)
{
    for (int i = 0; i < 6; ++i) {
        app.m_fSubQ[i] = 3.0f;
        app.m_fSubShift[i] = 2.0f;
    }
    app.WriteSubCfgDat();
    const Bytes b = ReadBytes(home / "subcfg.dat");
    ASSERT_EQ(b.size(), 18u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i], 56);
        EXPECT_EQ(b[6 + 2 * i], 0x75);
        EXPECT_EQ(b[7 + 2 * i], 0x30);
    }
}

TEST_F(SpeakerFixture, SubCfgShortLongAndMissingFiles)
{
    const struct {
        Bytes file;
        const char* trace;
        bool read;
    } cases[] = {
        {Bytes(FACTORY_BYTES.begin(), FACTORY_BYTES.end() - 1), "CApp:: \"subcfg.dat\" invalid!\n", false},
        {[] { Bytes b = FACTORY_BYTES; b.insert(b.end(), {1, 2}); return b; }(),
         "CApp:: \"subcfg.dat\" read\n", true},
    };
    for (const auto& c : cases) {
        WriteBytes(home / "subcfg.dat", c.file);
        // Marks Q[0], so a rejected 17-byte file leaves it at 1.5, while the 20-byte file is still
        // read and sets it to 0.8.
        app.m_fSubQ[0] = 1.5f;
        TraceCapture traces;
        app.ReadSubCfgDat();
        EXPECT_TRUE(traces.Contains(c.trace));
        EXPECT_FLOAT_EQ(app.m_fSubQ[0], c.read ? 0.8f : 1.5f);
    }
    fs::remove(home / "subcfg.dat");
    TraceCapture traces;
    app.ReadSubCfgDat();
    EXPECT_TRUE(traces.Contains("CApp:: \"subcfg.dat\" not found?!\n"));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(SpeakerFixture, SubCfgWriteFailure)
{
    ::setenv("FENNICK_HOME", (root / "missing").c_str(), 1);
    // FENNICK_HOME names a folder that does not exist, so the file cannot be created.
    app.WriteSubCfgDat();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Error writing file SUB.INI !");
    EXPECT_EQ(ui.Boxes()[0].type, unsigned(MB_OK | MB_ICONHAND));
}

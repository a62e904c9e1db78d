// Speaker types over the whole road: the PC table, the send engine, the simulated controller
// chain and the receive decoder, on the chain rig (the chain's answers reach the decoder
// whenever the PC waits).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChainRig.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
// Controller number used by every test here; FromPc matches it at byte 1 of a SysEx message and
// inside status 0x80+N for short ones.
constexpr int N = 6;

// resize truncates longer names to 16 characters and pads shorter ones with spaces, so "A" becomes
// "A" followed by 15 spaces.
std::string Pad16(const std::string& name)
{
    std::string padded = name;
    padded.resize(16, ' ');
    return padded;
}

// A valid .BLK file image carrying `name`: block 1 of 40 bytes, block 2 of 24.
Bytes BlkFile(const std::string& name)
{
    // Filler bytes i*41+5, wrapped to 8 bits, go under the fixed fields; the second byte of each
    // block holds its length, 40 at offset 0 and 24 at offset 40, which adds up to 64.
    Bytes b(64);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 41 + 5);
    b[0] = 0;
    b[1] = 40;
    b[2] = 0x85;
    b[4] = 0x01;
    const std::string field = Pad16(name);
    std::copy(field.begin(), field.end(), b.begin() + 7);
    b[40] = 0;
    b[41] = 24;
    b[42] = 0x85;
    b[44] = 0x02;
    return b;
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct SpeakersEndToEnd : ::testing::Test, ChainRig {
    fs::path root;
    fs::path speakers;

    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, and root
        // takes the rewritten name.
        char pattern[] = "/tmp/fennick-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        speakers = root / "home" / "Speakers";
        fs::create_directories(speakers);
        ::setenv("FENNICK_HOME", (root / "home").c_str(), 1);

        Online({N});
    }
    void TearDown() override
    {
        ::unsetenv("FENNICK_HOME");
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(root, ec);
    }
    // In a SysEx message (0xF0) byte 1 is the controller number, so the code sits at index 2; in
    // other messages it sits at index 1.
    std::vector<Bytes> FromPc(uint8_t status, uint8_t code)
    {
        std::vector<Bytes> found;
        for (const Bytes& m : chain.Received())
            if (m.size() > 2 && m[0] == status && m[status == 0xF0 ? 2 : 1] == code)
                found.push_back(m);
        return found;
    }
};

} // namespace

TEST_F(SpeakersEndToEnd, ControllerReceivesExactlyTheTypesItLacks)
{
    // The chain already holds A and B, and all four files are appended, so only C and D should be
    // sent.
    chain.SetSpeakerTypes(N, {"A", "B"});
    for (const char* name : {"A", "C", "B", "D"}) {
        const fs::path file = root / (std::string(name) + ".src");
        WriteBytes(file, BlkFile(name));
        ASSERT_EQ(app.AppendBlk(file.string()), 1);
    }
    app.UpdateContFilters(N);
    ASSERT_EQ(app.GetContFilterName(N, 2).substr(0, 16), Pad16("B"));
    chain.ClearLog();

    ASSERT_EQ(app.UpdateContBlk(N), 1);

    const auto blk = FromPc(0xF0, 0x04);
    ASSERT_EQ(blk.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Bytes image = BlkFile(i == 0 ? "C" : "D");
        const Bytes& m = blk[i];
        // Each image byte travels as two 7-bit halves, high then low; a byte of 197 goes as 1 and
        // 69. Bytes 3 and 4 give the size the same way (0*128+64), and the checksum is the 7-bit
        // sum of everything before the last two bytes.
        ASSERT_EQ(m.size(), 2 * image.size() + 7);
        EXPECT_EQ(m[1], N);
        EXPECT_EQ(m[3], 0);
        EXPECT_EQ(m[4], 64);
        unsigned sum = 0;
        for (size_t j = 0; j + 2 < m.size(); ++j)
            sum += m[j];
        EXPECT_EQ(m[m.size() - 2], sum & 0x7F);
        for (size_t j = 0; j < image.size(); ++j)
            ASSERT_EQ(m[5 + 2 * j] * 128 + m[6 + 2 * j], image[j]) << j;
    }

    const auto types = chain.GetSpeakerTypes(N);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[2].image, BlkFile("C"));
    EXPECT_EQ(types[3].image, BlkFile("D"));
    // The list was requested again and shows the new types.
    EXPECT_EQ(app.GetContFilterName(N, 3).substr(0, 16), Pad16("C"));
    EXPECT_EQ(app.GetContFilterName(N, 4).substr(0, 16), Pad16("D"));
    EXPECT_EQ(app.GetContFilterName(N, 5).substr(0, 16), Pad16(""));
    EXPECT_EQ(app.m_bFiltListPending[N], 0);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(SpeakersEndToEnd, ReloadStoresOnceAndNeverOverwrites)
{
    // The stored file is expected as "___Sub 18.BLK", so "../" cannot lead out of Speakers, and
    // the existing "Top 12.BLK" must keep its three bytes.
    chain.SetSpeakerTypes(N, {"Top 12", "../Sub 18"});
    WriteBytes(speakers / "Top 12.BLK", {'o', 'l', 'd'});

    app.ReloadBlk(N, 2);
    app.ReloadBlk(N, 1);

    EXPECT_EQ(FromPc(0x80 + N, 0x14).size(), 2u) << "one request each, no repetition";
    const auto types = chain.GetSpeakerTypes(N);
    EXPECT_EQ(ReadBytes(speakers / "___Sub 18.BLK"), types[1].image);
    EXPECT_EQ(ReadBytes(speakers / "Top 12.BLK"), Bytes({'o', 'l', 'd'}));
    // Only the pre-written "Top 12.BLK" and the new "___Sub 18.BLK" may exist anywhere under root.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "nothing written outside Speakers, no temporary left";
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(app.m_bPolling, 1);
    EXPECT_EQ(app.m_bAckCheck, 1);
}

#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ChainRig.h"
#include "platform/Trace.h"

namespace fs = std::filesystem;

// A program folder of its own (FENNICK_HOME) with an empty Speakers folder, and a fresh app on
// the chain rig (offline until a test goes online).
struct SpeakerFixture : ::testing::Test, ChainRig {
    fs::path root;
    fs::path home;
    fs::path speakers;

    void SetUp() override
    {
        char pattern[] = "/tmp/fennick-speakers-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        home = root / "home";
        speakers = home / "Speakers";
        fs::create_directories(speakers);
        ::setenv("FENNICK_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("FENNICK_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static std::vector<uint8_t> ReadBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void WriteText(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // Every entry below `folder`, relative to it.
    static std::set<std::string> Tree(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }
};

// A name padded with blanks to 16 characters.
inline std::string Pad16(const std::string& name)
{
    std::string padded = name;
    padded.resize(16, ' ');
    return padded;
}

// A valid .BLK image of `size` bytes whose block 1 is `l1` bytes long and whose name field holds
// `name` (padded to 16 characters).
inline std::vector<uint8_t> MakeBlkImage(const std::string& name, size_t size = 64, size_t l1 = 40)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    b[0] = static_cast<uint8_t>(l1 >> 8);
    b[1] = static_cast<uint8_t>(l1 & 0xFF);
    b[2] = 0x85;
    b[4] = 0x01;
    const std::string field = Pad16(name);
    std::copy(field.begin(), field.begin() + 16, b.begin() + 7);
    const size_t l2 = size - l1;
    b[l1] = static_cast<uint8_t>(l2 >> 8);
    b[l1 + 1] = static_cast<uint8_t>(l2 & 0xFF);
    b[l1 + 2] = 0x85;
    b[l1 + 4] = 0x02;
    return b;
}

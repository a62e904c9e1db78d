#pragma once
// What the simulated chain received, in short names, and the counting of boxes.
#include <algorithm>
#include <string>
#include <vector>

#include "FakeUiServices.h"
#include "SimChain.h"

namespace wire {

using Bytes = SimChain::Bytes;

// "probe", "FD", "FB", "A<n>" IS_ALIVE_ADVANCED, "P<n>" INIT_PEQ, "L<n>:<k>" list request,
// "poll<n>" BEF_IS_ALIVE, "?" anything else.
inline std::string Kind(const Bytes& m)
{
    if (m.size() == 4)
        return "probe";
    if (m.size() == 1)
        return m[0] == 0xFD ? "FD" : m[0] == 0xFB ? "FB" : "?";
    if (m[0] == 0xF0 && m.size() > 2) {
        if (m[2] == 0x0B)
            return "A" + std::to_string(m[1]);
        if (m[2] == 0x0E)
            return "P" + std::to_string(m[1]);
    }
    if (m.size() == 3 && m[0] >= 0x80 && m[0] < 0xA0 && m[1] == 0x15)
        return "L" + std::to_string(m[0] - 0x80) + ":" + std::to_string(m[2]);
    if (m.size() == 2 && m[0] >= 0xC0 && m[0] < 0xE0 && m[1] == 0x14)
        return "poll" + std::to_string(m[0] - 0xC0);
    return "?";
}

// The kinds of the messages the chain received from the last probe on.
inline std::vector<std::string> KindsFromLastProbe(const SimChain& chain)
{
    const auto received = chain.Received();
    size_t from = 0;
    for (size_t i = 0; i < received.size(); ++i) {
        if (received[i].size() == 4)
            from = i;
    }
    std::vector<std::string> kinds;
    for (size_t i = from; i < received.size(); ++i)
        kinds.push_back(Kind(received[i]));
    return kinds;
}

inline std::vector<std::string> Repeat(const std::string& kind, int count)
{
    return std::vector<std::string>(static_cast<size_t>(count), kind);
}

// The probe and one passing line check: ten FD, ten FB.
inline std::vector<std::string> ProbeAndLineCheck()
{
    std::vector<std::string> expected{"probe"};
    for (const auto& part : {Repeat("FD", 10), Repeat("FB", 10)})
        expected.insert(expected.end(), part.begin(), part.end());
    return expected;
}

inline int CountBoxes(const FakeUiServices& ui, const std::string& text)
{
    const auto texts = ui.BoxTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

const std::string LOOP_QUESTION =
    "MIDI-Loop open !\nNo data transfer possible.\n\nChange to offline mode ?";
const std::string RS232_QUESTION =
    "Please check connections to dongle !\nNo data transfer possible.\n\nChange to offline mode ?";

} // namespace wire

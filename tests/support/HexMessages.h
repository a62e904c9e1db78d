#pragma once
// The bytes written to the line as messages in hex, for readable comparisons in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Protocol.h"

// Splits a byte stream into messages: SysEx, three-byte and two-byte commands.
std::vector<CByteArray> SplitMessages(const std::vector<uint8_t>& bytes);
// "F0 00 02 ..." (upper-case hex, blank-separated).
std::string Hex(const CByteArray& msg);
// Each message as Hex, in order.
std::vector<std::string> HexMessages(const std::vector<uint8_t>& bytes);

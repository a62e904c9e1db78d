#pragma once
// Message building from merged wire values (T) and the last-sent copy (C).
#include <vector>

#include "document/Records.h"
#include "link/Protocol.h"

namespace docwire {

constexpr int DELAY_WIRE_MAX = 16383;  // 14 bits in two 7-bit bytes

// Derived bytes, summed in 8 bits as the controller defines them.
int ConfigByte(const ContValues& t);
int MuteByte(const ContValues& t);
int PhaseByte(const ContValues& t);

// A data byte for controller i: values outside 0..127 are clamped, with a trace.
uint8_t WireByte(int value, int i);
// A delay for controller i: clamped to 0..16383, with a trace.
int WireDelay(int delay, int i);

CByteArray BuildDatSetup(int i, const ContValues& t);
CByteArray BuildDatGrund(int i, const ContValues& t);
CByteArray BuildLevPeq(int i, const ContValues& t);

// Weighted counts of single-parameter messages that the difference needs.
int CountGrund(const ContValues& t, const ContValues& c);
int CountEQ(const ContValues& t, const ContValues& c);

// The single-parameter messages of the difference, in sending order.
void BuildGrundParams(int i, const ContValues& t, const ContValues& c, std::vector<CByteArray>& out);
void BuildEQParams(int i, const ContValues& t, const ContValues& c, std::vector<CByteArray>& out);

}  // namespace docwire

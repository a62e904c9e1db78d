#pragma once
// Program values anywhere in 32 bits, as a damaged or hostile program file may hold them
// (a program file's values are loaded without range checks). The merge test sends each case
// and checks the bytes of the full data set; the dialog tests open every dialog on it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "document/Records.h"

struct LimitCase {
    const char* what;
    std::function<void(ContValues&, GrupValues&, GrupValues&)> setup;  // two member groups
    std::vector<std::pair<size_t, uint8_t>> bytes;  // DAT_SETUP offset, wire byte
};

// Every level, delay, band and gain of a controller and of a group set to `value`.
template <class Values>
void SetEveryDialogValue(Values& v, int32_t value)
{
    v.masterLevel = v.masterDelay = v.eqGain = value;
    for (int k = 0; k < 3; ++k)
        v.level[k] = v.delay[k] = value;
    for (int32_t& band : v.eq)
        band = value;
}

inline const std::vector<LimitCase>& ValuesAtThe32BitLimits()
{
    constexpr int32_t MAX = INT32_MAX, MIN = INT32_MIN;
    static const std::vector<LimitCase> cases = {
        {"own levels at the top", [](ContValues& c, GrupValues&, GrupValues&) {
             c.masterLevel = MAX;
             c.level[1] = MAX;
         }, {{3, 122}, {5, 122}}},
        {"own levels at the bottom", [](ContValues& c, GrupValues&, GrupValues&) {
             c.masterLevel = MIN;
             c.level[2] = MIN;
         }, {{3, 30}, {6, 30}}},
        {"groups add past the top", [](ContValues& c, GrupValues& a, GrupValues& b) {
             c.masterLevel = a.masterLevel = b.masterLevel = MAX;
             c.eq[4] = a.eq[4] = b.eq[4] = MAX;
             c.eqGain = a.eqGain = b.eqGain = MAX;
         }, {{3, 122}, {20, 90}, {25, 84}}},
        {"groups add past the bottom", [](ContValues& c, GrupValues& a, GrupValues& b) {
             c.level[0] = a.level[0] = b.level[0] = MIN;
             c.eq[30] = a.eq[30] = b.eq[30] = MIN;
             c.eqGain = a.eqGain = b.eqGain = MIN;
         }, {{4, 30}, {20, 30}, {51, 0}}},
        {"opposite limits cancel exactly", [](ContValues& c, GrupValues& a, GrupValues&) {
             c.masterLevel = MAX;
             a.masterLevel = MIN;  // sum -1: -0.5 dB
             c.eq[0] = MIN;
             a.eq[0] = MAX;  // sum -1
         }, {{3, 109}, {21, 59}}},
        {"delays held at the wire's 14 bits", [](ContValues& c, GrupValues& a, GrupValues& b) {
             c.masterDelay = a.masterDelay = b.masterDelay = MAX;
             c.delay[1] = a.delay[1] = MIN;
         }, {{7, 0x7F}, {8, 0x7F}, {11, 0}, {12, 0}}},
        {"configuration fields at the top", [](ContValues& c, GrupValues&, GrupValues&) {
             c.input = MAX;
             c.hiCutSlope = MAX;
             c.hiCut = MAX;
             c.expertSub = 1;
         }, {{16, 0x7F}, {17, 0x7F}}},
        {"configuration fields at the bottom", [](ContValues& c, GrupValues&, GrupValues&) {
             c.input = MIN;
             c.hiCutSlope = MIN;
             c.hiCut = MIN;
         }, {{16, 0}, {17, 0x04}}},
        {"every level, delay, band and gain at the bottom",
         [](ContValues& c, GrupValues& a, GrupValues&) {
             SetEveryDialogValue(c, MIN);
             SetEveryDialogValue(a, MIN);
         }, {{3, 30}, {4, 30}, {5, 30}, {6, 30}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {13, 0},
             {14, 0}, {20, 30}, {21, 0}, {35, 0}, {50, 0}}},
        {"every level, delay, band and gain at the top",
         [](ContValues& c, GrupValues& a, GrupValues&) {
             SetEveryDialogValue(c, MAX);
             SetEveryDialogValue(a, MAX);
         }, {{3, 122}, {4, 122}, {5, 122}, {6, 122}, {7, 0x7F}, {8, 0x7F}, {20, 90}, {21, 84},
             {35, 84}, {50, 84}}},
    };
    return cases;
}

/*
 * Tests the pure helpers behind the dialogs: conversion of delay steps to and from text in metres,
 * feet or milliseconds, range checks, the mapping of slider and up-down positions to stored
 * values, and the texts for gains, titles, rack modes, speaker names, equalizer bands and integer
 * and sub values. Each test calls the helpers directly with fixed inputs, so no window or document
 * is needed.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "dialogs/DialogLogic.h"
#include "document/Records.h"

namespace {
// Metres per second linking time to distance: 92.154 ms × 0.340 gives 31.332 m, and 31.332 m /
// 0.3048 gives 102.797 ft.
constexpr float SOS = 340.0f;
}

TEST(DialogLogic, DelayExampleTexts)
{
    // The expected text of one step count in each unit, always with three decimals; one step is
    // about 0.363 ms, so 254 steps give 92.154 ms.
    struct Row {
        int steps;
        const char* m;
        const char* ft;
        const char* ms;
    } rows[] = {
        {0, "0.000", "0.000", "0.000"},
        {1, "0.123", "0.405", "0.363"},
        {254, "31.332", "102.797", "92.154"},
        {5512, "679.938", "2230.769", "1999.819"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FormatDelay(r.steps, DELAY_METRES, SOS), r.m) << r.steps;
        EXPECT_EQ(FormatDelay(r.steps, DELAY_FEET, SOS), r.ft) << r.steps;
        EXPECT_EQ(FormatDelay(r.steps, DELAY_MS, SOS), r.ms) << r.steps;
    }
    EXPECT_STREQ(DelayUnitLabel(DELAY_METRES), "m");
    EXPECT_STREQ(DelayUnitLabel(DELAY_FEET), "ft");
    EXPECT_STREQ(DelayUnitLabel(DELAY_MS), "ms");
}

TEST(DialogLogic, EveryStepCountSurvivesShowAndRead)
{
    // ASSERT stops at the first mismatch, so a broken rounding reports one count instead of
    // thousands across the 3 × (DELAY_MASTER_MAX + 1) round trips.
    for (int mode : {DELAY_METRES, DELAY_FEET, DELAY_MS})
        for (int steps = 0; steps <= DELAY_MASTER_MAX; ++steps)
            ASSERT_EQ(DelayTextToSteps(FormatDelay(steps, mode, SOS), mode, SOS), steps)
                << "mode " << mode << " text " << FormatDelay(steps, mode, SOS);
}

TEST(DialogLogic, TypedDelayEdges)
{
    struct Row {
        const char* text;
        int mode;
        int steps;
    } rows[] = {
        {"92.335", DELAY_MS, 254},   {"92.336", DELAY_MS, 255},  {"1999.82", DELAY_MS, 5512},
        {"2000", DELAY_MS, 5513},    {"31.39", DELAY_METRES, 254}, {"31.4", DELAY_METRES, 255},
        {"102.8", DELAY_FEET, 254},  {"103.0", DELAY_FEET, 255}, {"-0.1", DELAY_MS, 0},
        {"-0.54", DELAY_MS, 0},      {"-0.55", DELAY_MS, -1},    {"-1", DELAY_MS, -2},
        {"text", DELAY_MS, 0},       {"", DELAY_MS, 0},          {"1,5", DELAY_MS, 3},
        {"10ms", DELAY_MS, 28},      {"  1.5", DELAY_MS, 4},     {"+1", DELAY_MS, 3},
        {"1e1", DELAY_MS, 28},       {".5", DELAY_MS, 1},        {"1e99", DELAY_MS, 2147483647},
    };
    // Typed text rounds to the nearest step: 92.335 lies below the midpoint between 254 (92.154)
    // and 255 and gives 254, -0.55 rounds to -1, and 1e99 saturates at INT32_MAX. Reading stops at
    // the first character that is not part of a number, so "1,5" reads as 1 ms (3 steps) and
    // "10ms" as 10 ms (28 steps).
    for (const Row& r : rows)
        EXPECT_EQ(DelayTextToSteps(r.text, r.mode, SOS), r.steps) << r.text;
    EXPECT_EQ(FormatDelay(3, DELAY_MS, SOS), "1.088");
}

TEST(DialogLogic, DelayCheckOrder)
{
    // Band delays are checked against 254, the master against the second argument; when a value is
    // negative and another too large, DELAY_NEGATIVE is reported.
    int ok[3] = {254, 0, 1};
    EXPECT_EQ(CheckDelaySteps(ok, 5512), DELAY_OK);
    int high[3] = {0, 255, 0};
    EXPECT_EQ(CheckDelaySteps(high, 0), DELAY_OUT_OF_RANGE);
    EXPECT_EQ(CheckDelaySteps(ok, 5513), DELAY_OUT_OF_RANGE);
    int both[3] = {-1, 300, 0};
    EXPECT_EQ(CheckDelaySteps(both, 9999), DELAY_NEGATIVE);
}

TEST(DialogLogic, PointIsTheSeparatorWhateverTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may return null, and a later call may overwrite the text it returned, so the name
    // is copied before switching.
    std::string saved = old ? old : "C";
    bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(FormatDelay(254, DELAY_MS, SOS), "92.154");
    EXPECT_EQ(DelayTextToSteps("1,5", DELAY_MS, SOS), 3);
    EXPECT_EQ(FormatGain(-7), "-3.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Without a German locale the checks still ran, in the saved locale, and are only logged.
    if (!german)
        GTEST_LOG_(INFO) << "de_DE locale not installed; checked in " << saved;
}

TEST(DialogLogic, SliderAndSpinMappings)
{
    // Positions run opposite to values: the top of a level slider is +12, level -7 sits at 7, and
    // up-down position 0 is the largest delay.
    EXPECT_EQ(SliderPosToLevel(LEVEL_SLIDER_MIN), 12);
    EXPECT_EQ(SliderPosToLevel(LEVEL_SLIDER_MAX), -60);
    EXPECT_EQ(LevelToSliderPos(-7), 7);
    EXPECT_EQ(DelayToSpinPos(0, DELAY_BAND_MAX), 254);
    EXPECT_EQ(SpinPosToDelay(0, DELAY_MASTER_MAX), 5512);
    EXPECT_EQ(SpinPosToDelay(DelayToSpinPos(17, DELAY_BAND_MAX), DELAY_BAND_MAX), 17);
    EXPECT_EQ(SliderPosToEq(EQ_SLIDER_MIN), 24);
    EXPECT_EQ(SliderPosToEq(EQ_SLIDER_MAX), -36);
    EXPECT_EQ(GainToSpinPos(12), 12);
    EXPECT_EQ(SpinPosToGain(0), 24);
    EXPECT_EQ(SpinPosToGain(EQ_GAIN_SPIN_MAX), -24);
}

// A stored value beyond its control's range (a program file may hold any 32-bit value) gives
// the position of the nearest end, without overflow on the way.
TEST(DialogLogic, PositionsOfValuesBeyondTheRangeAreTheNearestEnd)
{
    constexpr int MIN = INT32_MIN, MAX = INT32_MAX;
    struct Row {
        const char* what;
        // Captureless lambdas convert to this pointer and bind the delay maximum, so the
        // one-argument mappings and the delay mapping share a table.
        int (*position)(int);
        int value;
        int expected;
    } rows[] = {
        {"level at the bottom", LevelToSliderPos, MIN, LEVEL_SLIDER_MAX},
        {"level below -30 dB", LevelToSliderPos, -61, LEVEL_SLIDER_MAX},
        {"level at the top", LevelToSliderPos, MAX, LEVEL_SLIDER_MIN},
        {"band delay at the bottom", [](int d) { return DelayToSpinPos(d, DELAY_BAND_MAX); }, MIN, 254},
        {"band delay at the top", [](int d) { return DelayToSpinPos(d, DELAY_BAND_MAX); }, MAX, 0},
        {"band delay of 255", [](int d) { return DelayToSpinPos(d, DELAY_BAND_MAX); }, 255, 0},
        {"master delay at the bottom", [](int d) { return DelayToSpinPos(d, DELAY_MASTER_MAX); }, MIN, 5512},
        {"master delay at the top", [](int d) { return DelayToSpinPos(d, DELAY_MASTER_MAX); }, MAX, 0},
        {"band at the bottom", EqToSliderPos, MIN, EQ_SLIDER_MAX},
        {"band at the top", EqToSliderPos, MAX, EQ_SLIDER_MIN},
        {"band of +12.5 dB", EqToSliderPos, 25, EQ_SLIDER_MIN},
        {"gain at the bottom", GainToSpinPos, MIN, EQ_GAIN_SPIN_MAX},
        {"gain at the top", GainToSpinPos, MAX, 0},
        {"gain of -12.5 dB", GainToSpinPos, -25, EQ_GAIN_SPIN_MAX},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.position(r.value), r.expected) << r.what;
}

TEST(DialogLogic, GainText)
{
    // Gain is stored in half-dB steps and shown with one decimal: -7 gives -3.5.
    EXPECT_EQ(FormatGain(-7), "-3.5");
    EXPECT_EQ(FormatGain(0), "0.0");
    EXPECT_EQ(FormatGain(24), "12.0");
    EXPECT_EQ(FormatGain(-1), "-0.5");
}

TEST(DialogLogic, Titles)
{
    // A name of the form "Controller N" is shown as it is; any other name, even a bare
    // "Controller", gets the prefix. A group still named "Untitled" is shown by its index plus
    // one, and an offline unit gets " - offline".
    EXPECT_EQ(ContDialogTitle("Controller 5", true), "Adjustment for Controller 5");
    EXPECT_EQ(ContDialogTitle("Stage left", true), "Adjustment for Controller Stage left");
    EXPECT_EQ(ContDialogTitle("Controller", false), "Adjustment for Controller Controller - offline");
    EXPECT_EQ(GrupDialogTitle("Untitled", 3, true), "Adjustment for Group 4");
    EXPECT_EQ(GrupDialogTitle("Front fills", 3, false), "Adjustment for Group Front fills - offline");
    EXPECT_EQ(GrafDialogTitle(0, "Controller 7", 6, true), "Graphic Equalizer for Controller 7");
    EXPECT_EQ(GrafDialogTitle(0, "Stage left", 6, true), "Graphic Equalizer for Controller Stage left");
    EXPECT_EQ(GrafDialogTitle(0, "Controller", 0, true), "Graphic Equalizer for Controller Controller");
    EXPECT_EQ(GrafDialogTitle(1, "Untitled", 2, true), "Graphic Equalizer for Group 3");
    EXPECT_EQ(GrafDialogTitle(1, "Delay line", 2, false), "Graphic Equalizer for Group Delay line - offline");
}

TEST(DialogLogic, RackModesAndLists)
{
    for (int mode = 0; mode < 4; ++mode) {
        RackFlags f = RackModeFlags(mode);
        // Each of the four rack modes must come back from the three flags it sets.
        EXPECT_EQ(RackModeFromFlags(f.expertSub, f.bassOnly, f.midHighOnly), mode);
    }
    EXPECT_EQ(RackModeFlags(3).bassOnly, 1);
    // Hi-cut index counts 5 Hz steps from 40 Hz: 8 gives 80 Hz, 32 gives 200 Hz.
    EXPECT_EQ(HiCutText(0), "40 Hz");
    EXPECT_EQ(HiCutText(8), "80 Hz");
    EXPECT_EQ(HiCutText(32), "200 Hz");
    // Speaker names are fixed-width fields; all blanks list as empty, and a file stem drops
    // trailing spaces and everything from the first NUL, keeping inner spaces.
    EXPECT_EQ(SpeakerListText(std::string(18, ' ')), "");
    EXPECT_EQ(SpeakerListText(NO_SPEAKER_NAME), "No Speaker      ");
    EXPECT_EQ(SpeakerFileStem(NO_SPEAKER_NAME), "No Speaker");
    EXPECT_EQ(SpeakerFileStem(std::string("Top 12    ab\0", 13)), "Top 12    ab");
    EXPECT_EQ(SpeakerFileStem(std::string("Sub18\0junk", 10)), "Sub18");
}

TEST(DialogLogic, EqBandTable)
{
    int visible = 0;
    for (int b = 0; b < EQ_BANDS; ++b)
        visible += IsEqBandVisible(b);
    // Of the EQ_BANDS entries only 28 have a slider shown.
    EXPECT_EQ(visible, 28);
    EXPECT_STREQ(EqBandLabel(2), "31.5");
    EXPECT_STREQ(EqBandLabel(29), "16K");
    EXPECT_EQ(EqBandX(25), 407);
}

TEST(DialogLogic, AtoiChannelTexts)
{
    struct Row {
        const char* text;
        int value;
    } rows[] = {{"0", 0},  {"33", 33}, {"x7", 0},  {"", 0},   {"5x", 5},
                {" 12", 12}, {"-3", -3}, {"+4", 4}, {"99999999999", 2147483647}};
    // The leading integer is read after optional spaces and a sign; no digits give 0, and overflow
    // saturates at INT32_MAX.
    for (const Row& r : rows)
        EXPECT_EQ(AtoiText(r.text), r.value) << r.text;
}

TEST(DialogLogic, SubValueTexts)
{
    // Sub values show without trailing zeros; parsing allows surrounding spaces but rejects a
    // comma, trailing text, an empty string or a lone sign.
    EXPECT_EQ(FormatSubValue(0.8f), "0.8");
    EXPECT_EQ(FormatSubValue(0.93f), "0.93");
    EXPECT_EQ(FormatSubValue(2.0f), "2");
    EXPECT_EQ(SubRangeMessage(0.2f, 3.0f), "Please enter a number between 0.2 and 3.");
    EXPECT_EQ(SubRangeMessage(0.5f, 2.0f), "Please enter a number between 0.5 and 2.");
    float v = 0;
    EXPECT_TRUE(ParseSubValue(" 1.25 ", v));
    EXPECT_FLOAT_EQ(v, 1.25f);
    for (const char* bad : {"", "abc", "1.5x", "1,5", "-"})
        EXPECT_FALSE(ParseSubValue(bad, v)) << bad;
}

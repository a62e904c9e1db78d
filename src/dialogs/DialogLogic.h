#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

// Widget-free logic of the adjustment and equipment dialogs: mappings between values and
// control positions, delay units, number texts (always with '.' as decimal separator,
// whatever the locale), titles and the channel edit.

// Positions computed from stored values: a program file may hold any 32-bit value, which
// is shown at the nearest end of its control (clamped before the arithmetic, so that no
// value overflows).

// ---- level sliders: the highest value at the top ----
constexpr int LEVEL_SLIDER_MIN = -12;  // +6 dB
constexpr int LEVEL_SLIDER_MAX = 60;   // -30 dB
constexpr int LEVEL_SLIDER_TICK = 6;
constexpr int LEVEL_SLIDER_PAGE = 2;
inline int LevelToSliderPos(int level)
{
    return -std::clamp(level, -LEVEL_SLIDER_MAX, -LEVEL_SLIDER_MIN);
}
inline int SliderPosToLevel(int pos) { return -pos; }

// ---- delay up-downs: range max..0, the up arrow raises the delay ----
// The delay that the up-down and its edit show: the stored one, at the nearest end of 0..max.
inline int ShownDelay(int delay, int max) { return std::clamp(delay, 0, max); }
inline int DelayToSpinPos(int delay, int max) { return max - ShownDelay(delay, max); }
inline int SpinPosToDelay(int pos, int max) { return max - (pos & 0xFFFF); }

// ---- delay units: 0 metres, 1 feet, 2 milliseconds ----
enum DelayMode { DELAY_METRES = 0, DELAY_FEET = 1, DELAY_MS = 2 };
const char* DelayUnitLabel(int mode);
// Delay steps in the unit, every intermediate rounded to float32.
float DelayStepsToUnit(int steps, int mode, float speedOfSound);
// The text an edit shows for a delay ("%.3f").
std::string FormatDelay(int steps, int mode, float speedOfSound);
// The longest decimal number at the start of `text` after leading blanks, as a
// string-to-double conversion reads it; 0 when there is none.
double ParseLeadingNumber(const std::string& text);
// Step count of a typed delay text: value to float32, seconds in float32, then
// seconds / DELAY_STEP + 0.5 in double, truncated. Values beyond the int range saturate.
int DelayTextToSteps(const std::string& text, int mode, float speedOfSound);

enum DelayCheck { DELAY_OK = 0, DELAY_NEGATIVE, DELAY_OUT_OF_RANGE };
// Checks step counts of Bass, Mid, High and Master; the negative check comes first.
DelayCheck CheckDelaySteps(const int bands[3], int master);
inline constexpr const char* MSG_NEGATIVE_DELAY =
    "Negative Delays are\nnot possible. Please\nenter a value greater\nthan zero.";
inline constexpr const char* MSG_DELAY_RANGE = "Delay-time is\nout of range.";
inline constexpr const char* MSG_NOT_SENT = "Data has not been sent\nto the controller(s).";
inline constexpr const char* MSG_SOLO_ACTIVE = "Attention !!!\n\nSolo still activated.";

// ---- titles ----
std::string ContDialogTitle(const std::string& name, bool online);
std::string GrupDialogTitle(const std::string& name, int grup, bool online);
std::string GrafDialogTitle(int mode, const std::string& name, int index, bool online);

// ---- controller dialog lists and rack mode ----
std::string HiCutText(int index);  // "%d Hz" of 40 + 5 x index
struct RackFlags {
    int32_t expertSub;
    int32_t bassOnly;
    int32_t midHighOnly;
};
int RackModeFromFlags(int expertSub, int bassOnly, int midHighOnly);
RackFlags RackModeFlags(int mode);
// The first 16 characters of a list entry, or "" when they are 16 blanks.
std::string SpeakerListText(const std::string& entry);
// A speaker name cut to 16 characters without trailing blanks (nor anything from a NUL on).
std::string SpeakerFileStem(const std::string& entry);

// ---- graphic equalizer ----
constexpr int EQ_SLIDER_MIN = -24;  // +12 dB
constexpr int EQ_SLIDER_MAX = 36;   // -18 dB
constexpr int EQ_SLIDER_TICK = 2;
constexpr int EQ_GAIN_SPIN_MAX = 48;
constexpr int EQ_FIRST_VISIBLE = 2;
constexpr int EQ_LAST_VISIBLE = 29;
constexpr int EQ_GAIN_MAX = 24;  // +12 dB; the lowest gain is -24 (-12 dB)
inline int EqToSliderPos(int value) { return -std::clamp(value, -EQ_SLIDER_MAX, -EQ_SLIDER_MIN); }
inline int SliderPosToEq(int pos) { return -pos; }
// The gain that the up-down and its text show: the stored one, at the nearest end of -24..24.
inline int ShownGain(int gain) { return std::clamp(gain, EQ_GAIN_MAX - EQ_GAIN_SPIN_MAX, EQ_GAIN_MAX); }
inline int GainToSpinPos(int gain) { return EQ_GAIN_MAX - ShownGain(gain); }
inline int SpinPosToGain(int pos) { return EQ_GAIN_MAX - (pos & 0xFFFF); }
std::string FormatGain(int gain);  // gain / 2.0 with "%.1f"
bool IsEqBandVisible(int band);
const char* EqBandLabel(int band);
int EqBandX(int band);  // x of the band's slider in dialog units

// ---- equipment dialogs ----
// atoi: blanks, an optional sign, then digits; no digits give 0. Saturates instead of
// overflowing.
int AtoiText(const std::string& text);

// ---- sub configuration edits ----
// A float shown with up to six significant digits ("%g").
std::string FormatSubValue(float value);
// Reads a whole edit text as a number (blanks around it allowed); false when it is none.
bool ParseSubValue(const std::string& text, float& value);
// "Please enter a number between %1 and %2." with the bounds in six significant digits.
std::string SubRangeMessage(float lo, float hi);
inline constexpr const char* MSG_ENTER_NUMBER = "Please enter a number.";

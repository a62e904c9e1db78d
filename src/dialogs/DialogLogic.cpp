#include "dialogs/DialogLogic.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "document/Records.h"

namespace {

constexpr float METRES_PER_FOOT = 0.3048f;
constexpr float MS_PER_SECOND = 1000.0f;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number (sign, digits, point, exponent) that starts at `pos`;
// 0 when no digit is there.
size_t NumberLength(const std::string& s, size_t pos)
{
    size_t i = pos;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    // A sign or point with no digit, such as "+", "." or "-.", counts as no number.
    if (digits == 0)
        return 0;
    // An exponent counts only when a digit follows its optional sign, so "1e" and "2e+" give the
    // length of "1" and "2".
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i - pos;
}

double ToDouble(const std::string& s, size_t pos, size_t len)
{
    const char* first = s.data() + pos;
    const char* last = first + len;
    bool negative = false;
    // from_chars rejects a leading '+', so the sign is taken off here and put back on the result.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    double value = 0.0;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod gives HUGE_VAL, or 0 for a tiny value.
        const char* e = first;
        while (e < last && *e != 'e' && *e != 'E')
            ++e;
        // The exponent's sign tells underflow from overflow: "1e-999" gives 0 and "1e999" gives
        // HUGE_VAL, both before the sign is applied.
        value = e + 1 < last && e[1] == '-' ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

template <typename T>
std::string ToFixed(T value, int decimals)
{
    char buf[64];
    // Fixed notation with `decimals` digits after the point; to_chars ignores the locale, so the
    // separator stays '.'.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, result.ptr);
}

int SaturateToInt(double d)
{
    // NaN maps to 0 and values beyond the int range map to its ends, so the cast never gets an
    // out-of-range double.
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);  // truncation toward zero
}

} // namespace

const char* DelayUnitLabel(int mode)
{
    switch (mode) {
    case DELAY_METRES:
        return "m";
    case DELAY_FEET:
        return "ft";
    default:
        return "ms";
    }
}

float DelayStepsToUnit(int steps, int mode, float speedOfSound)
{
    // Each step is DELAY_STEP seconds. Metres multiply the seconds by the speed of sound, feet
    // divide those metres by 0.3048 (10 m gives about 32.808 ft), and any other mode gives
    // milliseconds.
    float seconds = static_cast<float>(steps) * DELAY_STEP;
    switch (mode) {
    case DELAY_METRES:
        return seconds * speedOfSound;
    case DELAY_FEET: {
        float metres = seconds * speedOfSound;
        return metres / METRES_PER_FOOT;
    }
    default:
        return seconds * MS_PER_SECOND;
    }
}

std::string FormatDelay(int steps, int mode, float speedOfSound)
{
    return ToFixed(static_cast<double>(DelayStepsToUnit(steps, mode, speedOfSound)), 3);
}

double ParseLeadingNumber(const std::string& text)
{
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    size_t len = NumberLength(text, pos);
    return len == 0 ? 0.0 : ToDouble(text, pos, len);
}

int DelayTextToSteps(const std::string& text, int mode, float speedOfSound)
{
    // A text without a leading number reads as 0, which gives 0 steps.
    float value = static_cast<float>(ParseLeadingNumber(text));
    float seconds;
    switch (mode) {
    case DELAY_METRES:
        seconds = value / speedOfSound;
        break;
    case DELAY_FEET: {
        float metres = value * METRES_PER_FOOT;
        seconds = metres / speedOfSound;
        break;
    }
    default:
        seconds = value / MS_PER_SECOND;
        break;
    }
    // Adding 0.5 before truncating rounds non-negative values to the nearest step. Truncation goes
    // toward zero, so any value above -1.5 steps gives 0.
    double steps = static_cast<double>(seconds) / static_cast<double>(DELAY_STEP) + 0.5;
    return SaturateToInt(steps);
}

DelayCheck CheckDelaySteps(const int bands[3], int master)
{
    // A set with both a negative band and an oversized master yields DELAY_NEGATIVE.
    if (bands[0] < 0 || bands[1] < 0 || bands[2] < 0 || master < 0)
        return DELAY_NEGATIVE;
    if (bands[0] > DELAY_BAND_MAX || bands[1] > DELAY_BAND_MAX || bands[2] > DELAY_BAND_MAX ||
        master > DELAY_MASTER_MAX)
        return DELAY_OUT_OF_RANGE;
    return DELAY_OK;
}

std::string ContDialogTitle(const std::string& name, bool online)
{
    // A name that already starts with "Controller " is not prefixed again: "Controller 3" gives
    // "Adjustment for Controller 3", and "Amp" gives "Adjustment for Controller Amp".
    std::string title = name.compare(0, 11, "Controller ") == 0
                            ? "Adjustment for " + name
                            : "Adjustment for Controller " + name;
    return online ? title : title + " - offline";
}

std::string GrupDialogTitle(const std::string& name, int grup, bool online)
{
    // Names starting with "Untitled" show the group's number counted from 1: group index 2 gives
    // "Adjustment for Group 3".
    std::string title = name.compare(0, 8, "Untitled") == 0
                            ? "Adjustment for Group " + std::to_string(grup + 1)
                            : "Adjustment for Group " + name;
    return online ? title : title + " - offline";
}

std::string GrafDialogTitle(int mode, const std::string& name, int index, bool online)
{
    std::string title;
    // Mode 0 titles a controller's equalizer and any other mode a group's, with the same naming
    // rules as the two titles above.
    if (mode == 0)
        title = name.compare(0, 11, "Controller ") == 0
                    ? "Graphic Equalizer for " + name
                    : "Graphic Equalizer for Controller " + name;
    else
        title = name.compare(0, 8, "Untitled") == 0
                    ? "Graphic Equalizer for Group " + std::to_string(index + 1)
                    : "Graphic Equalizer for Group " + name;
    return online ? title : title + " - offline";
}

// Index 4 gives "60 Hz".
std::string HiCutText(int index) { return std::to_string(40 + 5 * index) + " Hz"; }

int RackModeFromFlags(int expertSub, int bassOnly, int midHighOnly)
{
    // The flags are checked in priority order, so expertSub wins over the others. A round trip
    // through RackModeFlags can change the flags: {0,1,1} gives mode 2, which maps back to
    // {0,1,0}.
    if (expertSub)
        return 3;
    if (bassOnly)
        return 2;
    if (midHighOnly)
        return 1;
    return 0;
}

RackFlags RackModeFlags(int mode)
{
    switch (mode) {
    case 1:
        return {0, 0, 1};
    case 2:
        return {0, 1, 0};
    case 3:
        return {1, 1, 0};
    default:
        return {0, 0, 0};
    }
}

std::string SpeakerListText(const std::string& entry)
{
    // An entry shorter than 16 characters is returned whole, because it can never equal the 16
    // blanks.
    std::string first = entry.substr(0, 16);
    if (first == std::string(16, ' '))
        return "";
    return first;
}

std::string SpeakerFileStem(const std::string& entry)
{
    std::string name = entry.substr(0, 16);
    // Everything from a NUL on is cut before trailing blanks are trimmed, so "Top" followed by
    // NULs and "Top" followed by blanks both give "Top".
    size_t nul = name.find('\0');
    if (nul != std::string::npos)
        name.resize(nul);
    while (!name.empty() && IsBlank(name.back()))
        name.pop_back();
    return name;
}

// Gains are in half-dB units: 5 gives "2.5" and -24 gives "-12.0".
std::string FormatGain(int gain) { return ToFixed(gain / 2.0, 1); }

bool IsEqBandVisible(int band) { return band >= EQ_FIRST_VISIBLE && band <= EQ_LAST_VISIBLE; }

const char* EqBandLabel(int band)
{
    static const char* const labels[EQ_BANDS] = {
        "20",   "25",  "31.5", "40",    "50",   "63",    "80", "100",  "125", "160", "200",
        "250",  "315", "400",  "500",   "630",  "800",   "1K", "1.25K", "1.6K", "2K", "2.5K",
        "3.15K", "4K", "5K",   "6.3K", "8K",   "10K",   "12.5K", "16K", "20K"};
    // A band outside 0..EQ_BANDS-1 gets an empty label instead of a read past the table.
    return band >= 0 && band < EQ_BANDS ? labels[band] : "";
}

int EqBandX(int band)
{
    static const int x[EQ_BANDS] = {29,  127, 15,  32,  49,  66,  83,  100, 117, 134, 151,
                                    168, 185, 202, 219, 236, 253, 270, 287, 304, 321, 338,
                                    355, 372, 389, 407, 424, 441, 458, 475, 433};
    return band >= 0 && band < EQ_BANDS ? x[band] : 0;
}

int AtoiText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Digits stop adding once the value passes INT_MAX, so the long long holds at most INT_MAX
        // times 10 plus 9. The result is clamped after the sign, so "-99999999999" gives INT_MIN.
        if (value <= INT_MAX)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string FormatSubValue(float value)
{
    char buf[64];
    // General format with precision 6 matches "%g": 0.5 gives "0.5" and 1234567 gives
    // "1.23457e+06".
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, result.ptr);
}

bool ParseSubValue(const std::string& text, float& value)
{
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    size_t len = NumberLength(text, pos);
    if (len == 0)
        return false;
    size_t end = pos + len;
    // Only blanks may follow the number, so "3.5 " is accepted but "3.5x" and "" are not. `value`
    // is left untouched when the text is rejected.
    while (end < text.size() && IsBlank(text[end]))
        ++end;
    if (end != text.size())
        return false;
    value = static_cast<float>(ToDouble(text, pos, len));
    return true;
}

std::string SubRangeMessage(float lo, float hi)
{
    return "Please enter a number between " + FormatSubValue(lo) + " and " + FormatSubValue(hi) +
           ".";
}

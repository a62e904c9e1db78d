#pragma once
#include <cstdint>
#include <string>

constexpr int CONT_MAX = 32;
constexpr int GRUP_MAX = 32;
constexpr int EQ_BANDS = 31;
constexpr int FILT_SLOTS = 121;
// Unit of every delay: 16 samples at 44.1 kHz (the float32 with the bits 0x39BE37C6).
constexpr float DELAY_STEP = 0.00036281178f;
constexpr int DELAY_BAND_MAX = 254;
constexpr int DELAY_MASTER_MAX = 5512;
constexpr int LEVEL_WIRE_OFFSET = 110;
constexpr int EQ_WIRE_OFFSET = 60;

// Default speaker type name: "No Speaker" and 8 blanks.
inline const std::string NO_SPEAKER_NAME = "No Speaker        ";

// The settings of one controller channel. Per-output values: Master, then Bass, Mid, High.
struct ContValues {
    int32_t state = 0;          // 0 none, 1 selected, 2 member of the selected group
    std::string name;
    int32_t keylock = 0;
    int32_t bassOnly = 0;
    int32_t midHighOnly = 0;
    int32_t expertSub = 0;
    int32_t hiCut = 0;          // 40 + 5 x index Hz
    int32_t hiCutSlope = 0;     // 0 12 dB, 1 24 dB, 2 36 dB
    std::string speakerName;    // as the controller's list holds it (may end in NUL)
    int32_t speakerType = 0;    // index into the controller's list, 0 = no speaker
    int32_t input = 0;
    int32_t eq[EQ_BANDS] = {};
    int32_t eqGain = 0;
    int32_t eqBypass = 0;
    int32_t masterLevel = 0;
    int32_t level[3] = {};
    int32_t masterDelay = 0;
    int32_t delay[3] = {};
    int32_t masterPhaseRev = 0;
    int32_t phaseRev[3] = {};
    int32_t masterMute = 0;
    int32_t mute[3] = {};
};

// The offsets of one group slot, combined with every member before sending.
struct GrupValues {
    int32_t used = 0;
    int32_t state = 0;          // 0 none, 1 selected, 2 contains the selected controller
    std::string name;
    int32_t eq[EQ_BANDS] = {};
    int32_t eqGain = 0;
    int32_t eqBypass = 0;
    int32_t masterLevel = 0;
    int32_t level[3] = {};
    int32_t masterDelay = 0;
    int32_t delay[3] = {};
    int32_t masterPhaseRev = 0;
    int32_t phaseRev[3] = {};
    int32_t masterMute = 0;
    int32_t mute[3] = {};
};

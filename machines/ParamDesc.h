#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace veldo
{

/** How a parameter's value reads on the display. The codes are stored data. */
enum class ParamUnit : int32_t
{
    Percent = 0,
    Hertz = 1,
    Time = 2,
    Semitones = 3,
    Number = 4,
    Integer = 5,
    FmRatio = 6,
    StepCount = 7,
    StepLength = 8,
    Decibel = 9,
    TrackOrMain = 10,
    TrackOrNext = 11,
    Division = 12
};

/** One machine parameter: what its normalised 0..1 value means.
    A default-constructed descriptor is in the cleared state. */
struct ParamDesc
{
    const char* id = nullptr; ///< identifier within the machine ("pitch", "decay")
    const char* name = nullptr; ///< display name ("Bend Time")
    const char* label = nullptr; ///< short upper-case label, at most five letters
    float defaultValue = 0.0f; ///< normalised default 0..1
    ParamUnit unit = ParamUnit::Number;
    float minValue = 0.0f; ///< the value at normalised 0
    float maxValue = 1.0f; ///< the value at normalised 1 (may be below minValue)
    bool exponential = false; ///< geometric from minValue to maxValue
    bool cubic = false; ///< the position is cubed before the linear mapping
    int32_t steps = 0; ///< equal steps across 0..1; 0 is continuous
    bool infAtTop = false; ///< the top of the range reads "INF"
    bool hidden = false; ///< a parameter without meaning; reads "--"
};

/** A machine's up to eight descriptors; a plain value holding only static texts. */
struct MachineInfo
{
    std::array<ParamDesc, 8> params {};
    int32_t count = 0;
};

/** The shape of a descriptor's curve, for building descriptors. */
enum class Curve
{
    linear,
    exponential,
    cubic
};

/** Builds a descriptor; a shorthand for the machines' info builders. */
constexpr ParamDesc makeParam (const char* id, const char* name, const char* label, float defaultValue, ParamUnit unit, float minValue, float maxValue, Curve curve = Curve::linear, int32_t steps = 0, bool infAtTop = false) noexcept
{
    ParamDesc d;
    d.id = id;
    d.name = name;
    d.label = label;
    d.defaultValue = defaultValue;
    d.unit = unit;
    d.minValue = minValue;
    d.maxValue = maxValue;
    d.exponential = curve == Curve::exponential;
    d.cubic = curve == Curve::cubic;
    d.steps = steps;
    d.infAtTop = infAtTop;
    return d;
}

/** Appends a descriptor to info (ignored once eight are in use). */
void addParam (MachineInfo& info, const ParamDesc& desc) noexcept;

/** Puts info into the cleared state. */
void clearMachineInfo (MachineInfo& info) noexcept;

/** Lengths in sequencer steps picked by the StepLength unit. */
extern const std::array<float, 17> kStepLengths;
/** Frequency ratios picked by the FmRatio unit, rising. */
extern const std::array<float, 24> kFmRatios;
/** Track slot names by track number 1..16; index 0 is empty. */
extern const std::array<const char*, 17> kTrackSlotNames;

/** 0 below 0 or for NaN, 1 above 1, else x. */
float clampUnit (float x) noexcept;
/** Nearest integer, halves away from zero (steps and table indices). */
int roundHalfAway (double x) noexcept;
/** Nearest integer, halves to the even neighbour (integers in texts). */
int roundHalfEven (double x) noexcept;

/** The value in the descriptor's unit for the normalised x. */
float paramToValue (const ParamDesc& d, float x) noexcept;
/** The normalised position of x's value moved by semitones, 0..1. */
float transposeNormalised (const ParamDesc& d, float x, float semitones) noexcept;
/** The position 0..1 that x stands for once quantised and cubed, without the range. */
float paramCurvePosition (const ParamDesc& d, float x) noexcept;
/** Index 0..23 into kFmRatios for x between the table values lo and hi. */
int fmRatioIndex (float x, float minRatio, float maxRatio) noexcept;

/** The display text of x. */
juce::String paramValueText (const ParamDesc& d, float x);
/** A length in steps as text ("1/2 step", "1.5 steps"). */
juce::String stepCountText (float steps);
/** The step-length text picked by x. */
juce::String stepLengthText (float x);

} // namespace veldo

/*
 * Pins down how a parameter descriptor turns a normalised position into a value and then into
 * display text. A position is clamped to 0..1, with NaN going to 0, snapped to the descriptor's
 * steps, shaped by its curve and spread over its range; the unit then picks the wording. Some
 * units leave that path, such as step lengths, which ignore the range, and FM ratios, which come
 * from a table. The tests build their descriptors through one small helper and share no mutable
 * state, so they can run in any order.
 */
#include "machines/ParamDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veldo;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fixes the strings and the 0.0f, so that a case spells out just what affects the mapping. The
// range may run downwards, with lo above hi.
ParamDesc desc (ParamUnit unit, float lo, float hi, Curve curve = Curve::linear, int steps = 0, bool inf = false)
{
    return makeParam ("p", "P", "P", 0.0f, unit, lo, hi, curve, steps, inf);
}
} // namespace

TEST (ParamDesc, ClearedInfoIsIdentityNumberDescriptors)
{
    MachineInfo info;
    info.count = 5;
    // Dirties a slot as well as the count, so a clear that reset only the count would fail below.
    info.params[3] = desc (ParamUnit::Hertz, 20, 2000, Curve::exponential);
    clearMachineInfo (info);
    EXPECT_EQ (info.count, 0);
    // Walks the whole array, not just the first count entries, because slots past the count must
    // also be reset.
    for (const auto& d : info.params)
    {
        EXPECT_EQ (d.id, nullptr);
        EXPECT_EQ (d.unit, ParamUnit::Number);
        EXPECT_FALSE (d.exponential || d.cubic || d.infAtTop || d.hidden);
        EXPECT_EQ (d.steps, 0);
        // The cleared range is 0 to 1 with no curve, so the value equals the position.
        EXPECT_FLOAT_EQ (paramToValue (d, 0.37f), 0.37f);
    }
    EXPECT_EQ (paramValueText (info.params[0], 0.5f), "0.50");
}

// Ten adds leave a count of eight: the last two are dropped and nothing is reported to the caller.
TEST (ParamDesc, AddParamStopsAtEight)
{
    MachineInfo info;
    for (int i = 0; i < 10; ++i)
        addParam (info, desc (ParamUnit::Percent, 0, 100));
    EXPECT_EQ (info.count, 8);
}

TEST (ParamDesc, ClampAndRounding)
{
    // NaN fails every ordered comparison, so a plain min/max clamp could let it through; it has to
    // land on 0. Infinity is ordered and goes to the top.
    EXPECT_EQ (clampUnit (kNaN), 0.0f);
    EXPECT_EQ (clampUnit (-0.2f), 0.0f);
    EXPECT_EQ (clampUnit (1.7f), 1.0f);
    EXPECT_EQ (clampUnit (std::numeric_limits<float>::infinity()), 1.0f);
    // The two roundings part only on exact halves: 2.5 gives 3 away from zero but 2 to even, while
    // 2.51 gives 3 to even as well.
    EXPECT_EQ (roundHalfAway (2.5), 3);
    EXPECT_EQ (roundHalfAway (-2.5), -3);
    EXPECT_EQ (roundHalfEven (2.5), 2);
    EXPECT_EQ (roundHalfEven (3.5), 4);
    EXPECT_EQ (roundHalfEven (-2.5), -2);
    EXPECT_EQ (roundHalfEven (2.51), 3);
}

TEST (ParamDesc, SteppedDownwardRangeAndDivisionTexts)
{
    // Seven steps make eight positions. With the range running from 8 down to 1, position 3/7
    // gives 8 - 3 = 5, shown as 1/5.
    const auto d = desc (ParamUnit::Division, 8, 1, Curve::linear, 7);
    const char* texts[] = { "1/8", "1/7", "1/6", "1/5", "1/4", "1/3", "1/2", "FULL" };
    for (int k = 0; k <= 7; ++k)
    {
        const float x = (float) k / 7.0f;
        // k / 7 is not exact in binary, so this also shows that snapping brings it back to a whole
        // divisor.
        EXPECT_FLOAT_EQ (paramToValue (d, x), (float) (8 - k)) << k;
        EXPECT_EQ (paramValueText (d, x), texts[k]) << k;
    }
}

TEST (ParamDesc, ExponentialAndCubicCurves)
{
    const auto e = desc (ParamUnit::Hertz, 28, 110, Curve::exponential);
    EXPECT_FLOAT_EQ (paramToValue (e, 0.0f), 28.0f);
    EXPECT_NEAR (paramToValue (e, 1.0f), 110.0f, 1e-3f);
    // Halfway along an exponential curve lies the geometric mean, here about 55.5 Hz, not the
    // arithmetic mean of 69 Hz.
    EXPECT_NEAR (paramToValue (e, 0.5f), std::sqrt (28.0f * 110.0f), 1e-3f);
    EXPECT_FLOAT_EQ (paramToValue (e, kNaN), 28.0f);

    const auto c = desc (ParamUnit::Percent, 0, 100, Curve::cubic);
    // The position is cubed before the range is applied: 0.5 becomes 0.125, hence 12.5 of 100.
    EXPECT_FLOAT_EQ (paramToValue (c, 0.5f), 12.5f);
    EXPECT_EQ (paramValueText (c, 0.3f), "2.7 %");
    EXPECT_EQ (paramValueText (c, 0.5f), "12 %"); // 12.5 rounds to the even neighbour
}

TEST (ParamDesc, StepLengthIgnoresRangeAndCurve)
{
    // The range and curve are set only to be ignored: the result 0.5 lies outside 5..9.
    const auto d = desc (ParamUnit::StepLength, 5, 9, Curve::exponential, 3);
    EXPECT_FLOAT_EQ (paramToValue (d, 0.3125f), 0.5f);
    EXPECT_EQ (paramValueText (d, 0.3125f), "1/2 step");
    EXPECT_FLOAT_EQ (paramToValue (d, 0.0f), 0.0f);
    EXPECT_EQ (paramValueText (d, 0.0f), "OFF");
    EXPECT_EQ (paramValueText (d, 1.0f), "16 steps");
    // Takes a normalised position, not a number of steps, so 2.0 is clamped to the top and reads
    // as the longest length.
    EXPECT_EQ (stepLengthText (2.0f), "16 steps");
    EXPECT_EQ (stepLengthText (kNaN), "OFF");
}

TEST (ParamDesc, ValueTextsByUnit)
{
    struct Case
    {
        ParamDesc d;
        float x;
        const char* text;
    };
    // Many rows sit on a change of format. The bottom of a decibel range reads OFF, yet -24 + 48 *
    // 0.0039371 = -23.81 is already a level. Hertz drop their decimal between 55.5 and 440, and
    // times turn to seconds by 1200 ms. Decibels carry a plus sign, semitones do not. A percentage
    // of 12.5 keeps its decimal when it comes from a stepped descriptor. Track number 40 is held
    // to the last name, P4. FM position 0.2 reads 1.41, a table entry, where a linear range would
    // give 1.60.
    const Case cases[] = {
        { desc (ParamUnit::Decibel, -24, 24), 0.0f, "OFF" },
        { desc (ParamUnit::Decibel, -24, 24), 0.0039371f, "-23.8 dB" },
        { desc (ParamUnit::Decibel, -24, 24), 0.5f, "0.0 dB" },
        { desc (ParamUnit::Decibel, -24, 24), 1.0f, "+24.0 dB" },
        { desc (ParamUnit::Decibel, -24, 24), 1.5f, "+24.0 dB" },
        { desc (ParamUnit::Decibel, -24, 24), -0.5f, "OFF" },
        { desc (ParamUnit::Decibel, -24, 24), kNaN, "OFF" },
        { desc (ParamUnit::Hertz, 0, 1000), 0.0555f, "55.5 Hz" },
        { desc (ParamUnit::Hertz, 0, 1000), 0.44f, "440 Hz" },
        { desc (ParamUnit::Time, 0, 2000), 0.004f, "8.0 ms" },
        { desc (ParamUnit::Time, 0, 2000), 0.125f, "250 ms" },
        { desc (ParamUnit::Time, 0, 2000), 0.6f, "1.20 s" },
        { desc (ParamUnit::Semitones, -24, 24), 0.25f, "-12.0 st" },
        { desc (ParamUnit::Semitones, -24, 24), 0.75f, "12.0 st" },
        { desc (ParamUnit::Number, 1, 2), 0.65f, "1.65" },
        { desc (ParamUnit::Integer, 0, 10), 0.25f, "2" }, // 2.5 to even
        { desc (ParamUnit::Integer, 0, 10), 0.75f, "8" }, // 7.5 to even
        { desc (ParamUnit::Percent, 0, 100), 0.5f, "50 %" },
        { desc (ParamUnit::Percent, 0, 100, Curve::linear, 8), 0.5f, "50 %" },
        { desc (ParamUnit::Percent, 0, 100, Curve::linear, 8), 0.125f, "12.5 %" },
        { desc (ParamUnit::Percent, -100, 100), 0.25f, "-50 %" },
        { desc (ParamUnit::TrackOrMain, 0, 16, Curve::linear, 16), 0.0f, "MAIN" },
        { desc (ParamUnit::TrackOrNext, 0, 16, Curve::linear, 16), 0.0f, "NEXT" },
        { desc (ParamUnit::TrackOrMain, 0, 16, Curve::linear, 16), 1.0f / 16.0f, "BD" },
        { desc (ParamUnit::TrackOrNext, 0, 16, Curve::linear, 16), 1.0f, "P4" },
        { desc (ParamUnit::TrackOrMain, 0, 40), 1.0f, "P4" },
        { desc (ParamUnit::StepCount, 0, 32, Curve::linear, 128), 0.5f, "16 steps" },
        { desc (ParamUnit::StepCount, 0, 32, Curve::linear, 128), 1.0f / 64.0f, "1/2 step" },
        { desc (ParamUnit::Division, 8, 1, Curve::linear, 7), 1.0f, "FULL" },
        { desc (ParamUnit::FmRatio, 1, 4), 0.0f, "1.00" },
        { desc (ParamUnit::FmRatio, 1, 4), 1.0f, "4.00" },
        { desc (ParamUnit::FmRatio, 1, 4), 0.2f, "1.41" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (paramValueText (c.d, c.x), c.text) << "unit " << (int) c.d.unit << " x " << c.x;
}

TEST (ParamDesc, HiddenAndInfAtTop)
{
    auto hidden = desc (ParamUnit::Hertz, 20, 200);
    // Hiding wins over the unit: the position would otherwise read as a frequency.
    hidden.hidden = true;
    EXPECT_EQ (paramValueText (hidden, 0.4f), "--");

    // With 17 steps the last one begins at 16.5 / 17, so INF covers the positions that snap to the
    // top and not just 1.0; 16.4 / 17 snaps to step 16 and stays a number.
    const auto stepped = desc (ParamUnit::Integer, 0, 16, Curve::linear, 17, true);
    EXPECT_EQ (paramValueText (stepped, 1.0f), "INF");
    EXPECT_EQ (paramValueText (stepped, 16.5f / 17.0f), "INF");
    EXPECT_NE (paramValueText (stepped, 16.4f / 17.0f), "INF");
    EXPECT_EQ (paramValueText (stepped, 2.0f), "INF");

    const auto continuous = desc (ParamUnit::Time, 10, 5000, Curve::exponential, 0, true);
    // Without steps INF starts a little below the top, at 253 / 254 or about 0.99606; 0.9959 is
    // just short of it. NaN counts as position 0, so it must not read INF.
    EXPECT_EQ (paramValueText (continuous, 253.0f / 254.0f), "INF");
    EXPECT_NE (paramValueText (continuous, 0.9959f), "INF");
    EXPECT_NE (paramValueText (continuous, kNaN), "INF");
}

TEST (ParamDesc, NoTextEverReadsNan)
{
    // Units are visited by number, so one numbered above 12 is not covered until this bound is
    // raised. The low end of 1 keeps the exponential curve defined, as it needs a non-zero start.
    for (int unit = 0; unit <= 12; ++unit)
    {
        const auto d = desc ((ParamUnit) unit, 1, 100, unit == 1 ? Curve::exponential : Curve::linear);
        EXPECT_FALSE (paramValueText (d, kNaN).containsIgnoreCase ("nan")) << unit;
    }
    EXPECT_EQ (stepCountText (kNaN), "0");
}

TEST (ParamDesc, FmRatioIndexRanges)
{
    // The range 1 to 4 admits table entries 2 to 12, and the position picks among those. Positions
    // outside 0..1 are clamped and NaN takes the first entry.
    EXPECT_EQ (fmRatioIndex (0.0f, 1.0f, 4.0f), 2);
    EXPECT_EQ (fmRatioIndex (1.0f, 1.0f, 4.0f), 12);
    EXPECT_EQ (fmRatioIndex (7.0f, 1.0f, 4.0f), 12);
    EXPECT_EQ (fmRatioIndex (kNaN, 1.0f, 4.0f), 2);
    EXPECT_EQ (fmRatioIndex (-1.0f, 1.0f, 4.0f), 2);
    // Adding 0.01 repeatedly gathers rounding error, so the loop may not land on 1.0 exactly; that
    // end is checked on its own above.
    for (float x = 0.0f; x <= 1.0f; x += 0.01f)
    {
        const int i = fmRatioIndex (x, 1.0f, 4.0f);
        EXPECT_GE (i, 2);
        EXPECT_LE (i, 12);
    }
    // lo above hi: always first
    EXPECT_EQ (fmRatioIndex (0.0f, 5.0f, 2.0f), 14);
    // The same answer at both ends shows that the position has no effect once the range is
    // reversed.
    EXPECT_EQ (fmRatioIndex (1.0f, 5.0f, 2.0f), 14);
    // nothing at or above lo: first is 23; nothing at or below hi: last is 0
    EXPECT_EQ (fmRatioIndex (0.5f, 20.0f, 30.0f), 23);
    EXPECT_EQ (fmRatioIndex (1.0f, 0.1f, 0.2f), 0);
}

TEST (ParamDesc, StepCountTexts)
{
    EXPECT_EQ (stepCountText (0.0f), "0");
    EXPECT_EQ (stepCountText (-3.0f), "0");
    // A small positive count is kept apart from zero: it takes the fraction form, even though the
    // fraction comes out as nothing.
    EXPECT_EQ (stepCountText (0.05f), "0/1 step");
    EXPECT_EQ (stepCountText (0.125f), "1/8 step");
    EXPECT_EQ (stepCountText (0.375f), "3/8 step");
    EXPECT_EQ (stepCountText (0.5f), "1/2 step");
    EXPECT_EQ (stepCountText (1.0f), "1 step");
    // Above one step the text changes from fractions to decimals without trailing zeros, and to
    // the plural.
    EXPECT_EQ (stepCountText (1.5f), "1.5 steps");
    EXPECT_EQ (stepCountText (2.0f), "2 steps");
    EXPECT_EQ (stepCountText (4.25f), "4.25 steps");
    EXPECT_EQ (stepCountText (10.0f), "10 steps");
}

TEST (ParamDesc, TransposeNormalised)
{
    const auto st = desc (ParamUnit::Semitones, -24, 24);
    // On a linear semitone range the shift is a share of the span: 12 / 48 = 0.25 added to 0.5.
    // Larger shifts stop at the ends.
    EXPECT_FLOAT_EQ (transposeNormalised (st, 0.5f, 12.0f), 0.75f);
    EXPECT_FLOAT_EQ (transposeNormalised (st, 0.5f, 48.0f), 1.0f);
    EXPECT_FLOAT_EQ (transposeNormalised (st, 0.5f, -48.0f), 0.0f);

    const auto hz = desc (ParamUnit::Hertz, 20, 2000, Curve::exponential);
    // On an exponential range an octave is a fixed distance, ln 2 / ln 100 or about 0.15 here, so
    // 0.3 moves to about 0.45 and 79.6 Hz doubles.
    const float up = transposeNormalised (hz, 0.3f, 12.0f);
    EXPECT_NEAR (paramToValue (hz, up), 2.0f * paramToValue (hz, 0.3f), 0.01f);

    const auto pc = desc (ParamUnit::Percent, 0, 100);
    // A percentage has no pitch, so the shift is ignored, but the position is still clamped.
    EXPECT_FLOAT_EQ (transposeNormalised (pc, 0.4f, 12.0f), 0.4f);
    EXPECT_FLOAT_EQ (transposeNormalised (pc, 1.4f, 12.0f), 1.0f);

    // A stepped descriptor is quantised by the value step only; the result is not re-snapped.
    const auto stepped = desc (ParamUnit::Semitones, -24, 24, Curve::linear, 4);
    // Position 0.4 first snaps to 0.5, which is 0 semitones; one semitone then adds 1 / 48, giving
    // about 0.521, between two steps.
    EXPECT_FLOAT_EQ (transposeNormalised (stepped, 0.4f, 1.0f), 0.5f + 1.0f / 48.0f);
}

TEST (ParamDesc, CurvePositionIgnoresRangeAndExponential)
{
    auto d = desc (ParamUnit::Hertz, 20, 2000, Curve::exponential, 4);
    // Snapping comes first: 0.4 * 4 = 1.6 rounds to step 2, or 0.5. Cubing that gives the 0.125
    // below, whereas cubing 0.4 first would give 0.064 and snap to 0.
    EXPECT_FLOAT_EQ (paramCurvePosition (d, 0.4f), 0.5f);
    d.cubic = true;
    EXPECT_FLOAT_EQ (paramCurvePosition (d, 0.4f), 0.125f);
    EXPECT_FLOAT_EQ (paramCurvePosition (d, kNaN), 0.0f);
}

// The recorder: what each hit's take request holds for given parameters and
// tempo, and how requests are handed out (once each, the latest one, none
// after prepare or reset). It never sounds and never becomes active.

#include "machines/families/RecorderMachine.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veldo
{
namespace
{

// Drives the recorder through the general voice interface: a voice is made by its id, prepared,
// given parameters and tempos, then hit, and the request that the hit left behind is fetched with
// takeRecording. One test makes a fresh voice for each table row and compares the whole record.
// The other carries a single voice through a sequence of hits, fetches and resets, so the order of
// its steps is part of what it checks. Parameters are addressed by these indices and take
// normalised values from 0 to 1.
constexpr int kMainLevel = 0, kMainBalance = 1, kInputLevel = 2, kInputBalance = 3, kSource = 4, kDestination = 5, kLength = 6, kRate = 7;

/** A request with every field set to a value no hit produces. */
RecordRequest marker()
{
    // The expected track fields run from -1 to 15, so -1 would pass for a default there and 99 is
    // used. Gains and lengths are not negative, so -1 serves for them.
    RecordRequest r;
    r.source = 99;
    r.destination = 99;
    r.mainGainL = r.mainGainR = r.inputGainL = r.inputGainR = -1.0f;
    r.lengthSeconds = -1.0;
    r.rateDivisor = 99;
    return r;
}

} // namespace

TEST (RecorderMachine, EachHitBecomesOneRequest)
{
    // The level scale has 0 dB at 0.5 and +24 dB at 1, so 0.75 lies halfway, at +12 dB. Position 0
    // is OFF, a gain of exactly 0.
    const float top = 1.0f, plus12dB = 0.75f;
    // Centre balance gives each side half the gain, so 0 dB reads 0.5 and +24 dB reads 0.5 * 15.85
    // = 7.92.
    const double at0dB = 0.5, at24dB = 0.5 * std::pow (10.0, 24.0 / 20.0);
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> params;
        std::vector<double> tempi; // setTempo calls, in order
        // Filled by position: source, destination, main left and right, input left and right,
        // seconds, rate divisor.
        RecordRequest expected;
    };
    // A step lasts 15 / BPM seconds, so 32 steps at 120 BPM are 32 * 0.125 = 4 s. Track positions
    // count in sixteenths with -1 for none: 1/16 is track 0 and 16/16 is track 15. The rate rows
    // fit a divisor of 8 - 7x: 0 gives 8 and 6/7 gives 2.
    const Case cases[] = {
        { "defaults at 120 BPM", {}, { 120.0 }, { -1, -1, 0.5f, 0.5f, 0.0f, 0.0f, 2.0, 1 } },
        { "defaults at 60 BPM; 0 and -120 are ignored", {}, { 60.0, 0.0, -120.0 }, { -1, -1, 0.5f, 0.5f, 0.0f, 0.0f, 4.0, 1 } },
        { "main balance right", { { kMainBalance, top } }, { 120.0 }, { -1, -1, 0.0f, 1.0f, 0.0f, 0.0f, 2.0, 1 } },
        { "main level at the top", { { kMainLevel, top } }, { 120.0 }, { -1, -1, (float) at24dB, (float) at24dB, 0.0f, 0.0f, 2.0, 1 } },
        { "main level OFF", { { kMainLevel, 0.0f } }, { 120.0 }, { -1, -1, 0.0f, 0.0f, 0.0f, 0.0f, 2.0, 1 } },
        { "input at 0 dB, left", { { kInputLevel, 0.5f }, { kInputBalance, 0.0f } }, { 120.0 }, { -1, -1, 0.5f, 0.5f, 1.0f, 0.0f, 2.0, 1 } },
        { "input at +12 dB, centre", { { kInputLevel, plus12dB } }, { 120.0 }, { -1, -1, 0.5f, 0.5f, (float) (at0dB * std::pow (10.0, 0.6)), (float) (at0dB * std::pow (10.0, 0.6)), 2.0, 1 } },
        { "first track to last track", { { kSource, 1.0f / 16.0f }, { kDestination, top } }, { 120.0 }, { 0, 15, 0.5f, 0.5f, 0.0f, 0.0f, 2.0, 1 } },
        { "last track to the first", { { kSource, top }, { kDestination, 1.0f / 16.0f } }, { 120.0 }, { 15, 0, 0.5f, 0.5f, 0.0f, 0.0f, 2.0, 1 } },
        { "length 0", { { kLength, 0.0f } }, { 120.0 }, { -1, -1, 0.5f, 0.5f, 0.0f, 0.0f, 0.0, 1 } },
        { "32 steps, one sample in 8", { { kLength, top }, { kRate, 0.0f } }, { 120.0 }, { -1, -1, 0.5f, 0.5f, 0.0f, 0.0f, 4.0, 8 } },
        { "one sample in 2", { { kRate, 6.0f / 7.0f } }, { 120.0 }, { -1, -1, 0.5f, 0.5f, 0.0f, 0.0f, 2.0, 2 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto voice = test::makeVoice ("rm_rec");
        ASSERT_NE (dynamic_cast<RmRec*> (voice.get()), nullptr);
        voice->prepare (48000.0, 256);
        for (const auto& [index, value] : c.params)
            voice->setParam (index, value);
        for (double bpm : c.tempi)
            voice->setTempo (bpm);
        // The expected gains hold no factor of 0.3: velocity must not scale a recording.
        voice->trigger (0.3f);

        // Starting from the marker makes a field that takeRecording leaves unwritten fail its
        // comparison.
        auto out = marker();
        ASSERT_TRUE (voice->takeRecording (out));
        EXPECT_EQ (out.source, c.expected.source);
        EXPECT_EQ (out.destination, c.expected.destination);
        EXPECT_NEAR (out.mainGainL, c.expected.mainGainL, 1.0e-5f);
        EXPECT_NEAR (out.mainGainR, c.expected.mainGainR, 1.0e-5f);
        EXPECT_NEAR (out.inputGainL, c.expected.inputGainL, 1.0e-5f);
        EXPECT_NEAR (out.inputGainR, c.expected.inputGainR, 1.0e-5f);
        EXPECT_NEAR (out.lengthSeconds, c.expected.lengthSeconds, 1.0e-9);
        EXPECT_EQ (out.rateDivisor, c.expected.rateDivisor);
    }
}

TEST (RecorderMachine, RequestsAreHandedOutOnceAndNeverSound)
{
    auto voice = test::makeVoice ("rm_rec");
    voice->prepare (48000.0, 256);

    auto out = marker();
    EXPECT_FALSE (voice->takeRecording (out)) << "nothing before a hit";
    EXPECT_EQ (out.source, 99) << "and the record is left untouched";

    // A second hit before the first request is taken replaces it.
    voice->setParam (kSource, 2.0f / 16.0f);
    // This hit asks for track 1 and the next for track 2, so the source read back tells which of
    // them survived.
    voice->trigger (1.0f);
    voice->setParam (kSource, 3.0f / 16.0f);
    voice->trigger (1.0f);
    EXPECT_FALSE (voice->isActive());
    // A non-zero fill catches a render that clears the buffer as well as one that adds sound to
    // it.
    std::vector<float> buffer (256, 0.25f);
    voice->render (buffer.data(), (int) buffer.size());
    for (float s : buffer)
        ASSERT_EQ (s, 0.25f);

    ASSERT_TRUE (voice->takeRecording (out));
    EXPECT_EQ (out.source, 2);
    // The record still holds the request just taken, so it is marked again to show that a refused
    // fetch writes nothing.
    out = marker();
    EXPECT_FALSE (voice->takeRecording (out)) << "each request once";
    EXPECT_EQ (out.source, 99);

    // prepare and reset drop a request not yet taken.
    voice->trigger (1.0f);
    voice->reset();
    EXPECT_FALSE (voice->takeRecording (out));
    voice->trigger (1.0f);
    voice->prepare (96000.0, 512);
    EXPECT_FALSE (voice->takeRecording (out));

    EXPECT_FALSE (voice->needsInput()) << "the recorder takes no signal through setInput";
    EXPECT_FALSE (voice->isSustaining());
}

} // namespace veldo

/*
 * Puts a voice, made by its machine id, through two groups of gtest checks on its rendered output.
 * The first compares a hit rendered into silence with the same hit rendered over a constant, then
 * cuts a ringing hit short. The second plays a full hit at each row of a table of rates and
 * parameter patterns. Both follow the order prepare, parameters if any, trigger, render.
 */
#include "support/VoiceChecks.h"

#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veldo::test
{

void expectRenderAddsAndResetSilences (const char* machineId, int blockSize)
{
    const auto n = (size_t) blockSize;
    auto voice = makeVoice (machineId);
    voice->prepare (48000.0, blockSize);
    voice->trigger (1.0f);
    std::vector<float> clean (n, 0.0f);
    voice->render (clean.data(), blockSize);

    // Preparing again must restart the voice exactly, because the two hits are compared sample by
    // sample.
    voice->prepare (48000.0, blockSize);
    voice->trigger (1.0f);
    std::vector<float> added (n, 0.25f);
    voice->render (added.data(), blockSize);
    // A voice that overwrote the buffer would give clean[i] alone and miss by 0.25.
    for (size_t i = 0; i < n; ++i)
        ASSERT_FLOAT_EQ (added[i], 0.25f + clean[i]) << "sample " << i;

    voice->trigger (1.0f);
    // These 100 samples only get the hit ringing and their values are not read, but blockSize must
    // be at least 100 for them to fit.
    voice->render (clean.data(), 100);
    voice->reset();
    EXPECT_FALSE (voice->isActive());
    std::vector<float> after (n, 0.0f);
    voice->render (after.data(), blockSize);
    EXPECT_EQ (peak (after), 0.0f);
}

void expectExtremeSettingsStayFiniteAndEnd (const char* machineId, double longestHitSeconds, float peakLimit,
    bool withLowRate)
{
    enum class Values
    {
        allZero,
        allOne,
        evenOne,
        oddOne
    };
    struct Setting
    {
        const char* what;
        double rate;
        Values values;
    };
    // 8 kHz puts the highest pitches below a period of two samples; 176.4 and
    // 192 kHz are the rates of an oversampling track.
    const Setting settings[] {
        { "all at 0", 48000.0, Values::allZero },
        { "all at 1", 48000.0, Values::allOne },
        { "even at 1, odd at 0", 48000.0, Values::evenOne },
        { "even at 0, odd at 1", 48000.0, Values::oddOne },
        { "even at 0, odd at 1", 44100.0, Values::oddOne },
        { "all at 0", 8000.0, Values::allZero },
        { "all at 1", 8000.0, Values::allOne },
        { "all at 0", 192000.0, Values::allZero },
        { "all at 1", 192000.0, Values::allOne },
        { "all at 0", 176400.0, Values::allZero },
        { "even at 1, odd at 0", 176400.0, Values::evenOne },
    };

    constexpr int blockSize = 256;
    for (const auto& s : settings)
    {
        if (s.rate < 44100.0 && !withLowRate)
            continue;
        auto voice = makeVoice (machineId);
        voice->prepare (s.rate, blockSize);
        for (int i = 0; i < 8; ++i)
        {
            const bool even = i % 2 == 0;
            const bool one = s.values == Values::allOne || (s.values == Values::evenOne && even)
                || (s.values == Values::oddOne && !even);
            voice->setParam (i, one ? 1.0f : 0.0f);
        }
        voice->trigger (1.0f);

        // The cap scales with the rate: 2 seconds at 48000 Hz allows 96000 samples. A voice still
        // active after it fails the last check below.
        const auto out = renderUntilSilent (*voice, (int) (longestHitSeconds * s.rate), blockSize);

        SCOPED_TRACE (testing::Message() << s.what << " at " << s.rate << " Hz");
        EXPECT_TRUE (allFinite (out));
        EXPECT_LT (peak (out), peakLimit);
        EXPECT_FALSE (voice->isActive()) << "the hit never ended";
    }
}

} // namespace veldo::test

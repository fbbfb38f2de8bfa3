#include "support/VoiceChecks.h"

#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veldo::test
{

void expectRenderAddsAndResetSilences (const char* machineId)
{
    auto voice = makeVoice (machineId);
    voice->prepare (48000.0, 512);
    voice->trigger (1.0f);
    std::vector<float> clean (512, 0.0f);
    voice->render (clean.data(), 512);

    voice->prepare (48000.0, 512);
    voice->trigger (1.0f);
    std::vector<float> added (512, 0.25f);
    voice->render (added.data(), 512);
    for (size_t i = 0; i < clean.size(); ++i)
        ASSERT_FLOAT_EQ (added[i], 0.25f + clean[i]) << "sample " << i;

    voice->reset();
    EXPECT_FALSE (voice->isActive());
    std::vector<float> after (256, 0.0f);
    voice->render (after.data(), 256);
    EXPECT_EQ (peak (after), 0.0f);
}

void expectExtremeSettingsStayFiniteAndEnd (const char* machineId, double longestHitSeconds)
{
    constexpr int blockSize = 256;
    for (const double rate : { 8000.0, 48000.0, 192000.0 })
        for (const float value : { 0.0f, 1.0f })
        {
            auto voice = makeVoice (machineId);
            voice->prepare (rate, blockSize);
            for (int i = 0; i < 8; ++i)
                voice->setParam (i, value);
            voice->trigger (1.0f);

            const int maxSamples = (int) (longestHitSeconds * rate);
            std::vector<float> out, block ((size_t) blockSize);
            while (voice->isActive() && (int) out.size() < maxSamples)
            {
                const int n = std::min (blockSize, maxSamples - (int) out.size());
                std::fill (block.begin(), block.end(), 0.0f);
                voice->render (block.data(), n);
                out.insert (out.end(), block.begin(), block.begin() + n);
            }

            SCOPED_TRACE (testing::Message() << "rate " << rate << ", all parameters at " << value);
            EXPECT_TRUE (allFinite (out));
            EXPECT_LT (peak (out), 4.0f);
            EXPECT_LT ((double) out.size(), longestHitSeconds * rate) << "the hit never ended";
        }
}

} // namespace veldo::test

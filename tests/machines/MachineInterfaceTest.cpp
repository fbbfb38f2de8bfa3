/*
 * Checks the contract that voices share through the Machine interface. A stub voice that overrides
 * only the basics shows what the remaining methods answer by default and how storeParam treats bad
 * indices and values. The last test then takes the real voices from the catalogue and checks that
 * they are silent until triggered and mix into the caller's buffer.
 */
#include "machines/MachineCatalogue.h"
#include "support/RenderHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace veldo;

namespace
{
// A voice that keeps every default of the interface.
class DefaultsVoice final : public Machine
{
public:
    void prepare (double, int) override { }
    void reset() override { }
    void trigger (float) override { }
    void render (float*, int) override { }
    bool isActive() const override { return false; }
    MachineInfo getInfo() const override { return {}; }
    // The 3 is the array's length, the bound that keeps storeParam from writing past params.
    void setParam (int index, float value) override { storeParam (params, 3, index, value); }
    // Starts at 0.25, which neither clamping limit can produce, so an untouched entry is
    // distinguishable from a stored one.
    float params[3] { 0.25f, 0.25f, 0.25f };
};
} // namespace

TEST (MachineInterface, DefaultsAnswerNoInputNoSustainNoPositionNoRequest)
{
    DefaultsVoice v;
    EXPECT_FALSE (v.needsInput());
    EXPECT_FALSE (v.followsSourceTrigger());
    EXPECT_FALSE (v.isSustaining());
    EXPECT_EQ (v.playPosition(), -1.0f);

    // Filled with recognisable values first, to show that a refusal leaves the caller's request
    // unchanged.
    RecordRequest request;
    request.source = 7;
    request.lengthSeconds = 3.0;
    EXPECT_FALSE (v.takeRecording (request));
    EXPECT_EQ (request.source, 7);
    EXPECT_EQ (request.lengthSeconds, 3.0);
}

TEST (MachineInterface, SetParamClampsAndIgnoresOtherIndices)
{
    DefaultsVoice v;
    v.setParam (-1, 0.9f);
    // Index 3 is the first one past the end.
    v.setParam (3, 0.9f);
    EXPECT_EQ (v.params[0], 0.25f);
    EXPECT_EQ (v.params[2], 0.25f);
    v.setParam (0, 1.7f);
    v.setParam (1, -0.2f);
    // NaN fails both comparisons of an ordinary clamp and would pass through it, so it needs its
    // own handling; it is stored as 0.
    v.setParam (2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (v.params[0], 1.0f);
    EXPECT_EQ (v.params[1], 0.0f);
    EXPECT_EQ (v.params[2], 0.0f);
}

TEST (MachineInterface, EveryFactoryVoiceStartsSilentAndAddsIntoTheBuffer)
{
    for (int i = 0; i < machineCount(); ++i)
    {
        auto voice = test::makeVoice (i);
        EXPECT_FALSE (voice->isActive()) << machineId (i);
        voice->prepare (48000.0, 256);
        EXPECT_FALSE (voice->isActive()) << machineId (i);

        // Prefilled with 0.5 because a voice that overwrote the buffer with silence would leave 0,
        // which a zeroed buffer could not reveal.
        std::vector<float> buffer (256, 0.5f);
        voice->render (buffer.data(), (int) buffer.size());
        for (float s : buffer)
            ASSERT_EQ (s, 0.5f) << machineId (i) << ": an untriggered voice adds nothing";

        // Eight pushes per hit, whatever the machine's own count.
        for (int p = 0; p < 8; ++p)
            voice->setParam (p, 0.5f);
        // One index below and one above the eight slots; the voice has to tolerate both.
        voice->setParam (-1, 0.5f);
        voice->setParam (8, 0.5f);
    }
}

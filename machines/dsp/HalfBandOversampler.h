#pragma once

#include <vector>

namespace veldo
{

/** One-channel 4x oversampling in two half-band equiripple FIR stages, the
    design juce::dsp::Oversampling<float> builds for (1 channel, 2 stages,
    filterHalfBandFIREquiripple, not maximum quality, no integer latency):
    the same coefficients and the same sums in the same order, so that its
    output equals that class's sample for sample.

    What differs is the structure. Each stage keeps its past input in a linear
    history in front of the block instead of shifting a state line by two
    samples for every output, computes only the outputs it keeps (the zero
    taps of the half-band filters are never touched) and sums each tap over
    the whole block in one pass, which the compiler vectorises.

    prepare allocates; everything else is real-time safe. */
class HalfBandOversampler
{
public:
    /** Designs both stages and sizes every buffer for up to maxSamples
        host-rate samples per call (at least 1), then resets. */
    void prepare (int maxSamples);

    /** Clears all filter history. */
    void reset() noexcept;

    /** Largest block of the last prepare. */
    int getMaxSamples() const noexcept { return maxSamples; }

    /** The 4x buffer: processUp fills it, processDown reads it. Null before prepare. */
    float* getUpsampledBuffer() noexcept { return stages[1].output.empty() ? nullptr : stages[1].output.data(); }

    /** Up-samples numSamples (at most the prepared maximum) host-rate samples
        into the 4x buffer and returns it. */
    float* processUp (const float* input, int numSamples) noexcept;

    /** Down-samples the first 4 x numSamples samples of the 4x buffer into
        numSamples host-rate samples of output. */
    void processDown (float* output, int numSamples) noexcept;

private:
    /** One 2x stage: its up filter (n inputs to 2n outputs into output) and its
        down filter (2n samples of output to n samples elsewhere). */
    struct Stage
    {
        void design (float transitionUp, float stopbandDbUp, float transitionDown, float stopbandDbDown, int maxInput);
        void reset() noexcept;
        void up (const float* in, int n) noexcept;
        void down (float* out, int n) noexcept;

        // Up filter: order upLength - 1; the taps 0, 2, .. below the centre, then the centre.
        int upLength = 0;
        std::vector<float> upTaps;
        std::vector<int> upFrom, upTo; // the history offsets each tap pair reads
        float upCentre = 0.0f;
        int upHistoryLength = 0; // past inputs each output reaches back to
        std::vector<float> upHistory; // upHistoryLength past inputs (doubled), then the block
        std::vector<float> upSums;

        // Down filter: the even input samples through the outer taps, the odd
        // ones delayed through the centre tap.
        int downLength = 0;
        std::vector<float> downTaps;
        std::vector<int> downFrom, downTo;
        float downCentre = 0.0f;
        int downEvenHistoryLength = 0;
        int downOddDelay = 0;
        std::vector<float> downEven, downOdd;

        std::vector<float> output; // 2x the stage's input
    };

    Stage stages[2];
    int maxSamples = 0;
};

} // namespace veldo

#pragma once

#include "machines/Machine.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace veldo::test
{

/** One offline hit of a machine voice. */
struct RenderSpec
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    int numSamples = 48000;
    float velocity = 1.0f;
    std::vector<std::pair<int, float>> params; ///< (index, normalised value) set before the hit
};

/** Creates a voice through its catalogue row's factory (by index or id). */
std::unique_ptr<Machine> makeVoice (int machineIndex);
std::unique_ptr<Machine> makeVoice (const char* machineId);

/** Renders numSamples of an already triggered voice into a zeroed buffer, block by block. */
std::vector<float> renderVoice (Machine& voice, int numSamples, int blockSize = 256);

/** Renders a triggered voice block by block until it falls inactive or
    maxSamples have been rendered; the output stops on the last block. */
std::vector<float> renderUntilSilent (Machine& voice, int maxSamples, int blockSize = 256);

/** Creates, prepares, sets params, triggers and renders one hit into a zeroed buffer. */
std::vector<float> renderHit (int machineIndex, const RenderSpec& spec = {});
std::vector<float> renderHit (const char* machineId, const RenderSpec& spec = {});
/** Prepares, sets params, triggers and renders one hit of the given voice. */
std::vector<float> renderHit (Machine& voice, const RenderSpec& spec);

// Measures over a rendered buffer.
float peak (const std::vector<float>& x, int begin = 0, int end = -1);
float rms (const std::vector<float>& x, int begin = 0, int end = -1);
/** First sample whose magnitude exceeds threshold; -1 when none. */
int firstOnset (const std::vector<float>& x, float threshold = 1.0e-4f);
/** Last sample whose magnitude exceeds threshold; -1 when none. */
int lastAbove (const std::vector<float>& x, float threshold = 1.0e-4f);
/** Frequency in Hz of the strongest FFT bin above minHz over the first 2^order samples. */
double spectrumPeakHz (const std::vector<float>& x, double sampleRate, double minHz = 20.0, int fftOrder = 14, int begin = 0);
/** Goertzel magnitude (0..1 for a full-scale sine) of frequency hz over [begin, end). */
double magnitudeAt (const std::vector<float>& x, double sampleRate, double hz, int begin = 0, int end = -1);
/** Spectral centroid in Hz over the first 2^order samples. */
double spectralCentroid (const std::vector<float>& x, double sampleRate, int fftOrder = 14, int begin = 0);
/** True when every sample is finite. */
bool allFinite (const std::vector<float>& x);

} // namespace veldo::test

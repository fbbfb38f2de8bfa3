#include "RecorderMachine.h"

#include <cmath>

namespace veldo
{
namespace
{

constexpr int kMainLevel = 0, kMainBalance = 1, kInputLevel = 2, kInputBalance = 3, kSource = 4, kDestination = 5, kLength = 6, kRate = 7;

/** The OFF position at the bottom of a Decibel descriptor: below 1/254. */
constexpr float kOffBelow = 1.0f / 254.0f;

} // namespace

MachineInfo rmRecInfo()
{
    MachineInfo info;
    clearMachineInfo (info);
    // The main signal is taken at 0 dB by default; the audio input starts OFF.
    addParam (info, makeParam ("mlev", "Main Level", "MAIN", 0.5f, ParamUnit::Decibel, -24.0f, 24.0f));
    addParam (info, makeParam ("mbal", "Main Balance", "MPAN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    addParam (info, makeParam ("ilev", "Input Level", "IN", 0.0f, ParamUnit::Decibel, -24.0f, 24.0f));
    addParam (info, makeParam ("ibal", "Input Balance", "IPAN", 0.5f, ParamUnit::Percent, -100.0f, 100.0f));
    // Slot 0 of the source is the main mix, slot 0 of the destination the next track.
    addParam (info, makeParam ("src", "Source", "SRC", 0.0f, ParamUnit::TrackOrMain, 0.0f, 16.0f, Curve::linear, 16));
    addParam (info, makeParam ("dest", "Destination", "DEST", 0.0f, ParamUnit::TrackOrNext, 0.0f, 16.0f, Curve::linear, 16));
    addParam (info, makeParam ("len", "Length", "LEN", 0.5f, ParamUnit::StepCount, 0.0f, 32.0f, Curve::linear, 128));
    // The divisor runs downward so that the top, the default, is the full rate.
    addParam (info, makeParam ("rate", "Rate", "RATE", 1.0f, ParamUnit::Division, 8.0f, 1.0f, Curve::linear, 7));
    return info;
}

std::unique_ptr<Machine> createRmRec()
{
    return std::make_unique<RmRec>();
}

RmRec::RmRec() noexcept
{
    const auto info = rmRecInfo();
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = info.params[i].defaultValue;
}

void RmRec::prepare (double, int)
{
    pending = false;
}

void RmRec::reset()
{
    pending = false;
}

void RmRec::setTempo (double bpm)
{
    if (bpm > 0.0)
        tempo = bpm;
}

void RmRec::trigger (float)
{
    const auto info = rmRecInfo();
    const auto value = [this, &info] (int i)
    { return paramToValue (info.params[(size_t) i], params[(size_t) i]); };

    // A level in dB (OFF at the bottom) and a balance -1..1 give the two
    // channel gains, both 0.5 at 0 dB and the centre.
    const auto setGains = [&] (int levelIndex, int balanceIndex, float& left, float& right)
    {
        float g = params[(size_t) levelIndex] < kOffBelow ? 0.0f : std::pow (10.0f, value (levelIndex) / 20.0f);
        g *= 0.5f;
        const float b = value (balanceIndex) * 0.01f;
        left = (1.0f - b) * g;
        right = (1.0f + b) * g;
    };

    request = RecordRequest {};
    setGains (kMainLevel, kMainBalance, request.mainGainL, request.mainGainR);
    setGains (kInputLevel, kInputBalance, request.inputGainL, request.inputGainR);

    // Slot 0 of either choice is -1: the main mix, or the next track.
    request.source = roundHalfAway ((double) value (kSource)) - 1;
    request.destination = roundHalfAway ((double) value (kDestination)) - 1;

    // One step is a sixteenth note: 15 / tempo seconds.
    request.lengthSeconds = (double) value (kLength) * 15.0 / tempo;
    request.rateDivisor = roundHalfAway ((double) value (kRate));
    pending = true;
}

bool RmRec::takeRecording (RecordRequest& out)
{
    if (!pending)
        return false;
    out = request;
    pending = false;
    return true;
}

} // namespace veldo

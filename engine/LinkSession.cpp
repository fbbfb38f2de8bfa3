// The Ableton Link session wrapper and the pure half of the processor's Link
// glue. The library is reached only here, through one backend class; the
// wrapper's own rules (kept rate and block size, one enable per change, the
// tempo range, the capture time) sit above it so that they run the same over
// a fake.

#include "engine/LinkSession.h"

#include <juce_core/juce_core.h>

#if !defined(LINK_PLATFORM_WINDOWS) && !defined(LINK_PLATFORM_MACOSX) && !defined(LINK_PLATFORM_LINUX)
#if JUCE_WINDOWS
#define LINK_PLATFORM_WINDOWS 1
#elif JUCE_MAC
#define LINK_PLATFORM_MACOSX 1
#else
#define LINK_PLATFORM_LINUX 1
#endif
#endif

#include <ableton/Link.hpp>

#include <chrono>

namespace veldo
{

namespace
{
/** The program's session: one Ableton Link object, polled, never called back. */
class AbletonLinkBackend final : public LinkSessionBackend
{
public:
    void enable (bool on) override { link.enable (on); }

    int numPeers() const override { return (int) link.numPeers(); }

    std::int64_t clockMicros() const noexcept override { return link.clock().micros().count(); }

    void setTempoAt (double bpm, std::int64_t atMicros) override
    {
        auto state = link.captureAppSessionState();
        state.setTempo (bpm, std::chrono::microseconds (atMicros));
        link.commitAppSessionState (state);
    }

    double tempo() const override { return link.captureAppSessionState().tempo(); }

    LinkPosition captureAudio (std::int64_t atMicros, double quantum) noexcept override
    {
        const auto state = link.captureAudioSessionState();
        return { true, state.tempo(), state.beatAtTime (std::chrono::microseconds (atMicros), quantum) };
    }

private:
    // The library's own platform clock: the performance counter on Windows,
    // CLOCK_MONOTONIC_RAW on Linux.
    ableton::Link link { LinkSession::initialTempo };
};
} // namespace

//==============================================================================
LinkSession::LinkSession() : LinkSession (std::make_unique<AbletonLinkBackend>()) { }

LinkSession::LinkSession (std::unique_ptr<LinkSessionBackend> sessionToUse) : session (std::move (sessionToUse))
{
    jassert (session != nullptr);
}

LinkSession::~LinkSession() = default;

void LinkSession::prepare (double newSampleRate, int newBlockSize)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    if (newBlockSize > 0)
        blockSize = newBlockSize;
}

void LinkSession::setEnabled (bool on)
{
    if (enabled.exchange (on) == on)
        return;

    session->enable (on);
}

int LinkSession::numPeers() const
{
    return session->numPeers();
}

void LinkSession::setTempo (double bpm)
{
    if (!std::isfinite (bpm))
        return;

    session->setTempoAt (std::clamp (bpm, minTempo, maxTempo), session->clockMicros());
}

double LinkSession::tempo() const
{
    return session->tempo();
}

LinkPosition LinkSession::capture() noexcept
{
    // The block computed now is heard once the one playing has run out, one
    // block from now at the prepared size.
    const auto ahead = (std::int64_t) (blockSize * 1.0e6 / sampleRate);
    auto position = session->captureAudio (session->clockMicros() + ahead, quantum);
    position.valid = std::isfinite (position.tempo) && position.tempo > 0.0 && std::isfinite (position.beat);
    return position;
}

//==============================================================================
double exchangeLinkTempo (LinkSession& session, int& graceTicks, double& lastSyncedBpm, double bpm)
{
    if (!std::isfinite (bpm))
        return 0.0;

    if (graceTicks > 0)
    {
        --graceTicks;

        if (session.numPeers() <= 0)
        {
            // Alone: keep following the local tempo until the grace runs out,
            // then give it to the session.
            lastSyncedBpm = bpm;

            if (graceTicks == 0)
                session.setTempo (bpm);

            return 0.0;
        }

        graceTicks = 0;
    }

    // A local change wins in the tick in which it is seen.
    if (std::abs (bpm - lastSyncedBpm) > linkTempoTolerance)
    {
        session.setTempo (bpm);
        lastSyncedBpm = bpm;
        return 0.0;
    }

    const double sessionTempo = session.tempo();
    if (!(sessionTempo > 0.0) || !std::isfinite (sessionTempo))
        return 0.0;

    // Compared after the clamp: a session faster than "seq_bpm" can go would
    // otherwise be applied again at every tick.
    const double target = std::clamp (sessionTempo, linkAdoptMinTempo, linkAdoptMaxTempo);
    if (std::abs (target - bpm) <= linkTempoTolerance)
        return 0.0;

    lastSyncedBpm = target;
    return target;
}

} // namespace veldo

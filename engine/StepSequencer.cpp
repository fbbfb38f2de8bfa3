// Design note. The sequencer lives on two timelines: the block timeline of the
// audio thread (sample offsets) and a position in sixteenth steps, which either
// the host supplies or the sequencer advances itself. Every pattern the
// sequencer plays has an origin (the position of its step 0) and a start (the
// position where it began to play); each track derives its own counter n from
// them at its speed factor, so a track step has a grid position n / f + origin,
// and its hits sit at that grid position moved by micro-timing, swing and
// ratchet repeats. A block produces the hits that fall in [blockStart,
// blockEnd), both less the tolerance, so consecutive blocks never produce a hit
// twice nor lose one, whatever their size.
//
// Snapshots move message thread -> mailbox -> current -> previous -> recycle
// slot -> freed by the service side. The audio thread takes a snapshot from a
// mailbox only while a recycle slot is left for every snapshot it may then have
// to hand back, so it never frees memory; a pattern change simply waits a block
// when the service side falls behind. It reads a queued snapshot in place
// before deciding to switch, announcing it through a hazard pointer that the
// message thread respects before it frees a snapshot it took out of the
// "next" mailbox.
#include "StepSequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

namespace veldo
{

namespace
{
constexpr double kTol = StepSequencer::kTolerance;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Positions are kept within this many steps of 0 (about 6000 years at 300 BPM)
// so that every counter derived from them fits an int64 with room to spare.
constexpr double kMaxPosition = 4.0e12;

// Counters around a block that can still put a hit into it: micro-timing moves
// a hit up to 23/24 of a track step either way, swing up to 1/4 later and the
// last ratchet repeat 7/8 later, so a hit can land up to 2.08 track steps after
// its counter and 0.96 before it.
constexpr int64_t kCountersBefore = 3;
constexpr int64_t kCountersAfter = 1;

// Bounds on the work of one block, reached only with absurd host tempos.
constexpr int64_t kMaxCountersPerBlock = 4096;
constexpr int kMaxPassesPerBlock = 4096;

constexpr float kRatchetDecay = 0.85f;
constexpr float kAccentGain = 1.35f;

int eventCapacity (double sampleRate, int blockSize) noexcept
{
    // One thirty-second note at 300 BPM, in samples.
    const int shortest = std::max ((int) (sampleRate * 60.0 / 300.0 * 0.25 * 0.5), 1);
    return (std::max (blockSize, 0) / shortest) * 128 + 272;
}

double clampPosition (double position) noexcept
{
    return std::clamp (position, -kMaxPosition, kMaxPosition);
}

int64_t floorDiv (int64_t n, int64_t d) noexcept
{
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

int64_t positiveMod (int64_t n, int64_t d) noexcept
{
    return ((n % d) + d) % d;
}

SongRowOverrides sanitised (const SongRowOverrides* given) noexcept
{
    SongRowOverrides o;
    if (given != nullptr)
        o = *given;
    if (!std::isfinite (o.startPosition) || o.startPosition < 0.0)
        o.startPosition = -1.0;
    else
        o.startPosition = std::min (o.startPosition, kMaxPosition);
    return o;
}
} // namespace

//==============================================================================
StepSequencer::StepSequencer()
    : current (new PatternSnapshot())
{
    eventList.resize ((size_t) eventCapacity (sampleRate, 0));
}

StepSequencer::~StepSequencer()
{
    delete nowMailbox.exchange (nullptr);
    delete nextMailbox.exchange (nullptr);
    freeRecycled();
    delete previous;
    delete current;
}

bool StepSequencer::prepare (double newSampleRate, int blockSize)
{
    const bool wasRunning = running.load();
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    eventList.assign ((size_t) eventCapacity (sampleRate, blockSize), SeqEvent {});
    reset();
    return wasRunning;
}

void StepSequencer::reset()
{
    // Audio stopped: the pattern of a finished switch can be freed right here.
    delete previous;
    previous = nullptr;
    pendingStart.store (false);
    position.store (0.0);
    numEvents = 0;
    currentOrigin = 0.0;
    currentStart = 0.0;
    firstPass = false;
    lastConditionResult.fill (false);
    running.store (false);
    publishedOrigin.store (0.0);
}

//==============================================================================
// Message thread

PatternSnapshot* StepSequencer::buildSnapshot (const Pattern& pattern, int index, bool restart, const SongRowOverrides* overrides)
{
    auto* snapshot = new (std::nothrow) PatternSnapshot;
    if (snapshot == nullptr)
        return nullptr;

    snapshot->pattern = pattern;
    snapshot->index = index;
    snapshot->restart = restart;
    snapshot->overrides = sanitised (overrides);
    if (++lastSerial == 0)
        lastSerial = 1; // 0 stays the empty snapshot's
    snapshot->serial = lastSerial;
    return snapshot;
}

void StepSequencer::keepPublishedCopy (uint32_t serial, std::unique_ptr<Pattern> pattern)
{
    // A copy is still needed while its snapshot may be (or become) current:
    // the one the audio thread reports, and the last two handed to each
    // mailbox (the older one may be in the audio thread's hands, taken but not
    // yet reported). That is at most five, so one of the six is always free.
    const uint32_t playingSerial = currentSerial.load();
    const auto stillNeeded = [&] (uint32_t s)
    {
        return s == playingSerial || s == lastNowSerial || s == earlierNowSerial || s == lastNextSerial || s == earlierNextSerial;
    };

    PublishedCopy* slot = nullptr;
    for (auto& copy : publishedCopies)
    {
        if (copy.pattern == nullptr)
        {
            slot = &copy;
            break;
        }
        if (!stillNeeded (copy.serial) && (slot == nullptr || copy.serial < slot->serial))
            slot = &copy;
    }

    jassert (slot != nullptr);
    if (slot == nullptr)
        return;
    slot->serial = serial;
    slot->pattern = std::move (pattern);
}

void StepSequencer::setPatternNow (std::unique_ptr<Pattern> pattern, int index, bool restart, const SongRowOverrides* overrides)
{
    if (pattern == nullptr)
        return;

    auto* snapshot = buildSnapshot (*pattern, index, restart, overrides);
    if (snapshot == nullptr)
        return;

    keepPublishedCopy (snapshot->serial, std::move (pattern));
    earlierNowSerial = lastNowSerial;
    lastNowSerial = snapshot->serial;

    // The audio thread never reads a "now" snapshot before it owns it, so a
    // displaced one can be freed at once.
    delete nowMailbox.exchange (snapshot, std::memory_order_acq_rel);
}

double StepSequencer::queuedPreRoll (const Pattern& pattern, const SongRowOverrides& overrides) noexcept
{
    // The first step a track plays at the switch: the counter at the pattern's
    // step offset, through the track's direction.
    double preRoll = 0.0;
    for (int t = 0; t < kPatternTrackCount; ++t)
    {
        const auto& track = pattern.tracks[(size_t) t];
        const double f = trackSpeedMultiplier (track.speed);
        const auto firstCounter = (int64_t) std::ceil ((double) overrides.stepOffset * f - kTol);
        const int index = directionIndex ((int) track.direction, firstCounter, clampedLength (track), t);
        const Step& step = track.steps[(size_t) index];
        if (step.on != 0 && step.micro < 0)
            preRoll = std::max (preRoll, (double) -step.micro / 24.0 / f);
    }
    return preRoll;
}

void StepSequencer::retireQueued (PatternSnapshot* snapshot) noexcept
{
    if (snapshot == nullptr)
        return;
    // The audio thread may be reading it where it sat a moment ago; its read
    // is a handful of instructions.
    while (queuedHazard.load() == snapshot)
        std::this_thread::yield();
    delete snapshot;
}

bool StepSequencer::queuePattern (std::unique_ptr<Pattern> pattern, int index, const SongRowOverrides* overrides)
{
    if (pattern == nullptr)
        return false;

    auto* snapshot = buildSnapshot (*pattern, index, true, overrides);
    if (snapshot == nullptr)
    {
        auto* displaced = nextMailbox.exchange (nullptr);
        retireQueued (displaced);
        return displaced != nullptr;
    }

    snapshot->preRoll = queuedPreRoll (snapshot->pattern, snapshot->overrides);
    keepPublishedCopy (snapshot->serial, std::move (pattern));
    earlierNextSerial = lastNextSerial;
    lastNextSerial = snapshot->serial;

    auto* displaced = nextMailbox.exchange (snapshot);
    retireQueued (displaced);
    return displaced != nullptr;
}

bool StepSequencer::cancelQueued()
{
    auto* displaced = nextMailbox.exchange (nullptr);
    retireQueued (displaced);
    return displaced != nullptr;
}

int StepSequencer::freeSlotCount() const noexcept
{
    int count = 0;
    for (const auto& slot : recycleSlots)
        if (slot.load (std::memory_order_acquire) == nullptr)
            ++count;
    return count;
}

void StepSequencer::copyCurrentPattern (Pattern* out) const
{
    if (out == nullptr)
        return;

    const uint32_t serial = nowMailbox.load() != nullptr ? lastNowSerial : currentSerial.load();
    for (const auto& copy : publishedCopies)
    {
        if (copy.pattern != nullptr && copy.serial == serial)
        {
            *out = *copy.pattern;
            return;
        }
    }
    constructPatternTracks (out->tracks.data(), kPatternTrackCount);
}

//==============================================================================
// Service thread

void StepSequencer::freeRecycled()
{
    for (auto& slot : recycleSlots)
        delete slot.exchange (nullptr, std::memory_order_acq_rel);
}

//==============================================================================
// Audio thread: hand-over

bool StepSequencer::canTakeSnapshot() const noexcept
{
    // Taking a snapshot hands back at most one more than is already reserved
    // for the previous snapshot: the current one now, or the current one later
    // when it becomes the previous. The service side only ever frees slots.
    return freeSlotCount() - (previous != nullptr ? 1 : 0) >= 1;
}

void StepSequencer::recycle (PatternSnapshot* snapshot) noexcept
{
    if (snapshot == nullptr)
        return;
    for (auto& slot : recycleSlots)
    {
        if (slot.load (std::memory_order_relaxed) == nullptr)
        {
            slot.store (snapshot, std::memory_order_release);
            return;
        }
    }
    // Unreachable: canTakeSnapshot keeps a slot for every snapshot held. Should
    // it happen the snapshot is left unfreed rather than freed here.
    jassertfalse;
}

void StepSequencer::recycleCurrent() noexcept
{
    recycle (previous);
    previous = nullptr;
    pendingStart.store (false);
}

void StepSequencer::makeCurrent (PatternSnapshot* snapshot) noexcept
{
    current = snapshot;
    currentIndex.store (snapshot->index);
    currentSerial.store (snapshot->serial);
}

void StepSequencer::reanchor() noexcept
{
    currentStart = 0.0;
    firstPass = false;
    currentOrigin = -(double) current->overrides.stepOffset;
}

void StepSequencer::takeNowSnapshot() noexcept
{
    if (nowMailbox.load (std::memory_order_acquire) == nullptr || !canTakeSnapshot())
        return;

    auto* s = nowMailbox.exchange (nullptr, std::memory_order_acq_rel);
    if (s == nullptr)
        return;

    // An edited copy of a pattern that no longer plays.
    const int playingIndex = currentIndex.load (std::memory_order_relaxed);
    if (!s->restart && s->index >= 0 && playingIndex >= 0 && s->index != playingIndex)
    {
        recycle (s);
        return;
    }

    // A new pattern during a switch keeps the grid of the pattern that was
    // still heard, not the start of the one waiting to come in.
    if (s->restart && previous != nullptr)
    {
        currentOrigin = previousOrigin;
        currentStart = previousStart;
        recycleCurrent();
    }

    recycle (current);
    makeCurrent (s);

    if (s->restart)
    {
        if (s->overrides.startPosition >= 0.0)
            currentStart = s->overrides.startPosition;
        firstPass = false;
        currentOrigin = currentStart - (double) s->overrides.stepOffset;
    }
}

PatternSnapshot* StepSequencer::peekQueued() noexcept
{
    // Hazard pointer: announce the snapshot, then check it is still in the
    // mailbox. From then on the message thread waits before freeing it.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        auto* q = nextMailbox.load();
        if (q == nullptr)
            break;
        queuedHazard.store (q);
        if (nextMailbox.load() == q)
            return q;
    }
    queuedHazard.store (nullptr);
    return nullptr;
}

void StepSequencer::takeQueuedSnapshot (double blockStart, double blockEnd) noexcept
{
    if (nextMailbox.load (std::memory_order_acquire) == nullptr)
        return;

    // While the previous pattern has not reached its switch position the
    // switch is still under way. Once it has, only its late hits remain, and
    // a queued pattern that is due cuts them short rather than wait for them
    // (a pattern shorter than its predecessor's ring-out would otherwise play
    // extra passes).
    if (previous != nullptr && previousSwitch - kTol > blockStart)
        return;

    PatternSnapshot* q = peekQueued();
    if (q == nullptr)
        return;

    const double w = q->overrides.startPosition >= 0.0 ? q->overrides.startPosition : nextBarBoundary (blockStart);
    if (blockEnd - kTol > w - q->preRoll && canTakeSnapshot())
    {
        PatternSnapshot* expected = q;
        if (nextMailbox.compare_exchange_strong (expected, nullptr))
        {
            queuedHazard.store (nullptr);
            if (previous != nullptr)
                recycleCurrent();

            previous = current;
            previousOrigin = currentOrigin;
            previousStart = currentStart;
            previousSwitch = w;
            previousTailEnd = w + patternOverhang (*previous);

            makeCurrent (q);
            currentStart = w;
            firstPass = true;
            currentOrigin = w - (double) q->overrides.stepOffset;
            pendingStart.store (true);
            switchCounter.fetch_add (1);
            return;
        }
    }
    queuedHazard.store (nullptr);
}

//==============================================================================
// Audio thread: the block

int StepSequencer::processBlock (juce::AudioPlayHead* playHead, int numSamples, bool enabled, double bpm, double swing)
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> hostPosition;
    if (playHead != nullptr)
        hostPosition = playHead->getPosition();
    return processBlock (hostPosition, numSamples, enabled, bpm, swing);
}

int StepSequencer::processBlock (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostPosition, int numSamples, bool enabled, double bpm, double swing)
{
    numEvents = 0;
    takeNowSnapshot();

    if (numSamples < 1)
        return 0;

    // Transport: the host's position, play state and tempo when it gives them.
    double tempoBpm = std::clamp (std::isfinite (bpm) ? bpm : 120.0, 20.0, 300.0);
    const double swingAmount = std::isfinite (swing) ? swing : 50.0;
    double pos = position.load (std::memory_order_relaxed);
    bool hostTempo = false, positionFromHost = false, fromHost = false, isPlaying = false;
    int64_t hostTime = 0;

    if (hostPosition.hasValue())
    {
        const auto& info = *hostPosition;
        if (const auto ns = info.getHostTimeNs())
            hostTime = (int64_t) std::min<uint64_t> (*ns, (uint64_t) std::numeric_limits<int64_t>::max());

        // A position that is not a number, or absurdly far away, counts as
        // not given.
        const auto ppq = info.getPpqPosition();
        const bool ppqUsable = ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) * 4.0 <= kMaxPosition;

        fromHost = ppqUsable || info.getIsPlaying();
        isPlaying = info.getIsPlaying();
        if (const auto hostBpm = info.getBpm(); hostBpm.hasValue() && std::isfinite (*hostBpm))
        {
            tempoBpm = *hostBpm;
            hostTempo = true;
        }
        if (isPlaying && ppqUsable)
        {
            pos = *ppq * 4.0;
            positionFromHost = true;
        }
    }
    hostTransport.store (fromHost);
    if (!fromHost)
        isPlaying = playing.load();
    blockHostTime = hostTime;

    const bool wasRunning = running.load (std::memory_order_relaxed);
    int64_t scheduled = scheduledStart.load();
    const auto dropSchedule = [this, &scheduled]
    {
        // Only the schedule that was read: one set meanwhile stays.
        scheduledStart.compare_exchange_strong (scheduled, 0);
    };

    if (isPlaying && wasRunning && scheduled != 0)
        dropSchedule();

    // Scheduled start of the own transport, on the host clock.
    bool startedThisBlock = false;
    double startDelay = 0.0; // samples from the block start to the start
    if (enabled && isPlaying && !wasRunning && !fromHost && scheduled != 0)
    {
        if (hostTime != 0)
        {
            const double d = ((double) scheduled - (double) hostTime) * sampleRate * 1.0e-9;
            if (d >= -sampleRate && d <= 2.0 * sampleRate)
            {
                if (d < (double) numSamples)
                {
                    dropSchedule();
                    startedThisBlock = true;
                    startDelay = d;
                    pos = -d * (tempoBpm / 60.0 * 4.0 / sampleRate);
                }
                else
                {
                    isPlaying = false; // not yet: stay stopped, keep the schedule
                }
            }
            else
            {
                dropSchedule();
            }
        }
        else
        {
            dropSchedule();
        }
    }

    // Tempo: the host's, else the song row's, else the own.
    running.store (isPlaying);
    if (clearOverrideRequest.exchange (false))
        songTempoOverride = 0.0;
    if (isPlaying && current->overrides.bpm > 0 && pos >= currentStart - kTol)
        songTempoOverride = (double) current->overrides.bpm;
    publishedTempoOverride.store (songTempoOverride);
    if (!hostTempo && songTempoOverride > 0.0)
        tempoBpm = std::clamp (songTempoOverride, 20.0, 300.0);
    tempo.store (tempoBpm);

    if (!enabled || !isPlaying)
    {
        if (!positionFromHost)
            pos = 0.0;
        position.store (clampPosition (pos));
        recycleCurrent();

        // Stopped: a queued pattern takes over at once.
        PatternSnapshot* q = nullptr;
        if (nextMailbox.load (std::memory_order_acquire) != nullptr && canTakeSnapshot())
            q = nextMailbox.exchange (nullptr);
        if (q != nullptr)
        {
            recycle (current);
            makeCurrent (q);
            switchCounter.fetch_add (1);
        }
        currentStart = 0.0;
        firstPass = false;
        currentOrigin = -(double) current->overrides.stepOffset;
        publishedOrigin.store (currentOrigin);
        publishedStart.store (currentStart);
        return 0;
    }

    const double s = tempoBpm / 60.0 * 4.0 / sampleRate; // steps per sample
    if (!(s > 0.0))
    {
        position.store (clampPosition (pos));
        return 0;
    }
    if (startedThisBlock)
        pos = -startDelay * s; // the final tempo puts step 0 on the scheduled sample

    const double p0 = clampPosition (pos);
    const double p1 = clampPosition ((double) numSamples * s + p0);
    position.store (p1);

    // Backward jumps before the playing pattern's start re-anchor it at 0.
    if (previous != nullptr)
    {
        if (previousStart - kTol > p0)
        {
            recycleCurrent();
            reanchor();
        }
    }
    else if (currentStart - kTol > p0)
    {
        reanchor();
    }

    if (previous != nullptr && p0 >= previousTailEnd - kTol)
        recycleCurrent();

    takeQueuedSnapshot (p0, p1);

    if (current->overrides.endCode != 0 && p0 >= currentStart - kTol && !fromHost)
        playing.store (false);

    const bool fillOn = fill.load (std::memory_order_relaxed);
    if (previous != nullptr)
        generate (*previous, { previousOrigin, p0, p1, s, -kInfinity, previousSwitch }, numSamples, swingAmount, fillOn);

    double lowerBound = startedThisBlock ? 0.0 : -kInfinity;
    const bool anchoredAtZero = previous == nullptr && currentStart == 0.0 && currentOrigin == 0.0;
    lowerBound = std::max (lowerBound, anchoredAtZero ? -kInfinity : currentStart);
    generate (*current, { currentOrigin, p0, p1, s, lowerBound, kInfinity }, numSamples, swingAmount, fillOn);

    countPasses (p0, p1);

    const bool stillPending = previous != nullptr && previousSwitch - kTol > p1;
    pendingStart.store (stillPending);
    publishedStart.store (currentStart);
    publishedOrigin.store (stillPending ? previousOrigin : currentOrigin);

    sortEvents();
    return numEvents;
}

void StepSequencer::generate (const PatternSnapshot& snapshot, const BlockWindow& window, int numSamples, double swing, bool fillOn) noexcept
{
    static constexpr int conditionA[9] { 1, 2, 1, 2, 3, 1, 2, 3, 4 };
    static constexpr int conditionB[9] { 2, 2, 3, 3, 3, 4, 4, 4, 4 };

    const double swingDelay = (std::clamp (swing, 50.0, 75.0) - 50.0) / 50.0 * 0.5; // track steps
    const double hitLow = window.blockStart - kTol;
    const double hitHigh = window.blockEnd - kTol;
    const double s = window.stepsPerSample;
    const auto capacity = (int) eventList.size();

    for (int t = 0; t < kPatternTrackCount; ++t)
    {
        if (((snapshot.overrides.muteMask >> t) & 1u) != 0)
            continue;

        const auto& track = snapshot.pattern.tracks[(size_t) t];
        const int length = clampedLength (track);
        const double f = trackSpeedMultiplier (track.speed);
        const int direction = (int) track.direction;

        const double from = (window.blockStart - window.origin) * f;
        const double to = (window.blockEnd - window.origin) * f;
        const int64_t first = (int64_t) std::floor (from) - kCountersBefore;
        const int64_t last = std::min ((int64_t) std::ceil (to) + kCountersAfter, first + kMaxCountersPerBlock);
        const int64_t base = std::llround (window.origin * f); // makes n an absolute track step for the draw

        // One track step in samples, at most a second.
        const double stepSamples = 1.0 / (f * s);
        int slideLength = stepSamples >= sampleRate ? (int) sampleRate : (int) std::llround (stepSamples);
        slideLength = std::max (slideLength, 1);

        for (int64_t n = first; n <= last; ++n)
        {
            const double grid = (double) n / f + window.origin;
            if (grid < window.lowerBound - kTol || grid >= window.upperBound - kTol)
                continue;

            const int index = directionIndex (direction, n, length, t);
            const Step& step = track.steps[(size_t) index];
            if (step.on == 0)
                continue;

            const double delay = (n & 1) != 0 ? swingDelay : 0.0;
            const double hit = ((double) step.micro / 24.0 + (double) n + delay) / f + window.origin;
            const int ratchet = std::min<int> (step.ratchet, 8);
            const int count = ratchet == 0 ? 1 : ratchet;
            const double spacing = 1.0 / ((double) count * f);

            bool anyInBlock = false;
            for (int j = 0; j < count && !anyInBlock; ++j)
            {
                const double x = hit + j * spacing;
                anyInBlock = x >= hitLow && x < hitHigh;
            }
            if (!anyInBlock)
                continue;

            // Trig condition; the outcome is remembered (for PRE / NOT PRE) in
            // the block of the step's first hit only, so once per step.
            const int code = (int) step.condition;
            bool holds = true;
            bool remember = true;
            if (code >= 1 && code <= 9)
            {
                const int64_t b = conditionB[code - 1];
                holds = positiveMod (floorDiv (n, length), b) == conditionA[code - 1] - 1;
            }
            else if (code == (int) TrigCondition::fill || code == (int) TrigCondition::notFill)
            {
                holds = fillOn == (code == (int) TrigCondition::fill);
            }
            else if (code == (int) TrigCondition::pre || code == (int) TrigCondition::notPre)
            {
                holds = lastConditionResult[(size_t) t] == (code == (int) TrigCondition::pre);
                remember = false;
            }
            else if (code == (int) TrigCondition::first || code == (int) TrigCondition::notFirst)
            {
                holds = (n >= 0 && n < length) == (code == (int) TrigCondition::first);
            }
            else
            {
                remember = false; // ALWAYS, and unknown codes read as ALWAYS
            }
            if (remember && hit >= hitLow && hit < hitHigh)
                lastConditionResult[(size_t) t] = holds;
            if (!holds)
                continue;

            if (step.probability < 100 && !(stepRandom ((uint32_t) t, (uint32_t) (base + n)) * 100.0f < (float) step.probability))
                continue;

            if (step.mute != 0)
                continue;

            float velocity = step.velocity > 0.0f ? std::min (step.velocity, 1.0f) : 0.0f;
            if (step.accent != 0)
                velocity = std::min (velocity * kAccentGain, 1.0f);

            float gain = 1.0f;
            for (int j = 0; j < count; ++j, gain *= kRatchetDecay)
            {
                const double x = hit + j * spacing;
                if (!(x >= hitLow && x < hitHigh) || numEvents >= capacity)
                    continue;

                auto& e = eventList[(size_t) numEvents++];
                e.sampleOffset = (int32_t) std::clamp<long long> (std::llround ((x - window.blockStart) / s), 0, numSamples - 1);
                e.track = t;
                e.velocity = velocity * gain;
                e.stepIndex = index;
                e.step = &step;
                e.slideSamples = step.slide != 0 ? slideLength : 0;
                e.overrides = &track;
            }
        }
    }
}

void StepSequencer::countPasses (double blockStart, double blockEnd) noexcept
{
    const double length = trackLength (*current);
    if (!(length > 0.0) || !std::isfinite (length))
        return;

    double k = std::max (std::ceil ((blockStart - kTol - currentStart) / length), 0.0);
    for (int guard = 0; guard < kMaxPassesPerBlock && k * length + currentStart < blockEnd - kTol; ++guard, k += 1.0)
    {
        if (k > 0.0 || firstPass)
            passCounter.fetch_add (1);
        if (k == 0.0)
            firstPass = false;
    }
}

void StepSequencer::sortEvents() noexcept
{
    // Insertion sort: allocation-free, stable, and fast on lists that arrive
    // sorted track by track.
    const auto before = [] (const SeqEvent& a, const SeqEvent& b)
    {
        return a.sampleOffset != b.sampleOffset ? a.sampleOffset < b.sampleOffset : a.track < b.track;
    };
    for (int i = 1; i < numEvents; ++i)
    {
        const SeqEvent e = eventList[(size_t) i];
        int j = i;
        for (; j > 0 && before (e, eventList[(size_t) j - 1]); --j)
            eventList[(size_t) j] = eventList[(size_t) j - 1];
        eventList[(size_t) j] = e;
    }
}

//==============================================================================
// Audio thread: read-outs

int StepSequencer::trackStep (int track, int* tag) const noexcept
{
    if (track < 0 || track >= kPatternTrackCount)
    {
        if (tag != nullptr)
            *tag = -1;
        return -1;
    }

    const double pos = position.load (std::memory_order_relaxed);
    const auto& pt = current->pattern.tracks[(size_t) track];
    const double f = trackSpeedMultiplier (pt.speed);
    const int64_t n = std::llround ((pos - currentOrigin) * f);

    if (previous == nullptr && nextMailbox.load (std::memory_order_relaxed) != nullptr
        && (double) n / f + currentOrigin >= nextBarBoundary (pos) - kTol)
    {
        if (tag != nullptr)
            *tag = -2;
        return 0;
    }

    if (previous != nullptr && n < 0)
    {
        const auto& old = previous->pattern.tracks[(size_t) track];
        const int64_t m = std::llround ((pos - previousOrigin) * trackSpeedMultiplier (old.speed));
        if (tag != nullptr)
            *tag = previous->index;
        return directionIndex ((int) old.direction, m, clampedLength (old), track);
    }

    if (tag != nullptr)
        *tag = currentIndex.load (std::memory_order_relaxed);
    return directionIndex ((int) pt.direction, n, clampedLength (pt), track);
}

double StepSequencer::nextBarBoundary (double pos) const noexcept
{
    const double length = trackLength (*current);
    if (!(length > 0.0))
        return kInfinity;
    return std::max (std::ceil ((pos - kTol - currentStart) / length), 1.0) * length + currentStart;
}

//==============================================================================
// Pure helpers

double StepSequencer::trackLength (const PatternSnapshot& snapshot) noexcept
{
    if (snapshot.overrides.length > 0)
        return (double) snapshot.overrides.length;

    double longest = 0.0;
    for (const auto& track : snapshot.pattern.tracks)
        longest = std::max (longest, (double) clampedLength (track) / trackSpeedMultiplier (track.speed));
    return longest;
}

double StepSequencer::patternOverhang (const PatternSnapshot& snapshot) noexcept
{
    double overhang = 0.0;
    for (const auto& track : snapshot.pattern.tracks)
    {
        const int length = clampedLength (track);
        bool anyOn = false;
        int latestMicro = 0;
        double ratchetSpan = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const Step& step = track.steps[(size_t) i];
            if (step.on == 0)
                continue;
            anyOn = true;
            latestMicro = std::max (latestMicro, (int) step.micro);
            const int r = std::clamp<int> (step.ratchet, 1, 8);
            ratchetSpan = std::max (ratchetSpan, (double) (r - 1) / (double) r);
        }
        if (anyOn)
            overhang = std::max (overhang, ((double) latestMicro / 24.0 + 0.5 + ratchetSpan) / trackSpeedMultiplier (track.speed));
    }
    return overhang;
}

int StepSequencer::directionIndex (int direction, int64_t n, int length, int track) noexcept
{
    const int64_t L = std::max (length, 1);
    switch (direction)
    {
        case (int) TrackDirection::reverse:
            return (int) (L - 1 - positiveMod (n, L));

        case (int) TrackDirection::pingPong:
        {
            if (L < 2)
                return 0;
            const int64_t period = 2 * L - 2;
            const int64_t q = positiveMod (n, period);
            return (int) (q < L ? q : period - q);
        }

        case (int) TrackDirection::random:
        {
            // splitmix64 finaliser over the counter and the track.
            constexpr uint64_t golden = 0x9e3779b97f4a7c15u, mixA = 0xbf58476d1ce4e5b9u, mixB = 0x94d049bb133111ebu;
            uint64_t h = (uint64_t) n * golden + (uint64_t) (track + 1) * mixA;
            h = (h ^ (h >> 30)) * mixA;
            h = (h ^ (h >> 27)) * mixB;
            return (int) ((h ^ (h >> 31)) % (uint64_t) L);
        }

        default:
            return (int) positiveMod (n, L);
    }
}

float StepSequencer::stepRandom (uint32_t track, uint32_t counter) noexcept
{
    // xorshift32 over a seed mixed from the track and the counter, then a
    // multiplying finaliser (lowbias32). The finaliser matters: xorshift is
    // linear in the bits, and the track enters the seed as a constant XOR, so
    // without it every track's draws were those of track 0 with fixed bits
    // flipped, and at 50 % a track played exactly the steps of another one,
    // or exactly the others.
    uint32_t x = (track * 40503u + 0x9e3779b9u) ^ (counter * 0x9e3779b1u);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

} // namespace veldo

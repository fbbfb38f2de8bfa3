// Step, page and track commands on the current pattern: steps on and off,
// one step attribute, the page model (pages of 16 steps, one to four per
// track), length, speed, direction, rotation and Euclidean fills. Each runs on
// the message thread, publishes the edited pattern and returns the status text
// the panel shows; an empty text means refused without change.

#include "VeldoAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kStepsPerPage = 16;
constexpr int kMaxPages = 4;

// Rounds up, so a partly used page counts as a page: a length of 16 gives 1 and a length of 17
// gives 2.
int pageCountOf (const veldo::PatternTrack& track) noexcept
{
    return (veldo::clampedLength (track) + kStepsPerPage - 1) / kStepsPerPage;
}

juce::String trackText (int track)
{
    return "TRACK " + juce::String (track + 1);
}

} // namespace

// Turns a key of the shown page into a step index of the whole track: page index 1 and key 3 give
// step index 19. The clamp keeps the result inside the step array for any key.
int VeldoAudioProcessor::stepIndexOnPage (int key) const noexcept
{
    return std::clamp (shownPage.load() * kStepsPerPage + key, 0, veldo::kMaxPatternSteps - 1);
}

bool VeldoAudioProcessor::isBlinkPhaseOn() const noexcept
{
    // On for the first half of each stretch of 2 position units: 2.5 leaves 0.5 and is on, 3.2
    // leaves 1.2 and is off. A negative position counts as 0, so the phase is on.
    return std::fmod (std::max (sequencer.getPosition(), 0.0), 2.0) < 1.0;
}

int VeldoAudioProcessor::trackPageCount (int track) const
{
    const auto& pattern = patternBank[(size_t) currentPatternIndex()];
    // Clamped rather than refused, so a track number out of range is answered with the nearest
    // track.
    return pageCountOf (pattern.tracks[(size_t) std::clamp (track, 0, veldo::kPatternTrackCount - 1)]);
}

void VeldoAudioProcessor::publishAndRecordPatterns()
{
    syncPatternToSequencer();
}

//==============================================================================
void VeldoAudioProcessor::toggleStepOnPage (int track, int key, float velocity)
{
    const int t = std::clamp (track, 0, veldo::kPatternTrackCount - 1);
    const int s = stepIndexOnPage (key);
    const bool on = patternBank[(size_t) currentPatternIndex()].tracks[(size_t) t].steps[(size_t) s].on != 0;
    setStep (t, s, !on, velocity);
}

// Writes one step of the current pattern straight into patternBank. Turning it on may lengthen the
// track; turning it off never shortens it. A negative velocity means keep the stored one.
void VeldoAudioProcessor::setStep (int track, int step, bool on, float velocity)
{
    const int t = std::clamp (track, 0, veldo::kPatternTrackCount - 1);
    const int s = std::clamp (step, 0, veldo::kMaxPatternSteps - 1);
    auto& patternTrack = patternBank[(size_t) currentPatternIndex()].tracks[(size_t) t];
    auto& target = patternTrack.steps[(size_t) s];

    if (on)
    {
        target.on = 1;
        // The lower bound of 0.01 means that a step switched on with velocity 0 still gets a
        // velocity above zero.
        if (velocity >= 0.0f)
            target.velocity = std::clamp (velocity, 0.01f, 1.0f);
        // Grows the track just far enough to contain the step, not to a full page: step index 20
        // in a track of 16 steps gives a length of 21.
        if (s >= veldo::clampedLength (patternTrack))
            patternTrack.length = (uint32_t) (s + 1);
        return;
    }

    // Off drops what only a playing step means; velocity, micro-timing and
    // probability stay for when it is turned on again.
    target.on = 0;
    target.slide = 0;
    target.mute = 0;
    target.accent = 0;
    // The neutral ratchet is 1, not 0, unlike the flags above.
    target.ratchet = 1;
    target.condition = veldo::TrigCondition::always;
    target.lockCount = 0;
}

// Turns the step on and changes one of its attributes. Accent and mute flip their state and ignore
// value; the other kinds take it, limited to their range. The text is built from what the step
// holds afterwards, not from what was asked for.
juce::String VeldoAudioProcessor::setStepAttribute (int track, int step, veldo::StepAttribute kind, int value)
{
    if (!isTrack (track) || step < 0 || step >= veldo::kMaxPatternSteps)
        return {};

    const juce::String prefix = "STEP " + juce::String (step + 1) + " ";
    juce::String text;

    // The step is turned on (and the track lengthened) even for an unknown
    // kind, so the pattern is published in every case.
    const auto change = [&] (veldo::Pattern& pattern)
    {
        // setStep writes to patternBank while the next line uses the pattern passed in, so both
        // must be the same current pattern. The velocity of -1 keeps the stored one.
        setStep (track, step, true, -1.0f);
        auto& target = pattern.tracks[(size_t) track].steps[(size_t) step];

        switch (kind)
        {
            case veldo::StepAttribute::probability:
                target.probability = (uint8_t) std::clamp (value, 0, 100);
                text = prefix + juce::String ((int) target.probability) + " %";
                break;
            case veldo::StepAttribute::condition:
                target.condition = (veldo::TrigCondition) std::clamp (value, 0, veldo::kTrigConditionCount - 1);
                text = prefix + veldo::trigConditionName (target.condition);
                break;
            case veldo::StepAttribute::ratchet:
                // An unsupported count leaves the ratchet as it was, and the text then shows the
                // old value.
                if (veldo::isRatchetCount (value))
                    target.ratchet = (uint8_t) value;
                text = prefix + "RATCHET X" + juce::String ((int) target.ratchet);
                break;
            case veldo::StepAttribute::accent:
                target.accent = target.accent != 0 ? 0 : 1;
                text = prefix + (target.accent != 0 ? "ACCENT" : "NO ACCENT");
                break;
            case veldo::StepAttribute::mute:
                target.mute = target.mute != 0 ? 0 : 1;
                text = prefix + (target.mute != 0 ? "MUTED" : "PLAYS");
                break;
            case veldo::StepAttribute::micro:
            {
                // Limited to less than one whole step of 24 parts either way: 30 becomes 23 and
                // reads +23/24. Zero is shown without a sign.
                target.micro = (int8_t) std::clamp (value, -23, 23);
                const int micro = target.micro;
                text = "S" + juce::String (step + 1) + " MICRO " + (micro >= 1 ? "+" : "") + juce::String (micro) + "/24";
                break;
            }
            default:
                break;
        }
    };
    editPattern (-1, change);
    return text;
}

//==============================================================================
juce::String VeldoAudioProcessor::setPageCount (int track, int pages)
{
    if (pages < 1 || pages > kMaxPages || !(isTrack (track) || track == -1))
        return {};

    const int length = pages * kStepsPerPage;
    int kept = 0;

    const auto change = [&] (veldo::Pattern& pattern)
    {
        for (int t = 0; t < veldo::kPatternTrackCount; ++t)
        {
            if (track != -1 && t != track)
                continue;
            auto& patternTrack = pattern.tracks[(size_t) t];
            patternTrack.length = (uint32_t) length;
            // Counts the on steps now beyond the end, summed over the tracks changed, for the note
            // in the text. With 2 pages the length is 32, so an on step at index 40 is counted.
            for (int s = length; s < veldo::kMaxPatternSteps; ++s)
                if (patternTrack.steps[(size_t) s].on != 0)
                    ++kept;
        }
    };
    editPattern (-1, change);

    juce::String text = (track == -1 ? juce::String ("ALL TRACKS") : trackText (track)) + ": " + juce::String (pages)
        + (pages == 1 ? " PAGE" : " PAGES") + " (" + juce::String (length) + " STEPS)";
    if (kept > 0)
        text << " -- " << kept << (kept == 1 ? " STEP KEPT" : " STEPS KEPT") << ", NOT PLAYED";
    return text;
}

juce::String VeldoAudioProcessor::setTrackLengthAndSpeed (int track, int length, int speed)
{
    if (!isTrack (track))
        return {};

    // Length is limited instead of refused: 0 becomes 1, so a track always keeps at least one
    // step.
    const auto newLength = (uint32_t) std::clamp (length, 1, veldo::kMaxPatternSteps);
    const auto newSpeed = (veldo::TrackSpeed) std::clamp (speed, 0, 3);
    const auto change = [&] (veldo::Pattern& pattern)
    {
        pattern.tracks[(size_t) track].length = newLength;
        pattern.tracks[(size_t) track].speed = newSpeed;
    };
    editPattern (-1, change);

    return trackText (track) + ": " + juce::String ((int) newLength) + " STEPS, SPEED " + veldo::trackSpeedName (newSpeed);
}

// Shows a page of the selected track. Asking for a page beyond its end is not an error: the tracks
// are first lengthened through addPages.
juce::String VeldoAudioProcessor::selectPage (int page)
{
    if (page < 0 || page >= kMaxPages)
        return {};

    applyPendingPatternIfStopped();
    const int pages = trackPageCount (selectedTrack.load());
    if (page >= pages)
    {
        // The pages are added before shownPage moves, so the page shown already exists when it is
        // stored.
        auto text = addPages (page);
        shownPage.store (page);
        return text;
    }

    shownPage.store (page);
    return "PAGE " + juce::String (page + 1) + "/" + juce::String (pages);
}

// Lengthens the tracks of the current pattern, not just the selected one, until they contain the
// given page. Tracks that are long enough already are left alone, so nothing is shortened.
juce::String VeldoAudioProcessor::addPages (int page)
{
    applyPendingPatternIfStopped();
    const int pagesAfter = std::clamp (page + 1, 1, kMaxPages);
    const int target = pagesAfter * kStepsPerPage;
    const int pagesBefore = trackPageCount (selectedTrack.load());

    const auto change = [&] (veldo::Pattern& pattern)
    {
        for (auto& patternTrack : pattern.tracks)
        {
            const int length = veldo::clampedLength (patternTrack);
            if (length >= target)
                continue;

            // A new page starts as a repeat of the page before it; steps
            // between the old length and the end of its page keep what they
            // held.
            const int firstNew = ((length + kStepsPerPage - 1) / kStepsPerPage) * kStepsPerPage;
            // Runs upwards so that a copied page can serve as the source of the next. From length
            // 16 to target 48, steps 16 to 31 repeat 0 to 15, then 32 to 47 repeat those. From
            // length 20 copying starts at 32. The lower bound keeps s - 16 from going negative.
            for (int s = std::max (firstNew, kStepsPerPage); s < target; ++s)
                patternTrack.steps[(size_t) s] = patternTrack.steps[(size_t) (s - kStepsPerPage)];
            patternTrack.length = (uint32_t) target;
        }
    };
    editPattern (-1, change);

    // Compares a page index with a page count: going from 1 page to index 1 adds a single page and
    // gives +PAGE 2/2, while index 3 gives +PAGES 2-4.
    if (page <= pagesBefore)
        return "+PAGE " + juce::String (page + 1) + "/" + juce::String (pagesAfter);
    return "+PAGES " + juce::String (pagesBefore + 1) + "-" + juce::String (page + 1);
}

// Takes the new length from the selected track but applies it to each track that is longer. The
// steps cut off stay in the pattern; only the length changes.
juce::String VeldoAudioProcessor::removeLastPage()
{
    applyPendingPatternIfStopped();
    const int pages = trackPageCount (selectedTrack.load());
    // Never less than one page. With 4 pages the new length is 48; with 1 page the plain formula
    // would give 0.
    const int newLength = pages <= 2 ? kStepsPerPage : (pages - 1) * kStepsPerPage;

    const auto change = [&] (veldo::Pattern& pattern)
    {
        for (auto& patternTrack : pattern.tracks)
            if (veldo::clampedLength (patternTrack) > newLength)
                patternTrack.length = (uint32_t) newLength;

        const int lastPage = pages <= 2 ? 0 : pages - 2;
        // Moves the view back if it showed a page that is going: with 4 pages the last index left
        // is 2, so a shown index of 3 becomes 2 and lower ones stay.
        shownPage.store (std::clamp (std::min (lastPage, shownPage.load()), 0, kMaxPages - 1));
    };
    editPattern (-1, change);

    const int removed = pages <= 2 ? 2 : pages;
    const int remaining = std::max (1, pages - 1);
    return "-PAGE " + juce::String (removed) + " " + juce::String (remaining) + "/" + juce::String (remaining);
}

//==============================================================================
juce::String VeldoAudioProcessor::shiftTrack (int track, int direction)
{
    if (!isTrack (track) || direction == 0)
        return {};

    const auto change = [&] (veldo::Pattern& pattern)
    {
        auto& patternTrack = pattern.tracks[(size_t) track];
        const int length = veldo::clampedLength (patternTrack);
        auto first = patternTrack.steps.begin();
        if (direction > 0)
            std::rotate (first, first + (length - 1), first + length);
        else
            std::rotate (first, first + 1, first + length);
    };
    editPattern (-1, change);
    return trackText (track) + (direction > 0 ? ": SHIFT >" : ": SHIFT <");
}

// Spreads the hits as evenly as possible over the length of the track. The steps that stay off go
// through setStep too and so lose their locks, accent and other playing attributes.
juce::String VeldoAudioProcessor::applyEuclid (int track, int hits)
{
    if (!isTrack (track))
        return {};

    int length = 0, k = 0;
    const auto change = [&] (veldo::Pattern& pattern)
    {
        length = veldo::clampedLength (pattern.tracks[(size_t) track]);
        k = std::clamp (hits, 0, length);
        // Step i is a hit when i * k modulo length is below k. For 3 hits in 8 steps the
        // remainders are 0 3 6 1 4 7 2 5, so steps 0, 3 and 6 are on. Any k above 0 hits step 0, k
        // of 0 clears the run and k equal to length fills it.
        for (int i = 0; i < length; ++i)
            setStep (track, i, (i * k) % length < k, -1.0f);
    };
    editPattern (-1, change);
    return trackText (track) + ": EUCLID " + juce::String (k) + "/" + juce::String (length);
}

juce::String VeldoAudioProcessor::setTrackDirection (int track, int direction)
{
    // Refused rather than clamped, because the number is cast straight to the enum below.
    if (!isTrack (track) || direction < 0 || direction >= veldo::kTrackDirectionCount)
        return {};

    const auto newDirection = (veldo::TrackDirection) direction;
    const auto change = [newDirection, track] (veldo::Pattern& pattern)
    { pattern.tracks[(size_t) track].direction = newDirection; };
    editPattern (-1, change);
    return trackText (track) + ": " + veldo::trackDirectionName (newDirection);
}

int VeldoAudioProcessor::getTrackDirection (int track) const
{
    // A track that does not exist answers 0, the same number as the first direction.
    if (!isTrack (track))
        return 0;
    return (int) patternBank[(size_t) currentPatternIndex()].tracks[(size_t) track].direction;
}

// Changes the speed alone, where setTrackLengthAndSpeed writes the length as well. A speed out of
// range is refused and leaves the pattern as it was.
juce::String VeldoAudioProcessor::setTrackSpeed (int track, int speed)
{
    if (!isTrack (track) || speed < 0 || speed >= veldo::kTrackSpeedCount)
        return {};

    const auto newSpeed = (veldo::TrackSpeed) speed;
    const auto change = [newSpeed, track] (veldo::Pattern& pattern)
    { pattern.tracks[(size_t) track].speed = newSpeed; };
    editPattern (-1, change);
    return trackText (track) + ": " + veldo::trackSpeedName (newSpeed);
}

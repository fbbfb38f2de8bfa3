// The clipboard and the bulk edits of whole items: copy, paste, clear,
// duplicate and lock clearing of a track, a pattern, a sound, a step, a page
// of 16 steps or a knob page. Message thread only.
//
// Step and page items address the selected track of the current pattern;
// track items the given track of the current pattern. Every edit of the
// pattern bank ends by publishing the current pattern.

#include "VeldoAudioProcessor.h"

#include "machines/MachineCatalogue.h"
#include "model/KnobBinding.h"

#include <algorithm>

namespace
{

using Kind = veldo::ClipKind;

// Steps in one page item. Page n covers the steps from n * 16 to n * 16 + 15, so page index 2
// starts at step index 32.
constexpr int pageStepCount = 16;
// Integer division: only full pages of 16 steps count, so a valid page index never reaches past
// the step array.
constexpr int pageCount = veldo::kMaxPatternSteps / pageStepCount;

// Half-open check: 0 passes and count itself fails, so a value that passes can index an array of
// count elements.
bool inRange (int value, int count) noexcept
{
    return value >= 0 && value < count;
}

/** The kinds whose index is a track. */
bool addressesTrack (Kind kind) noexcept
{
    // For synthPage the index is the track whose parameters the knobs drive; which knob page is
    // meant comes from the processor's synthPage instead.
    return kind == Kind::track || kind == Kind::sound || kind == Kind::fullSound || kind == Kind::synthPage;
}

/** The refusal of an index that does not fit its kind, else empty. */
juce::String invalidIndexText (Kind kind, int index)
{
    if (kind == Kind::step && !inRange (index, veldo::kMaxPatternSteps))
        return "INVALID STEP";
    if (kind == Kind::page && !inRange (index, pageCount))
        return "INVALID PAGE";
    if (addressesTrack (kind) && !inRange (index, VeldoAudioProcessor::trackCount))
        return "INVALID TRACK";
    // Pattern indices are not refused here because patternOrCurrent turns an unusable one into the
    // current pattern. Kind::nothing also gets through and is answered by the switch of the
    // caller.
    return {};
}

// Lets callers pass an out-of-range index to mean the current pattern: with pattern 5 current,
// index -1 gives 5 and index 3 gives 3. The clamp keeps the fallback a valid index into the bank
// too.
int patternOrCurrent (int index, int currentPattern) noexcept
{
    return inRange (index, veldo::kPatternCount) ? index : std::clamp (currentPattern, 0, veldo::kPatternCount - 1);
}

/** Drops every lock of count steps; the number dropped. */
int dropLocks (veldo::Step* first, int count) noexcept
{
    int dropped = 0;
    for (int s = 0; s < count; ++s)
    {
        // Must be read before the next line zeroes the count it is based on.
        dropped += veldo::stepLockCount (first[s]);
        // Zeroing the count is the whole removal. Nothing else in the step is written, so its on
        // state, velocity and other attributes survive.
        first[s].lockCount = 0;
    }
    return dropped;
}

} // namespace

//==============================================================================
juce::String VeldoAudioProcessor::copyToClipboard (ClipKind kind, int index)
{
    if (auto refusal = invalidIndexText (kind, index); refusal.isNotEmpty())
        return refusal;

    // Has to come before currentPattern is read below, so that the copy is taken from the pattern
    // that is current after this call.
    applyPendingPatternIfStopped();
    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);
    // A reference into the bank, not a copy; each case copies out what it needs. Passing
    // currentPattern twice simply clamps it to the bank.
    const auto& current = patternBank[(size_t) patternOrCurrent (currentPattern, currentPattern)];

    switch (kind)
    {
        case Kind::track:
            // Takes the whole track, so its length, speed and direction travel along with its
            // steps.
            clipboard.track = current.tracks[(size_t) index];
            clipboard.kind = kind;
            return "TRACK " + juce::String (index + 1) + " COPIED";

        case Kind::pattern:
        {
            const int p = patternOrCurrent (index, currentPattern);
            clipboard.pattern = patternBank[(size_t) p];
            clipboard.kind = kind;
            return "PATTERN " + veldo::patternName (p) + " COPIED";
        }

        case Kind::sound:
        case Kind::fullSound:
        {
            // Loaded once, so that the stored machine, the sample test and the status text agree
            // even if the atomic changes meanwhile.
            const int machine = trackMachine[(size_t) index].load();
            clipboard.machine = machine;
            for (int k = 0; k < veldo::kSoundMachineValueCount; ++k)
            {
                const auto* param = parameterTree.getParameter (veldo::trackParamIdP (index, k));
                // getValue gives the normalised 0 to 1 value, the form the paste hands to
                // setParameterNormalised. A parameter that does not exist is stored as 0.
                clipboard.machineParams[(size_t) k] = param != nullptr ? param->getValue() : 0.0f;
            }
            // A plain sound copy leaves soundParams as an earlier copy filled them. That does no
            // harm because the paste reads them only for fullSound, and the kinds must match
            // exactly.
            if (kind == Kind::fullSound)
                for (int s = 0; s < veldo::kSoundSettingCount; ++s)
                {
                    const auto* param = parameterTree.getParameter (veldo::trackParamIdPrefix (index) + veldo::soundParamSuffixes[(size_t) s]);
                    clipboard.soundParams[(size_t) s] = param != nullptr ? param->getValue() : 0.0f;
                }

            clipboard.hasSample = veldo::isSamplePlayerMachine (machine);
            // Emptied first, so that a machine without a sample does not keep the file and the
            // data of an earlier copy in the clipboard.
            clipboard.sampleFile = juce::File();
            clipboard.sampleData = nullptr;
            if (clipboard.hasSample)
            {
                // File and data are read under one lock so that they belong together; the lock is
                // released at the end of this block.
                const std::lock_guard<std::mutex> lock (sampleLock);
                clipboard.sampleFile = trackSlots[(size_t) index].file;
                clipboard.sampleData = trackSlots[(size_t) index].data;
            }
            clipboard.kind = kind;
            return veldo::machineCode (machine) + " COPIED";
        }

        case Kind::step:
        {
            const auto& step = current.tracks[(size_t) selected].steps[(size_t) index];
            // An off step is copied with all its attributes; only the status text tells the
            // difference.
            clipboard.step = step;
            clipboard.kind = kind;
            return "STEP " + juce::String (index + 1) + (step.on != 0 ? " COPIED" : " COPIED (OFF)");
        }

        case Kind::synthPage:
        {
            const int page = synthPage.load();
            // Page 0 is refused before anything is written to the clipboard; clearItem refuses it
            // in the same way.
            if (page == 0)
                return "USE MACHINE COPY FOR THE SYNTH PAGE";

            const auto& info = veldo::machineDef (trackMachine[(size_t) index].load()).info;
            int count = 0;
            for (int k = 0; k < 8; ++k)
            {
                // What a knob drives depends on the page and on the machine of the track. An empty
                // id means the knob has no target there.
                const auto id = bindingParamId (veldo::pageKnobTarget (page, k, info), index);
                const auto* param = id.isNotEmpty() ? parameterTree.getParameter (id) : nullptr;
                // Lets the paste tell a knob that stood at 0 from a knob without a target, since
                // both store the value 0.
                clipboard.knobHas[(size_t) k] = id.isNotEmpty();
                clipboard.knobValues[(size_t) k] = param != nullptr ? param->getValue() : 0.0f;
                count += param != nullptr ? 1 : 0;
            }
            // Remembered because the values are held by knob position and only make sense on the
            // page they came from.
            clipboard.knobPage = page;
            clipboard.kind = kind;
            return juce::String (veldo::pageFamilyName (page)) + " PAGE COPIED (" + juce::String (count) + " KNOBS)";
        }

        case Kind::page:
        {
            const auto& steps = current.tracks[(size_t) selected].steps;
            // The index was checked against pageCount, so the source stays inside the steps: page
            // index 1 reads steps 16 to 31.
            std::copy_n (steps.begin() + index * pageStepCount, pageStepCount, clipboard.pageSteps.begin());
            clipboard.kind = kind;
            return "PAGE " + juce::String (index + 1) + " COPIED";
        }

        case Kind::nothing:
        default:
            return "NOTHING TO COPY";
    }
}

// Writes the clipboard to the item at index. The kinds must be equal, so a sound copy cannot be
// pasted as a fullSound or the other way round. The clipboard is only read, so one copy can be
// pasted many times.
juce::String VeldoAudioProcessor::pasteFromClipboard (ClipKind kind, int index)
{
    if (auto refusal = invalidIndexText (kind, index); refusal.isNotEmpty())
        return refusal;

    // Tested before the general kind check, since here the kinds agree and only the page differs.
    // On another page the same eight positions drive other targets, so the values would land on
    // the wrong parameters.
    if (kind == Kind::synthPage && clipboard.kind == Kind::synthPage && clipboard.knobPage != synthPage.load())
        return juce::String ("PAGE MISMATCH: COPIED ") + veldo::pageFamilyName (clipboard.knobPage)
            + ", SHOWING " + veldo::pageFamilyName (synthPage.load());

    if (clipboard.kind != kind)
        return clipboard.kind == Kind::nothing ? "CLIPBOARD EMPTY" : "NOTHING OF THAT KIND COPIED";

    applyPendingPatternIfStopped();
    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);

    switch (kind)
    {
        case Kind::track:
            // Replaces the whole track, including its length, speed and direction, unlike the
            // clear, which rebuilds only the steps.
            editPattern (-1, [this, index] (veldo::Pattern& pattern)
                { pattern.tracks[(size_t) index] = clipboard.track; });
            return "TRACK " + juce::String (index + 1) + " PASTED";

        case Kind::pattern:
        {
            const int p = patternOrCurrent (index, currentPattern);
            editPattern (p, [this] (veldo::Pattern& pattern)
                { pattern = clipboard.pattern; });
            return "PATTERN " + veldo::patternName (p) + " PASTED";
        }

        case Kind::sound:
        case Kind::fullSound:
            // The machine first, so that p1..p8 land on its parameters; the
            // sample last.
            applyTrackMachine (index, clipboard.machine);
            for (int k = 0; k < veldo::kSoundMachineValueCount; ++k)
                setParameterNormalised (veldo::trackParamIdP (index, k), clipboard.machineParams[(size_t) k]);
            if (kind == Kind::fullSound)
                for (int s = 0; s < veldo::kSoundSettingCount; ++s)
                    setParameterNormalised (veldo::trackParamIdPrefix (index) + veldo::soundParamSuffixes[(size_t) s], clipboard.soundParams[(size_t) s]);
            // When the copied machine plays no sample, the sample slot of the destination track is
            // left alone.
            if (clipboard.hasSample)
                setTrackSample (index, clipboard.sampleFile, clipboard.sampleData);
            // Clamped like the machine in applyTrackMachine, so that the text names the machine
            // that was asked of the parameters.
            return veldo::machineCode (std::clamp (clipboard.machine, 0, veldo::machineCount() - 1)) + " PASTED ON " + juce::String (index + 1);

        case Kind::step:
            // Writes only the step. Pasting past the end of the track does not lengthen it,
            // whereas setStep would.
            editPattern (-1, [this, index, selected] (veldo::Pattern& pattern)
                { pattern.tracks[(size_t) selected].steps[(size_t) index] = clipboard.step; });
            return "STEP " + juce::String (index + 1) + " PASTED";

        case Kind::synthPage:
        {
            // The targets are looked up with the machine of the destination track, so the same
            // knob may reach a different parameter than it did on the source track.
            const auto& info = veldo::machineDef (trackMachine[(size_t) index].load()).info;
            int count = 0;
            for (int k = 0; k < 8; ++k)
            {
                // Without this skip, the 0 stored for a knob that had no target would be written
                // to whatever the knob drives on this track.
                if (!clipboard.knobHas[(size_t) k])
                    continue;
                const auto id = bindingParamId (veldo::pageKnobTarget (clipboard.knobPage, k, info), index);
                if (id.isNotEmpty())
                    setParameterNormalised (id, clipboard.knobValues[(size_t) k]);
                ++count;
            }
            return juce::String (veldo::pageFamilyName (clipboard.knobPage)) + " PAGE PASTED ON " + juce::String (index + 1)
                + " (" + juce::String (count) + " KNOBS)";
        }

        case Kind::page:
        {
            const auto paste = [this, index, selected] (veldo::Pattern& pattern)
            {
                auto& steps = pattern.tracks[(size_t) selected].steps;
                // Copies pageSteps to its end, so this relies on that array holding exactly one
                // page; a longer one would run into the next page.
                std::copy (clipboard.pageSteps.begin(), clipboard.pageSteps.end(), steps.begin() + index * pageStepCount);
            };
            editPattern (-1, paste);
            return "PAGE " + juce::String (index + 1) + " PASTED";
        }

        case Kind::nothing:
        default:
            return "CLIPBOARD EMPTY";
    }
}

// Resets an item to its defaults without touching the clipboard. Pattern items are rebuilt by
// constructSteps inside editPattern; sound and synthPage reset parameters instead. fullSound has
// no clear and gets the refusal at the end.
juce::String VeldoAudioProcessor::clearItem (ClipKind kind, int index)
{
    if (auto refusal = invalidIndexText (kind, index); refusal.isNotEmpty())
        return refusal;

    applyPendingPatternIfStopped();
    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);

    switch (kind)
    {
        case Kind::track:
            // Only the steps are rebuilt; the length, speed and direction of the track are not
            // assigned.
            editPattern (-1, [index] (veldo::Pattern& pattern)
                { veldo::constructSteps (pattern.tracks[(size_t) index].steps.data(), veldo::kMaxPatternSteps); });
            return "TRACK " + juce::String (index + 1) + " CLEARED";

        case Kind::pattern:
        {
            const int p = patternOrCurrent (index, currentPattern);
            editPattern (p, [] (veldo::Pattern& pattern)
                {
                for (auto& track : pattern.tracks)
                    veldo::constructSteps (track.steps.data(), veldo::kMaxPatternSteps); });
            return "PATTERN " + veldo::patternName (p) + " CLEARED";
        }

        case Kind::sound:
            resetMachineParamsToDefaults (index);
            return veldo::machineCode (trackMachine[(size_t) index].load()) + " RESET";

        case Kind::step:
            // The same rebuild for a single step: its address is the start of the run and the run
            // is 1 long.
            editPattern (-1, [index, selected] (veldo::Pattern& pattern)
                { veldo::constructSteps (&pattern.tracks[(size_t) selected].steps[(size_t) index], 1); });
            return "STEP " + juce::String (index + 1) + " CLEARED";

        case Kind::synthPage:
        {
            // The page on show decides which knobs are reset; index only names the track.
            const int page = synthPage.load();
            if (page == 0)
                return "USE MACHINE CLEAR FOR THE SYNTH PAGE";

            const auto& info = veldo::machineDef (trackMachine[(size_t) index].load()).info;
            int count = 0;
            for (int k = 0; k < 8; ++k)
            {
                const auto id = bindingParamId (veldo::pageKnobTarget (page, k, info), index);
                auto* param = id.isNotEmpty() ? parameterTree.getParameter (id) : nullptr;
                if (param == nullptr)
                    continue;
                // getDefaultValue is normalised already, so it can be passed on without
                // conversion, and the notifying setter tells the host about the change.
                param->setValueNotifyingHost (param->getDefaultValue());
                ++count;
            }
            return juce::String (veldo::pageFamilyName (page)) + " PAGE RESET (" + juce::String (count) + " KNOBS)";
        }

        case Kind::page:
            // Page index 3 starts at step index 48 and rebuilds the 16 steps from there.
            editPattern (-1, [index, selected] (veldo::Pattern& pattern)
                { veldo::constructSteps (&pattern.tracks[(size_t) selected].steps[(size_t) (index * pageStepCount)], pageStepCount); });
            return "PAGE " + juce::String (index + 1) + " CLEARED";

        case Kind::nothing:
        case Kind::fullSound:
        default:
            return "NOTHING TO CLEAR";
    }
}

// Removes the locks of a track, pattern, step or page and keeps the steps themselves. The callback
// fills dropped, where and refusal by reference and they are read right after editAllPatterns, so
// the callback must have finished by then.
juce::String VeldoAudioProcessor::clearLocks (ClipKind kind, int index)
{
    pushHistorySnapshot();

    const int selected = std::clamp (selectedTrack.load(), 0, trackCount - 1);

    int dropped = 0;
    juce::String where, refusal;
    const auto drop = [&] (std::array<veldo::Pattern, veldo::kPatternCount>& patterns)
    {
        // Reached through the array handed to the callback, not through patternBank, so the edit
        // lands in the patterns editAllPatterns works on.
        auto& current = patterns[(size_t) patternOrCurrent (currentPattern, currentPattern)];
        switch (kind)
        {
            case Kind::track:
                if (!inRange (index, trackCount))
                    refusal = "INVALID TRACK";
                else
                    dropped = dropLocks (current.tracks[(size_t) index].steps.data(), veldo::kMaxPatternSteps);
                where = "T" + juce::String (index + 1);
                break;

            case Kind::pattern:
            {
                // An index outside the bank falls back to the current pattern, so this kind has no
                // refusal. The counts of the tracks are added up, where the other kinds assign the
                // result of a single run.
                const int p = patternOrCurrent (index, currentPattern);
                for (auto& track : patterns[(size_t) p].tracks)
                    dropped += dropLocks (track.steps.data(), veldo::kMaxPatternSteps);
                where = "PAT " + veldo::patternName (p);
                break;
            }

            case Kind::step:
                if (!inRange (index, veldo::kMaxPatternSteps))
                    refusal = "INVALID STEP";
                else
                    dropped = dropLocks (&current.tracks[(size_t) selected].steps[(size_t) index], 1);
                where = "S" + juce::String (index + 1);
                break;

            case Kind::page:
                if (!inRange (index, pageCount))
                    refusal = "INVALID PAGE";
                else
                    dropped = dropLocks (&current.tracks[(size_t) selected].steps[(size_t) (index * pageStepCount)], pageStepCount);
                where = "PAGE " + juce::String (index + 1);
                break;

            case Kind::nothing:
            case Kind::sound:
            case Kind::fullSound:
            case Kind::synthPage:
            default:
                // These kinds name no steps, so there is nothing that could hold a lock.
                refusal = "NO LOCKS THERE";
                break;
        }
        // Reports whether anything changed. A refused index also ends here with false, because
        // dropped is still 0.
        return dropped > 0;
    };

    // An empty refusal at this point means the item was valid but held no locks.
    if (!project.editAllPatterns (drop))
        return refusal.isNotEmpty() ? refusal : "NO LOCKS ON " + where;

    // Reached only when at least one lock was dropped, so this snapshot follows a real change.
    pushHistorySnapshot();
    return "CLR LK " + where + "  (" + juce::String (dropped) + (dropped == 1 ? " LOCK)" : " LOCKS)");
}

// Copies an item onto the one after it by running the ordinary copy and paste, overwriting what
// that neighbour held. Each kind first sets its word for the texts and its count for the range
// check.
juce::String VeldoAudioProcessor::duplicateItem (ClipKind kind, int index)
{
    juce::String word;
    int count = 0;
    switch (kind)
    {
        case Kind::track:
            word = "TRACK";
            count = trackCount;
            break;
        case Kind::pattern:
            word = "PATTERN";
            count = veldo::kPatternCount;
            // Resolved once here, so copy, paste and status text use the same number even if
            // currentPattern changes during the copy.
            index = patternOrCurrent (index, currentPattern);
            break;
        case Kind::step:
            word = "STEP";
            count = veldo::kMaxPatternSteps;
            break;
        case Kind::page:
            word = "PAGE";
            count = pageCount;
            break;
        case Kind::nothing:
        case Kind::sound:
        case Kind::fullSound:
        case Kind::synthPage:
        default:
            return "NOTHING TO DUPLICATE HERE";
    }

    if (!inRange (index, count))
        return "INVALID " + word;

    // Patterns are shown by name, the other kinds by their index counted from 1.
    const auto number = [kind] (int i)
    { return kind == Kind::pattern ? veldo::patternName (i) : juce::String (i + 1); };

    // There is no wrap to the first item. This also guarantees that index + 1 below is in range.
    if (index == count - 1)
        return word + " " + number (index) + " IS THE LAST -- NOTHING AFTER IT";

    // The clipboard is large (a whole pattern): keep the user's on the heap.
    const auto kept = std::make_unique<veldo::Clipboard> (clipboard);
    // The returned texts are dropped because kind and both indices have been checked by now.
    copyToClipboard (kind, index);
    pasteFromClipboard (kind, index + 1);
    // Puts the user's own copy back, so a later paste is not affected by the duplicate.
    clipboard = *kept;

    return word + " " + number (index) + " DUPLICATED TO " + number (index + 1);
}

// The machine choice is spread over two parameters. Machines 0 to 11 go to the primary one and set
// the extended one to 0; higher ones go to the extended one as machine + 1. Machine 5 gives
// primary 5 and extended 0; machine 12 gives extended 13 and leaves the primary as it was.
void VeldoAudioProcessor::applyTrackMachine (int track, int machine)
{
    if (!inRange (track, trackCount))
        return;

    auto* primary = parameterTree.getParameter (veldo::trackParamIdMachine (track));
    auto* extended = parameterTree.getParameter (veldo::trackParamIdMachineExt (track));
    // Both are required before either is written, so that a choice is never half applied.
    if (primary == nullptr || extended == nullptr)
        return;

    // A machine number outside the catalogue becomes its nearest end instead of being refused.
    const int m = std::clamp (machine, 0, veldo::machineCount() - 1);
    if (m < 12)
    {
        primary->setValueNotifyingHost (primary->convertTo0to1 ((float) m));
        extended->setValueNotifyingHost (extended->convertTo0to1 (0.0f));
    }
    else
    {
        extended->setValueNotifyingHost (extended->convertTo0to1 ((float) (m + 1)));
    }
}

#pragma once

#include "model/Clipboard.h"
#include "model/Pattern.h"
#include "model/SampleSlot.h"
#include "model/Song.h"
#include "model/StateHistory.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <type_traits>

namespace veldo
{

/** The project as the message thread edits it: the 128 patterns, the song
    and its clipboard, the item clipboard, the undo history, the track and
    bank sample slots, the MIDI and key bindings, the panel's control names
    and the learned shortcuts.

    It belongs to the message thread. Whatever reads or writes it whole (a
    save, a restore, an undo point) holds lock, which every pattern edit holds
    too, so a host saving from a thread of its own sees one project. The
    sample slots are also read by the service thread, under slotLock alone
    (taken after lock, never held while the service thread is stopped). The
    binding tables are atomics: the audio thread reads them without a lock.

    Every change to a pattern goes through editPattern: the pending pattern is
    settled, the change is made, the patterns are published to the sequencer
    and the edit is counted (editCount), whichever pattern it changed. What
    settling and publishing mean is the sequencer side's (Publisher). */
class Project
{
public:
    static constexpr int trackCount = 16;
    static constexpr int bankSlotCount = 48;

    /** The sequencer side of the edit path. Message thread. */
    struct Publisher
    {
        virtual ~Publisher() = default;
        /** Adopts a pending pattern the sequencer has already taken. */
        virtual void settlePendingPattern() = 0;
        /** The pattern an edit of pattern (any value) changes: 0..127, else
            the current one. */
        virtual int editedPattern (int pattern) const = 0;
        /** Hands the edited patterns to the sequencer. */
        virtual void publishPatterns() = 0;
    };

    using Guard = std::lock_guard<std::recursive_mutex>;

    /** The edit path of a pattern (see the class comment); change receives
        the pattern to change. A change that returns a bool publishes and
        counts only when it returns true (it changed something); the result
        is handed back. Message thread. */
    template <typename Change>
    auto editPattern (int pattern, Change&& change)
    {
        const Guard guard (lock);
        jassert (publisher != nullptr);
        publisher->settlePendingPattern();
        return applyEdit (change, patterns[(size_t) publisher->editedPattern (pattern)]);
    }

    /** The edit path of a change to several patterns at once: change
        receives the 128 patterns; settled, changed, published and counted as
        one edit (as editPattern for a change that returns a bool). */
    template <typename Change>
    auto editAllPatterns (Change&& change)
    {
        const Guard guard (lock);
        jassert (publisher != nullptr);
        publisher->settlePendingPattern();
        return applyEdit (change, patterns);
    }

    /** The end of the edit path alone, for a change already made under the
        lock: publishes and counts it. */
    void publishEdit()
    {
        const Guard guard (lock);
        ++editCount;
        if (publisher != nullptr)
            publisher->publishPatterns();
    }

    /** Set once by the owner before the first edit. */
    Publisher* publisher = nullptr;

    /** Guards the whole project: every edit, save, restore and undo point. */
    std::recursive_mutex lock;
    /** Guards the sample slots alone; taken after lock. */
    std::mutex slotLock;

    /** The patterns, held in place; the audio thread plays the sequencer's
        copies. */
    std::array<Pattern, kPatternCount> patterns {};
    /** The song; its on flag is song mode. */
    SongTable song {};
    SongTable songClipboard {};
    /** The one-item clipboard; starts empty and is never saved. */
    Clipboard clipboard;
    StateHistory history;
    /** Edits through the edit path so far; never saved. */
    uint64_t editCount = 0;

    std::array<SampleSlot, trackCount> trackSlots {};
    std::array<SampleSlot, bankSlotCount> bankSlots {};

    /** Data knob CCs and the note and CC command tables (-1 unbound); the
        message thread writes them, the audio thread reads them. */
    std::array<std::atomic<int>, 8> knobCc {};
    std::array<std::atomic<int>, 128> noteCommand {};
    std::array<std::atomic<int>, 128> ccCommand {};
    /** Key codes of the 16 track keys. */
    std::array<int, trackCount> trackKeys {};

    /** Panel control names, append-only; an index stays valid for the life
        of the project. */
    juce::StringArray controlNames;
    /** Learned keyboard shortcuts: control name to key code. */
    std::map<juce::String, int> shortcuts;

private:
    template <typename Change, typename Target>
    auto applyEdit (Change& change, Target& target)
    {
        if constexpr (std::is_same_v<decltype (change (target)), bool>)
        {
            const bool changed = change (target);
            if (changed)
                publishEdit();
            return changed;
        }
        else
        {
            change (target);
            publishEdit();
        }
    }
};

} // namespace veldo

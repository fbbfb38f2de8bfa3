#pragma once

#include <functional>

namespace juce
{
class Component;
class CriticalSection;
class StringArray;
} // namespace juce

/** The process-wide registry through which the panel, the standalone window and
    the processor reach each other's window and Link functions. An empty entry
    means the feature is absent: in the plug-in every entry stays empty.

    Message thread only: the entries are assigned and called on the message
    thread. The window fills the three window entries when it is built and
    empties the whole registry first in its destructor; the processor of the
    standalone wrapper fills the four Link entries when it prepares to play and
    empties them, if they are still its own, when it is destroyed. */
struct StandaloneHooks
{
    /** Opens the standalone options menu at target. */
    std::function<void (juce::Component* target)> showOptionsMenu;
    /** Minimises the standalone window. */
    std::function<void()> minimiseWindow;
    /** Saves the state and quits, as the window's close button does. */
    std::function<void()> closeWindow;
    /** True when Ableton Link can be offered. */
    std::function<bool()> isLinkAvailable;
    /** The Ableton Link switch. */
    std::function<bool()> isLinkEnabled;
    /** Switches Ableton Link on or off. */
    std::function<void (bool on)> setLinkEnabled;
    /** Number of Link peers. */
    std::function<int()> getLinkPeerCount;

    /** The four Link entries, installed together by one owner. */
    struct LinkEntries
    {
        std::function<bool()> isLinkAvailable;
        std::function<bool()> isLinkEnabled;
        std::function<void (bool on)> setLinkEnabled;
        std::function<int()> getLinkPeerCount;
    };

    /** Assigns the four Link entries, in the order isLinkAvailable,
        isLinkEnabled, setLinkEnabled, getLinkPeerCount, replacing what they
        held, and remembers owner as the object the entries call into. */
    void setLinkEntries (const void* owner, LinkEntries entries);

    /** Empties the four Link entries when owner is the object that assigned
        them last, so that they never call into a destroyed object; otherwise
        (another object assigned them since, or the registry was emptied)
        changes nothing. Returns whether they were emptied. */
    bool clearLinkEntries (const void* owner);

    /** The object that assigned the Link entries last, or null once they were
        emptied (also by moving an empty registry over this one). */
    const void* linkEntriesOwner() const noexcept { return linkOwner; }

    /** The push entry of the open MIDI inputs: the standalone shell calls it
        with its enabled inputs, in device-list order, whenever its device
        manager reports a change; the processor's MIDI-profile auto-link
        reads the list. Any thread (the list has its own lock). */
    static void setOpenMidiInputs (const juce::StringArray& names);
    /** A copy of the list last pushed; empty in the plug-in. Any thread. */
    static juce::StringArray getOpenMidiInputs();
    /** The process-wide list and its lock, for those that read or replace it
        in place; always under the lock. */
    static juce::StringArray& openMidiInputNames();
    static juce::CriticalSection& openMidiInputNamesLock();

private:
    const void* linkOwner = nullptr;
};

/** The one registry of the process, created empty on first use. */
StandaloneHooks& standaloneHooks();

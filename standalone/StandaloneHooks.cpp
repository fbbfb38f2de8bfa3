/*
 * Keeps two separate pieces of process-wide state: the registry, whose Link entries carry an owner
 * tag, and the MIDI input names behind their own lock. The names live in function-local statics,
 * so emptying the registry leaves them alone.
 */
#include "StandaloneHooks.h"

#include <juce_core/juce_core.h>

#include <utility>

void StandaloneHooks::setLinkEntries (const void* owner, LinkEntries entries)
{
    isLinkAvailable = std::move (entries.isLinkAvailable);
    isLinkEnabled = std::move (entries.isLinkEnabled);
    setLinkEnabled = std::move (entries.setLinkEnabled);
    getLinkPeerCount = std::move (entries.getLinkPeerCount);
    linkOwner = owner;
}

bool StandaloneHooks::clearLinkEntries (const void* owner)
{
    // A null owner is refused even while linkOwner is null too, so true always means that a real
    // owner's entries were emptied.
    if (owner == nullptr || owner != linkOwner)
        return false;

    isLinkAvailable = nullptr;
    isLinkEnabled = nullptr;
    setLinkEnabled = nullptr;
    getLinkPeerCount = nullptr;
    linkOwner = nullptr;
    return true;
}

StandaloneHooks& standaloneHooks()
{
    static StandaloneHooks registry;
    return registry;
}

juce::StringArray& StandaloneHooks::openMidiInputNames()
{
    static juce::StringArray names;
    return names;
}

juce::CriticalSection& StandaloneHooks::openMidiInputNamesLock()
{
    static juce::CriticalSection lock;
    return lock;
}

void StandaloneHooks::setOpenMidiInputs (const juce::StringArray& names)
{
    // CriticalSection is re-entrant, so a thread already holding this lock may call in.
    const juce::ScopedLock lock (openMidiInputNamesLock());
    if (openMidiInputNames() != names)
        openMidiInputNames() = names;
}

juce::StringArray StandaloneHooks::getOpenMidiInputs()
{
    const juce::ScopedLock lock (openMidiInputNamesLock());
    return openMidiInputNames();
}

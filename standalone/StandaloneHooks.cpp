#include "StandaloneHooks.h"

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

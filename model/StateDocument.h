#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace veldo
{

/*  The shape of the state document (root "VELDO"): the elements and
    attributes the instrument writes and reads. Anything else in a document
    from outside (a host block, a preset, an undo snapshot) would otherwise
    live on in the state tree, be copied into every snapshot and save, and a
    crafted one could make each of them crawl. */

/** Strips from document everything the state document does not define:
    attributes of the root; children of the root other than "PARAM" (one per
    id, the first, and only for ids that isParameterId accepts when it is
    given) and the first "mapping", "patterns", "samples" and "bank"; inside
    those, every element and attribute that is not part of the document, and
    children repeated under one key (a pattern, track, step, override, lock or
    song row index): the last one stays, as the readers let a later one win.
    Linear in the size of the document, without recursion. Pure. */
void keepDefinedStateContent (juce::XmlElement& document, const std::function<bool (const juce::String& id)>& isParameterId);

} // namespace veldo

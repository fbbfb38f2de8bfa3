/*
 * Trims a state document in place to a fixed tree of known elements and attributes.
 * keepDefinedStateContent filters the root's children and hands each survivor to the function for
 * its tag, which filters attributes and then children, one level at a time, until the leaves lose
 * whatever they contain. keepAttributes works from a test on names; keepChildren works from a
 * function that answers each child with a number for its fate. Since keepChildren deletes what it
 * rejects, callers go on only with the list it returns.
 */
#include "model/StateDocument.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace veldo
{

namespace
{
using Element = juce::XmlElement;

/** An attribute as the readers take one: its leading integer, or fallback
    when absent. */
juce::int64 intAttribute (const Element& e, const char* name, juce::int64 fallback)
{
    // The fallback covers only a missing attribute: text without a leading number, such as "abc",
    // reads as 0 and so counts as a valid index 0.
    return e.hasAttribute (name) ? e.getStringAttribute (name).getLargeIntValue() : fallback;
}

/** name is prefix followed by a number 0..count-1 written as the writer
    writes it (no sign, no leading zero). */
bool isNumberedName (const juce::String& name, const char* prefix, int count)
{
    if (!name.startsWith (prefix))
        return false;
    const auto digits = name.substring ((int) std::strlen (prefix));
    // Three digits at most keep getIntValue far from overflow. With prefix "cc" and count 8, "cc7"
    // passes while "cc", "cc07" and "cc8" fail.
    if (digits.isEmpty() || digits.length() > 3 || !digits.containsOnly ("0123456789") || (digits.length() > 1 && digits[0] == '0'))
        return false;
    return digits.getIntValue() < count;
}

/** Keeps the attributes that allowed accepts; a name given twice keeps its
    last value, as the state tree built from the element would. */
template <typename Allowed>
void keepAttributes (Element& e, Allowed&& allowed)
{
    // Names and values are copied out because the element is cleared before they are written back.
    std::vector<std::pair<juce::String, juce::String>> kept;
    bool dropped = false;
    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto name = e.getAttributeName (i);
        if (allowed (name))
            kept.emplace_back (name, e.getAttributeValue (i));
        else
            dropped = true;
    }
    if (!dropped && kept.size() == (size_t) e.getNumAttributes())
        return;
    e.removeAllAttributes();
    for (const auto& [name, value] : kept)
        e.setAttribute (name, value);
}

void keepAttributesNamed (Element& e, std::initializer_list<const char*> names)
{
    // The list only views an array that lives as long as the caller's call, so this lambda must be
    // used up here and not stored.
    keepAttributes (e, [names] (const juce::String& name)
        { return std::any_of (names.begin(), names.end(), [&name] (const char* n)
              { return name == n; }); });
}

/** What a child is to its parent: dropped (-1), kept without a key (0), or
    kept under key + 1 (a later child with the same key replaces it). */
using ChildKey = std::function<int (const Element& child)>;

/** Rebuilds parent's children as keyOf decides, in linear time (taking the
    first child of a list and putting children back in front are the list's
    constant-time operations). Returns the children kept, in order. */
std::vector<Element*> keepChildren (Element& parent, const ChildKey& keyOf)
{
    std::vector<std::pair<Element*, int>> children;
    while (auto* child = parent.getFirstChildElement())
    {
        // Detaches without deleting, so from here until the child is put back or deleted this
        // function owns it.
        parent.removeChildElement (child, false);
        // keyOf runs once per child, in document order; callers whose test keeps a "first one
        // seen" flag or set depend on that.
        children.emplace_back (child, keyOf (*child));
    }

    // The last child of each key wins.
    std::vector<size_t> lastOfKey;
    // Keys index this table directly, so they must stay small. Keys 3, 1, 3 at places 0, 1, 2
    // store 2 under key 3 and 1 under key 1, and the child at place 0 is then deleted.
    for (size_t i = 0; i < children.size(); ++i)
    {
        const int key = children[i].second;
        if (key > 0)
        {
            if ((size_t) key >= lastOfKey.size())
                lastOfKey.resize ((size_t) key + 1, SIZE_MAX);
            lastOfKey[(size_t) key] = i;
        }
    }

    std::vector<Element*> kept;
    for (size_t i = 0; i < children.size(); ++i)
    {
        auto* child = children[i].first;
        const int key = children[i].second;
        if (key == 0 || (key > 0 && lastOfKey[(size_t) key] == i))
            kept.push_back (child);
        else
            delete child;
    }

    // Prepending from the last to the first restores document order and gives ownership back to
    // parent; the returned pointers live only as long as parent keeps them.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        parent.prependChildElement (*it);
    return kept;
}

void dropChildren (Element& e)
{
    keepChildren (e, [] (const Element&)
        { return -1; });
}

/** A child of the given tag whose integer attribute lies in 0..count-1,
    keyed by it; any other child is dropped. */
ChildKey indexedChild (const char* tag, const char* attribute, int count)
{
    return [tag, attribute, count] (const Element& child)
    {
        if (child.getTagName() != tag)
            return -1;
        // The 64-bit value is range-checked before it is narrowed; otherwise 4294967296 would wrap
        // to 0 and pass. The 1 is added because key 0 means kept without a key, so index 0 becomes
        // key 1. A missing attribute reads as -1 and drops the child.
        const auto index = intAttribute (child, attribute, -1);
        return index >= 0 && index < count ? (int) index + 1 : -1;
    };
}

void keepMapping (Element& mapping)
{
    keepAttributes (mapping, [] (const juce::String& name)
        {
        for (const char* n : { "padbase", "reloadnote", "reloadkey", "reloadquoi", "favori", "preset", "extended", "patmode", "link", "abl", "lfo", "fx" })
            if (name == n)
                return true;
        return isNumberedName (name, "note", 16) || isNumberedName (name, "key", 16) || isNumberedName (name, "cc", 8); });

    // A key would let the last "midimap" win; the flag with key 0 keeps the first instead.
    bool haveMap = false;
    for (auto* midimap : keepChildren (mapping, [&haveMap] (const Element& child)
             {
                 if (child.getTagName() != "midimap" || haveMap)
                     return -1;
                 haveMap = true;
                 return 0; }))
    {
        // Bindings have no key, so several for the same "c" all stay, in their order.
        for (auto* binding : keepChildren (*midimap, [] (const Element& child)
                 { return child.getTagName() == "m" || child.getTagName() == "k" ? 0 : -1; }))
        {
            if (binding->getTagName() == "m")
                keepAttributesNamed (*binding, { "c", "note", "cc" });
            else
                keepAttributesNamed (*binding, { "c", "key" });
            dropChildren (*binding);
        }
    }
}

void keepSong (Element& song)
{
    keepAttributesNamed (song, { "n", "on" });
    // Rows 0 to 98 stay, and a repeated row number leaves only the later row.
    for (auto* row : keepChildren (song, indexedChild ("r", "i", 99)))
    {
        keepAttributesNamed (*row, { "i", "p", "rep", "t", "of", "ln", "bpm", "m" });
        dropChildren (*row);
    }
}

void keepPatterns (Element& patterns)
{
    keepAttributesNamed (patterns, { "current" });

    bool haveSong = false;
    const auto pattern = indexedChild ("pat", "i", 128);
    for (auto* child : keepChildren (patterns, [&] (const Element& e)
             {
                 if (e.getTagName() == "song")
                 {
                     // The first song gets key 0, so it cannot displace a pattern, whose keys
                     // start at 1.
                     const bool first = !haveSong;
                     haveSong = true;
                     return first ? 0 : -1;
                 }
                 return pattern (e); }))
    {
        if (child->getTagName() == "song")
        {
            keepSong (*child);
            continue;
        }

        keepAttributesNamed (*child, { "i" });
        for (auto* track : keepChildren (*child, indexedChild ("trk", "i", 16)))
        {
            keepAttributesNamed (*track, { "i", "len", "spd", "dir" });
            const auto step = indexedChild ("st", "i", 64);
            const auto override = indexedChild ("vm", "t", 34);
            for (auto* entry : keepChildren (*track, [&] (const Element& e)
                     {
                         if (e.getTagName() == "vm")
                         {
                             const int key = override (e);
                             // Steps and overrides share one set of keys: steps take 1 to 64,
                             // overrides 65 to 98. Without the shift, override 0 and step 0 would
                             // both be key 1 and one would be deleted. A rejected override stays
                             // at -1, since adding 64 would turn it into a step's key.
                             return key > 0 ? key + 64 : key;
                         }
                         return step (e); }))
            {
                if (entry->getTagName() == "vm")
                {
                    keepAttributesNamed (*entry, { "t", "v" });
                    dropChildren (*entry);
                    continue;
                }

                keepAttributesNamed (*entry, { "i", "v", "m", "p", "sl", "mu", "ac", "rt", "cd" });
                // A lock's target is clamped into 0..33 when read.
                for (auto* lock : keepChildren (*entry, [] (const Element& e)
                         {
                             if (e.getTagName() != "lk")
                                 return -1;
                             // Targets 33 and 40 both get key 34, so only the later lock stays;
                             // the attribute itself keeps its written number. A missing target
                             // counts as 0.
                             return (int) std::clamp<juce::int64> (intAttribute (e, "t", 0), 0, 33) + 1; }))
                {
                    keepAttributesNamed (*lock, { "t", "v" });
                    dropChildren (*lock);
                }
            }
        }
    }
}

void keepSlotFiles (Element& part, int count)
{
    // For count 16 this accepts "file0" to "file15" and "rel0" to "rel15".
    keepAttributes (part, [count] (const juce::String& name)
        { return isNumberedName (name, "file", count) || isNumberedName (name, "rel", count); });
    dropChildren (part);
}
} // namespace

void keepDefinedStateContent (juce::XmlElement& document, const std::function<bool (const juce::String& id)>& isParameterId)
{
    document.removeAllAttributes();

    std::set<juce::String> ids;
    std::set<juce::String> parts;
    for (auto* child : keepChildren (document, [&] (const Element& e)
             {
                 const auto tag = e.getTagName();
                 if (tag == "PARAM")
                 {
                     const auto id = e.getStringAttribute ("id");
                     // The id is recorded last, only once it has passed the other tests. A second
                     // insert of the same id fails, which is how the first one wins. An empty
                     // isParameterId lets any non-empty id through.
                     if (id.isEmpty() || (isParameterId && !isParameterId (id)) || !ids.insert (id).second)
                         return -1;
                     return 0;
                 }
                 const bool known = tag == "mapping" || tag == "patterns" || tag == "samples" || tag == "bank";
                 // An unknown tag is never inserted; a known one is kept only when its insert
                 // succeeds, so its first element stays.
                 return known && parts.insert (tag).second ? 0 : -1; }))
    {
        const auto tag = child->getTagName();
        if (tag == "PARAM")
        {
            keepAttributesNamed (*child, { "id", "value" });
            dropChildren (*child);
        }
        else if (tag == "mapping")
            keepMapping (*child);
        else if (tag == "patterns")
            keepPatterns (*child);
        else if (tag == "samples")
            keepSlotFiles (*child, 16);
        else if (tag == "bank")
            keepSlotFiles (*child, 48);
    }
}

} // namespace veldo

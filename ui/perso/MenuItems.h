#pragma once

// Small pieces the panel's menus share.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veldo::ui::perso::menus
{

/** Status lifetime of a menu choice, in refresh frames. */
constexpr int statusFrames45 = 45;

/** A literal with non-ASCII characters (arrows, dashes) as a String. */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

inline juce::PopupMenu::Item menuItem (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& keyText = {})
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    item.shortcutKeyDescription = keyText;
    return item;
}

} // namespace veldo::ui::perso::menus

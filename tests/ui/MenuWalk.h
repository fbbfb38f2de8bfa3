#pragma once

// Reading the panel's popup menus as tables: the lines of one level in order,
// an item found by its result id at any depth, and a submenu by its title.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veldo::test
{

/** One line of a menu level as the user sees it. */
struct MenuLine
{
    juce::String text;
    int id = 0;
    bool header = false;
    bool separator = false;
    bool enabled = true;
    bool ticked = false;
    bool subMenu = false;
    juce::String keyText;
};

/** The lines of the menu's own level (submenus not entered). */
inline std::vector<MenuLine> menuLines (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isSectionHeader, item.isSeparator, item.isEnabled, item.isTicked,
            item.subMenu != nullptr, item.shortcutKeyDescription });
    }
    return lines;
}

/** The texts of the level's lines, separators as "--". */
inline juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& line : menuLines (menu))
        texts.add (line.separator ? juce::String ("--") : line.text);
    return texts;
}

/** The item with result id anywhere in the menu, or nullptr. */
inline const juce::PopupMenu::Item* menuItemWithId (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == id && it.getItem().subMenu == nullptr && !it.getItem().isSectionHeader)
            return &it.getItem();
    return nullptr;
}

/** The submenu titled title on the menu's own level, or nullptr. */
inline const juce::PopupMenu* subMenuTitled (const juce::PopupMenu& menu, const juce::String& title)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == title)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** The result ids of the level's items (headers, separators and submenus left out). */
inline std::vector<int> menuIds (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    for (const auto& line : menuLines (menu))
        if (!line.header && !line.separator && !line.subMenu)
            ids.push_back (line.id);
    return ids;
}

} // namespace veldo::test

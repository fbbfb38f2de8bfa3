// The SHORTCUTS page of the project manager: a computer keyboard (AZERTY or
// QWERTY) on which each key shows its learned command or its built-in
// function; a click opens a menu that binds the key to a panel command or
// gives it back its default.

#include "ui/ProjectManager.h"

#include "engine/VeldoAudioProcessor.h"
#include "ui/perso/SkinElement.h"
#include "ui/perso/TrackDef.h"

#include <cwctype>

namespace veldo::ui
{

namespace
{
// Negative, so that none equals the code of a character key. They mark keys that take no shortcut;
// two keys may share a code, as both SHIFT keys do.
constexpr int keyShift = -1, keyCaps = -2, keyCtrl = -3, keyOption = -4, keyCmd = -5, keyFn = -6;

// Brings a plate character to the form in which key codes are compared: 'a' (97) becomes 65.
// Without it a letter on the plate would not match a shortcut stored under its capital.
int characterCode (juce::juce_wchar c)
{
    // Only a to z change: the C library's default locale leaves accented
    // letters as they are.
    if (c >= 'a' && c <= 'z')
        return (int) (c - 'a' + 'A');
    return (int) c;
}

juce::String keyName (int keyCode) { return juce::KeyPress (keyCode).getTextDescription().toUpperCase(); }
} // namespace

//==============================================================================
// Commands

juce::String ProjectManager::panelCommandSection (const juce::String& name)
{
    // The first match wins. isOneOf wants the exact name while the other tests look at the start,
    // so "step1" lands in Steps, but "playBtn" is not "play" and falls through to Modes, like
    // other names that no test catches.
    auto isOneOf = [&name] (std::initializer_list<const char*> names)
    {
        for (const auto* n : names)
            if (name == n)
                return true;
        return false;
    };
    if (name.startsWith ("step"))
        return "Steps";
    if (isOneOf ({ "rec", "play", "stop", "fillBtn", "tempoBtn" }))
        return "Transport";
    if (isOneOf ({ "enterBtn", "exitBtn", "upBtn", "leftBtn", "downBtn", "rightBtn", "functionBtn", "pageBtn" }))
        return "Navigation";
    if (name.startsWith ("pat") || isOneOf ({ "bankBtn", "barBtn" }))
        return "Patterns & pages";
    if (name.startsWith ("rnd"))
        return "Random";
    if (isOneOf ({ "globalBtn", "songBtn", "reloadBtn", "familyBtn", "sampleBtn" }))
        return "Kit & song";
    return "Modes";
}

std::vector<ProjectManager::Commande> ProjectManager::panelCommands()
{
    std::vector<Commande> list;
    for (const auto& row : veldo::ui::perso::skinLayout)
    {
        const juce::String name (row.name);
        if ((row.kind != veldo::ui::perso::SkinElement::Button && row.kind != veldo::ui::perso::SkinElement::StepKey) || name == "wheel" || name.endsWith ("Led"))
            continue;
        juce::String label;
        // The label is for reading, while the untouched name stays the id given to a shortcut:
        // "step7" gives "STEP 7", "tempoBtn" gives "TEMPO", "rec" gives "REC".
        if (row.kind == veldo::ui::perso::SkinElement::StepKey && name.startsWith ("step"))
            label = "STEP " + name.substring (4);
        else if (name.endsWith ("Btn"))
            label = name.dropLastCharacters (3).toUpperCase();
        else
            label = name.toUpperCase();
        list.push_back ({ name, label, panelCommandSection (name) });
    }
    return list;
}

void ProjectManager::refreshCommands()
{
    commands = commandSource ? commandSource() : panelCommands();
}

juce::String ProjectManager::builtInKeyFunction (int keyCode) const
{
    switch (keyCode)
    {
        case keyShift:
            return "FUNCTION";
        case 32:
            return "PLAY / STOP";
        case 13:
            return "ENTER";
        case 8:
        case 27:
            return "EXIT";
        default:
            break;
    }
    // The arrows are compared here and not in the switch because JUCE declares these codes without
    // a value in its header, so they can't be case labels.
    if (keyCode == juce::KeyPress::leftKey)
        return "LEFT";
    if (keyCode == juce::KeyPress::rightKey)
        return "RIGHT";
    if (keyCode == juce::KeyPress::upKey)
        return "UP";
    if (keyCode == juce::KeyPress::downKey)
        return "DOWN";
    for (int t = 0; t < VeldoAudioProcessor::trackCount; ++t)
        if (processor.trackKeys[(size_t) t] == keyCode)
            return juce::String ("PLAY ") + veldo::trackDef (t).code;
    return {};
}

//==============================================================================
// The plate

void ProjectManager::layoutKeyboardPlate (juce::Rectangle<int> A)
{
    keyboardArea = A;
    // The plate is rebuilt from nothing, which invalidates pointers and references to its keys,
    // such as the one plateKey returns.
    plateKeys.clear();
    // A row is 14.5 key units wide. The function row takes 12 % of the height and five rows share
    // the rest: 1450 x 500 px gives u = 100, fnH = 60 and rowH = 88, so row 3 starts at 60 + 2 *
    // 88 = 236.
    const float u = (float) A.getWidth() / 14.5f;
    const float fnH = 0.12f * (float) A.getHeight();
    const float rowH = ((float) A.getHeight() - fnH) / 5.0f;
    auto top = [&] (int r)
    { return r == 0 ? 0.0f : fnH + (float) (r - 1) * rowH; };
    // Takes x and w in key units, dy and h in pixels. The 2 px inset on each side leaves 4 px
    // between neighbours; the jmax calls keep a tiny plate from giving negative sizes.
    auto rect = [&] (float x, float w, int r, float dy, float h)
    {
        return juce::Rectangle<int> (juce::roundToInt ((float) A.getX() + u * x + 2.0f), juce::roundToInt ((float) A.getY() + top (r) + dy + 2.0f),
            juce::roundToInt (juce::jmax (u * w - 4.0f, 0.0f)), juce::roundToInt (juce::jmax (h - 4.0f, 0.0f)));
    };
    // A negative h stands for the full height of the row. fixed marks keys that can be clicked but
    // not bound; dy and h serve the half-height arrows.
    auto key = [&] (const juce::String& caption, int code, float x, float w, int r, bool fixed = false, float dy = 0.0f, float h = -1.0f)
    {
        plateKeys.push_back ({ caption, code, rect (x, w, r, dy, h < 0.0f ? (r == 0 ? fnH : rowH) : h), {}, fixed });
    };
    auto characters = [&] (const juce::String& chars, float x, int r)
    {
        for (int i = 0; i < chars.length(); ++i)
        {
            const auto c = chars[i];
            key (juce::String::charToString (c).toUpperCase(), characterCode (c), x + (float) i, 1.0f, r);
        }
    };

    key ("ESC", juce::KeyPress::escapeKey, 0.0f, 1.5f, 0);
    const int fKeys[] = { juce::KeyPress::F1Key, juce::KeyPress::F2Key, juce::KeyPress::F3Key, juce::KeyPress::F4Key, juce::KeyPress::F5Key, juce::KeyPress::F6Key,
        juce::KeyPress::F7Key, juce::KeyPress::F8Key, juce::KeyPress::F9Key, juce::KeyPress::F10Key, juce::KeyPress::F11Key, juce::KeyPress::F12Key };
    for (int k = 0; k < 12; ++k)
        key ("F" + juce::String (k + 1), fKeys[k], 1.5f + (float) k * 13.0f / 12.0f, 13.0f / 12.0f, 0);

    // In both layouts the characters of a row have to fill the space up to the next named key
    // exactly. Here the second row starts at 1.5 and its 12 characters end at 13.5, where RETURN
    // begins; one more would overlap it.
    if (azertyLayout)
    {
        characters (juce::String (juce::CharPointer_UTF8 ("@&\xc3\xa9\"'(\xc2\xa7\xc3\xa8!\xc3\xa7\xc3\xa0)-")), 0.0f, 1);
        key ("DELETE", juce::KeyPress::backspaceKey, 13.0f, 1.5f, 1);
        key ("TAB", juce::KeyPress::tabKey, 0.0f, 1.5f, 2);
        characters ("azertyuiop^$", 1.5f, 2);
        key ("CAPS", keyCaps, 0.0f, 1.75f, 3, true);
        characters (juce::String (juce::CharPointer_UTF8 ("qsdfghjklm\xc3\xb9`")), 1.75f, 3);
        // This RETURN spans two rows with a narrower lower part, so it is added directly: key
        // fills one area only. Both parts end at 14.5, which the outline in paintShortcutsPage
        // relies on.
        plateKeys.push_back ({ "RETURN", juce::KeyPress::returnKey, rect (13.5f, 1.0f, 2, 0.0f, rowH), rect (13.75f, 0.75f, 3, 0.0f, rowH), false });
        key ("SHIFT", keyShift, 0.0f, 1.25f, 4, true);
        characters ("<wxcvbn,;:=", 1.25f, 4);
        key ("SHIFT", keyShift, 12.25f, 2.25f, 4, true);
    }
    else
    {
        characters ("`1234567890-=", 0.0f, 1);
        key ("DELETE", juce::KeyPress::backspaceKey, 13.0f, 1.5f, 1);
        key ("TAB", juce::KeyPress::tabKey, 0.0f, 1.5f, 2);
        characters ("qwertyuiop[]\\", 1.5f, 2);
        key ("CAPS", keyCaps, 0.0f, 1.75f, 3, true);
        characters ("asdfghjkl;'", 1.75f, 3);
        key ("RETURN", juce::KeyPress::returnKey, 12.75f, 1.75f, 3);
        key ("SHIFT", keyShift, 0.0f, 2.25f, 4, true);
        characters ("zxcvbnm,./", 2.25f, 4);
        key ("SHIFT", keyShift, 12.25f, 2.25f, 4, true);
    }

    key ("FN", keyFn, 0.0f, 1.0f, 5, true);
    key ("CTRL", keyCtrl, 1.0f, 1.0f, 5, true);
    key ("OPTION", keyOption, 2.0f, 1.0f, 5, true);
    key ("CMD", keyCmd, 3.0f, 1.25f, 5, true);
    key ("SPACE", juce::KeyPress::spaceKey, 4.25f, 5.0f, 5);
    key ("CMD", keyCmd, 9.25f, 1.25f, 5, true);
    key ("OPTION", keyOption, 10.5f, 1.0f, 5, true);
    const float half = rowH / 2.0f;
    key (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90")), juce::KeyPress::leftKey, 11.5f, 1.0f, 5, false, half, half);
    key (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91")), juce::KeyPress::upKey, 12.5f, 1.0f, 5, false, 0.0f, half);
    key (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x93")), juce::KeyPress::downKey, 12.5f, 1.0f, 5, false, half, half);
    key (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")), juce::KeyPress::rightKey, 13.5f, 1.0f, 5, false, half, half);
}

// Returns the first key with the caption, so the left one for the doubled SHIFT, OPTION and CMD,
// and null if there is none. The pointer holds until the plate is laid out again.
const ProjectManager::ToucheClavier* ProjectManager::plateKey (const juce::String& caption) const
{
    for (const auto& key : plateKeys)
        if (key.caption == caption)
            return &key;
    return nullptr;
}

void ProjectManager::layoutShortcutsPage (juce::Rectangle<int> content)
{
    // The 72 px taken off leave 4 above the plate and 68 below: 6 of gap, 22 for the line of other
    // keys, 10 of gap and 30 for the buttons.
    layoutKeyboardPlate ({ content.getX(), content.getY() + 4, content.getWidth(), juce::jmax (content.getHeight() - 72, 0) });
    auto row = content.withTop (content.getBottom() - 30);
    if (auto* button = findButton ("defauts"))
        button->area = row.removeFromLeft (juce::jmin (row.getWidth(), 180));
    row.removeFromLeft (juce::jmin (row.getWidth(), 10));
    if (auto* button = findButton ("dispo"))
    {
        button->area = row.removeFromLeft (juce::jmin (row.getWidth(), 150));
        button->label = azertyLayout ? "AZERTY" : "QWERTY";
    }
}

// Lists shortcuts that have no bindable key on the current plate, which would otherwise be
// invisible. One on '<' is drawn on the AZERTY plate but moves to this line on QWERTY, which has
// no such key.
juce::String ProjectManager::otherKeysLine() const
{
    juce::String list;
    for (const auto& [command, keyCode] : processor.shortcuts)
    {
        bool onPlate = false;
        for (const auto& key : plateKeys)
            if (key.keyCode == keyCode && !key.fixed && !key.area.isEmpty())
                onPlate = true;
        if (!onPlate)
            list << keyName (keyCode) << "=" << const_cast<ProjectManager*> (this)->commandLabel (command) << "  ";
    }
    return list.isEmpty() ? juce::String ("LEARNED: bold   BUILT-IN: dim   -- right-click a plate key also offers Key Learn") : "OTHER KEYS  " + list;
}

void ProjectManager::paintShortcutsPage (juce::Graphics& g)
{
    if (commands.empty())
        refreshCommands();

    for (const auto& key : plateKeys)
    {
        // A learned command hides the built-in function. Fixed keys are never looked up, so their
        // text can only be built-in: SHIFT shows FUNCTION in full ink but with the thin outline,
        // as only a learned command gets 2 px.
        const auto learned = key.fixed ? juce::String() : processor.shortcutCommandFor (key.keyCode);
        const auto text = learned.isNotEmpty() ? commandLabel (learned) : builtInKeyFunction (key.keyCode);
        const bool strong = learned.isNotEmpty() || (key.fixed && text.isNotEmpty());
        const auto a = key.area.toFloat();

        g.setColour (strong ? inkColour : dimColour);
        const float thickness = learned.isNotEmpty() ? 2.0f : 1.0f;
        if (key.secondArea.isEmpty())
        {
            g.drawRoundedRectangle (a, 4.0f, thickness);
        }
        else
        {
            // Walks clockwise round both areas as one shape. The 4 px added to the upper part's
            // bottom close the gap that the insets leave between the rows, so the step sits at the
            // top of the lower part.
            const auto b = key.secondArea.toFloat();
            juce::Path outline;
            outline.startNewSubPath (a.getX(), a.getY());
            outline.lineTo (a.getRight(), a.getY());
            outline.lineTo (a.getRight(), b.getBottom());
            outline.lineTo (b.getX(), b.getBottom());
            outline.lineTo (b.getX(), a.getBottom() + 4.0f);
            outline.lineTo (a.getX(), a.getBottom() + 4.0f);
            outline.closeSubPath();
            g.strokePath (outline.createPathWithRoundedCorners (4.0f), juce::PathStrokeType (thickness));
        }

        g.setColour (inkColour);
        g.setFont (font (juce::jmin ((float) key.area.getHeight() * 0.42f, 13.0f)));
        g.drawText (key.caption, key.area.getX() + 5, key.area.getY() + 2, juce::jmax (key.area.getWidth() - 10, 0), juce::jmax (key.area.getHeight() - 4, 0),
            juce::Justification::topLeft, false);

        if (text.isNotEmpty())
        {
            // The function text goes in the lower part of a two-row key, and lift keeps it below
            // the caption: a third of the height, at most 16 px, so 10 for a key of 30 px and 16
            // for one of 60.
            const auto r = key.secondArea.isEmpty() ? key.area : key.secondArea;
            const int lift = juce::jmin (r.getHeight() / 3, 16);
            auto f = juce::Font (juce::Font::getDefaultMonospacedFontName(), juce::jmin ((float) r.getHeight() * 0.36f, 12.0f), strong ? juce::Font::bold : juce::Font::plain);
            g.setFont (f);
            g.setColour (strong ? inkColour : dimColour);
            g.drawFittedText (text, r.getX() + 4, r.getY() + 2 + lift, juce::jmax (r.getWidth() - 8, 0), juce::jmax (juce::jmax (r.getHeight() - 4, 0) - lift, 0),
                juce::Justification::centred, 2, 0.75f);
        }
    }

    g.setColour (dimColour);
    g.setFont (font (13.0f));
    g.drawText (otherKeysLine(), keyboardArea.getX(), keyboardArea.getBottom() + 6, keyboardArea.getWidth(), 22, juce::Justification::centredLeft, true);
}

//==============================================================================
// Clicks, the key menu, the buttons

bool ProjectManager::shortcutsPageMouseDown (juce::Point<int> position)
{
    for (const auto& key : plateKeys)
        if (key.area.contains (position) || key.secondArea.contains (position))
        {
            if (!key.fixed)
                menuTouche (key);
            else
                setStatus (key.keyCode == keyShift ? juce::String ("SHIFT = FUNCTION (fixed)") : key.caption + ": a modifier, not a shortcut");
            return true;
        }
    return false;
}

void ProjectManager::menuTouche (const ToucheClavier& key)
{
    // Must precede the building of the menu, whose items are numbered 100 plus their index in
    // commands: item 107 means commands[7]. 0 is what a dismissed menu returns, and 1 is the
    // default entry.
    refreshCommands();
    const auto learned = processor.shortcutCommandFor (key.keyCode);
    const auto builtIn = builtInKeyFunction (key.keyCode);

    juce::PopupMenu menu;
    if (menuLook != nullptr)
        menu.setLookAndFeel (menuLook);
    menu.addSectionHeader ("KEY " + key.caption);
    menu.addItem (1, builtIn.isNotEmpty() ? "Default: " + builtIn : juce::String ("Nothing (free)"), true, learned.isEmpty());

    juce::StringArray sections;
    // Sections keep the order of their first command. The "Other" fallback has to be the same here
    // and in the loop below, or commands without a section would be missing from the menu.
    for (const auto& command : commands)
        sections.addIfNotAlreadyThere (command.section.isNotEmpty() ? command.section : juce::String ("Other"));
    for (const auto& section : sections)
    {
        juce::PopupMenu sub;
        bool ticked = false;
        for (size_t k = 0; k < commands.size(); ++k)
        {
            const auto& command = commands[k];
            if ((command.section.isNotEmpty() ? command.section : juce::String ("Other")) != section)
                continue;
            const bool mine = command.id == learned;
            ticked = ticked || mine;
            sub.addItem (100 + (int) k, command.label, true, mine);
        }
        menu.addSubMenu (section, sub, true, nullptr, ticked);
    }

    if (!system.showMenu)
        return;
    // Copied because key refers into plateKeys, which a new layout may clear while the menu is
    // still open.
    const int keyCode = key.keyCode;
    juce::Component::SafePointer<ProjectManager> safe (this);
    auto options = juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (key.area));
    system.showMenu (std::move (menu), options, [safe, keyCode] (int result)
        {
            // Tested on return: the component may be gone, and the command list may have been
            // rebuilt shorter than when the menu was made.
            if (safe == nullptr || result == 0)
                return;
            if (result == 1)
                safe->applyKeyChoice (keyCode, {});
            else if (result >= 100 && result - 100 < (int) safe->commands.size())
                safe->applyKeyChoice (keyCode, safe->commands[(size_t) (result - 100)].id); });
}

void ProjectManager::applyKeyChoice (int keyCode, const juce::String& commandId)
{
    const auto name = keyName (keyCode);
    // An empty id means back to the default. This comes before the reserved test, so a shortcut on
    // a reserved key can still be removed.
    if (commandId.isEmpty())
    {
        processor.removeShortcutsWithKey (keyCode);
        setStatus ("KEY " + name + ": DEFAULT");
        return;
    }
    // The plate binds no key that key learn refuses (the track keys and the
    // panel's own keys).
    if (processor.isReservedKey (keyCode))
    {
        setStatus ("KEY " + name + " IS ALREADY USED BY THE INSTRUMENT");
        return;
    }
    processor.setShortcut (commandId, keyCode);
    setStatus ("KEY " + name + " = " + commandLabel (commandId));
}

void ProjectManager::shortcutsButtonPressed (const juce::String& id)
{
    if (id == "defauts")
    {
        processor.clearShortcuts();
        setStatus ("SHORTCUTS: DEFAULTS BACK");
    }
    else if (id == "dispo")
    {
        azertyLayout = !azertyLayout;
        // Captions and areas are made by the layout, so a repaint alone would show the old plate.
        // Learned shortcuts are stored by key code and don't change with the layout.
        resized();
    }
    repaint();
}

} // namespace veldo::ui

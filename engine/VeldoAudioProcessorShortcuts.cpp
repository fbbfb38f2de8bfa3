// Keyboard shortcuts and their file "Shortcuts.xml". Message thread.
//
// A key belongs to one control at a time: every write takes the key from the
// controls that had it. Key codes are the UI toolkit's, so the keys the panel
// keeps for itself are named through juce::KeyPress (their codes differ from
// one platform to another).

#include "VeldoAudioProcessor.h"

#include "model/TextFiles.h"
#include "model/UserFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

void removeKey (std::map<juce::String, int>& map, int keyCode)
{
    for (auto it = map.begin(); it != map.end();)
        it = it->second == keyCode ? map.erase (it) : std::next (it);
}

/** A key code attribute; parsed as a double so that a crafted number cannot
    overflow, 0 (no key) when absent or not a number. */
int keyCodeAttribute (const juce::XmlElement& xml, const char* name)
{
    const double v = xml.getStringAttribute (name).getDoubleValue();
    if (std::isnan (v))
        return 0;
    return (int) std::clamp (std::trunc (v), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

} // namespace

bool VeldoAudioProcessor::isReservedKey (int keyCode) const
{
    for (const int key : trackKeys)
        if (key == keyCode)
            return true;

    for (const int key : { juce::KeyPress::spaceKey, juce::KeyPress::escapeKey, juce::KeyPress::returnKey,
             juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey,
             juce::KeyPress::downKey, juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey,
             juce::KeyPress::tabKey })
        if (key == keyCode)
            return true;
    return false;
}

juce::String VeldoAudioProcessor::learnKeyForPendingCommand (int keyCode)
{
    const auto command = pendingKeyCommand;
    const auto caption = pendingKeyCaption;
    pendingKeyCommand.clear();
    pendingKeyCaption.clear();
    if (command.isEmpty())
        return {};

    const auto keyText = juce::KeyPress (keyCode).getTextDescription().toUpperCase();
    if (isReservedKey (keyCode))
        return "KEY " + keyText + " IS ALREADY USED BY THE INSTRUMENT";

    removeKey (shortcuts, keyCode);
    shortcuts[command] = keyCode;
    saveShortcuts();
    return caption + ": KEY " + keyText;
}

int VeldoAudioProcessor::shortcutKeyFor (const juce::String& control) const
{
    const auto it = shortcuts.find (control);
    return it != shortcuts.end() ? it->second : 0;
}

juce::String VeldoAudioProcessor::shortcutCommandFor (int keyCode) const
{
    if (keyCode == 0)
        return {};
    for (const auto& [control, key] : shortcuts)
        if (key == keyCode)
            return control;
    return {};
}

void VeldoAudioProcessor::setShortcut (const juce::String& control, int keyCode)
{
    if (control.isEmpty() || keyCode == 0)
        return;
    removeKey (shortcuts, keyCode);
    shortcuts[control] = keyCode;
    saveShortcuts();
}

void VeldoAudioProcessor::removeShortcutsWithKey (int keyCode)
{
    removeKey (shortcuts, keyCode);
    saveShortcuts();
}

void VeldoAudioProcessor::clearShortcuts()
{
    shortcuts.clear();
    saveShortcuts();
}

juce::File VeldoAudioProcessor::shortcutsFile()
{
    return veldo::userFolder().getChildFile (veldo::kShortcutsFileName);
}

void VeldoAudioProcessor::loadShortcuts()
{
    const auto file = shortcutsFile();
    const auto xml = veldo::readMidiSettingsFile (file);
    if (xml == nullptr)
        return;

    shortcuts.clear();
    for (const auto* key : xml->getChildWithTagNameIterator ("KEY"))
    {
        const auto control = key->getStringAttribute ("commande");
        const int code = keyCodeAttribute (*key, "code");
        if (control.isNotEmpty() && code != 0)
            shortcuts[control] = code;
    }
}

void VeldoAudioProcessor::saveShortcuts()
{
    if (offlineRender)
        return;
    juce::XmlElement xml ("SHORTCUTS");
    for (const auto& [control, key] : shortcuts)
    {
        auto* child = xml.createNewChildElement ("KEY");
        child->setAttribute ("commande", control);
        child->setAttribute ("code", key);
    }
    veldo::writeXmlFile (shortcutsFile(), xml);
}

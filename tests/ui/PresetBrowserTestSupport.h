#pragma once

// The preset browser under test: a processor, a browser whose seams record
// the status line, the menus and the file choosers, caption labels of its
// own, and preset files made in the temporary user folder.

#include "engine/ProcessorTestRig.h"
#include "engine/VeldoAudioProcessor.h"
#include "support/TempHome.h"
#include "support/XDisplay.h"
#include "ui/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace veldo::test
{

/** Preset files named after names (".xml" added) in the user folder, written
    by processor so that they load; none stays loaded. */
inline std::vector<juce::File> makePresetFiles (VeldoAudioProcessor& processor, std::initializer_list<const char*> names)
{
    std::vector<juce::File> files;
    juce::File first;
    for (const auto* name : names)
    {
        const auto file = VeldoAudioProcessor::userFolder().getChildFile (juce::String (name) + ".xml");
        if (first == juce::File())
        {
            int result = -1;
            first = processor.savePresetUnderName (name, &result);
            EXPECT_EQ (result, 0) << name;
        }
        else
        {
            EXPECT_TRUE (first.copyFileTo (file)) << name;
        }
        files.push_back (file);
    }
    processor.currentPresetFile = juce::File();
    return files;
}

/** The modal dialog on top, nullptr when none is shown. */
inline juce::AlertWindow* shownDialog()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (0)) : nullptr;
}

/** The text button of parent (a dialog) that reads text; nullptr when none. */
inline juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

class PresetBrowserTest : public TempHomeTest
{
protected:
    PresetBrowserTest() { prepareXDisplay(); }

    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor = makeProcessorAs (juce::AudioProcessor::wrapperType_Undefined);
        processor->setServiceThreadEnabled (false);
        user = VeldoAudioProcessor::userFolder();
        presetCaption.setSize (100, 36);
        makeBrowser();
    }

    void TearDown() override
    {
        for (auto& shown : menus)
            shown.menu = juce::PopupMenu();
        browser.reset();
        processor.reset();
        TempHomeTest::TearDown();
    }

    /** A fresh browser on the processor with recording seams; the dialogs
        go through JUCE's modal manager unless a test replaces them. */
    void makeBrowser()
    {
        ui::PresetBrowser::Seams seams;
        seams.showStatus = [this] (const juce::String& text)
        { statuses.push_back (text); };
        seams.onSaveAs = [this]
        { ++saveAsRequests; };
        seams.showMenu = [this] (juce::PopupMenu menu, juce::PopupMenu::Options, std::function<void (int)> result)
        { menus.push_back ({ std::move (menu), std::move (result) }); };
        seams.dismissMenus = [this]
        { ++menuDismissals; };
        seams.launchChooser = [this] (juce::FileChooser&, int flags, std::function<void (const juce::Array<juce::File>&)> result)
        { choosers.push_back ({ flags, std::move (result) }); };
        browser = std::make_unique<ui::PresetBrowser> (*processor, std::move (seams));
        browser->attachCaptions (&presetCaption, &patternCaption);
    }

    juce::String lastStatus() const { return statuses.empty() ? juce::String() : statuses.back(); }

    /** Preset files named after names (".xml" added), written by the
        processor so that they load; none stays loaded. */
    std::vector<juce::File> makePresets (std::initializer_list<const char*> names) { return makePresetFiles (*processor, names); }

    void pumpMessages (int milliseconds = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    struct ShownMenu
    {
        juce::PopupMenu menu;
        std::function<void (int)> result;
    };
    struct ChooserRequest
    {
        int flags = 0;
        std::function<void (const juce::Array<juce::File>&)> result;
    };

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VeldoAudioProcessor> processor;
    juce::File user;
    juce::Label presetCaption, patternCaption;
    std::unique_ptr<ui::PresetBrowser> browser;

    std::vector<juce::String> statuses;
    std::vector<ShownMenu> menus;
    std::vector<ChooserRequest> choosers;
    int saveAsRequests = 0;
    int menuDismissals = 0;
};

} // namespace veldo::test

/*
 * Decodes both embedded skins together on the first call to light() or dark(), and keeps them in
 * one lazily created holder that later calls read.
 */
#include "ui/perso/SkinImages.h"

#include "VeldoBinaryData.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace veldo::ui::perso
{

namespace
{

// Counts constructions of the holder, so decoding the pair adds 1, not 2.
std::atomic<int> decodes { 0 };

/** The decoded pair, alive until JUCE shuts down. */
struct DecodedSkins : private juce::DeletedAtShutdown
{
    DecodedSkins()
        : light (juce::ImageFileFormat::loadFrom (VeldoBinaryData::panel_p2_clair_png, (size_t) VeldoBinaryData::panel_p2_clair_pngSize)),
          dark (juce::ImageFileFormat::loadFrom (VeldoBinaryData::panel_p2_sombre_png, (size_t) VeldoBinaryData::panel_p2_sombre_pngSize))
    {
        ++decodes;
    }

    // Resets the singleton pointer, which would otherwise dangle once JUCE has deleted the holder.
    ~DecodedSkins() override { clearSingletonInstance(); }

    juce::Image light, dark;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DecodedSkins)
};

JUCE_IMPLEMENT_SINGLETON (DecodedSkins)

} // namespace

juce::Image SkinImages::light() { return DecodedSkins::getInstance()->light; }
juce::Image SkinImages::dark() { return DecodedSkins::getInstance()->dark; }
int SkinImages::decodeCount() noexcept { return decodes.load(); }

} // namespace veldo::ui::perso

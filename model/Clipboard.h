#pragma once

#include "machines/SampleData.h"
#include "model/Pattern.h"
#include "model/SoundFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace veldo
{

/** What a copy, paste, clear or duplicate acts on. The codes are the panel's
    menu codes. */
enum class ClipKind : int
{
    nothing = 0, ///< the empty clipboard
    track, ///< a track of the current pattern (index: track 0..15)
    pattern, ///< a whole pattern (index 0..127, any other value: the current one)
    sound, ///< a track's machine and its p1..p8 (index: track)
    fullSound, ///< the sound plus the twenty sound settings (index: track)
    step, ///< one step of the selected track (index 0..63)
    synthPage, ///< the values of the knob page shown (index: track)
    page ///< 16 steps of the selected track (index: page 0..3)
};

/** The processor's one-item clipboard; never saved. Copied whole when a
    duplicate keeps the user's clipboard aside. Message thread only. */
struct Clipboard
{
    ClipKind kind = ClipKind::nothing;
    PatternTrack track {};
    Pattern pattern {};
    int machine = 0;
    std::array<float, kSoundMachineValueCount> machineParams {};
    std::array<float, kSoundSettingCount> soundParams {};
    Step step {};
    std::array<Step, 16> pageSteps {};
    int knobPage = -1;
    std::array<bool, 8> knobHas {};
    std::array<float, 8> knobValues {};
    bool hasSample = false;
    juce::File sampleFile;
    /** Shared with the track slot it was copied from. */
    std::shared_ptr<SampleData> sampleData;
};

} // namespace veldo

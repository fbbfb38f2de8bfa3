#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/** True when a and b name the same path, compared without regard to letter
    case (the project compares file names and paths that way on every
    platform, although juce::File's own comparison follows the file system).
    Two empty files are the same. Pure, any thread. */
bool sameFilePath (const juce::File& a, const juce::File& b);

/** The path of file relative to folder, with the platform's separator, when
    file lies below folder (compared without regard to case); the empty text
    otherwise, also for the folder itself and for an empty folder. The
    relative part keeps the letter case of file's own path. Pure, any thread. */
juce::String relativePathInside (const juce::File& file, const juce::File& folder);

} // namespace veldo

#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  File names and paths, matched and ordered the way the user sees them.

    Names compare without letter case everywhere in the project: patterns such
    as "*.xml" and the sorted preset list ignore it. Whether two paths name one
    file, however, is a question for the file system: on a case-sensitive
    volume Kit.xml and kit.xml are two presets, and treating them as one would
    let a save overwrite, or a backup pruning delete, the other one's data.
    sameFilePath and relativePathInside are the one rule for that question:
    equal paths are one file; paths equal only when case is ignored are one
    file exactly when the volume resolves both to the same existing file, as a
    volume that ignores case does. */

/** True when a and b are the same file: equal full paths, or full paths
    equal ignoring case that the file system resolves to one existing file.
    Two empty Files are the same. Reads the file system only when the paths
    differ just in case. Any thread. */
bool sameFilePath (const juce::File& a, const juce::File& b);

/** The path of file relative to folder, with the platform's separator, when
    file lies below folder by the rule of sameFilePath (the folder part of its
    path is the folder); the empty text otherwise, also for the folder itself
    and for an empty folder. The relative part keeps the letter case of file's
    own path. Any thread. */
juce::String relativePathInside (const juce::File& file, const juce::File& folder);

/** True when fileName matches the wildcard ("*" and "?"), ignoring letter
    case: "Kit.XML" matches "*.xml". Pure, any thread. */
bool fileNameMatchesIgnoringCase (const juce::String& fileName, const juce::String& wildcard);

/** True when fileName ends with the extension (".xml"), ignoring letter case. */
bool hasExtensionIgnoringCase (const juce::String& fileName, const juce::String& extension);

/** Natural order of file names, ignoring letter case: a run of digits
    compares by its value ("Kit 2.xml" before "Kit 10.xml"); names equal but
    for case or leading zeros are then ordered by their exact text, so the
    order is total. Negative, 0 or positive as a sorts before, equal to or
    after b. Pure, any thread. */
int compareFileNamesNatural (const juce::String& a, const juce::String& b);

/** a sorts strictly before b in the natural order above. */
bool fileNameSortsBefore (const juce::String& a, const juce::String& b);

} // namespace veldo

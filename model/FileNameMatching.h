#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  How the preset library matches and orders file names.

    Names as the user sees them (patterns such as "*.xml", the sorted list)
    compare without case, as everywhere in the project. Whether two paths name
    one file builds on veldo::sameFilePath (FileNames.h) but also asks the
    file system: on a case-sensitive volume Kit.xml and kit.xml are two
    presets, and treating them as one would let a save overwrite, or a backup
    pruning delete, the other preset's data. */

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

/** True when a and b are the same file: their full paths are equal, or equal
    ignoring case (veldo::sameFilePath) while the file system resolves both to
    one existing file, as a volume that ignores case does. Two empty Files are
    the same. Reads the file system only when the paths differ just in case. */
bool isSameFile (const juce::File& a, const juce::File& b);

} // namespace veldo

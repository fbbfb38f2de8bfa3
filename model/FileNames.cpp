#include "model/FileNames.h"

namespace veldo
{

bool sameFilePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

juce::String relativePathInside (const juce::File& file, const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();
    if (folderPath.isEmpty())
        return {};

    // A folder's full path has no trailing separator except for the root.
    const auto prefix = folderPath.endsWithChar (juce::File::getSeparatorChar()) ? folderPath : folderPath + juce::File::getSeparatorString();
    const auto filePath = file.getFullPathName();
    if (filePath.length() <= prefix.length() || !filePath.startsWithIgnoreCase (prefix))
        return {};

    return filePath.substring (prefix.length());
}

} // namespace veldo

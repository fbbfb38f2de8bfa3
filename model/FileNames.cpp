#include "model/FileNames.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace veldo
{

namespace
{
// Paths that differ only in case are one file exactly when the volume folds
// case, which shows as both paths resolving to one inode.
bool resolveToOneFile (const juce::String& a, const juce::String& b)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (a, b);
    return true;
#else
    struct stat infoA, infoB;
    if (::stat (a.toRawUTF8(), &infoA) != 0 || ::stat (b.toRawUTF8(), &infoB) != 0)
        return false;

    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
#endif
}
} // namespace

bool sameFilePath (const juce::File& a, const juce::File& b)
{
    const auto pathA = a.getFullPathName();
    const auto pathB = b.getFullPathName();
    if (pathA == pathB)
        return true;

    return pathA.equalsIgnoreCase (pathB) && resolveToOneFile (pathA, pathB);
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

    // The folder part of the path must be the folder itself, by the same rule.
    if (!filePath.startsWith (prefix) && !resolveToOneFile (filePath.substring (0, prefix.length()), prefix))
        return {};

    return filePath.substring (prefix.length());
}

bool fileNameMatchesIgnoringCase (const juce::String& fileName, const juce::String& wildcard)
{
    return fileName.matchesWildcard (wildcard, true);
}

bool hasExtensionIgnoringCase (const juce::String& fileName, const juce::String& extension)
{
    return fileName.endsWithIgnoreCase (extension);
}

namespace
{
bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// Compares two digit runs by value and moves both pointers past them: leading
// zeros are skipped, a longer run is larger, runs of one length compare digit
// by digit, so no length overflows. The first difference in leading zeros is
// kept as a later tie-break.
int compareDigitRuns (juce::String::CharPointerType& a, juce::String::CharPointerType& b, int& zeroTieBreak)
{
    auto skipZeros = [] (juce::String::CharPointerType& p)
    {
        int zeros = 0;
        while (*p == '0' && isAsciiDigit (p[1]))
        {
            ++p;
            ++zeros;
        }
        return zeros;
    };

    auto runEnd = [] (juce::String::CharPointerType p, int& length)
    {
        for (length = 0; isAsciiDigit (*p); ++p)
            ++length;
        return p;
    };

    const int zerosA = skipZeros (a);
    const int zerosB = skipZeros (b);

    int lengthA = 0, lengthB = 0;
    const auto endA = runEnd (a, lengthA);
    const auto endB = runEnd (b, lengthB);

    int result = lengthA - lengthB;
    for (; result == 0 && a != endA; ++a, ++b)
        result = (int) *a - (int) *b;

    a = endA;
    b = endB;

    if (result == 0 && zeroTieBreak == 0)
        zeroTieBreak = zerosA - zerosB;

    return result;
}
} // namespace

int compareFileNamesNatural (const juce::String& a, const juce::String& b)
{
    // Tokens are single characters (compared lower-cased) and digit runs
    // (compared by value). A digit run against another character compares as
    // its first digit would, which is consistent because no other character
    // lies between '0' and '9'. The whole is a lexicographic order of tokens,
    // hence a strict weak order that std::sort may rely on (JUCE's
    // compareNatural, which skips white space, is not one).
    auto p = a.getCharPointer();
    auto q = b.getCharPointer();
    int zeroTieBreak = 0;

    for (;;)
    {
        const auto c = *p;
        const auto d = *q;

        if (c == 0 || d == 0)
        {
            if (c != d)
                return c == 0 ? -1 : 1;
            break;
        }

        if (isAsciiDigit (c) && isAsciiDigit (d))
        {
            if (const int result = compareDigitRuns (p, q, zeroTieBreak); result != 0)
                return result;
            continue;
        }

        const auto lc = juce::CharacterFunctions::toLowerCase (c);
        const auto ld = juce::CharacterFunctions::toLowerCase (d);
        if (lc != ld)
            return lc < ld ? -1 : 1;

        ++p;
        ++q;
    }

    if (zeroTieBreak != 0)
        return zeroTieBreak < 0 ? -1 : 1;

    const int exact = a.compare (b);
    return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

bool fileNameSortsBefore (const juce::String& a, const juce::String& b)
{
    return compareFileNamesNatural (a, b) < 0;
}

} // namespace veldo

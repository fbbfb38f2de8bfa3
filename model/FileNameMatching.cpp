#include "FileNameMatching.h"

#include "FileNames.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace veldo
{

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

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName() == b.getFullPathName())
        return true;

    if (!sameFilePath (a, b))
        return false;

#if JUCE_WINDOWS
    return true;
#else
    // Paths that differ only in case are one file exactly when the volume
    // folds case, which shows as both paths resolving to one inode.
    struct stat infoA, infoB;
    if (::stat (a.getFullPathName().toRawUTF8(), &infoA) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &infoB) != 0)
        return false;

    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
#endif
}

} // namespace veldo

#include "TextFiles.h"

namespace veldo
{

juce::StringArray splitTextLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;

    for (;;)
    {
        const auto c = *p;
        if (c == 0)
        {
            if (p != lineStart)
                lines.add (juce::String (lineStart, p));
            return lines;
        }

        if (c == '\n' || c == '\r')
        {
            lines.add (juce::String (lineStart, p));
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
            continue;
        }

        ++p;
    }
}

juce::String withCrLfLineEnds (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    auto p = text.getCharPointer();
    auto runStart = p;

    for (;;)
    {
        const auto c = *p;
        if (c == 0)
        {
            result.appendCharPointer (runStart, p);
            return result;
        }

        if (c == '\n' || c == '\r')
        {
            result.appendCharPointer (runStart, p);
            result << "\r\n";
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            runStart = p;
            continue;
        }

        ++p;
    }
}

bool writeUtf8FileWhole (const juce::File& file, const juce::String& text)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    if (!file.getParentDirectory().createDirectory())
        return false;

    // The hidden sibling ends in ".part", never in the target's extension, so
    // a half-written preset is never listed as a preset.
    const auto part = file.getSiblingFile ("." + file.getFileName() + ".part").getNonexistentSibling (false);
    juce::TemporaryFile temporary (file, part);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        const auto bytes = text.getNumBytesAsUTF8();
        if (bytes > 0 && !out.write (text.toRawUTF8(), bytes))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool writeTextFile (const juce::File& file, const juce::String& text)
{
    return writeUtf8FileWhole (file, withCrLfLineEnds (text));
}

juce::String xmlDocumentText (const juce::XmlElement& document)
{
    return document.toString (juce::XmlElement::TextFormat {});
}

bool writeXmlFile (const juce::File& file, const juce::XmlElement& document)
{
    return writeUtf8FileWhole (file, xmlDocumentText (document));
}

} // namespace veldo

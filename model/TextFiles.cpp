#include "TextFiles.h"

#include <cstring>
#include <limits>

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

bool isReadableUtf8 (const char* text, size_t size)
{
    if (text == nullptr)
        return false;
    const auto length = std::min (size, (size_t) std::numeric_limits<int>::max() - 1);
    const auto end = (int) ::strnlen (text, length);
    return juce::CharPointer_UTF8::isValidString (text, end);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    if (!file.existsAsFile() || file.getSize() > maxBytes)
        return nullptr;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.isEmpty() || (juce::int64) bytes.getSize() > maxBytes)
        return nullptr;
    const auto* text = static_cast<const char*> (bytes.getData());
    if (!isReadableUtf8 (text, bytes.getSize()))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (text, (int) ::strnlen (text, bytes.getSize())));
}

} // namespace veldo

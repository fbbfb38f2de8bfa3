#include "TextFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>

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

namespace
{
/** The hidden sibling a whole write goes through: ".<name>.part", or, when a
    file of that name is in the way, ".<name>2.part" and so on. */
juce::File partFileFor (const juce::File& file)
{
    // The sibling ends in ".part", never in the target's extension, so a
    // half-written preset is never listed as a preset.
    return file.getSiblingFile ("." + file.getFileName() + ".part").getNonexistentSibling (false);
}

/** Removes what killed writes of file left behind: ".<name>.part" and the
    numbered ".<name>N.part" siblings. */
void removeStaleParts (const juce::File& file)
{
    const auto prefix = "." + file.getFileName();
    for (const auto& entry : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*.part"))
    {
        const auto middle = entry.getFileName().substring (prefix.length()).dropLastCharacters (5);
        if (middle.containsOnly ("0123456789") && isRegularFile (entry))
            entry.deleteFile();
    }
}

/** Writes through the temporary file, flushed to disk before the move, so a
    power cut leaves either the old content or the new one. */
template <typename Writer>
bool writeWholeThroughPart (const juce::File& file, Writer&& writeContent)
{
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return false;

    if (!file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file, partFileFor (file));
    juce::int64 length = 0;
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk() || !writeContent (out))
            return false;

        out.flush(); // also syncs the file to disk
        if (out.getStatus().failed())
            return false;
        length = out.getPosition();
    }

    // A full disk may take only part of the last block without an error.
    if (temporary.getFile().getSize() != length)
        return false;

    if (!temporary.overwriteTargetFileWithTemporary())
        return false;

    removeStaleParts (file);
    return true;
}
} // namespace

bool writeUtf8FileWhole (const juce::File& file, const juce::String& text)
{
    return writeWholeThroughPart (file, [&text] (juce::FileOutputStream& out)
        {
        const auto bytes = text.getNumBytesAsUTF8();
        return bytes == 0 || out.write (text.toRawUTF8(), bytes); });
}

bool writeStreamWhole (const juce::File& target, juce::InputStream& in, juce::int64 maxBytes, bool* tooLarge)
{
    if (tooLarge != nullptr)
        *tooLarge = false;

    return writeWholeThroughPart (target, [&] (juce::FileOutputStream& out)
        {
        // One byte past the limit tells a stream that is too long.
        const auto written = out.writeFromInputStream (in, maxBytes + 1);
        if (written > maxBytes)
        {
            if (tooLarge != nullptr)
                *tooLarge = true;
            return false;
        }
        return written >= 0 && in.isExhausted(); });
}

bool copyFileWhole (const juce::File& source, const juce::File& target, juce::int64 maxBytes)
{
    if (!isRegularFile (source) || source.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (source);
    if (!in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    if (size < 0 || size > maxBytes)
        return false;

    return writeWholeThroughPart (target, [&in, size] (juce::FileOutputStream& out)
        { return out.writeFromInputStream (in, size) == size && in.isExhausted(); });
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

namespace
{
/** Position of the first occurrence of token at or after from, or size. */
size_t findToken (const char* text, size_t size, size_t from, const char* token)
{
    const auto length = std::strlen (token);
    for (size_t i = from; i + length <= size; ++i)
        if (std::memcmp (text + i, token, length) == 0)
            return i;
    return size;
}

bool startsWithToken (const char* text, size_t size, size_t at, const char* token)
{
    const auto length = std::strlen (token);
    return at + length <= size && std::memcmp (text + at, token, length) == 0;
}
} // namespace

bool hasSafeXmlShape (const char* text, size_t size)
{
    if (text == nullptr)
        return false;
    size = ::strnlen (text, size);

    int depth = 0;
    size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // Comments, character data and processing instructions hold no
        // elements; an unterminated one runs to the end (the reader fails).
        const std::pair<const char*, const char*> skipped[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } };
        bool wasSkipped = false;
        for (const auto& [open, close] : skipped)
        {
            if (startsWithToken (text, size, i, open))
            {
                i = findToken (text, size, i + std::strlen (open), close) + std::strlen (close);
                wasSkipped = true;
                break;
            }
        }
        if (wasSkipped)
            continue;

        // A document type declaration (and its entities) has no place in
        // these files.
        if (startsWithToken (text, size, i, "<!"))
            return false;

        const bool closing = startsWithToken (text, size, i, "</");
        int attributes = 0;
        char quote = 0;
        char last = 0;
        for (++i; i < size; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '=')
                ++attributes;
            else if (c == '>')
                break;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                last = c;
        }
        if (i >= size)
            return true; // an unterminated tag: the reader stops there

        ++i;
        if (attributes > kMaxXmlAttributes)
            return false;
        if (closing)
            depth = std::max (0, depth - 1); // never fewer levels than the reader keeps
        else if (last != '/' && ++depth > kMaxXmlDepth)
            return false;
    }
    return true;
}

bool isSafeXmlText (const char* text, size_t size)
{
    return isReadableUtf8 (text, size) && hasSafeXmlShape (text, size);
}

std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t size)
{
    if (!isSafeXmlText (text, size))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text, (int) ::strnlen (text, size)));
}

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes)
{
    if (!isRegularFile (file) || file.getSize() > maxBytes)
        return nullptr;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.isEmpty() || (juce::int64) bytes.getSize() > maxBytes)
        return nullptr;
    return parseXmlText (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

} // namespace veldo

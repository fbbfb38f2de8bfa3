#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  Writing the files of the user folder.

    Every file is written whole: the content goes to a hidden ".part" sibling
    first, is flushed to disk and is then moved onto the name, so a write that
    fails (disk full, no permission, a kill, a power cut) leaves the previous
    content in place. A good write also removes the ".part" siblings that
    killed writes of the same file left behind. The folders a file needs are
    created first. Message thread. */

/** Splits text into lines at CR LF, LF or CR. A line end at the very end of
    the text starts no further (empty) line, so "a\r\nb\r\n" gives two lines. */
juce::StringArray splitTextLines (const juce::String& text);

/** The text with every line end (CR LF, LF or CR) written as CR LF. */
juce::String withCrLfLineEnds (const juce::String& text);

/** Writes a small text file of the user folder: UTF-8 without byte-order
    mark, every line end as CR LF, written whole. An empty text gives an empty
    file. False when the folder cannot be made or the file not written (the
    old content then stays). */
bool writeTextFile (const juce::File& file, const juce::String& text);

/** Writes the text's UTF-8 bytes exactly as they are, whole, as above. */
bool writeUtf8FileWhole (const juce::File& file, const juce::String& text);

/** The XML library's default text of a document: the UTF-8 declaration,
    attributes wrapped at 60 columns, CR LF line ends. */
juce::String xmlDocumentText (const juce::XmlElement& document);

/** Writes a document in that default text form, whole. */
bool writeXmlFile (const juce::File& file, const juce::XmlElement& document);

/** UTF-8 text that the XML reader can walk safely up to its first zero byte:
    the reader runs past the end of a text that stops inside a multi-byte
    sequence, so a crafted file must be refused before it gets there. */
bool isReadableUtf8 (const char* text, size_t size);

/** Deepest element nesting a document may have: the XML reader, the tree
    built from it and the element destructors all recurse once per level, so a
    crafted document thousands of levels deep would overflow the stack. The
    instrument's own documents nest six levels. */
inline constexpr int kMaxXmlDepth = 256;

/** Most attributes one element may carry. The largest the instrument writes
    holds under a hundred; tens of thousands would make every later lookup
    and tree copy crawl. */
inline constexpr int kMaxXmlAttributes = 1024;

/** True when the text, up to its first zero byte or size, stays within
    kMaxXmlDepth and kMaxXmlAttributes and holds no document type declaration
    (none of these files has one). Walks the text once, without recursion;
    it does not check that the text is well formed (the reader does). */
bool hasSafeXmlShape (const char* text, size_t size);

/** isReadableUtf8 and hasSafeXmlShape: a text that may be handed to the XML
    reader. */
bool isSafeXmlText (const char* text, size_t size);

/** Parses a text of size bytes (up to its first zero byte) when it is safe
    XML (isSafeXmlText); null otherwise or when it does not parse. */
std::unique_ptr<juce::XmlElement> parseXmlText (const char* text, size_t size);

/** True only for an existing regular file (or a link to one). A pipe, device
    or socket named like a file would block or never end when read. */
bool isRegularFile (const juce::File& file);

/** Reads a document from a regular file of at most maxBytes whose text is
    safe XML (isSafeXmlText); null for a missing, larger, broken, unparsable
    or not regular file. Every document read from a user's file comes here. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes);

/** Copies a regular file of at most maxBytes whole: through a hidden ".part"
    sibling of target that is flushed to disk, checked for its full length and
    then moved onto target, so that a failure (disk full, no permission, a
    kill) never leaves a truncated target. False when the source is not such a
    file or the copy fails (target then stays as it was). */
bool copyFileWhole (const juce::File& source, const juce::File& target, juce::int64 maxBytes);

/** Writes what is left of the stream to target, whole as copyFileWhole does.
    False, leaving target as it was, when the write fails or the stream holds
    more than maxBytes (then *tooLarge, when given, is set true). */
bool writeStreamWhole (const juce::File& target, juce::InputStream& in, juce::int64 maxBytes, bool* tooLarge = nullptr);

} // namespace veldo

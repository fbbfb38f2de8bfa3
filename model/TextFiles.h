#pragma once

#include <juce_core/juce_core.h>

namespace veldo
{

/*  Writing the files of the user folder.

    Every file is written whole: the content goes to a hidden ".part" sibling
    first and is then moved onto the name, so a write that fails (disk full,
    no permission) leaves the previous content in place. The folders a file
    needs are created first. Message thread. */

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

/** Reads a document from a file of at most maxBytes whose text is readable
    UTF-8; null for a missing, larger, broken or unparsable file. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::int64 maxBytes);

} // namespace veldo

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

} // namespace veldo

// Documents read from the user's files (presets, sounds, learn, profile and
// shortcut files): a crafted file is refused before the XML reader meets it.

#include "model/TextFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace veldo
{
namespace
{

class XmlFileReading : public test::TempHomeTest
{
protected:
    juce::File write (const juce::MemoryBlock& bytes)
    {
        const auto file = test::testHome().getChildFile ("doc.xml");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File write (const char* text) { return write (juce::MemoryBlock (text, strlen (text))); }
};

TEST_F (XmlFileReading, ReadsAPlainDocument)
{
    const auto document = readXmlFile (write ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VELDO a=\"\xc3\xa9t\xc3\xa9\"/>\r\n"), 1 << 20);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")));
}

TEST_F (XmlFileReading, RefusesBrokenLargeEmptyAndMissingFiles)
{
    // A text that stops inside a multi-byte character, in an attribute: the
    // XML reader would read past the end of its buffer.
    EXPECT_EQ (readXmlFile (write ("<VELDO a=\"x\xe2\x82"), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (write ("<VELDO a=\"\xff\xfe\"/>"), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (write ("<VELDO/>"), 4), nullptr) << "larger than allowed";
    EXPECT_EQ (readXmlFile (write (""), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (write ("not a document"), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (juce::File ("/nonexistent/doc.xml"), 1 << 20), nullptr);
}

TEST_F (XmlFileReading, StopsAtAZeroByte)
{
    juce::MemoryBlock bytes ("<VELDO/>\0\xe2", 10);
    const auto document = readXmlFile (write (bytes), 1 << 20);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("VELDO"));
}

} // namespace
} // namespace veldo

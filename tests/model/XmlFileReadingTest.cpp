// Documents read from the user's files (presets, sounds, learn, profile and
// shortcut files): a crafted file is refused before the XML reader meets it.

#include "model/TextFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace veldo
{
namespace
{

// Both write overloads replace the same doc.xml in the test home, so each test must read a
// document back before it writes the next one.
class XmlFileReading : public test::TempHomeTest
{
protected:
    juce::File write (const juce::MemoryBlock& bytes)
    {
        const auto file = test::testHome().getChildFile ("doc.xml");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // strlen ends at the first zero byte, so bytes that contain a zero must go through the
    // MemoryBlock overload.
    juce::File write (const char* text) { return write (juce::MemoryBlock (text, strlen (text))); }
};

TEST_F (XmlFileReading, ReadsAPlainDocument)
{
    // The limit 1 << 20 is 1048576 bytes. The letter t is no hex digit, so it ends the escape
    // before it; a letter from a to f there would become part of it.
    const auto document = readXmlFile (write ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VELDO a=\"\xc3\xa9t\xc3\xa9\"/>\r\n"), 1 << 20);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")));
}

TEST_F (XmlFileReading, RefusesBrokenLargeEmptyAndMissingFiles)
{
    // A text that stops inside a multi-byte character, in an attribute: the
    // XML reader would read past the end of its buffer.
    EXPECT_EQ (readXmlFile (write ("<VELDO a=\"x\xe2\x82"), 1 << 20), nullptr);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this text is malformed although its
    // markup is complete.
    EXPECT_EQ (readXmlFile (write ("<VELDO a=\"\xff\xfe\"/>"), 1 << 20), nullptr);
    // The element takes 8 bytes, twice the 4 allowed.
    EXPECT_EQ (readXmlFile (write ("<VELDO/>"), 4), nullptr) << "larger than allowed";
    EXPECT_EQ (readXmlFile (write (""), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (write ("not a document"), 1 << 20), nullptr);
    EXPECT_EQ (readXmlFile (juce::File ("/nonexistent/doc.xml"), 1 << 20), nullptr);
}

TEST_F (XmlFileReading, StopsAtAZeroByte)
{
    // The length is given by hand: 8 bytes of element, the zero, and 0xe2, which opens a
    // multi-byte character and never finishes it. The file must still be accepted, so what follows
    // the zero does not count.
    juce::MemoryBlock bytes ("<VELDO/>\0\xe2", 10);
    const auto document = readXmlFile (write (bytes), 1 << 20);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("VELDO"));
}

TEST_F (XmlFileReading, DepthAndAttributeLimitsAreCountedAsTheReaderNestsElements)
{
    // For example, nested (2, "x") gives <e><e>x</e></e>.
    const auto nested = [] (int levels, const char* inner)
    {
        juce::String text;
        for (int i = 0; i < levels; ++i)
            text << "<e>";
        text << inner;
        for (int i = 0; i < levels; ++i)
            text << "</e>";
        return text;
    };
    // The number in each name keeps the attributes distinct: a count of 2 gives <e a0='0'
    // a1='1'/>.
    const auto attributes = [] (int count)
    {
        juce::String text ("<e");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "='" << i << "'";
        return text + "/>";
    };

    struct Case
    {
        const char* name;
        juce::String text;
        // True promises only that the shape is acceptable, not that the text parses: the
        // unterminated tag counts as safe.
        bool safe;
    };
    // Depth is the number of elements open at once. The two siblings open 400 elements in total
    // but only 200 together, and the quoted-markup case nests kMaxXmlDepth - 1 because its outer
    // element already uses one level.
    const Case cases[] = {
        { "at the depth limit", nested (kMaxXmlDepth, ""), true },
        { "one level deeper", nested (kMaxXmlDepth + 1, ""), false },
        { "self-closing elements add no level", nested (kMaxXmlDepth, "<x/><y a=\"1\" />"), true },
        { "siblings do not add up", nested (200, "") + nested (200, ""), true },
        { "close tags never count below the root", "</a></a></a>" + nested (kMaxXmlDepth + 1, ""), false },
        { "markup inside quotes is text", "<e a=\"<b><c>\" b='/>'>" + nested (kMaxXmlDepth - 1, "") + "</e>", true },
        { "comments, CDATA and instructions hold no elements", "<?xml version=\"1.0\"?><e><!-- <a><a> --><![CDATA[<a><a>]]><?pi <a>?></e>", true },
        { "a document type declaration", "<!DOCTYPE e [<!ENTITY x \"y\">]><e>&x;</e>", false },
        { "at the attribute limit", attributes (kMaxXmlAttributes), true },
        { "one attribute more", attributes (kMaxXmlAttributes + 1), false },
        { "an unterminated tag", "<e a=\"1", true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (hasSafeXmlShape (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.safe) << c.name;
        // A safe shape only has to be read without a fatal failure, whatever the result; an unsafe
        // one must give null from readXmlFile as well.
        if (c.safe)
            EXPECT_NO_FATAL_FAILURE (readXmlFile (write (c.text.toRawUTF8()), 1 << 20)) << c.name;
        else
            EXPECT_EQ (readXmlFile (write (c.text.toRawUTF8()), 1 << 20), nullptr) << c.name;
    }
}

} // namespace
} // namespace veldo

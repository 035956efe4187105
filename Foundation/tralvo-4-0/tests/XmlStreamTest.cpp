// XmlStreamTest.cpp — the checked XML writer: layouts, escaping, states and their errors.
#include "Xml.h"
#include "XmlParse.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace VEVador400::Xml;

namespace {

// Returns what the body writes in the given layout. The writer lives in an inner block, so it is
// destroyed before the string is taken. With declaration set, XmlOstream puts the XML declaration
// in front.
template <class Body>
std::string written(int mode, Body&& body, bool declaration = false) {
    std::ostringstream out;
    if (declaration) {
        XmlOstream xml(out, Format::mode(mode));
        body(xml);
    } else {
        Ostream xml(out, Format::mode(mode));
        body(xml);
    }
    return out.str();
}

// A Tag opens its element when constructed and ends it when destroyed, so the inner block closes
// the child before the text of the root begins. Attributes go to the innermost open tag.
void sample(Ostream& xml) {
    Tag root(xml, "r");
    xml.attribute("a") << 1;
    xml.attribute("b") << "x";
    {
        Tag child(xml, "c");
        xml.attribute("d") << 2u;
    }
    xml.text() << "t";
}

// Returns a marker instead of failing when nothing is thrown, so the comparison in the caller
// shows the missing error. Exceptions of other types pass through.
std::string error_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& e) {
        return e.message();
    }
    return "no error";
}

}  // namespace

// Mode 0 adds no white space, mode 1 puts attributes and content on lines of their own, and mode 2
// also indents by two spaces a level. Attributes sit one level deeper than their tag: the child is
// at 2 spaces, its attribute at 4.
TEST(XmlStreamTest, TheThreeLayouts) {
    EXPECT_EQ(written(0, sample), "<r a=\"1\" b=\"x\"><c d=\"2\"/>t</r>");
    EXPECT_EQ(written(1, sample), "<r\na=\"1\"\nb=\"x\">\n<c\nd=\"2\"/>\nt\n</r>\n");
    EXPECT_EQ(written(2, sample), "<r\n  a=\"1\"\n  b=\"x\">\n  <c\n    d=\"2\"/>\n  t\n</r>\n");
    EXPECT_EQ(written(1, [](Ostream& xml) { Tag t(xml, "e"); }, true),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e/>\n");
    EXPECT_EQ(written(0, [](Ostream& xml) {
                  Tag t(xml, "e");
                  xml.text();
              }),
              "<e></e>")
        << "an empty text still ends with its own end tag";
}

// Thirty nested tags would reach 58 spaces at two a level; from the twenty-first tag on the
// indentation stays at 40.
TEST(XmlStreamTest, IndentationStopsAtFortySpaces) {
    const std::string out = written(2, [](Ostream& xml) {
        std::vector<std::unique_ptr<Tag>> tags;
        // Tags are held by pointer so that they can be closed one at a time from the back: end
        // tags must come innermost first.
        for (int i = 0; i < 30; ++i) tags.push_back(std::make_unique<Tag>(xml, "n"));
        while (!tags.empty()) tags.pop_back();
    });
    EXPECT_NE(out.find(std::string(40, ' ') + "<n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(41, ' ')), std::string::npos);
    EXPECT_EQ(tralvotest::xml_errors(out), "");
}

TEST(XmlStreamTest, ValuesAreEscapedForTheirPlace) {
    struct Case {
        std::string value;
        const char* attribute;
        const char* text;
    };
    // A quote is escaped only in attributes. Control characters that XML 1.0 forbids become
    // U+FFFD, and the explicit length 5 keeps the NUL inside the string. In malformed UTF-8 the
    // encoded surrogate gives three replacements, one for each byte, while the sequence cut off at
    // the end gives just one for its two bytes.
    const Case cases[] = {
        {"a\"b", "a&quot;b", "a\"b"},
        {"<&>", "&lt;&amp;&gt;", "&lt;&amp;&gt;"},
        {"\t\n\r\x7f", "&#9;&#10;&#13;&#127;", "&#9;&#10;&#13;&#127;"},
        {std::string("x\x01y\0z", 5), "x&#xFFFD;y&#xFFFD;z", "x&#xFFFD;y&#xFFFD;z"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"bad \xC3( \xFF \xED\xA0\x80 end\xE2\x82", "bad &#xFFFD;( &#xFFFD; &#xFFFD;&#xFFFD;&#xFFFD; end&#xFFFD;",
         "bad &#xFFFD;( &#xFFFD; &#xFFFD;&#xFFFD;&#xFFFD; end&#xFFFD;"},
        {"]]>", "]]&gt;", "]]&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string out = written(0, [&](Ostream& xml) {
            Tag t(xml, "e");
            xml.attribute("v") << c.value;
            xml.text() << c.value;
        }, true);
        EXPECT_NE(out.find(std::string("v=\"") + c.attribute + "\""), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(">") + c.text + "</e>"), std::string::npos) << out;
        EXPECT_EQ(tralvotest::xml_errors(out), "") << out;
    }
}

// Each refused call is made in the middle of a document whose final text is compared below, so any
// output left by a failed call would show.
TEST(XmlStreamTest, CallsOutOfTurnThrowAndLeaveTheDocumentWhole) {
    std::ostringstream out;
    Ostream xml(out, Format::mode(0));
    EXPECT_EQ(error_text([&] { xml << "x"; }), "Must be in Attribute, Text, Comment or CData to insert data");
    EXPECT_EQ(error_text([&] { xml.current_tag(); }),
              "Ostream state must be in Tag and tags stack non-empty to use current tag");
    // The number picks the kind of section: 0 is a comment and 1 is CDATA, as the final text
    // shows.
    EXPECT_EQ(error_text([&] { Section s(xml, 0); }),
              "Ostream tags stack should not be empty to open a Comment or CData section");
    {
        Tag root(xml, "r");
        xml.text() << "t";
        EXPECT_EQ(error_text([&] { xml.attribute("late"); }),
                  "Tag must be in Start or in Attribute to insert Attribute");
        {
            Section comment(xml, 0);
            xml << "note";
            // The constructor throws, so no destructor runs for this tag and no stray end tag is
            // written.
            EXPECT_EQ(error_text([&] { Tag inner(xml, "x"); }),
                      "Ostream state must be in Tag and tags stack non-empty to use current tag");
            EXPECT_EQ(error_text([&] { Section nested(xml, 1); }),
                      "Ostream state must be in Tag and tags stack non-empty to use current tag");
        }
        // Declared after the root in the same block, so it is destroyed first and its end mark
        // comes before the root's end tag.
        Section cdata(xml, 1);
        xml << "<raw>";
    }
    // The first root is closed by now, and a document may have only one.
    EXPECT_EQ(error_text([&] { Tag second(xml, "r2"); }), "multi root tree");
    EXPECT_EQ(out.str(), "<r>t<!--note--><![CDATA[<raw>]]></r>");
    xml.validation(true);
    std::ostringstream other;
    Ostream checked(other, Format::mode(0));
    checked.validation(true);
    Tag t(checked, "ok");
    EXPECT_THROW(checked.attribute("1bad"), InvalidIdentifier);
    // A refused name does not spoil the start tag: a valid attribute is still accepted, and only
    // its repetition is an error.
    checked.attribute("a") << 1;
    EXPECT_THROW(checked.attribute("a"), MultiplyDefined);
    EXPECT_THROW(Tag(checked, "no good"), InvalidIdentifier);
    std::ostringstream printed;
    Error("m").print(printed);
    EXPECT_EQ(printed.str(), "VEVador::Xml::Error: m");
}

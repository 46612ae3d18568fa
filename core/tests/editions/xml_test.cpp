/*
 * Pins the XML parser for older editions: what it keeps of a document, how it decodes text, and
 * what it refuses. parse gives either the root element or nothing, so one bad construct anywhere
 * costs the whole document. The tests then walk the tree with path, attribute and value, whose
 * pointers lead into the parsed root, which has to outlive them.
 */
#include "editions/xml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillex::import::quillex4::xml {
namespace {

TEST(OlderEditionXml, ReadsElementsAndAttributesInOrder) {
  // The comment inside the document type holds "] >", which must not be taken for the end of the
  // internal subset. The entity declared there is harmless as long as nothing refers to it.
  const auto project = parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE project [<!ENTITY lol \"lol\"> <!-- ] > --> ]>\n"
      "<project name=\"Livres\" x:kind='book'>\n"
      "  <!-- a comment --><?app hint?>\n"
      "  <fields><field val=\"Titre\" id=\"1\"/></fields>\n"
      "  <fields><field id=\"2\"/></fields>\n"
      "  text &amp; more &#233; <![CDATA[ <ignored> ]]>\n"
      "</project>\n  ");
  ASSERT_TRUE(project.has_value());
  EXPECT_EQ(project->name, "project");
  EXPECT_EQ(project->attribute("x:kind"), "book");
  // Only the two fields elements count as children; the comment, the processing instruction, the
  // text and the CDATA section leave none.
  ASSERT_EQ(project->children.size(), 2u);
  // path takes the first match at each step, so it finds the field with id 1 and not the one under
  // the second fields.
  const XmlElement* field = project->path("fields/field");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->value(), "Titre");
  EXPECT_EQ(field->attribute("id"), "1");
  // Empty steps are skipped, so a doubled slash changes nothing, and a path made only of empty
  // steps gives the element itself.
  EXPECT_EQ(project->path("fields//field"), field);
  EXPECT_EQ(project->path(""), &*project);
  EXPECT_EQ(project->path("//"), &*project);
  EXPECT_EQ(project->path("fields/missing"), nullptr);
  EXPECT_EQ(field->attribute("val "), std::nullopt);
}

TEST(OlderEditionXml, NormalisesAttributeValues) {
  // Tabs and line ends written literally become spaces. A carriage return with its line feed
  // counts as one line end, so "a\r\nb" gets one space, not two.
  const struct {
    const char* value;
    const char* read;
  } cases[] = {
      {"&lt;b&gt;", "<b>"},           {"a\nb\tc", "a b c"},
      {"a\r\nb\rc", "a b c"},         {"&#x41;&#66;&quot;&apos;&amp;", "AB\"'&"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& one : cases) {
    const auto root = parse(std::string("<a v=\"") + one.value + "\"/>");
    ASSERT_TRUE(root.has_value()) << one.value;
    EXPECT_EQ(root->attribute("v"), one.read) << one.value;
  }
}

TEST(OlderEditionXml, LatinOneIsDecodedAndOtherEncodingsAreRefused) {
  // A byte order mark may come before the declaration, and the declared encoding still decides. In
  // ISO-8859-1 a byte is its own code point, so E9 is U+00E9, which UTF-8 writes as C3 A9.
  const auto latin = parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"caf\xE9\"/>");
  ASSERT_TRUE(latin.has_value());
  EXPECT_EQ(latin->attribute("v"), "caf\xC3\xA9");
  // An encoding that is named but empty is refused too, not read as UTF-8 by default.
  for (const char* encoding : {"windows-1252", "UTF-16", ""}) {
    EXPECT_FALSE(parse(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><a/>").has_value())
        << encoding;
  }
}

TEST(OlderEditionXml, RefusesWhatItCannotReadWhole) {
  // Among the numeric references, 0x110000 is one past the last Unicode code point, D800 is a
  // surrogate, and 99999999999 does not fit in 32 bits, so the number needs a bound while its
  // digits are read.
  const char* refused[] = {
      "\n<?xml version=\"1.0\"?><a/>",                            // the declaration is not the first event
      "<a><!-- \x0C --></a>",                                     // a form feed, even in a comment
      "<a v=\"&nbsp;\"/>",                                        // a reference that does not resolve
      "<a v=\"&#0;\"/>",                                          // nor one to a character XML excludes
      "<a v=\"&#xFFFE;\"/>",                                      //
      "<a v=\"&#x110000;\"/>",                                    //
      "<a v=\"&#xD800;\"/>",                                      //
      "<a v=\"&#99999999999;\"/>",                                //
      "<a v=\"&amp\"/>",                                          // a reference without its end
      "<a v=\"a<b\"/>",                                           //
      "<a/><b/>",                                                 // two roots
      "<a></b>",                                                  // an end tag that does not match
      "<a>",                                                      // an element left open
      "</a>",                                                     //
      "<a>&unknown;</a>",                                         //
      "<a>]]></a>",                                               //
      "text<a/>",                                                 // text outside the root
      "<![CDATA[x]]><a/>",                                        //
      "<a/>&amp;",                                                //
      "<a v=\"1\" v=\"2\"/>",                                     // a repeated attribute
      "<a v=\"1\"w=\"2\"/>",                                      // attributes not apart
      "<a><!-- a -- b --></a>",                                   //
      "<a/><!DOCTYPE a>",                                         // a document type after the root
      "caf\xC3",                                                  // bytes that are not UTF-8
      "<!DOCTYPE a [<!ENTITY x \"&#38;x;&#38;x;\">]><a>&x;</a>",  // entities are never expanded
  };
  for (const char* document : refused) EXPECT_FALSE(parse(document).has_value()) << document;
}

TEST(OlderEditionXml, GivesNoneForADocumentWithoutElements) {
  EXPECT_FALSE(parse("<?xml version=\"1.0\"?><!-- nothing -->").has_value());
  EXPECT_FALSE(parse("").has_value());
  // White space after the root is allowed, unlike the text and references refused above.
  EXPECT_TRUE(parse("<a/>\n \t").has_value());
}

TEST(OlderEditionXml, BoundsNesting) {
  std::string deep;
  // Exactly kMaxDepth open elements are accepted, and the one more wrapped around them below is
  // refused.
  for (std::size_t i = 0; i < kMaxDepth; ++i) deep += "<a>";
  for (std::size_t i = 0; i < kMaxDepth; ++i) deep += "</a>";
  EXPECT_TRUE(parse(deep).has_value());
  EXPECT_FALSE(parse("<a>" + deep + "</a>").has_value());
  std::string hostile;
  // Input far deeper than the limit must come back as a refusal rather than exhaust the stack.
  for (int i = 0; i < 100000; ++i) hostile += "<a>";
  EXPECT_FALSE(parse(hostile).has_value());
}

}  // namespace
}  // namespace quillex::import::quillex4::xml

// The reading of an RSS feed into posts. The feed comes from the network: the reader is expat with no
// external entity, no parameter entity and no entity declaration (a feed that declares one stops there, which
// shuts out entity expansion bombs); a reference to an entity the feed does not declare gives nothing.
#include <expat.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "blog/blog.hpp"
#include "model/web_address.hpp"

namespace quillex::blog {
namespace {

enum class FeedField { None, Title, Link, Date };

struct FeedItem {
  std::size_t depth = 0;
  std::string title;
  std::string link;
  std::string date;
};

struct FeedReading {
  XML_Parser parser = nullptr;
  std::string_view feed;
  std::size_t depth = 0;
  std::optional<FeedItem> item;
  FeedField field = FeedField::None;
  // The end event of an empty-element tag, which the reader passes over as it passed over its start.
  bool skip_end = false;
  std::vector<BlogPost> posts;
};

void add_post(FeedReading& reading, const FeedItem& item) {
  const std::string_view title = trimmed(item.title);
  const std::string_view link = trimmed(item.link);
  const std::optional<std::string> address = model::web_address::link(link);
  if (!address || title.empty()) return;
  reading.posts.push_back({std::string(title), std::string(link),
                           opened_address(*address, addresses().campaign), day_of(item.date)});
  if (reading.posts.size() == kListedPosts) XML_StopParser(reading.parser, XML_FALSE);
}

bool is_empty_element_tag(const FeedReading& reading) {
  const XML_Index start = XML_GetCurrentByteIndex(reading.parser);
  const int length = XML_GetCurrentByteCount(reading.parser);
  if (start < 0 || length < 2 || static_cast<std::size_t>(start) + length > reading.feed.size()) return false;
  return reading.feed.substr(static_cast<std::size_t>(start) + length - 2, 2) == "/>";
}

void XMLCALL feed_start(void* user, const XML_Char* name, const XML_Char**) {
  auto& reading = *static_cast<FeedReading*>(user);
  if (is_empty_element_tag(reading)) {
    reading.skip_end = true;
    return;
  }
  const std::size_t before = reading.depth++;
  const std::string_view tag(name);
  reading.field = FeedField::None;
  if (!reading.item) {
    if (tag == "item") reading.item = FeedItem{reading.depth, {}, {}, {}};
  } else if (before == reading.item->depth) {
    if (tag == "title") reading.field = FeedField::Title;
    if (tag == "link") reading.field = FeedField::Link;
    if (tag == "pubDate") reading.field = FeedField::Date;
  }
}

void XMLCALL feed_end(void* user, const XML_Char*) {
  auto& reading = *static_cast<FeedReading*>(user);
  if (std::exchange(reading.skip_end, false)) return;
  if (reading.item && reading.depth == reading.item->depth) {
    const FeedItem item = std::move(*reading.item);
    reading.item.reset();
    add_post(reading, item);
  }
  if (reading.depth > 0) --reading.depth;
  reading.field = FeedField::None;
}

void XMLCALL feed_text(void* user, const XML_Char* text, int length) {
  auto& reading = *static_cast<FeedReading*>(user);
  if (!reading.item) return;
  std::string* field = nullptr;
  if (reading.field == FeedField::Title) field = &reading.item->title;
  if (reading.field == FeedField::Link) field = &reading.item->link;
  if (reading.field == FeedField::Date) field = &reading.item->date;
  if (field) field->append(text, static_cast<std::size_t>(length));
}

void XMLCALL feed_entity_declared(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
  XML_StopParser(static_cast<FeedReading*>(user)->parser, XML_FALSE);
}

}  // namespace

std::vector<BlogPost> blog_posts(std::string_view feed) {
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return {};
  FeedReading reading{parser.get(), feed};
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), &feed_start, &feed_end);
  XML_SetCharacterDataHandler(parser.get(), &feed_text);
  XML_SetEntityDeclHandler(parser.get(), &feed_entity_declared);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // As though the feed had an external subset that is never read: an undeclared entity is then skipped
  // rather than a fault.
  XML_UseForeignDTD(parser.get(), XML_TRUE);
  static constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0;;) {
    const std::size_t length = std::min(kChunk, feed.size() - at);
    const bool last = at + length == feed.size();
    if (XML_Parse(parser.get(), feed.data() + at, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK ||
        last)
      break;
    at += length;
  }
  return std::move(reading.posts);
}

}  // namespace quillex::blog

/*
 * Reads XML in two stages: decoded() turns the whole input into checked UTF-8, then Parser walks
 * that text once, front to back, and builds the tree. Its loop hands each construct to one method,
 * which moves the shared position past it or returns false, and the first false ends the parse
 * with nothing. Open elements wait on a stack; a closed one moves into its parent or becomes the
 * root. Character data is checked but not stored. The child lookups return pointers into the tree,
 * valid only while it stands unchanged.
 */
#include "editions/xml.hpp"

#include <cstdint>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/paths.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::import::quillex4::xml {

namespace {

namespace utf8 = platform_text::utf8;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Narrower than std::isspace: a vertical tab or form feed is not white space in XML.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding the declaration names, when it names one; "" when it names an empty one.
std::optional<std::string> declared_encoding(std::string_view bytes) {
  // Runs on the raw bytes. A declaration whose encoding cannot be made out counts as naming none,
  // and decoded() then takes the bytes as UTF-8.
  if (!bytes.starts_with("<?xml")) return std::nullopt;
  const std::size_t end = bytes.find("?>", 5);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view declaration = bytes.substr(5, end - 5);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  // Steps over the 8 letters of "encoding"; white space may stand on either side of the "=".
  std::size_t i = at + 8;
  while (i < declaration.size() && is_space(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return std::nullopt;
  ++i;
  while (i < declaration.size() && is_space(declaration[i])) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  const char quote = declaration[i];
  const std::size_t close = declaration.find(quote, i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return ascii_lowercased(declaration.substr(i + 1, close - i - 1));
}

std::string latin1_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // A Latin-1 byte equals its code point, so 0xE9 becomes U+00E9, two bytes in UTF-8. Without the
  // cast, a signed char above 0x7F would turn into a huge scalar.
  for (char c : bytes) utf8::append_scalar(out, static_cast<unsigned char>(c));
  return out;
}

// Leaves out NUL and most other control characters below the space, the surrogates, U+FFFE and
// U+FFFF. It is applied to numeric references as well as to the text, so "&#0;" cannot bring in
// what decoded() refuses.
bool is_xml_character(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The document as checked UTF-8 text: its byte order mark dropped, Latin-1 turned into UTF-8.
std::optional<std::string> decoded(std::string_view bytes) {
  // The mark has to go first, because declared_encoding expects "<?xml" at the very first byte.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::optional<std::string> text;
  const auto encoding = declared_encoding(bytes);
  // ASCII is a subset of UTF-8 and shares its path. A name in neither list, the empty one
  // included, leaves `text` unset and so refuses the document.
  if (!encoding || *encoding == "utf-8" || *encoding == "utf8" || *encoding == "ascii" ||
      *encoding == "us-ascii") {
    text = platform_text::utf8_text(bytes);
  } else if (*encoding == "latin1" || *encoding == "latin-1" || *encoding == "iso-8859-1" ||
             *encoding == "iso_8859-1" || *encoding == "l1") {
    text = latin1_text(bytes);
  }
  if (!text) return std::nullopt;
  for (std::size_t at = 0; at < text->size();) {
    const utf8::Decoded d = utf8::decode(*text, at);
    if (!is_xml_character(d.scalar)) return std::nullopt;
    at += d.length;
  }
  return text;
}

// The character a reference (the text between "&" and ";") stands for.
std::optional<char32_t> resolved(std::string_view reference) {
  if (reference == "lt") return U'<';
  if (reference == "gt") return U'>';
  if (reference == "amp") return U'&';
  if (reference == "quot") return U'"';
  if (reference == "apos") return U'\'';
  if (!reference.starts_with('#')) return std::nullopt;
  reference.remove_prefix(1);
  // Only a lower-case "x" marks hexadecimal: "#x41" is 4 * 16 + 1 = 65, "A", while "#X41" fails at
  // its "X".
  const bool hex = reference.starts_with('x');
  if (hex) reference.remove_prefix(1);
  if (reference.empty()) return std::nullopt;
  std::uint64_t code = 0;
  for (char c : reference) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the next multiplication cannot overflow 64 bits and the cast
    // below loses nothing, however many digits there are.
    if (code > 0xFFFFFFFF) return std::nullopt;
  }
  const auto c = static_cast<char32_t>(code);
  if (!is_xml_character(c)) return std::nullopt;
  return c;
}

// Every character from 0x80 up is accepted, so accented names need no table of letters.
bool is_name_start(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool is_name_char(char32_t c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Each construct method starts with `at_` on the construct's first character and, when it returns
// true, leaves it just past the end. After false the position means nothing and the parser must be
// dropped. It serves for one document, since document() moves the root out.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<XmlElement> document() {
    while (at_ < text_.size()) {
      if (!event()) return std::nullopt;
      // Cleared after the first construct of whatever kind, so even a line break before "<?xml"
      // makes instruction() refuse the declaration.
      at_start_ = false;
    }
    if (!open_.empty()) return std::nullopt;
    return std::move(root_);
  }

 private:
  bool event() {
    if (text_[at_] != '<') return text();
    const std::string_view rest = text_.substr(at_);
    if (rest.starts_with("<?")) return instruction();
    if (rest.starts_with("<!--")) return comment();
    if (rest.starts_with("<![CDATA[")) return cdata();
    if (rest.starts_with("<!DOCTYPE")) return doctype();
    if (rest.starts_with("</")) return end_tag();
    // Whatever matched nothing above, such as "<!x", ends here and is refused, since "!" cannot
    // start a name.
    return start_tag();
  }

  bool reading_element() const { return !open_.empty(); }

  // Gives an empty view, without moving, when no name starts here; otherwise a view into `text_`,
  // which callers copy if they keep it.
  std::string_view name() {
    const std::size_t start = at_;
    if (at_ >= text_.size()) return {};
    utf8::Decoded d = utf8::decode(text_, at_);
    if (!is_name_start(d.scalar)) return {};
    at_ += d.length;
    while (at_ < text_.size() && is_name_char((d = utf8::decode(text_, at_)).scalar)) at_ += d.length;
    return text_.substr(start, at_ - start);
  }

  bool skip_spaces() {
    const std::size_t start = at_;
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    return at_ != start;
  }

  bool text() {
    const std::size_t end = std::min(text_.find('<', at_), text_.size());
    const std::string_view run = text_.substr(at_, end - at_);
    at_ = end;
    if (run.find("]]>") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (run[i] == '&') {
        const std::size_t semicolon = run.find(';', i);
        // References are resolved only to prove them valid: "&amp;" passes, "&nbsp;" refuses the
        // document. Outside the root element even a valid one is refused, as only white space may
        // stand there.
        if (!reading_element() || semicolon == std::string_view::npos ||
            !resolved(run.substr(i + 1, semicolon - i - 1)))
          return false;
        i = semicolon;
      } else if (!reading_element() && !is_space(run[i])) {
        return false;
      }
    }
    return true;
  }

  bool instruction() {
    at_ += 2;
    const std::string_view target = name();
    if (target.empty()) return false;
    const std::size_t end = text_.find("?>", at_);
    if (end == std::string_view::npos) return false;
    // The target must end at white space or at "?>": "<?a b?>" passes, "<?a+b?>" does not.
    if (at_ != end && !is_space(text_[at_])) return false;
    at_ = end + 2;
    // The whole target is compared, so "xml-stylesheet" passes anywhere, while "XML" in another
    // case is refused.
    if (ascii_lowercased(target) == "xml") return at_start_ && target == "xml";
    return true;
  }

  bool comment() {
    // Starts past the opening "<!--" so that its own dashes cannot close it. The first "--" found
    // must be followed by ">", which refuses "<!-- a -- b -->".
    const std::size_t end = text_.find("--", at_ + 4);
    if (end == std::string_view::npos || end + 2 >= text_.size() || text_[end + 2] != '>') return false;
    at_ = end + 3;
    return true;
  }

  bool cdata() {
    if (!reading_element()) return false;
    const std::size_t end = text_.find("]]>", at_ + 9);
    if (end == std::string_view::npos) return false;
    at_ = end + 3;
    return true;
  }

  // A document type is passed over whole, internal subset included: none of its declarations is used.
  bool doctype() {
    if (root_ || reading_element() || seen_doctype_) return false;
    seen_doctype_ = true;
    at_ += 9;
    int brackets = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Quoted strings and comments are skipped before brackets are counted, as either may hold
      // "]" or ">". In <!DOCTYPE a [<!ENTITY b "]>">]> the quoted "]>" is passed over, the next
      // ">" lies within a bracket, and only the last one ends the type.
      if (c == '"' || c == '\'') {
        const std::size_t close = text_.find(c, at_ + 1);
        if (close == std::string_view::npos) return false;
        at_ = close + 1;
      } else if (text_.substr(at_).starts_with("<!--")) {
        if (!comment()) return false;
      } else if (c == '[') {
        ++brackets;
        ++at_;
      } else if (c == ']') {
        if (--brackets < 0) return false;
        ++at_;
      } else if (c == '>' && brackets == 0) {
        ++at_;
        return true;
      } else {
        ++at_;
      }
    }
    return false;
  }

  bool end_tag() {
    at_ += 2;
    const std::string_view tag = name();
    skip_spaces();
    if (tag.empty() || at_ >= text_.size() || text_[at_] != '>') return false;
    ++at_;
    // Only the innermost open element can be closed, so "<a><b></a>" is refused.
    if (open_.empty() || open_.back().name != tag) return false;
    // Taken off the stack before place() runs, so that the top is then its parent.
    XmlElement done = std::move(open_.back());
    open_.pop_back();
    return place(std::move(done));
  }

  bool start_tag() {
    if (root_ && !reading_element()) return false;
    ++at_;
    XmlElement element;
    element.name = std::string(name());
    if (element.name.empty()) return false;
    for (;;) {
      const bool spaced = skip_spaces();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '>') {
        ++at_;
        // Both forms of tag make this check, so an element at depth 256 is kept and one at 257 is
        // refused even when self-closing. The limit also bounds code that recurses over the tree.
        if (open_.size() >= kMaxDepth) return false;
        open_.push_back(std::move(element));
        return true;
      }
      if (text_.substr(at_).starts_with("/>")) {
        at_ += 2;
        if (open_.size() >= kMaxDepth) return false;
        return place(std::move(element));
      }
      // Attributes need white space before them: <a b="1"c="2"> is refused.
      if (!spaced || !attribute(element)) return false;
    }
  }

  bool attribute(XmlElement& element) {
    const std::string_view key = name();
    if (key.empty()) return false;
    skip_spaces();
    if (at_ >= text_.size() || text_[at_] != '=') return false;
    ++at_;
    skip_spaces();
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
    const char quote = text_[at_];
    const std::size_t close = text_.find(quote, at_ + 1);
    if (close == std::string_view::npos) return false;
    auto value = normalised(text_.substr(at_ + 1, close - at_ - 1));
    at_ = close + 1;
    if (!value) return false;
    // A repeated attribute refuses the whole document; neither value is preferred.
    for (const auto& [held, _] : element.attributes) {
      if (held == key) return false;
    }
    element.attributes.emplace_back(std::string(key), std::move(*value));
    return true;
  }

  // Literal tabs and line breaks become spaces, "\r\n" a single one, but a character written as a
  // reference is kept: "&#10;" stays a line feed. Bytes of longer UTF-8 characters match none of
  // the tests and are copied unchanged.
  static std::optional<std::string> normalised(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\t' || c == '\n') {
        value += ' ';
      } else if (c == '\r') {
        value += ' ';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else if (c == '&') {
        const std::size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos) return std::nullopt;
        const auto character = resolved(raw.substr(i + 1, semicolon - i - 1));
        if (!character) return std::nullopt;
        utf8::append_scalar(value, *character);
        i = semicolon;
      } else if (c == '<') {
        return std::nullopt;
      } else {
        value += c;
      }
    }
    return value;
  }

  bool place(XmlElement element) {
    if (!open_.empty()) {
      open_.back().children.push_back(std::move(element));
    } else {
      if (root_) return false;
      root_ = std::move(element);
    }
    return true;
  }

  // A view, not a copy: the text must outlive the parser.
  std::string_view text_;
  std::size_t at_ = 0;
  bool at_start_ = true;
  bool seen_doctype_ = false;
  // The open elements, outermost first; empty means outside the root element.
  std::vector<XmlElement> open_;
  std::optional<XmlElement> root_;
};

}  // namespace

const XmlElement* XmlElement::child(std::string_view wanted) const {
  for (const XmlElement& one : children) {
    if (platform_text::equal(one.name, wanted)) return &one;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::children_named(std::string_view wanted) const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& one : children) {
    if (platform_text::equal(one.name, wanted)) out.push_back(&one);
  }
  return out;
}

const XmlElement* XmlElement::path(std::string_view path) const {
  const XmlElement* here = this;
  for (std::string_view part : platform_text::split_omitting(path, U'/')) {
    // There is no going back to a later sibling: if the first "a" has no "b", "a/b" gives null
    // even when a second "a" has one.
    here = here->child(part);
    if (here == nullptr) return nullptr;
  }
  return here;
}

std::optional<std::string> XmlElement::attribute(std::string_view wanted) const {
  for (const auto& [key, value] : attributes) {
    if (platform_text::equal(key, wanted)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> XmlElement::value() const { return attribute("val"); }

std::optional<XmlElement> parse(std::string_view bytes) {
  const auto text = decoded(bytes);
  if (!text) return std::nullopt;
  // The elements own their strings, so the tree may outlive `text`, which the parser only views.
  return Parser(*text).document();
}

}  // namespace quillex::import::quillex4::xml

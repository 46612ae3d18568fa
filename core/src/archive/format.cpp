/*
 * Reads two embedded JSON documents into one set of constants and uses them to name and recognise
 * the entries of an archive. The entry names come in pairs: what part_entry and image_entry write,
 * is_part_entry and image_name_of_entry recognise, so a change to one side needs the same change
 * to the other. The constants are read at the first call that needs them and shared from then on.
 * The functions at the end, outside the format namespace, forward to those above or copy the
 * constants out.
 */
#include "archive/format.hpp"

#include <array>

#include "foundation/embedded.hpp"
#include "foundation/fatal.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::archive::format {

namespace {

constexpr std::string_view archive_document = "app/archive-format.json";
constexpr std::string_view images_document = "app/image-formats.json";

// The first call parses both documents, whichever one it asks for, so a fault in either shows at
// once. The function-local statics are initialised once even when threads race, and the references
// returned stay valid until the program ends. Only the archive's own name selects the archive;
// other names give the images document.
const json::Value& document(std::string_view name) {
  static const auto read = [](std::string_view path) {
    auto bytes = embedded::document(path);
    if (!bytes) fatal("shared/" + std::string(path) + " is not embedded");
    auto value = json::decode(*bytes);
    if (!value || !value->is_object()) fatal("shared/" + std::string(path) + " is not a JSON object");
    return std::move(*value);
  };
  static const json::Value archive = read(archive_document);
  static const json::Value images = read(images_document);
  return name == archive_document ? archive : images;
}

std::string text_of(const json::Value& object, std::string_view key, std::string_view path) {
  const json::Value* value = object.find(key);
  if (value == nullptr || !value->is_string()) fatal(std::string(key) + " in shared/" + std::string(path));
  return *value->as_string();
}

std::optional<Constants> read_constants() {
  const json::Value& archive = document(archive_document);
  const json::Value& images = document(images_document);
  Constants made;
  made.extension = text_of(archive, "extension", archive_document);
  made.uniform_type = text_of(archive, "uniformType", archive_document);
  made.media_type = text_of(archive, "mediaType", archive_document);
  made.signature_entry = text_of(archive, "signatureEntry", archive_document);
  made.format = text_of(archive, "format", archive_document);
  const json::Value* version = archive.find("version");
  // A missing version and one that is no whole number both end as an empty optional, so one check
  // covers the two.
  std::optional<std::int64_t> whole = version ? version->as_i64() : std::nullopt;
  if (!whole) fatal("version in shared/" + std::string(archive_document));
  made.version = *whole;
  const json::Value* internal = images.find("internal");
  if (internal == nullptr || !internal->is_object())
    fatal("internal in shared/" + std::string(images_document));
  made.image_extension = text_of(*internal, "extension", images_document);
  return made;
}

// Upper-case digits are refused, which leaves one digest exactly one spelling as an entry name.
bool is_hex_name(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Expects text already in upper case. COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
bool is_reserved_device(std::string_view upper) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view name : plain) {
    if (upper == name) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

const Constants& constants() {
  static MadeOnce<Constants> made(&read_constants, "the archive description");
  return made.get();
}

std::uint64_t head_bytes() {
  const Constants& c = constants();
  // 30 bytes is the fixed part of a ZIP local file header. The entry's name follows it and, as
  // there is no extra field, the content comes straight after. A name of 22 bytes puts the media
  // type at offset 52.
  return 30 + c.signature_entry.size() + c.media_type.size();
}

std::string part_entry(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // The size test comes first because the subtraction is unsigned and would wrap for longer
  // numbers. 42 gives "lines/000042.json"; 1234567 keeps its seven digits.
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return "lines/" + digits + ".json";
}

std::string image_entry(std::string_view name) {
  return "images/" + std::string(name) + "." + constants().image_extension;
}

bool is_part_entry(std::string_view entry) {
  constexpr std::string_view prefix = "lines/";
  constexpr std::string_view suffix = ".json";
  if (!entry.starts_with(prefix) || !entry.ends_with(suffix)) return false;
  // Prefix, suffix and six digits make 17 bytes at least, so "lines/00001.json" with 16 is
  // refused. The digits are checked but not converted, so a long number cannot overflow.
  if (entry.size() < prefix.size() + suffix.size() + 6) return false;
  const std::string_view digits = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> image_name_of_entry(std::string_view entry) {
  constexpr std::string_view prefix = "images/";
  const std::string suffix = "." + constants().image_extension;
  if (!entry.starts_with(prefix) || !entry.ends_with(suffix)) return std::nullopt;
  // The exact length guarantees that the 64 bytes taken next end where the suffix begins. With the
  // extension "jpg" it is 7 + 64 + 4 = 75.
  if (entry.size() != prefix.size() + 64 + suffix.size()) return std::nullopt;
  const std::string_view name = entry.substr(prefix.size(), 64);
  if (!is_hex_name(name)) return std::nullopt;
  return std::string(name);
}

bool has_signature(std::string_view head) {
  const Constants& c = constants();
  // Must stay ahead of the reads below: it keeps each offset and each substr inside the bytes
  // given.
  if (head.size() < head_bytes()) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  // ZIP stores its numbers with the low byte first: the bytes 16 00 (hexadecimal) read as 22.
  const auto le16 = [&](std::size_t at) { return static_cast<unsigned>(byte(at) | byte(at + 1) << 8); };
  if (head.substr(0, 4) != std::string_view("PK\x03\x04", 4)) return false;
  // Offset 8 holds the compression method, where 0 means stored, 26 the length of the name and 28
  // that of the extra field. The comparisons that follow rely on all three, since they look for
  // name and content at fixed places as plain bytes.
  if (le16(8) != 0 || le16(26) != c.signature_entry.size() || le16(28) != 0) return false;
  if (head.substr(30, c.signature_entry.size()) != c.signature_entry) return false;
  return head.substr(30 + c.signature_entry.size(), c.media_type.size()) == c.media_type;
}

bool fits(std::uint64_t bytes, std::string_view file_system) {
  const std::string name = platform_text::lowercased(file_system);
  const bool fat = name == "fat" || name == "msdos" || name == "fat32" || name == "vfat";
  // For a FAT name 4294967295 bytes still fit and 4294967296 do not.
  return !fat || bytes < (1ULL << 32);
}

std::string name_of(std::string_view text) {
  constexpr std::size_t limit = 200;
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = platform_text::utf8::decode(text, at);
    // Values from kRawByteBase up are not encoded as they are; U+FFFD takes their place, at three
    // bytes of the limit each.
    char32_t c = decoded.scalar >= platform_text::utf8::kRawByteBase ? U'\uFFFD' : decoded.scalar;
    at += decoded.length;
    const bool refused = c < 0x20 || c == 0x7F || c == U'"' || c == U'*' || c == U'/' || c == U':' ||
                         c == U'<' || c == U'>' || c == U'?' || c == U'\\' || c == U'|';
    const std::string encoded = platform_text::utf8::encode(refused ? U'-' : c);
    // The limit counts bytes but whole characters are added, so none is cut in two: at 199 bytes a
    // two-byte character ends the loop. Stopping, rather than skipping it, keeps the result a
    // plain beginning of the name.
    if (kept.size() + encoded.size() > limit) break;
    kept += encoded;
  }
  // Trimming comes after the cut, which may itself have left a space or dot at the end. ". Notes.
  // " becomes "Notes"; a name of dots and spaces alone falls back to the fixed name.
  const std::size_t first = kept.find_first_not_of(". ");
  if (first == std::string::npos) return "Quillex";
  kept = kept.substr(first, kept.find_last_not_of(". ") - first + 1);
  const std::size_t dot = kept.find('.');
  const std::size_t stem = dot == std::string::npos ? kept.size() : dot;
  // Windows reserves a device name even when an extension follows, so only the text before the
  // first dot is tested. "con.txt" has the stem "con" and becomes "con-.txt".
  if (is_reserved_device(platform_text::uppercased(std::string_view(kept).substr(0, stem)))) {
    kept.insert(stem, "-");
  }
  return kept;
}

// Only appends the extension; making the name valid is the work of name_of.
std::string file_name(std::string_view name) { return std::string(name) + "." + constants().extension; }

}  // namespace quillex::archive::format

namespace quillex::archive {

ArchiveConstants archive_constants() {
  const format::Constants& c = format::constants();
  // The values are matched to the members of ArchiveConstants by position. Five of them are
  // strings in a row, so a swapped pair would still compile.
  return {c.extension, c.uniform_type, c.media_type,         c.signature_entry,
          c.format,    c.version,      format::head_bytes(), format::default_part_bytes};
}

std::string archive_name_of(std::string_view collection) { return format::name_of(collection); }
std::string archive_file_name(std::string_view name) { return format::file_name(name); }
bool archive_fits(std::uint64_t bytes, std::string_view file_system) {
  return format::fits(bytes, file_system);
}
bool archive_has_signature(std::string_view head) { return format::has_signature(head); }

}  // namespace quillex::archive

/*
 * Keeps a map from path to mark, so that a file can be recognised as already sent. Parsing starts
 * from an empty note for the requested destination and manifest, and fills it only after the
 * format, destination and manifest in the bytes have matched. Adding an entry raises a flag that
 * decides whether a later write touches the disk.
 */
#include "publish/note.hpp"

#include "images/folder.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "publish/site_folder.hpp"

namespace quillex::publish::note {

Note Note::read(const std::filesystem::path& folder, std::string_view destination,
                const std::optional<std::string>& manifest) {
  auto bytes = images::folder::read_file(folder / note_file);
  if (!bytes) return Note(std::string(destination), manifest);
  return from_bytes(*bytes, destination, manifest);
}

Note Note::from_bytes(std::string_view bytes, std::string_view destination,
                      const std::optional<std::string>& manifest) {
  Note note(std::string(destination), manifest);
  const std::optional<json::Read> file = json::parse(bytes);
  if (!file || !file->as_object()) return note;
  const json::Read* format = file->get("format");
  if (!format || format->as_number() != 1.0) return note;
  const json::Read* written_for = file->get("destination");
  if (!written_for || !written_for->as_string() || *written_for->as_string() != destination) return note;
  const json::Read* digest = file->get("manifest");
  const std::string* written_digest = digest ? digest->as_string() : nullptr;
  // A digest in the file must equal the given manifest, and an empty optional equals no string.
  // Without a string digest, for example null, the note counts only when no manifest was given.
  if (written_digest ? manifest != *written_digest : manifest.has_value()) return note;
  const json::Read* sent = file->get("sent");
  if (!sent || !sent->as_object()) return note;
  for (const auto& [path, mark] : *sent->as_object()) {
    // Bypasses `add` so that a note just read stays unchanged. A mark that is not a string drops
    // that entry alone.
    if (const std::string* text = mark.as_string()) note.sent_.insert_or_assign(path, *text);
  }
  return note;
}

// Replaces an earlier mark, which is how a file goes from begun to finished.
void Note::add(std::string_view path, std::string_view mark) {
  sent_.insert_or_assign(std::string(path), std::string(mark));
  changed_ = true;
}

bool Note::has(std::string_view path, std::string_view mark) const {
  const auto found = sent_.find(path);
  return found != sent_.end() && found->second == mark;
}

std::string Note::bytes() const {
  json::Object sent;
  for (const auto& [path, mark] : sent_) sent.emplace(path, mark);
  return json::canonical(json::object({{"destination", destination_},
                                       {"format", 1},
                                       {"manifest", manifest_ ? json::Value(*manifest_) : json::Value()},
                                       {"sent", json::Value(std::move(sent))}}));
}

std::expected<void, std::string> Note::write(const std::filesystem::path& folder) {
  if (!changed_) return {};
  if (auto written = replace_file(folder, note_file, bytes(), false); !written) return written;
  // Cleared only after the replacement succeeded, so a failed write is tried again by the next
  // call.
  changed_ = false;
  return {};
}

void Note::forget(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove(folder / note_file, ignored);
}

}  // namespace quillex::publish::note

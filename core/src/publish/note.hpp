#pragma once

// The note of a publication: which files of the new site have reached the destination, kept in "sent.json"
// of the site folder so that a publication cut short does not send them again. A note counts only for the
// destination it was made for, holding the manifest it held when the publication began; read for any
// other, it is empty. The file is outside input: whatever cannot be read counts as no note.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::publish::note {

inline constexpr std::string_view note_file = "sent.json";

class Note {
 public:
  Note() = default;
  // `manifest`: the digest of the destination's manifest bytes; none when it had no manifest.
  Note(std::string destination, std::optional<std::string> manifest)
      : destination_(std::move(destination)), manifest_(std::move(manifest)) {}

  // The folder's note when it is for that destination and manifest, else an empty one for them.
  static Note read(const std::filesystem::path& folder, std::string_view destination,
                   const std::optional<std::string>& manifest);
  // Reads a note's bytes, as `read` does the file's.
  static Note from_bytes(std::string_view bytes, std::string_view destination,
                         const std::optional<std::string>& manifest);

  // A file whose sending began: its mark is empty, so it never matches a finished file.
  void begin(std::string_view path) { add(path, ""); }
  void add(std::string_view path, std::string_view mark);
  bool has(std::string_view path, std::string_view mark) const;
  const std::map<std::string, std::string, std::less<>>& sent() const { return sent_; }
  bool changed() const { return changed_; }

  // The canonical text of "sent.json".
  std::string bytes() const;
  // Stores the note when it changed since it was made, read or written: through "sent.json.partial" and
  // one rename, not flushed (a lost note only costs files sent again). The system's text on failure.
  std::expected<void, std::string> write(const std::filesystem::path& folder);
  // Removes the folder's "sent.json"; every failure is ignored.
  static void forget(const std::filesystem::path& folder);

 private:
  std::string destination_;
  std::optional<std::string> manifest_;
  std::map<std::string, std::string, std::less<>> sent_;
  bool changed_ = false;
};

}  // namespace quillex::publish::note

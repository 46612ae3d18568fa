#pragma once

// A prepared collection moved into the collections folder under a new id, whole across a kill or a failing
// disk. Its record ("<id>.adopting", flushed) is written first: the line, and where the base and the image
// folder lie. Then the image folder moves in, and the base last, the folder flushed: a base in the folder
// always has its images beside it. The library writes the line into the list and the record goes. A failed
// step puts back what moved. At launch, before the importing folder is emptied, `finish_adoptions` moves in
// what a killed adoption left there; then `settle` finds what no line names: a base whose record survived is
// listed with the record's line; any other base or image folder moves, never erased, to the data folder's
// "recovered" folder, where a user can get it back. The other files an import keeps for the user move to
// their place after the line, so that they are there only beside a listed collection.
//
//   Adoption adoption(collections, id, {base, images, other, other_place});
//   if (auto noted = adoption.note(line); !noted) return noted;   // nothing moved
//   if (auto moved = adoption.move_in(); !moved) return moved;    // put back
//   write the line, then: adoption.done(), or on a failure adoption.put_back()
//
// Main thread, or a process of its own; no two adoptions share an id.

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuillexCore/values/json_value.hpp"

namespace quillex::app {

// Where an adoption's prepared files lie until they move in; the files the collection does not hold that an
// import keeps for the user (`other`, none when empty) move to `other_place` once the collection is listed.
struct PreparedFiles {
  std::filesystem::path base;
  std::filesystem::path images;
  std::filesystem::path other = {};
  std::filesystem::path other_place = {};
};

class Adoption {
 public:
  // Why a step failed: a key of the string tables, never the system's own words.
  using Refusal = std::string;

  Adoption(std::filesystem::path collections, std::string id, PreparedFiles from);

  // The record of the line and of the prepared files' places, flushed with its folder; nothing has moved yet.
  std::expected<void, Refusal> note(const core_services::JSONObject& line) const;
  // The image folder, then the base, renamed in, the collections folder flushed. A failure puts back what
  // had moved and removes the record.
  std::expected<void, Refusal> move_in() const;
  // The line is in the list: the other files move to their place (left behind when they cannot), then the
  // record goes.
  void done() const;
  // The line could not be written: the files go back where they lay, and the record goes. When they cannot
  // move back, they stay with their record and the next launch lists them.
  void put_back() const;

  // The record beside a collection's files.
  static std::filesystem::path record_of(const std::filesystem::path& collections, const std::string& id);

 private:
  std::filesystem::path in_base() const;
  std::filesystem::path in_images() const;

  std::filesystem::path collections_;
  std::string id_;
  PreparedFiles from_;
};

// What a launch found in the collections folder that no line names, once settled.
struct Unlisted {
  // Bases whose adoption was killed before their line: each id with the line its record keeps, to be written.
  std::vector<std::pair<std::string, core_services::JSONObject>> to_list;
  // Ids whose files moved to the recovered folder.
  std::vector<std::string> recovered;
};

// What a launch could not move in of the adoptions a kill cut short: their ids, whose records and files stay
// for the next launch, and the prepared files that stay under the importing folder.
struct Unfinished {
  std::vector<std::string> ids;
  std::vector<std::filesystem::path> sources;
};

// Before anything under `importing` is removed: each record whose prepared files still lie there has them
// moved in, the image folder first and the base last, then the other files to their place when it is free.
// Files elsewhere are not this recovery's to move. A move that fails leaves that adoption's prepared files
// where they lie, with its record.
Unfinished finish_adoptions(const std::filesystem::path& collections, const std::filesystem::path& importing);

// Removes everything under `importing` but the entries that hold one of `kept`.
void empty_importing(const std::filesystem::path& importing, const std::vector<std::filesystem::path>& kept);

// Looks at every collection id of the folder's bases and image folders (other names are left alone): `listed`
// are the ids the list names (in use and in the trash), `deleted` those erased elsewhere (their files are the
// erasure's), `unfinished` those whose adoption waits for the next launch (left alone). Records of listed
// collections, and records whose base is gone, are removed; a base with a record that reads is to be listed;
// a collection whose creation was cut short before its record (its mark alone) has its files erased, as they
// are the program's own and half made; every other unlisted base and image folder, with its WAL, moves to
// `recovered`. The scratch of a record or mark that a kill stopped before its rename goes. What cannot move
// or go stays for the next launch.
Unlisted settle(const std::filesystem::path& collections, const std::set<std::string>& listed,
                const std::set<std::string>& deleted, const std::set<std::string>& unfinished,
                const std::filesystem::path& recovered);

// The record of the line of a collection whose files lie in the folder, flushed with it: until the line is in
// the list, a launch lists the collection with it. False when the disk refused it. An adoption's record also
// says where its files come from.
bool note_record(const std::filesystem::path& collections, const std::string& id,
                 const core_services::JSONObject& line,
                 const std::optional<PreparedFiles>& from = std::nullopt);
// The record of a collection that is now listed goes.
void forget_record(const std::filesystem::path& collections, const std::string& id);

// The mark of a collection being made ("<id>.creating", flushed with its folder), written before its base:
// while it lies there with no record nor line, what the creation left is its own. False when the disk
// refused it.
bool note_creation(const std::filesystem::path& collections, const std::string& id);
// The creation is listed: its mark goes.
void forget_creation(const std::filesystem::path& collections, const std::string& id);
// What an unfinished creation left goes: its image folder, its base with its WAL, then its mark, so that a
// kill on the way leaves the mark for the next launch.
void erase_creation(const std::filesystem::path& collections, const std::string& id);

}  // namespace quillex::app

#pragma once

// Store scripts: one collection base driven through a list of gestures without an application or an
// account, each gesture answering what it gave. They exercise the store's write paths (local writes,
// erasures, journals, received lines, snapshots, the mass-deletion guard) and read the base back.
//
//   auto results = store_script(path, R"([{"do":"write","at":"…","by":"…","state":{…}},{"do":"state"}])");

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/lines.hpp"
#include "store/copy.hpp"
#include "store/mass_deletion.hpp"
#include "store/sqlite.hpp"

namespace quillex::store {
class CollectionStore;
}

namespace quillex::store::script {

// The failure of a whole script.
struct StoreProblem {
  enum class Kind { Refused, NotAScript };

  Kind kind = Kind::Refused;
  // The failing operation's error; for NotAScript, its text.
  sqlite::StoreError error;

  static StoreProblem refused(sqlite::StoreError error) { return {Kind::Refused, std::move(error)}; }
  static StoreProblem not_a_script();

  const std::string& display() const { return error.display(); }
};

// Plays the script (a JSON array of steps) on the base at the path, created when missing, and gives the
// canonical JSON array of the steps' results. Steps before a failing one keep what they wrote.
std::expected<std::string, StoreProblem> store_script(std::string_view path, std::string_view script);

// The same on a parsed script.
sqlite::Result<std::string> run(std::string_view path, const json::Value& script);

// One step: the gestures of `store_step`, then those that load received lines. Not "state": see
// `write_state`.
sqlite::Result<json::Value> play(CollectionStore& store, const json::Value& step);

// Whether the step is the gesture "state", whose answer a script writes with `write_state`.
bool is_state_step(const json::Value& step);
// Appends the canonical JSON of the base's state: "lines" (every line and tombstone), "copy", "unsent" and
// "hasRows". Each line goes from the walk into the text as the text it is written as, never as a JSON
// value, so that the state of a large base takes no more than its text.
sqlite::Result<void> write_state(CollectionStore& store, std::string& out);

// The gestures shared with the scripted passes of the sync engine ("state" aside); nothing when "do" names
// none of them.
sqlite::Result<std::optional<json::Value>> store_step(CollectionStore& store, const json::Value& step,
                                                      std::string_view by);

// The step's "state" as lines and tombstones; an empty state when it has none.
sqlite::Result<model::lines::LineState> state_of(const json::Value& step);

// The texts of the array under the key; an element that is not a text reads as "".
std::vector<std::string> texts_of(const json::Value& step, std::string_view key);

// Truncated toward zero and saturated to 64 bits; 0 for NaN.
std::int64_t whole(double number);

// The guard's thresholds under "settings"; each missing or non-numeric key keeps its default.
mass_deletion::JournalSettings settings_of(const json::Value& step);

// A journal row as a script shows it (without the position of a snapshot being loaded).
json::Value memory_value(const copy::JournalMemory& memory);

// Null when the guard lets the deletions go; else the counted keys, the held keys and the counts by table.
json::Value guard_value(const std::optional<mass_deletion::MassDeletion>& held);

}  // namespace quillex::store::script

/*
 * Plays a JSON array of steps against one in-memory journal service and a set of device bases kept
 * as SQLite files, and gives back a JSON array of the results in step order. A step that names a
 * device is first offered to that device's base; what the base does not take goes on to the
 * service. A "pass" step skips that offer and runs a JournalPass between the two. Service and
 * opened bases last for the whole script, so later steps build on what earlier ones left. The
 * first step that fails ends the run, and its error replaces the results gathered so far.
 */
#include "journal/script.hpp"

#include <filesystem>
#include <map>

#include "journal/memory.hpp"
#include "journal/pass.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "sync/batch.hpp"

namespace quillex::journal::script {

namespace {

using Played = std::expected<json::Value, PassError>;

// The account every scripted device is signed in to, and the device of appended batches.
constexpr std::string_view kAccount = "account-1";
constexpr std::string_view kOther = "other";

PassError failure(std::string text) { return PassError(store::sqlite::StoreError::refusal(std::move(text))); }

// A member that is not a string reads like a missing one: a numeric "device" plays as a step
// without a device.
std::string text_of(const json::Value& step, std::string_view key, std::string_view absent) {
  const json::Value* value = step.find(key);
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? *text : std::string(absent);
}

// A whole number; `absent` when the member is missing, `other` when it is not a number.
std::int64_t whole_of(const json::Value& step, std::string_view key, std::int64_t absent,
                      std::int64_t other) {
  const json::Value* value = step.find(key);
  if (!value) return absent;
  const std::optional<double> number = value->as_double();
  return number ? store::script::whole(*number) : other;
}

bool flag_of(const json::Value& step, std::string_view key) {
  const json::Value* value = step.find(key);
  return value && value->as_bool() == true;
}

// The set hands its numbers over in ascending order, so equal sets give the same JSON; an empty
// set gives an empty array.
json::Value numbers(const std::set<std::int64_t>& seqs) {
  json::Array array;
  for (std::int64_t seq : seqs) array.emplace_back(seq);
  return json::Value(std::move(array));
}

// The report's date, too_heavy and changed_cards are left out, so a script's results do not show
// them.
json::Value report_value(const pass::JournalReport& report) {
  return json::object(
      {{"read", report.batches_read},
       {"sent", report.lines_sent},
       {"sentBatches", report.batches_sent},
       {"loadedSnapshot", report.loaded_snapshot},
       {"wroteSnapshot", report.wrote_snapshot},
       {"rebuilt", report.rebuilt},
       {"changed", report.changed},
       {"needsUpdate", report.needs_update},
       {"closed", report.closed},
       {"massDeletion", store::script::guard_value(report.held)},
       {"memory", report.memory ? store::script::memory_value(*report.memory) : json::Value()}});
}

class Script {
 public:
  explicit Script(std::string_view folder) : folder_(folder), service_(memory::MemoryJournal::create()) {}

  // Appends the canonical JSON of the step's result.
  std::expected<void, PassError> play_into(const json::Value& step, std::string& out) {
    const std::string device = text_of(step, "device", "");
    const std::string gesture = text_of(step, "do", "");
    // The base is opened for every gesture but "pass" once a device is named, even for one the
    // service plays in the end, so an "append" with a "device" fails when that base cannot be
    // opened.
    if (!device.empty() && gesture != "pass") {
      auto base = base_of(device);
      if (!base) return std::unexpected(std::move(base.error()));
      if (store::script::is_state_step(step)) {
        auto written = store::script::write_state(**base, out);
        if (!written) return std::unexpected(PassError(std::move(written.error())));
        return {};
      }
      auto own = store::script::store_step(**base, step, text_of(step, "by", ""));
      if (!own) return std::unexpected(PassError(std::move(own.error())));
      // An empty result means the step is not one of the store's, and control falls through to the
      // service gestures below.
      if (*own) {
        json::write(**own, out);
        return {};
      }
    }
    auto played = service_step(step, device, gesture);
    if (!played) return std::unexpected(std::move(played.error()));
    json::write(*played, out);
    return {};
  }

 private:
  // A device's base, "pass-<device>.sqlite" in the folder; a name that would reach out of it is refused.
  std::expected<store::CollectionStore*, PassError> base_of(const std::string& device) {
    // The pointer stays good while further bases are opened: map nodes do not move on insertion,
    // and nothing here erases one.
    if (const auto open = bases_.find(device); open != bases_.end()) return &open->second;
    if (device.find('/') != std::string::npos || device.find('\0') != std::string::npos) {
      return std::unexpected(failure("not a device name: " + device));
    }
    const std::string path = (std::filesystem::path(folder_) / ("pass-" + device + ".sqlite")).string();
    auto base = store::CollectionStore::open(path, false);
    if (!base) return std::unexpected(PassError(std::move(base.error())));
    return &bases_.emplace(device, std::move(*base)).first->second;
  }

  Played pass_step(const json::Value& step, const std::string& device, std::string_view journal) {
    auto base = base_of(device);
    if (!base) return std::unexpected(std::move(base.error()));
    // The pass keeps a reference to the session, so the session is declared first and destroyed
    // last.
    memory::MemorySession session = service_->session(device);
    pass::JournalPass journal_pass(session, device, store::script::settings_of(step), JournalLimits{});
    // Missing gives 1, the pass's own default, while a member that is not a number gives 0.
    journal_pass.reads_version = whole_of(step, "readsVersion", 1, 0);
    // "send" is the pass's let_go, the consent to held deletions; unsent lines do not wait for it.
    // The null arguments leave out the image hook and the stage reports.
    auto report = journal_pass.run(journal, **base, kAccount, text_of(step, "now", ""), flag_of(step, "send"),
                                   nullptr, nullptr);
    if (!report) return std::unexpected(std::move(report.error()));
    return report_value(*report);
  }

  Played service_step(const json::Value& step, const std::string& device, const std::string& gesture) {
    const std::string journal = text_of(step, "journal", "c1");
    if (gesture == "pass") return pass_step(step, device, journal);
    if (gesture == "append") {
      auto state = store::script::state_of(step);
      if (!state) return std::unexpected(PassError(std::move(state.error())));
      // The format follows the journal's name, so a batch for "meta" is packed as the list of
      // collections. kOther goes both into the batch and to the service, which keeps the two in
      // agreement.
      const std::string batch = sync::batch::pack(*state, pass::format_of(journal), kOther,
                                                  text_of(step, "at", ""), whole_of(step, "version", 0, 0));
      auto seq = service_->append(journal, batch, kOther);
      if (!seq) return std::unexpected(PassError(std::move(seq.error())));
      return json::Value(*seq);
    }
    if (gesture == "trim") {
      service_->trim(journal);
      return json::Value();
    }
    if (gesture == "close") {
      service_->close(journal);
      return json::Value();
    }
    if (gesture == "damage") {
      service_->damage(journal, whole_of(step, "seq", 0, 0));
      return json::Value();
    }
    if (gesture == "restore") {
      service_->restore(journal, whole_of(step, "seq", 0, 0));
      return json::Value();
    }
    if (gesture == "journal") {
      // Reads from 0 rather than from a device's cursor, so the result does not depend on what a
      // device has read; "entries" counts the batches of this one listing.
      const JournalListing listing = service_->read(journal, 0);
      return json::object({{"head", listing.head},
                           {"epoch", listing.epoch},
                           {"trimmedThrough", listing.trimmed_through},
                           {"snapshotSeq", listing.snapshot_seq},
                           {"void", numbers(listing.voided)},
                           {"closed", listing.closed},
                           {"entries", static_cast<std::int64_t>(listing.batches.size())}});
    }
    if (gesture == "reference") return service_->reference(journal).to_value();
    // A step without "do" that no base took ends here too, with an empty name in the message.
    return std::unexpected(failure("unknown step " + gesture));
  }

  std::string folder_;
  std::shared_ptr<memory::MemoryJournal> service_;
  std::map<std::string, store::CollectionStore> bases_;
};

}  // namespace

std::expected<std::string, PassError> run(std::string_view folder, const json::Value& steps) {
  const json::Array* list = steps.as_array();
  if (!list) return std::unexpected(failure("not a script of steps"));
  Script script(folder);
  std::string results = "[";
  for (const json::Value& step : *list) {
    // Only the opening bracket makes the size 1, so the comma is skipped for the first step alone:
    // "[" becomes "[a", then "[a,b". This relies on each step writing its result.
    if (results.size() > 1) results.push_back(',');
    if (auto played = script.play_into(step, results); !played)
      return std::unexpected(std::move(played.error()));
  }
  results.push_back(']');
  return results;
}

std::expected<std::string, store::script::StoreProblem> pass_script(std::string_view folder,
                                                                    std::string_view steps) {
  auto read = json::parse(steps);
  // Only text that does not parse ends here; valid JSON that is not an array, such as {}, is
  // turned down by run and comes back as refused.
  if (!read) return std::unexpected(store::script::StoreProblem::not_a_script());
  auto results = run(folder, std::move(*read).into_value());
  if (!results) {
    // A store error passes through unchanged, while any other kind of pass error is turned into a
    // refusal carrying its display text. The pointer looks into results, which must stay alive
    // until the error is copied.
    const auto* own = std::get_if<store::sqlite::StoreError>(&results.error().variant());
    return std::unexpected(store::script::StoreProblem::refused(
        own ? *own : store::sqlite::StoreError::refusal(results.error().display())));
  }
  return std::move(*results);
}

}  // namespace quillex::journal::script

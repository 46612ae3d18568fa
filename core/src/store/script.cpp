// Scripts of gestures played against a CollectionStore: its own gestures and the sync engine's.

#include "store/script.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"

namespace quillex::store::script {

namespace {

// Shared by both refusals: text that does not parse as JSON, and JSON that is not an array.
constexpr std::string_view not_a_script_text = "not a script of gestures";

sqlite::StoreError own_error(std::string message) { return sqlite::StoreError{std::move(message), {}}; }

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// either from a text that is really empty.
std::string text_of(const json::Value& step, std::string_view key) {
  const json::Value* value = step.find(key);
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? *text : std::string();
}

json::Value keys_value(const mass_deletion::Keys& keys) {
  json::Array array;
  for (const auto& key : keys) array.emplace_back(key);
  return json::Value(std::move(array));
}

// A gesture's result, built in place.
sqlite::Result<std::optional<json::Value>> given(json::Value value) {
  // The first `in_place` builds the result's value, the second fills the optional inside it. A
  // JSON null given here is therefore still a present answer, distinct from the empty optional by
  // which `store_step` says that a gesture is not its own.
  return sqlite::Result<std::optional<json::Value>>(std::in_place, std::in_place, std::move(value));
}

// Null once the work succeeded.
template <class Work>
sqlite::Result<std::optional<json::Value>> null_after(Work&& work) {
  if (auto done = work(); !done) return std::unexpected(std::move(done.error()));
  return given(json::Value());
}

// Null once the change that the builder makes is written through the write point.
template <class Build>
sqlite::Result<std::optional<json::Value>> null_after_writing(CollectionStore& store, WriteMode mode,
                                                              Build&& build) {
  // The builder is forwarded, so the work may run only once; `null_after` calls it exactly once.
  return null_after([&] { return store.transact(mode, std::forward<Build>(build)); });
}

}  // namespace

StoreProblem StoreProblem::not_a_script() {
  return {Kind::NotAScript, own_error(std::string(not_a_script_text))};
}

// Text that is not JSON gives `NotAScript`. Whatever `run` reports comes back as refused,
// including its own error for JSON that is not an array.
std::expected<std::string, StoreProblem> store_script(std::string_view path, std::string_view script) {
  auto read = json::parse(script);
  if (!read) return std::unexpected(StoreProblem::not_a_script());
  auto results = run(path, std::move(*read).into_value());
  if (!results) return std::unexpected(StoreProblem::refused(std::move(results.error())));
  return std::move(*results);
}

sqlite::Result<std::string> run(std::string_view path, const json::Value& script) {
  // Checked before the base is opened, so a script that is not an array never touches the file at
  // `path`.
  const json::Array* steps = script.as_array();
  if (steps == nullptr) return std::unexpected(own_error(std::string(not_a_script_text)));
  auto store = CollectionStore::open(path, false);
  if (!store) return std::unexpected(std::move(store.error()));
  std::string results = "[";
  // Steps are played in order and the first error ends the run, dropping the results gathered so
  // far. No transaction spans the steps: this loop does not undo what earlier ones wrote.
  for (const json::Value& step : *steps) {
    // The text starts as "[", of size 1, so only the first step goes without a comma: two steps
    // that answer null give "[null,null]".
    if (results.size() > 1) results.push_back(',');
    // Taken before `play`, which does not know this step and would refuse it: its answer is
    // written straight into the text instead of being built as a JSON value.
    if (is_state_step(step)) {
      if (auto written = write_state(*store, results); !written)
        return std::unexpected(std::move(written.error()));
      continue;
    }
    auto result = play(*store, step);
    if (!result) return std::unexpected(std::move(result.error()));
    json::write(*result, results);
  }
  results.push_back(']');
  return results;
}

bool is_state_step(const json::Value& step) { return text_of(step, "do") == "state"; }

// The copy, the unsent lines and the row flag are all read before anything is appended, so a
// failure among them leaves `out` as it was.
sqlite::Result<void> write_state(CollectionStore& store, std::string& out) {
  auto copy = store.copy_state();
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto unsent = store.unsent();
  if (!unsent) return std::unexpected(std::move(unsent.error()));
  auto has_rows = store.has_copy_rows();
  if (!has_rows) return std::unexpected(std::move(has_rows.error()));
  // The members in canonical order; the lines go straight from the base into the text.
  const std::size_t start = out.size();
  out += "{\"copy\":";
  json::write(copy->to_value(), out);
  out += *has_rows ? ",\"hasRows\":true" : ",\"hasRows\":false";
  out += ",\"lines\":";
  if (auto written = store.write_all_lines(out); !written) {
    // The lines may fail after part of them is written, so the text is cut back to its length on
    // entry, removing the opened object too.
    out.resize(start);
    return written;
  }
  out += ",\"unsent\":";
  json::write(unsent->to_value(), out);
  out.push_back('}');
  return {};
}

// Offers the step to `store_step` first and tries the remaining gestures only when that answers
// with an empty optional.
sqlite::Result<json::Value> play(CollectionStore& store, const json::Value& step) {
  const std::string by = text_of(step, "by");
  auto own = store_step(store, step, by);
  if (!own) return std::unexpected(std::move(own.error()));
  // Tests that an answer is present, not what it holds: a gesture that answered JSON null stops
  // here too.
  if (*own) return std::move(**own);

  const std::string gesture = text_of(step, "do");
  auto answer = [](auto result) -> sqlite::Result<json::Value> {
    if (!result) return std::unexpected(std::move(result.error()));
    return json::Value(*result);
  };
  if (gesture == "loadSnapshot") {
    auto state = state_of(step);
    if (!state) return std::unexpected(std::move(state.error()));
    // The rebuild comes first and its failure keeps the state from being applied. What the two
    // calls return on success is dropped, so the step answers null, unlike "rebuild" and "apply",
    // which answer with their call's result.
    auto loaded = store.in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
      if (auto rebuilt = s.rebuild_copy(); !rebuilt) return std::unexpected(std::move(rebuilt.error()));
      if (auto applied = s.apply(*state, true); !applied) return std::unexpected(std::move(applied.error()));
      return {};
    });
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return json::Value();
  }
  if (gesture == "rebuild") {
    return answer(store.in_one_transaction([](CollectionStore& s) { return s.rebuild_copy(); }));
  }
  if (gesture == "apply") {
    auto state = state_of(step);
    if (!state) return std::unexpected(std::move(state.error()));
    const json::Value* only = step.find("collectionOnly");
    // The copy is left out only when "collectionOnly" reads as true; when it is absent or false,
    // the state is applied with the copy.
    const bool with_copy = !(only && only->as_bool() == true);
    return answer(store.in_one_transaction([&](CollectionStore& s) { return s.apply(*state, with_copy); }));
  }
  // A step without a "do" text also ends here, with nothing after "unknown step ".
  return std::unexpected(own_error("unknown step " + gesture));
}

// Three outcomes: an error, a present value (possibly JSON null) for a gesture played here, or an
// empty optional for one left to `play`.
sqlite::Result<std::optional<json::Value>> store_step(CollectionStore& store, const json::Value& step,
                                                      std::string_view by) {
  const std::string gesture = text_of(step, "do");
  const std::string at = text_of(step, "at");

  if (gesture == "put") {
    auto state = state_of(step);
    if (!state) return std::unexpected(std::move(state.error()));
    // The builder hands out a pointer to the local `state`, which must stay alive until the write
    // returns.
    return null_after_writing(
        store, WriteMode::as_it_is(),
        [&](CollectionStore&) -> sqlite::Result<const model::lines::LineState*> { return &*state; });
  }
  if (gesture == "write") {
    auto state = state_of(step);
    if (!state) return std::unexpected(std::move(state.error()));
    return null_after([&] { return store.write(*state, at, by); });
  }
  // The three erasures share one path: "id" serves the list and the field, "ids" the cards, and
  // the one that is not used is simply left empty.
  if (gesture == "erasure.list" || gesture == "erasure.field" || gesture == "erasure.cards") {
    const std::string id = text_of(step, "id");
    const auto cards = texts_of(step, "ids");
    return null_after_writing(
        store, WriteMode::settled(at, by),
        [&](CollectionStore& s) -> sqlite::Result<std::optional<model::lines::LineState>> {
          if (gesture == "erasure.list") return s.erasure_of_list(id, at, by);
          if (gesture == "erasure.field") return s.erasure_of_field(id, at, by);
          return s.erasure_of_cards(cards, at, by);
        });
  }
  if (gesture == "attach") {
    auto memory = store.attach_journal(text_of(step, "journal"), text_of(step, "account"));
    if (!memory) return std::unexpected(std::move(memory.error()));
    return given(memory_value(*memory));
  }
  if (gesture == "detach") return null_after([&] { return store.detach_journal(); });
  if (gesture == "memory") {
    auto memory = store.journal_memory();
    if (!memory) return std::unexpected(std::move(memory.error()));
    // Without a memory the answer is a present null. An empty optional would send the step on to
    // `play`, which would refuse it as unknown.
    return given(*memory ? memory_value(**memory) : json::Value());
  }
  if (gesture == "putBack") {
    const auto keys = texts_of(step, "keys");
    return null_after([&] { return store.put_back(keys); });
  }
  if (gesture == "guard") {
    auto held = mass_deletion::MassDeletion::check(store, settings_of(step));
    if (!held) return std::unexpected(std::move(held.error()));
    return given(guard_value(*held));
  }
  return std::optional<json::Value>();
}

// A step without "state" gets a default state and no error; only a "state" that cannot be read is
// refused.
sqlite::Result<model::lines::LineState> state_of(const json::Value& step) {
  const json::Value* state = step.find("state");
  if (state == nullptr) return model::lines::LineState();
  auto read = model::lines::LineState::from_value(*state);
  if (!read) return std::unexpected(own_error("not a state of lines"));
  return std::move(*read);
}

std::vector<std::string> texts_of(const json::Value& step, std::string_view key) {
  std::vector<std::string> texts;
  const json::Value* value = step.find(key);
  const json::Array* array = value ? value->as_array() : nullptr;
  if (array == nullptr) return texts;
  texts.reserve(array->size());
  for (const json::Value& element : *array) {
    const std::string* text = element.as_string();
    // An element that is not a string becomes an empty text instead of being skipped, so count and
    // positions hold: ["a", 3, "b"] gives "a", "", "b".
    texts.push_back(text ? *text : std::string());
  }
  return texts;
}

// Drops the fraction toward zero (2.9 gives 2, -2.9 gives -2), turns NaN into 0 and holds larger
// numbers at the ends of the range, since casting a double that does not fit is undefined.
std::int64_t whole(double number) {
  if (std::isnan(number)) return 0;
  // As a double this literal rounds up to 2^63, the first value that no longer fits, so `>=` is
  // needed to keep it from the cast.
  if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(number));
}

mass_deletion::JournalSettings settings_of(const json::Value& step) {
  // The defaults are given by position and so depend on the order of the members of
  // `JournalSettings`. Each stays unless the step's "settings" object gives a number under its
  // key.
  mass_deletion::JournalSettings settings{50, 0.5, 1000000000000000, 1e15, 4194304};
  const json::Value* given = step.find("settings");
  if (given == nullptr || !given->is_object()) return settings;
  auto number = [&](std::string_view key) -> std::optional<double> {
    const json::Value* value = given->find(key);
    return value ? value->as_double() : std::nullopt;
  };
  // Counts and sizes pass through `whole`, so 12.7 becomes 12; the shares are taken as given, with
  // no range check.
  if (auto n = number("massDeletionLines")) settings.mass_deletion_lines = whole(*n);
  if (auto n = number("massDeletionShare")) settings.mass_deletion_share = *n;
  if (auto n = number("snapshotAfterBytes")) settings.snapshot_after_bytes = whole(*n);
  if (auto n = number("snapshotAfterShare")) settings.snapshot_after_share = *n;
  if (auto n = number("batchTextBytes")) settings.batch_text_bytes = whole(*n);
  return settings;
}

json::Value memory_value(const copy::JournalMemory& memory) {
  json::Array skipped;
  for (std::int64_t number : memory.skipped) skipped.emplace_back(number);
  return json::object({{"journal", memory.id},
                       {"account", memory.account},
                       {"epoch", memory.epoch},
                       {"cursor", memory.cursor},
                       {"base", memory.base},
                       {"version", memory.version},
                       {"skipped", json::Value(std::move(skipped))}});
}

// Null when nothing is held; otherwise "lines" lists the counted keys and "held" all the keys.
json::Value guard_value(const std::optional<mass_deletion::MassDeletion>& held) {
  if (!held) return json::Value();
  json::Object counts;
  for (const auto& [table, count] : held->counts_by_table()) counts.emplace(table, count);
  return json::object({{"lines", keys_value(held->counted_keys)},
                       {"held", keys_value(held->all_keys)},
                       {"counts", json::Value(std::move(counts))}});
}

}  // namespace quillex::store::script

#include "store/copy.hpp"

#include <string>

#include "json/json.hpp"
#include "store/mod.hpp"
#include "sync/json.hpp"

namespace quillex::store::copy {

std::uint64_t LineVersion::text_bytes(std::uint64_t extra) const {
  constexpr std::uint64_t kOverhead = 40;
  if (const auto* line = as_line()) {
    std::string text;
    json::write(**line, text);
    return extra + kOverhead + text.size();
  }
  if (const auto* deleted = as_deleted()) {
    return extra + kOverhead + deleted->deleted_at.size() + deleted->deleted_by.size();
  }
  return 0;
}

LineVersion LineVersion::of(const model::lines::LineState& state, std::string_view table,
                            std::string_view id) {
  if (const auto* deleted = state.tombstones.get(model::lines::LineState::key(table, id))) {
    return LineVersion(*deleted);
  }
  if (auto line = state.line(table, id)) return LineVersion(std::move(line));
  return LineVersion();
}

LineVersion LineVersion::line(json::Value value) {
  return LineVersion(std::make_shared<const json::Value>(std::move(value)));
}

LineVersion LineVersion::of_copy_row(const sqlite::Value& body, const sqlite::Value& deleted_at,
                                     const sqlite::Value& deleted_by, const sqlite::Value& final) {
  const auto* at = sqlite::as_text(deleted_at);
  const auto* by = sqlite::as_text(deleted_by);
  if (at != nullptr && by != nullptr) {
    return LineVersion(model::lines::Tombstone{*at, *by, sqlite::as_integer(final) == 1});
  }
  if (const auto* text = sqlite::as_text(body)) {
    if (auto value = sync::json::decode(*text)) return line(std::move(*value));
  }
  return LineVersion();
}

void LineVersion::put_in(model::lines::LineState& state, std::string_view table, std::string_view id) const {
  if (const auto* line = as_line()) {
    state.put_line(table, id, *line);
  } else if (const auto* deleted = as_deleted()) {
    state.tombstones.insert(model::lines::LineState::key(table, id), *deleted);
  }
}

bool operator==(const LineVersion& a, const LineVersion& b) {
  if (a.is_absent() || b.is_absent()) return a.is_absent() && b.is_absent();
  if (const auto* line = a.as_line()) {
    const auto* other = b.as_line();
    return other != nullptr && sync::json::same(**line, **other);
  }
  const auto* deleted = a.as_deleted();
  const auto* other = b.as_deleted();
  return other != nullptr && *deleted == *other;
}

}  // namespace quillex::store::copy

namespace quillex::store {

sqlite::Result<void> CollectionStore::keep_account_version(std::string_view, std::string_view, bool) {
  // A base without a copy, and the account's own lines being applied, have no version to keep; saving the
  // version of an attached base is the account copy's.
  if (!keeps_copy_ || applying_) return {};
  return {};
}

sqlite::Result<copy::LineVersion> CollectionStore::version(std::string_view table, std::string_view id) {
  auto deleted = tombstone(table, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (*deleted) return copy::LineVersion(std::move(**deleted));
  auto present = line(table, id);
  if (!present) return std::unexpected(std::move(present.error()));
  if (*present) return copy::LineVersion::line(std::move(**present));
  return copy::LineVersion();
}

}  // namespace quillex::store

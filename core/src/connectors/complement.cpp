#include "connectors/complement.hpp"

#include <algorithm>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::complement {

namespace {

constexpr std::string_view kCompleted = "bnf";
constexpr std::string_view kCompleter = "tmdb";

}  // namespace

std::optional<Completable> completable(const WebComplementAsk& ask) {
  const std::optional<json::Read> text = json::parse(ask.hit.record);
  std::optional<record::Record> record = text ? record::Record::from_json(*text) : std::nullopt;
  if (!record || !platform_text::equal(record->source, kCompleted) || record->category != "video" ||
      !record->images.empty() || !record->complements.empty()) {
    return std::nullopt;
  }
  if (std::none_of(ask.sources.begin(), ask.sources.end(),
                   [](const std::string& id) { return platform_text::equal(id, kCompleter); })) {
    return std::nullopt;
  }
  const auto key = std::find_if(ask.keys.begin(), ask.keys.end(),
                                [](const WebKey& candidate) { return candidate.source == kCompleter; });
  if (key == ask.keys.end()) return std::nullopt;
  const std::string_view trimmed = platform_text::trim_whitespace(key->key);
  if (trimmed.empty()) return std::nullopt;
  return Completable{std::move(*record), std::string(trimmed)};
}

std::optional<std::string> web_complement_by(const WebComplementAsk& ask) {
  if (!completable(ask)) return std::nullopt;
  return std::string(kCompleter);
}

}  // namespace quillex::connectors::complement

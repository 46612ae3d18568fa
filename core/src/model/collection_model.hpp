#pragma once

// The model of a new collection: a file of families, fields, layouts, lists and views, with a few sample
// cards apart, turned into lines that carry fresh ids so that one model serves any number of collections.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/lines.hpp"
#include "model/packed_lines.hpp"
#include "model/text_line.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::collection_model {

using Families = platform_text::KeyedSet<platform_text::Canonical>;

// The lines of a new collection given fresh ids part after part, each line marked (at, by): one id gets one
// fresh id in every part, yet no id is held from one part to the next, as the fresh id is a digest of the
// id under a key drawn once.
//
//   FreshLines fresh(at, by);
//   for (const LineState& part : parts) fresh.add(part, std::nullopt, out);
class FreshLines {
 public:
  FreshLines(std::string_view at, std::string_view by);

  // The lines of `source`, or only those of `families` (ids as the source writes them), put into `out`
  // under their fresh ids; no tombstones.
  void add(const lines::LineState& source, const std::optional<Families>& families,
           lines::LineState& out) const;
  // The same of every line of a state's JSON form {table: {id: line}}, taken over: each line has its ids
  // replaced in its place, never copied. False, with only some lines put, when a table is not an object.
  bool add(json::Object tables, lines::LineState& out) const;
  // The same of packed lines, into packed lines in the order a line state would hold them, made in the
  // recycler's buffers: no line's JSON is made.
  lines::PackedLines renewed(const lines::PackedLines& packed,
                             std::shared_ptr<lines::PackedLines::Recycler> buffers = nullptr) const;
  // The same of lines kept with their list of texts as its text, taken over: each is given its fresh ids and
  // its mark in its place, its list untouched, and appended to `texts`; a list under a key of ids cannot
  // stay a text, and the line goes into `out` as JSON.
  void add(std::vector<lines::TextLine> made, std::vector<lines::TextLine>& texts,
           lines::LineState& out) const;

 private:
  std::array<std::uint8_t, 32> key_;
  std::string at_;
  std::string by_;
};

struct CollectionModel {
  std::string id;
  std::string name;
  lines::LineState state;
  std::optional<lines::LineState> samples;

  // Nothing when the bytes are not JSON, not an object, lack a text "id" or "name" or a "state" that is a
  // line state, or hold "samples" that are neither null nor a line state.
  static std::optional<CollectionModel> decode(std::string_view bytes);

  // The lines of the state and, when asked, of the samples, every id of the model replaced by a fresh one
  // (the same wherever the same id stands), each object marked (at, by); no tombstones. Given `families`
  // (ids as the model writes them), only the lines of those families.
  lines::LineState lines(std::string_view at, std::string_view by, bool with_samples,
                         const std::optional<Families>& families) const;
};

}  // namespace quillex::model::collection_model

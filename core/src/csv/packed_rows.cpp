/*
 * Turns rows into tagged bytes and back: `put_row` and `put_value` write a row, and `Unpacker`
 * either rebuilds it or steps over it. The bytes sit in chunks, and `blocks_` notes where every
 * 64th row starts, so a `Reader` jumps to a block and steps over the few rows before the one
 * wanted. A row is not preceded by its length, so its end is found only by walking its tags and
 * counts. The writer, `row` and `skip_row` must therefore change together.
 */
#include "csv/packed_rows.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/fatal.hpp"

namespace quillex::csv::import {

namespace {

// `True` and `False` also mark whether a row has a creation text. `Texts` and `Images` stand only
// at the start of a cell, never inside a JSON value, so `value` and `skip_value` take them for
// unknown.
enum Tag : char { Null, False, True, Unsigned, Signed, Double, Text, List, Members, Texts, Images };

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02, and
// anything below 128 takes one byte.
void put_count(std::string& out, std::uint64_t count) {
  while (count >= 0x80) {
    out.push_back(static_cast<char>((count & 0x7F) | 0x80));
    count >>= 7;
  }
  out.push_back(static_cast<char>(count));
}

void put_text(std::string& out, std::string_view text) {
  put_count(out, text.size());
  out.append(text);
}

void put_value(std::string& out, const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      out.push_back(Null);
      return;
    case json::Value::Kind::Bool:
      out.push_back(*value.as_bool() ? True : False);
      return;
    case json::Value::Kind::Number: {
      const json::Number& number = *value.as_number();
      if (const auto* whole = number.as_unsigned()) {
        out.push_back(Unsigned);
        put_count(out, *whole);
      } else if (const auto* negative = number.as_signed()) {
        out.push_back(Signed);
        // The bits are kept as they are, so a negative number has its top bit set and takes ten
        // bytes, even -1.
        put_count(out, std::bit_cast<std::uint64_t>(*negative));
      } else {
        out.push_back(Double);
        // The bit pattern rather than a decimal text, so the same double comes back exactly.
        put_count(out, std::bit_cast<std::uint64_t>(*number.as_double_kind()));
      }
      return;
    }
    case json::Value::Kind::String:
      out.push_back(Text);
      put_text(out, *value.as_string());
      return;
    case json::Value::Kind::Array:
      out.push_back(List);
      put_count(out, value.as_array()->size());
      for (const json::Value& item : *value.as_array()) put_value(out, item);
      return;
    case json::Value::Kind::Object:
      out.push_back(Members);
      put_count(out, value.as_object()->size());
      for (const auto& [key, member] : *value.as_object()) {
        put_text(out, key);
        put_value(out, member);
      }
      return;
  }
}

// Reads back what the functions above wrote; the bytes are the process's own, so a fault is the code's.
class Unpacker {
 public:
  Unpacker(const std::string& bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::size_t at() const { return at_; }

  std::uint64_t count() {
    std::uint64_t count = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(byte_at());
      // For 0xAC 0x02: 0x2C gives 44, then 2 shifted by 7 gives 256, together 300.
      count |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return count;
    }
  }
  std::string text() {
    const std::size_t size = count();
    // Compared with what is left instead of adding `size` to `at_`, as that sum could wrap around.
    // The subtraction cannot, since `at_` never passes the end.
    if (size > bytes_.size() - at_) fatal("packed rows: a text past the end");
    std::string text = bytes_.substr(at_, size);
    at_ += size;
    return text;
  }
  char byte_at() {
    if (at_ >= bytes_.size()) fatal("packed rows: read past the end");
    return bytes_[at_++];
  }
  json::Value value() {
    switch (byte_at()) {
      case Null:
        return nullptr;
      case False:
        return false;
      case True:
        return true;
      case Unsigned:
        return json::Number(count());
      case Signed:
        return json::Number(std::bit_cast<std::int64_t>(count()));
      case Double:
        return json::Number(std::bit_cast<double>(count()));
      case Text:
        return text();
      case List: {
        json::Array items;
        items.resize(count());
        for (json::Value& item : items) item = value();
        return items;
      }
      case Members: {
        json::Object members;
        for (std::uint64_t n = count(); n > 0; --n) {
          // Read in a statement of its own: as two arguments of one call, key and member could be
          // read in either order.
          std::string key = text();
          members.emplace(std::move(key), value());
        }
        return members;
      }
    }
    fatal("packed rows: an unknown tag");
  }
  void skip_text() {
    const std::size_t size = count();
    if (size > bytes_.size() - at_) fatal("packed rows: a text past the end");
    at_ += size;
  }
  void skip_value() {
    switch (byte_at()) {
      case Null:
      case False:
      case True:
        return;
      case Unsigned:
      case Signed:
      case Double:
        count();
        return;
      case Text:
        skip_text();
        return;
      case List:
        for (std::uint64_t n = count(); n > 0; --n) skip_value();
        return;
      case Members:
        for (std::uint64_t n = count(); n > 0; --n) {
          skip_text();
          skip_value();
        }
        return;
    }
    fatal("packed rows: an unknown tag");
  }
  // The lines of the row passed over, counted as `Reader::skip` says.
  std::size_t skip_row() {
    if (byte_at() == True) skip_text();
    std::size_t lines = 1;
    for (std::uint64_t n = count(); n > 0; --n) {
      count();
      // Looked at without moving, since `skip_value` reads the tag itself. At the very end the
      // string gives its null character, which equals `Null`, and `skip_value` then stops with the
      // fatal error.
      const char tag = bytes_[at_];
      if (tag == Texts || tag == Images) {
        ++at_;
        const std::uint64_t entries = count();
        // A row with one number, three tags and an empty image list makes 1 + 1 + 3 + 1 = 6 lines.
        lines += std::max<std::uint64_t>(entries, 1);
        for (std::uint64_t e = entries; e > 0; --e) tag == Texts ? skip_text() : static_cast<void>(count());
      } else {
        skip_value();
        ++lines;
      }
    }
    return lines;
  }
  Row row() {
    Row row;
    if (byte_at() == True) row.creation = text();
    row.values.resize(count());
    for (auto& [column, cell] : row.values) {
      column = count();
      const char tag = bytes_[at_];
      if (tag == Texts || tag == Images) ++at_;
      if (tag == Texts) {
        std::vector<std::string> texts(count());
        for (std::string& text_read : texts) text_read = text();
        cell = std::move(texts);
      } else if (tag == Images) {
        std::vector<std::uint64_t> entries(count());
        for (std::uint64_t& entry : entries) entry = count();
        cell = std::move(entries);
      } else {
        cell = value();
      }
    }
    return row;
  }

 private:
  // Held by reference: the string must outlive the unpacker.
  const std::string& bytes_;
  std::size_t at_;
};

void put_row(std::string& out, const Row& row) {
  out.push_back(row.creation ? True : False);
  if (row.creation) put_text(out, *row.creation);
  put_count(out, row.values.size());
  for (const auto& [column, cell] : row.values) {
    put_count(out, column);
    if (const auto* value = std::get_if<json::Value>(&cell)) {
      put_value(out, *value);
    } else if (const auto* texts = std::get_if<std::vector<std::string>>(&cell)) {
      out.push_back(Texts);
      put_count(out, texts->size());
      for (const std::string& text : *texts) put_text(out, text);
    } else {
      const auto& entries = std::get<std::vector<std::uint64_t>>(cell);
      out.push_back(Images);
      put_count(out, entries.size());
      for (const std::uint64_t entry : entries) put_count(out, entry);
    }
  }
}

}  // namespace

void PackedRows::push_back(const Row& row) {
  if (chunks_.empty()) chunks_.emplace_back();
  // Noted before the row is written and counted, so that the place is the row's first byte. After
  // an `append`, rows pushed here go on in the chunk that came from the run.
  if (count_ % block == 0) blocks_.push_back({chunks_.size() - 1, chunks_.back().size()});
  ++count_;
  put_row(chunks_.back(), row);
}

void PackedRows::Run::push_back(const Row& row) {
  // Every start is kept because which rows begin a block depends on how many rows stand before the
  // run, known only in `append`.
  starts_.push_back(bytes_.size());
  put_row(bytes_, row);
}

void PackedRows::append(Run&& run) {
  // An empty run would leave an empty chunk behind.
  if (run.size() == 0) return;
  // With 100 rows held, (64 - 36) % 64 = 28: the run's row 28 becomes row 128, which begins block
  // 2. The outer remainder gives 0 when the count is already a multiple of 64. This goes before
  // the chunk is added, while `chunks_.size()` is still the index the run's bytes will get.
  for (std::size_t i = (block - count_ % block) % block; i < run.size(); i += block)
    blocks_.push_back({chunks_.size(), run.starts_[i]});
  chunks_.push_back(std::move(run.bytes_));
  count_ += run.size();
  // A moved-from string may hold anything, so both are cleared to leave the run empty and usable
  // again.
  run.bytes_.clear();
  run.starts_.clear();
}

void PackedRows::let_go() {
  // Swapped, not cleared: a cleared vector keeps its room.
  std::vector<std::string>().swap(chunks_);
  // With `count_` kept, an empty `blocks_` is what tells `at` and `Reader` that the rows are gone.
  std::vector<Place>().swap(blocks_);
}

Row PackedRows::at(std::size_t position) const {
  if (position >= count_ || blocks_.empty()) fatal("packed rows: a row past the end");
  // The check above ensures that `next` has a row to give. Up to 63 rows are stepped over on each
  // call.
  return *Reader(*this, position).next();
}

PackedRows::Reader::Reader(const PackedRows& rows, std::size_t first)
    : rows_(rows), left_(first < rows.count_ && !rows.blocks_.empty() ? rows.count_ - first : 0) {
  if (left_ == 0) return;
  const Place start = rows.blocks_[first / block];
  chunk_ = start.chunk;
  at_ = start.at;
  // Row 130 is reached from block 2 by stepping over two rows. `skip_row` is used directly because
  // `left_` already counts from `first`.
  for (std::size_t n = first % block; n > 0; --n) {
    const std::string& chunk = bytes();
    Unpacker skipping(chunk, at_);
    skipping.skip_row();
    at_ = skipping.at();
  }
}

const std::string& PackedRows::Reader::bytes() {
  // Moves on only when another row is wanted, so after the last row `at_` rests at its chunk's
  // end. Callers must know that a row remains, or the index would run past the last chunk.
  while (at_ == rows_.chunks_[chunk_].size()) {
    ++chunk_;
    at_ = 0;
  }
  return rows_.chunks_[chunk_];
}

std::optional<std::size_t> PackedRows::Reader::skip() {
  if (left_ == 0) return std::nullopt;
  --left_;
  // Called before `at_` is handed to the unpacker, because it may move `at_` to the start of the
  // next chunk.
  const std::string& chunk = bytes();
  Unpacker unpacker(chunk, at_);
  const std::size_t lines = unpacker.skip_row();
  at_ = unpacker.at();
  return lines;
}

PackedRows::Reader PackedRows::Reader::ahead(std::size_t count) const {
  // The place is copied as it stands, even at a chunk's end; the new reader moves on by itself.
  return Reader(rows_, chunk_, at_, std::min(count, left_));
}

std::optional<Row> PackedRows::Reader::next() {
  if (left_ == 0) return std::nullopt;
  --left_;
  const std::string& chunk = bytes();
  Unpacker unpacker(chunk, at_);
  Row row = unpacker.row();
  at_ = unpacker.at();
  return row;
}

}  // namespace quillex::csv::import

#include "model/packed_lines.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace quillex::model::lines {

std::string_view PackedLines::Line::key(std::size_t m) const { return lines_.b_.names[member(m).key]; }

std::optional<std::size_t> PackedLines::Line::find(std::string_view key) const {
  for (std::size_t m = 0; m < count_; ++m)
    if (this->key(m) == key) return m;
  return std::nullopt;
}

std::optional<std::string_view> PackedLines::Line::text(std::size_t m) const {
  const Member& held = member(m);
  if (held.kind != Kind::Text) return std::nullopt;
  return lines_.view(held.at, held.size);
}

std::optional<std::uint64_t> PackedLines::Line::number(std::size_t m) const {
  const Member& held = member(m);
  if (held.kind != Kind::Unsigned) return std::nullopt;
  return static_cast<std::uint64_t>(held.size) << 32 | held.at;
}

const json::Value* PackedLines::Line::held(std::size_t m) const {
  const Member& held = member(m);
  return held.kind == Kind::Value ? &lines_.b_.values[held.at] : nullptr;
}

json::Value PackedLines::Line::value(std::size_t m) const {
  if (const auto text = this->text(m)) return json::Value(*text);
  if (const auto whole = number(m)) return json::Value(*whole);
  return *held(m);
}

json::Value PackedLines::Line::json() const {
  json::Object::Members members;
  members.reserve(count_);
  for (std::size_t m = 0; m < count_; ++m) members.emplace_back(key(m), value(m));
  return json::Value(json::Object::from_members(std::move(members)));
}

PackedLines& PackedLines::operator=(PackedLines&& other) noexcept {
  if (this != &other) {
    give_back();
    b_ = std::move(other.b_);
    recycler_ = std::move(other.recycler_);
  }
  return *this;
}

PackedLines::~PackedLines() { give_back(); }

void PackedLines::give_back() {
  if (recycler_) recycler_->give(std::move(b_));
  recycler_.reset();
}

// Emptied here, by the thread that drops the lines, so that the one that takes them finds them ready.
void PackedLines::Recycler::give(Buffers&& buffers) {
  buffers.texts.clear();
  buffers.names.clear();
  buffers.members.clear();
  buffers.values.clear();
  buffers.records.clear();
  buffers.order.clear();
  buffers.keys.clear();
  spares_.give(std::move(buffers));
}

PackedLines::Builder::Builder(std::size_t lines, std::size_t members, std::size_t text_bytes,
                              std::shared_ptr<Recycler> recycler) {
  if (recycler) {
    if (auto kept = recycler->take()) lines_.b_ = std::move(*kept);
    lines_.recycler_ = std::move(recycler);
  }
  lines_.b_.records.reserve(lines);
  lines_.b_.members.reserve(members);
  lines_.b_.texts.reserve(text_bytes);
}

std::uint32_t PackedLines::Builder::name(std::string_view text) {
  std::vector<std::string>& names = lines_.b_.names;
  const auto known = std::find(names.begin(), names.end(), text);
  if (known != names.end()) return static_cast<std::uint32_t>(known - names.begin());
  names.emplace_back(text);
  return static_cast<std::uint32_t>(names.size() - 1);
}

// Offsets and sizes are 32 bits: the texts of one part stay far below 4 GiB.
std::uint32_t PackedLines::Builder::add_text(std::string_view text) {
  const auto at = static_cast<std::uint32_t>(lines_.b_.texts.size());
  lines_.b_.texts.append(text);
  return at;
}

PackedLines::Builder& PackedLines::Builder::line(std::uint32_t table, std::string_view id) {
  const std::uint32_t at = add_text(id);
  lines_.b_.records.push_back({table, at, static_cast<std::uint32_t>(id.size()),
                               static_cast<std::uint32_t>(lines_.b_.members.size()), 0});
  return *this;
}

PackedLines::Builder& PackedLines::Builder::text(std::uint32_t key, std::string_view text) {
  // A text equal to the last under the same key (a mark, the card of a card's values) is held once.
  Last* last = key < last_.size() ? &last_[key] : nullptr;
  std::uint32_t at;
  if (last && last->size == text.size() && lines_.view(last->at, last->size) == text) {
    at = last->at;
  } else {
    at = add_text(text);
    if (last) *last = {at, static_cast<std::uint32_t>(text.size())};
  }
  lines_.b_.members.push_back({key, at, static_cast<std::uint32_t>(text.size()), Kind::Text});
  ++lines_.b_.records.back().count;
  return *this;
}

PackedLines::Builder& PackedLines::Builder::number(std::uint32_t key, std::uint64_t number) {
  lines_.b_.members.push_back(
      {key, static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(number >> 32), Kind::Unsigned});
  ++lines_.b_.records.back().count;
  return *this;
}

PackedLines::Builder& PackedLines::Builder::value(std::uint32_t key, json::Value value) {
  if (const std::string* text = value.as_string()) return this->text(key, *text);
  lines_.b_.members.push_back({key, static_cast<std::uint32_t>(lines_.b_.values.size()), 0, Kind::Value});
  lines_.b_.values.push_back(std::move(value));
  ++lines_.b_.records.back().count;
  return *this;
}

PackedLines::Builder& PackedLines::Builder::member(std::uint32_t key, const Line& line, std::size_t m) {
  if (const auto text = line.text(m)) return this->text(key, *text);
  if (const auto whole = line.number(m)) return number(key, *whole);
  return value(key, *line.held(m));
}

namespace {

// The bytes of the text from `from` on, the first sixteen as two numbers that order as those bytes do
// (missing bytes as zeros): most ids of one part differ there, past the prefix they share.
std::pair<std::uint64_t, std::uint64_t> leading_bytes(std::string_view text, std::size_t from) {
  unsigned char bytes[16] = {};
  if (from < text.size())
    std::memcpy(bytes, text.data() + from, std::min<std::size_t>(16, text.size() - from));
  std::uint64_t high, low;
  std::memcpy(&high, bytes, 8);
  std::memcpy(&low, bytes + 8, 8);
  if constexpr (std::endian::native == std::endian::little) return {std::byteswap(high), std::byteswap(low)};
  return {high, low};
}

}  // namespace

void PackedLines::Builder::sort_keys() {
  PackedLines& lines = lines_;
  const std::vector<Record>& records = lines.b_.records;
  // The tables' names ranked by their bytes, so that a comparison of two lines reads no name.
  std::vector<std::uint32_t> by_name(lines.b_.names.size()), rank(lines.b_.names.size());
  for (std::uint32_t n = 0; n < by_name.size(); ++n) by_name[n] = n;
  std::sort(by_name.begin(), by_name.end(),
            [&](std::uint32_t a, std::uint32_t b) { return lines.b_.names[a] < lines.b_.names[b]; });
  for (std::uint32_t n = 0; n < by_name.size(); ++n) rank[by_name[n]] = n;
  const auto id_of = [&](std::uint32_t r) { return lines.view(records[r].id_at, records[r].id_size); };
  // What every id begins with, which no comparison need read.
  std::size_t shared = records.empty() ? 0 : records[0].id_size;
  for (std::uint32_t r = 1; r < records.size() && shared > 0; ++r) {
    const std::string_view first = id_of(0).substr(0, shared), id = id_of(r);
    shared = std::mismatch(first.begin(), first.end(), id.begin(), id.end()).first - first.begin();
  }
  std::vector<SortKey>& keys = lines.b_.keys;
  keys.resize(records.size());
  for (std::uint32_t r = 0; r < records.size(); ++r) {
    const auto [high, low] = leading_bytes(id_of(r), shared);
    keys[r] = {rank[records[r].table], r, high, low};
  }
  // By table, then id; the lines of one id in the order they came (an unstable sort that ends on that
  // order, which takes no buffer).
  std::sort(keys.begin(), keys.end(), [&](const SortKey& x, const SortKey& y) {
    if (x.table != y.table) return x.table < y.table;
    if (x.high != y.high) return x.high < y.high;
    if (x.low != y.low) return x.low < y.low;
    if (const auto ids = id_of(x.record).substr(shared) <=> id_of(y.record).substr(shared); ids != 0)
      return ids < 0;
    return x.record < y.record;
  });
}

bool PackedLines::same_key(const SortKey& x, const SortKey& y) const {
  const Record& a = b_.records[x.record];
  const Record& b = b_.records[y.record];
  return x.table == y.table && x.high == y.high && x.low == y.low &&
         view(a.id_at, a.id_size) == view(b.id_at, b.id_size);
}

PackedLines PackedLines::Builder::take() && {
  sort_keys();
  const std::vector<SortKey>& keys = lines_.b_.keys;
  std::vector<std::uint32_t>& order = lines_.b_.order;
  order.clear();
  // Of the lines of one id, the last.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + 1 < keys.size() && lines_.same_key(keys[i], keys[i + 1])) continue;
    order.push_back(keys[i].record);
  }
  lines_.b_.keys.clear();
  return std::move(lines_);
}

PackedLines PackedLines::Builder::take_in_order() && {
  sort_keys();
  const std::vector<SortKey>& keys = lines_.b_.keys;
  std::vector<std::uint32_t>& order = lines_.b_.order;
  const auto count = static_cast<std::uint32_t>(lines_.b_.records.size());
  order.resize(count);
  for (std::uint32_t r = 0; r < count; ++r) order[r] = r;
  // The ids given more than once, which lines of fresh ids seldom have: the last line of each in the
  // place of the first, the others left out.
  constexpr std::uint32_t left_out = UINT32_MAX;
  bool repeated = false;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t end = i + 1;
    while (end < keys.size() && lines_.same_key(keys[i], keys[end])) ++end;
    if (end - i > 1) {
      repeated = true;
      order[keys[i].record] = keys[end - 1].record;
      for (std::size_t k = i + 1; k < end; ++k) order[keys[k].record] = left_out;
    }
    i = end;
  }
  if (repeated) std::erase(order, left_out);
  lines_.b_.keys.clear();
  return std::move(lines_);
}

json::Object PackedLines::tables() const {
  json::Object tables;
  std::string_view table_now;
  json::Object::Members lines;
  const auto close = [&] {
    if (!lines.empty()) tables.emplace(table_now, json::Object::from_members(std::move(lines)));
    lines = {};
  };
  each([&](std::string_view table, std::string_view id, const Line& line) {
    if (table != table_now) {
      close();
      table_now = table;
    }
    lines.emplace_back(id, line.json());
  });
  close();
  return tables;
}

}  // namespace quillex::model::lines

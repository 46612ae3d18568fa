#pragma once

// Lines kept packed, as a reader makes thousands at once: every text of them in one buffer and every member
// a small record pointing into it, so that a part of a few thousand lines takes a handful of allocations
// where their JSON takes several a line, and goes as quickly. The taker reads each line as views and makes
// the JSON of a line only where it needs it.
//
//   PackedLines::Builder made;
//   const auto values = made.name("values"), card = made.name("cardId"), value = made.name("value");
//   made.line(values, "c1.f1").text(card, "c1").value(value, json::Value(1));
//   const PackedLines lines = std::move(made).take();
//   lines.each([](std::string_view table, std::string_view id, const PackedLines::Line& line) { ... });
//   json::Object tables = lines.tables();   // {table: {id: line}}

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/spares.hpp"
#include "json/value.hpp"

namespace quillex::model::lines {

class PackedLines {
  enum class Kind : std::uint8_t { Text, Unsigned, Value };
  struct Member {
    std::uint32_t key;
    // A text's place in the buffer and its size, a value's place among the values, or a number's low and
    // high halves.
    std::uint32_t at;
    std::uint32_t size;
    Kind kind;
  };
  struct Record {
    std::uint32_t table;
    std::uint32_t id_at;
    std::uint32_t id_size;
    std::uint32_t first;
    std::uint32_t count;
  };

 public:
  // One line's members as views into the lines that hold it.
  class Line {
   public:
    std::size_t size() const { return count_; }
    std::string_view key(std::size_t m) const;
    // The first member under the key, as a JSON object of the line would keep it.
    std::optional<std::size_t> find(std::string_view key) const;
    // The member's text, when it is one.
    std::optional<std::string_view> text(std::size_t m) const;
    // The member's whole number, when it was given as one.
    std::optional<std::uint64_t> number(std::size_t m) const;
    // The member's value, when it was kept as JSON (neither a text nor a whole number).
    const json::Value* held(std::size_t m) const;
    // The member as JSON.
    json::Value value(std::size_t m) const;
    // The whole line as JSON: its members in key order, the first of a key given twice.
    json::Value json() const;

   private:
    friend class PackedLines;
    Line(const PackedLines& lines, const Record& record)
        : lines_(lines), first_(record.first), count_(record.count) {}
    const Member& member(std::size_t m) const { return lines_.b_.members[first_ + m]; }

    const PackedLines& lines_;
    std::uint32_t first_;
    std::uint32_t count_;
  };

  class Builder;
  class Recycler;

  PackedLines() = default;
  PackedLines(PackedLines&&) = default;
  PackedLines& operator=(PackedLines&& other) noexcept;
  // Gives the buffers back to the recycler they came from, if any.
  ~PackedLines();

  // How many lines `each` gives.
  std::size_t size() const { return b_.order.size(); }
  bool empty() const { return b_.order.empty(); }

  // Every line, by table and then by id, in the bytes' order; of the lines given under one id of a table,
  // only the last given. Lines taken in order (`take_in_order`) come in the order they were given.
  template <class Visit>
  void each(Visit&& visit) const {
    for (const std::uint32_t r : b_.order) {
      const Record& record = b_.records[r];
      visit(std::string_view(b_.names[record.table]), view(record.id_at, record.id_size),
            Line(*this, record));
    }
  }

  // The JSON form {table: {id: line}}.
  json::Object tables() const;

 private:
  std::string_view view(std::uint32_t at, std::uint32_t size) const {
    return std::string_view(b_.texts).substr(at, size);
  }

  struct SortKey {
    std::uint32_t table;
    std::uint32_t record;
    std::uint64_t high;
    std::uint64_t low;
  };
  struct Buffers {
    std::string texts;
    std::vector<std::string> names;
    std::vector<Member> members;
    std::vector<json::Value> values;
    std::vector<Record> records;
    std::vector<std::uint32_t> order;
    std::vector<SortKey> keys;
  };

  void give_back();
  // Whether two sorted keys are of one table and one id.
  bool same_key(const SortKey& x, const SortKey& y) const;

  Buffers b_;
  std::shared_ptr<Recycler> recycler_;
};

// The buffers of dropped lines, kept for the next lines made: a reader that makes part after part on a few
// threads, dropped on another, then reuses the same memory, where fresh buffers would have the allocator
// give pages back to the system and ask for them again (each return stopping every processor the program
// runs on) for every part. It keeps a few sets at most; shared by the lines it gave, it outlives them.
class PackedLines::Recycler {
 public:
  explicit Recycler(std::size_t kept = 8) : spares_(kept) {}

 private:
  friend class PackedLines;
  std::optional<Buffers> take() { return spares_.take(); }
  void give(Buffers&& buffers);

  foundation::Spares<Buffers> spares_;
};

class PackedLines::Builder {
 public:
  // Room for about so many lines, members and bytes of text, so that the buffers grow seldom; the buffers
  // are the recycler's when it keeps some.
  Builder(std::size_t lines = 0, std::size_t members = 0, std::size_t text_bytes = 0,
          std::shared_ptr<Recycler> recycler = nullptr);

  // The number of a table's name or a member's key, the same for the same text.
  std::uint32_t name(std::string_view text);
  // Begins a line; the members that follow are its own.
  Builder& line(std::uint32_t table, std::string_view id);
  Builder& text(std::uint32_t key, std::string_view text);
  Builder& number(std::uint32_t key, std::uint64_t number);
  // A text value is kept as a text.
  Builder& value(std::uint32_t key, json::Value value);
  // The member `m` of a line of other packed lines, kept as it is kept there.
  Builder& member(std::uint32_t key, const Line& line, std::size_t m);

  // The lines, ordered as `each` gives them.
  PackedLines take() &&;
  // The lines in the order they were given, as a line state puts them: of the lines given under one id of a
  // table, the last given, in the place of the first.
  PackedLines take_in_order() &&;

 private:
  struct Last {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

  std::uint32_t add_text(std::string_view text);
  // Sorts the lines' keys by table and then id, the lines of one id in the order they came.
  void sort_keys();

  PackedLines lines_;
  // The last text given under each of the first keys.
  std::array<Last, 32> last_{};
};

}  // namespace quillex::model::lines

#include "sync/merge.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "model/tables.hpp"
#include "platform_text/keyed.hpp"
#include "sync/dependencies.hpp"

namespace quillex::sync::merge {

namespace {

using model::lines::LineState;
using model::lines::Mark;
using model::lines::SharedLine;
using model::lines::Tombstone;
using Keys = platform_text::KeyedSet<platform_text::Bytes>;

// Each table comes after every table whose lines can be its parents.
constexpr std::array<std::string_view, 9> kSpreadOrder = {
    model::tables::families, model::tables::lists,        model::tables::fields,
    model::tables::layouts,  model::tables::cards,        model::tables::values,
    model::tables::items,    model::tables::list_members, model::tables::views};

void set_key(std::string& key, std::string_view table, std::string_view id) {
  key.assign(table);
  key.push_back('/');
  key.append(id);
}

// A version of a line with its mark, read once.
struct Version {
  SharedLine line;
  Mark mark;
};
using Versions = platform_text::KeyedMap<Version, platform_text::Bytes>;
using Working = platform_text::KeyedMap<Versions, platform_text::Bytes>;

// A line that passed its tombstone. Its id and version are borrowed from the working set.
struct Kept {
  std::string_view id;
  const Version* version;
  bool gone = false;
};

struct KeptTable {
  std::string_view name;
  std::vector<Kept> lines;
};

bool wins_by(const json::Value& candidate, const Mark& a, const json::Value& current, const Mark& b) {
  // Equal values write the same canonical text: the same line met again (a batch read back) is settled
  // without writing either.
  if (a == b)
    return &candidate != &current && candidate != current &&
           quillex::json::canonical(candidate) > quillex::json::canonical(current);
  return model::lines::is_newer(a, b);
}

// The newest tombstone of every key, in first-arrival order.
LineState::Tombstones merged_tombstones(std::span<const LineState* const> states) {
  LineState::Tombstones merged;
  for (const LineState* state : states) {
    for (const auto& [key, tombstone] : state->tombstones) {
      Tombstone copy = tombstone;
      if (const auto parts = LineState::split(key); parts && dependencies::is_parent(parts->table)) {
        copy.final = true;
      }
      if (Tombstone* present = merged.get(key)) {
        if (copy.wins_over(*present)) *present = std::move(copy);
      } else {
        merged.insert(key, std::move(copy));
      }
    }
  }
  return merged;
}

// The winning version of every line that has a mark.
Working winning_lines(std::span<const LineState* const> states) {
  Working working;
  for (const LineState* state : states) {
    for (const auto& [name, lines] : state->tables) {
      // Made at the table's first marked line when no state before had it; no other table is added
      // meanwhile.
      Versions* into = working.get(name);
      for (const auto& [id, line] : lines) {
        Version* present = into && line ? into->get(id) : nullptr;
        // The very line that wins already (a batch read back beside the base's own lines) changes nothing.
        if (present && present->line == line) continue;
        auto mark = line ? model::lines::mark_of(*line) : std::nullopt;
        if (!mark) continue;
        if (!into) into = &working.index_or_insert(name);
        if (present) {
          if (wins_by(*line, *mark, *present->line, present->mark))
            *present = Version{line, std::move(*mark)};
        } else {
          into->insert(id, Version{line, std::move(*mark)});
        }
      }
    }
  }
  return working;
}

}  // namespace

bool wins(const json::Value& candidate, const json::Value& current) {
  const auto a = model::lines::mark_of(candidate);
  const auto b = model::lines::mark_of(current);
  return a && b && wins_by(candidate, *a, current, *b);
}

model::lines::LineState merge(std::span<const model::lines::LineState* const> states) {
  const LineState::Tombstones tombstones = merged_tombstones(states);
  const Working working = winning_lines(states);

  // Lines against tombstones. A tombstone beaten by a line is only noted as lifted: a key taken out of
  // a keyed map could never be put back, and a child's tombstone may need it below.
  Keys lifted;
  std::vector<KeptTable> kept;
  platform_text::KeyedMap<std::size_t, platform_text::Bytes> kept_at;
  std::string key;
  for (const auto& [name, lines] : working) {
    // Only a key that splits back into this table and id names the line's tombstone.
    const bool keyed = !name.empty() && name.find('/') == std::string_view::npos;
    KeptTable* table = nullptr;
    for (const auto& [id, version] : lines) {
      set_key(key, name, id);
      const Tombstone* tombstone = keyed && !id.empty() ? tombstones.get(key) : nullptr;
      if (tombstone && !lifted.contains(key)) {
        if (tombstone->final) continue;
        const Mark& mark = version.mark;
        if (!model::lines::is_newer(mark.at, mark.by, tombstone->deleted_at, tombstone->deleted_by)) continue;
        lifted.insert(key);
      }
      if (!table) {
        kept_at.insert(name, kept.size());
        table = &kept.emplace_back(KeptTable{name, {}});
      }
      table->lines.push_back(Kept{id, &version});
    }
  }

  // Children of lines deleted for good, table by table so that a death spreads down in one merge.
  Keys dead;
  for (const auto& [dead_key, tombstone] : tombstones) {
    if (tombstone.final && LineState::split(dead_key)) dead.insert(dead_key);
  }
  LineState::Tombstones children;
  if (!dead.empty()) {
    std::vector<std::pair<Kept*, Tombstone>> noted;
    for (const std::string_view name : kSpreadOrder) {
      const std::size_t* at = kept_at.get(name);
      if (!at) continue;
      noted.clear();
      for (Kept& line : kept[*at].lines) {
        bool orphan = false;
        dependencies::for_each_parent(name, line.id, *line.version->line,
                                      [&](std::string_view parent_table, std::string_view parent_id) {
                                        if (orphan) return;
                                        set_key(key, parent_table, parent_id);
                                        orphan = dead.contains(key);
                                      });
        if (!orphan) continue;
        const Mark& mark = line.version->mark;
        noted.emplace_back(&line, Tombstone{mark.at, mark.by, true});
      }
      for (auto& [line, tombstone] : noted) {
        line->gone = true;
        set_key(key, name, line->id);
        children.insert(key, std::move(tombstone));
        dead.insert(key);
      }
    }
  }

  // The result is built afresh, so that nothing in it was ever taken out.
  LineState result;
  for (const auto& [tombstone_key, tombstone] : tombstones) {
    if (lifted.contains(tombstone_key)) continue;
    const Tombstone* child = children.get(tombstone_key);
    result.tombstones.insert(tombstone_key, child ? *child : tombstone);
  }
  for (const auto& [child_key, tombstone] : children) {
    if (!result.tombstones.contains(child_key)) result.tombstones.insert(child_key, tombstone);
  }
  for (KeptTable& table : kept) {
    LineState::Lines* lines = nullptr;
    for (Kept& line : table.lines) {
      if (line.gone) continue;
      if (!lines) lines = &result.tables.index_or_insert(table.name);
      lines->insert(line.id, line.version->line);
    }
  }
  return result;
}

}  // namespace quillex::sync::merge

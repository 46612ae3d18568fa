// The data files of a site. Each is a script calling one function of the page's `window.quillexSite`, so
// that a page opened from a folder, with no server, loads data by adding a script element; each is named
// by the digest of its bytes, so a browser never keeps stale data and a publication sends only new names.

#include <utility>

#include "fingerprint/fingerprint.hpp"
#include "json/json.hpp"
#include "model/runs.hpp"
#include "site/files.hpp"

namespace quillex::site::files {

namespace {

constexpr std::size_t slice_size = 120;

json::Value texts_array(const std::vector<std::string>& texts) {
  json::Array array;
  for (const std::string& text : texts) array.emplace_back(text);
  return json::Value(std::move(array));
}

// Where each position of a list stands: its card position and, when the top pane groups, its group.
struct Positions {
  std::vector<std::uint64_t> cards;
  std::vector<std::size_t> groups;
  const std::vector<content::SiteGroup>* top = nullptr;
};

Positions positions_of(const content::SiteList& list) {
  Positions positions;
  if (!list.groups.empty() && list.groups.front()) {
    positions.top = &*list.groups.front();
    for (std::size_t g = 0; g < positions.top->size(); ++g) {
      for (std::uint64_t card : (*positions.top)[g].cards) {
        positions.cards.push_back(card);
        positions.groups.push_back(g);
      }
    }
  } else {
    positions.cards = list.order;
  }
  return positions;
}

// The ids of the fields the rows of a list carry: every column's, then the top pane's group fields.
platform_text::KeyedSet<> row_fields(const content::SiteList& list, bool grouped) {
  platform_text::KeyedSet<> ids;
  for (const auto& column : list.view.columns) {
    for (const std::string& id : column) ids.insert(id);
  }
  if (grouped) {
    for (const std::string& id : list.view.panes.front().group) ids.insert(id);
  }
  return ids;
}

// Per family, whether each of its fields goes into the rows: the title, the thumbnail and the row fields.
std::vector<std::vector<bool>> kept_in_rows(std::span<const content::SiteFamily> families,
                                            const platform_text::KeyedSet<>& fields) {
  std::vector<std::vector<bool>> kept(families.size());
  for (std::size_t f = 0; f < families.size(); ++f) {
    const content::SiteFamily& family = families[f];
    for (std::size_t i = 0; i < family.fields.size(); ++i) {
      kept[f].push_back(i == family.title || i == family.thumbnail ||
                        (!fields.empty() && fields.contains(family.fields[i].id)));
    }
  }
  return kept;
}

// {"c":code,"f":family,"g":group,"id":…,"v":[the kept values, nulls at the end left out]}, without "g"
// when the list does not group.
// The card's id and values are copied from `written` when given.
void write_row(const content::SiteCard& card, std::uint64_t code, const std::vector<bool>& kept,
               std::optional<std::size_t> group, const CardText* written, std::string& out) {
  out += "{\"c\":";
  out += std::to_string(code);
  out += ",\"f\":";
  out += std::to_string(card.family);
  if (group) {
    out += ",\"g\":";
    out += std::to_string(*group);
  }
  out += ",\"id\":";
  if (written)
    out += written->id();
  else
    json::write_canonical_text(card.id, out);
  out += ",\"v\":";
  write_values(card.values, &kept, out, {}, written);
  out += '}';
}

json::Value panes_of(const content::SiteList& list) {
  json::Array panes;
  for (std::size_t i = 0; i < list.view.panes.size() && i < list.groups.size(); ++i) {
    const model::views::Pane& pane = list.view.panes[i];
    json::Object object{{"view", pane.view.name()}};
    if (pane.size) object.emplace("size", *pane.size);
    if (list.groups[i]) object.emplace("group", texts_array(pane.group));
    panes.emplace_back(std::move(object));
  }
  return json::Value(std::move(panes));
}

}  // namespace

std::string wrap_call(std::string_view kind, const json::Array& arguments) {
  std::string out = "window.quillexSite.";
  out += kind;
  out += '(';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ',';
    json::write(arguments[i], out);
  }
  out += ");\n";
  return out;
}

std::string call_start(std::string_view kind, std::initializer_list<std::size_t> numbers) {
  std::string out = "window.quillexSite.";
  out += kind;
  out += '(';
  for (std::size_t number : numbers) {
    out += std::to_string(number);
    out += ',';
  }
  return out;
}

std::size_t write_values(std::span<const json::Value> values, const std::vector<bool>* kept, std::string& out,
                         std::span<std::uint32_t> ends, const CardText* written) {
  // The texts written tell the nulls without the values' slots being read: only null starts with "n".
  auto shown = [&](std::size_t i) {
    if (kept && !(*kept)[i]) return false;
    return written ? written->value(i).front() != 'n' : !values[i].is_null();
  };
  std::size_t end = written ? written->written() : values.size();
  while (end > 0 && !shown(end - 1)) --end;
  out += '[';
  for (std::size_t i = 0; i < end; ++i) {
    if (i > 0) out += ',';
    if (!shown(i))
      out += "null";
    else if (written)
      out += written->value(i);
    else
      json::write(values[i], out);
    if (!ends.empty()) ends[i] = static_cast<std::uint32_t>(out.size());
  }
  out += ']';
  return end;
}

std::size_t estimated_bytes(std::span<const json::Value> values) {
  std::size_t bytes = 2;
  for (const json::Value& value : values) {
    bytes += 1;
    if (const std::string* text = value.as_string())
      bytes += text->size() + 2;
    else if (const json::Array* items = value.as_array())
      bytes += estimated_bytes(*items);
    else if (const json::Object* members = value.as_object())
      for (const auto& [key, member] : *members) bytes += key.size() + 4 + estimated_bytes({&member, 1});
    else
      bytes += 8;
  }
  return bytes;
}

std::string short_digest(std::string_view bytes) { return fingerprint::sha256(bytes).substr(0, 16); }

SiteFile named_file(std::string_view folder, std::string_view stem, std::string_view extension,
                    std::string bytes) {
  std::string digest = fingerprint::sha256(bytes);
  std::string path = std::string(folder) + "/" + std::string(stem) + "." + digest.substr(0, 16) + "." +
                     std::string(extension);
  return {std::move(path), std::move(bytes), std::move(digest)};
}

std::uint32_t bucket_of(std::string_view id, std::uint32_t buckets) {
  std::uint32_t hash = 2166136261u;
  for (char c : id) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash & (buckets - 1);
}

std::pair<json::Value, std::vector<SiteFile>> write_list_files(
    std::size_t index, const content::SiteList& list, std::span<const std::uint64_t> codes,
    std::span<const content::SiteCard> cards, std::span<const content::SiteFamily> families,
    const Texts& texts, const FileMade& made, const CardFiles* written) {
  const Positions positions = positions_of(list);
  const bool grouped = positions.top != nullptr;
  const platform_text::KeyedSet<> fields = row_fields(list, grouped);
  std::vector<SiteFile> files;

  // {"codes":[…],"groups":[…]}, without "groups" when the list does not group: written as text, the
  // numbers as canonical JSON writes whole numbers.
  std::string order = call_start("order", {index});
  order.reserve(order.size() + 8 * positions.cards.size() + (grouped ? 4 * positions.groups.size() : 0) + 32);
  const auto put_numbers = [&order](std::string_view key, const auto& numbers, const auto& number_of) {
    order += '"';
    order += key;
    order += "\":[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i > 0) order += ',';
      order += std::to_string(number_of(numbers[i]));
    }
    order += ']';
  };
  order += '{';
  put_numbers("codes", positions.cards, [&](std::uint64_t card) { return codes[card]; });
  if (grouped) {
    order += ',';
    put_numbers("groups", positions.groups, [](std::size_t group) { return group; });
  }
  order += "});\n";
  files.push_back(named_file("data", "order-" + std::to_string(index), "js", std::move(order)));
  if (made) made(files.back());
  const std::string order_path = files.back().path;

  // Each slice's rows file on a thread.
  const std::vector<std::vector<bool>> kept = kept_in_rows(families, fields);
  const std::size_t slices = (positions.cards.size() + slice_size - 1) / slice_size;
  std::vector<SiteFile> rows_files(slices);
  model::for_each_index(slices, [&](std::size_t slice) {
    const std::size_t start = slice * slice_size;
    const std::size_t end = std::min(start + slice_size, positions.cards.size());
    // {"groups":[[group,name,count]…],"rows":[…]}, the groups those met in the slice, each once.
    std::string bytes = call_start("rows", {index, slice}) + '{';
    // Reserved for the whole file, so that its text is not copied over and over as it grows.
    std::size_t estimate = 64;
    std::vector<CardText> texts_of;
    if (written) texts_of.reserve(end - start);
    for (std::size_t p = start; p < end; ++p) {
      const content::SiteCard& card = cards[positions.cards[p]];
      const std::vector<bool>& kept_values = kept[card.family];
      estimate += 64 + card.id.size();
      if (grouped) estimate += 16 + (*positions.top)[positions.groups[p]].name.size();
      if (written) {
        // The card's texts lie together in its cards file: their sizes are known without touching them.
        const CardText& text = texts_of.emplace_back(written->text(positions.cards[p]));
        __builtin_prefetch(text.start());
        for (std::size_t i = 0; i < text.written(); ++i) {
          if (kept_values[i]) estimate += text.value(i).size() + 1;
        }
        continue;
      }
      for (std::size_t i = 0; i < card.values.size(); ++i) {
        if (!kept_values[i]) continue;
        estimate += estimated_bytes({&card.values[i], 1});
        // The rows come in the list's order, far from the order the cards were read in, and their texts lie
        // apart on the heap: asked for now, they are at hand when the rows are written below.
        if (const std::string* text = card.values[i].as_string()) __builtin_prefetch(text->data());
      }
    }
    bytes.reserve(bytes.size() + estimate);
    if (grouped) {
      bytes += "\"groups\":[";
      for (std::size_t p = start; p < end; ++p) {
        if (p != start && positions.groups[p] == positions.groups[p - 1]) continue;
        const content::SiteGroup& met = (*positions.top)[positions.groups[p]];
        if (p != start) bytes += ',';
        bytes += '[';
        bytes += std::to_string(positions.groups[p]);
        bytes += ',';
        json::write_canonical_text(met.name, bytes);
        bytes += ',';
        bytes += std::to_string(met.cards.size());
        bytes += ']';
      }
      bytes += "],";
    }
    bytes += "\"rows\":[";
    for (std::size_t p = start; p < end; ++p) {
      const content::SiteCard& card = cards[positions.cards[p]];
      if (p != start) bytes += ',';
      write_row(card, codes[positions.cards[p]], kept[card.family],
                grouped ? std::optional(positions.groups[p]) : std::nullopt,
                written ? &texts_of[p - start] : nullptr, bytes);
    }
    bytes += "]});\n";
    rows_files[slice] = named_file("data", "rows-" + std::to_string(index) + "-" + std::to_string(slice),
                                   "js", std::move(bytes));
    if (made) made(rows_files[slice]);
  });
  json::Array rows_paths;
  for (SiteFile& file : rows_files) {
    rows_paths.emplace_back(file.path);
    files.push_back(std::move(file));
  }

  std::string name = list.list.name;
  if (list.list.id == "all" && name.empty()) {
    const auto everything = texts.find("site.everything");
    if (everything != texts.end()) name = everything->second;
  }
  json::Array columns;
  for (const auto& column : list.view.columns) columns.push_back(texts_array(column));
  json::Object entry{
      {"cardShown", list.view.card_shown ? json::Value(*list.view.card_shown) : json::Value(nullptr)},
      {"color", json::text_or_null(list.list.color)},
      {"columns", json::Value(std::move(columns))},
      {"count", list.order.size()},
      {"folder", json::text_or_null(list.list.folder_id)},
      {"icon", json::text_or_null(list.list.icon)},
      {"id", list.list.id},
      {"images", texts_array(list.covers)},
      {"name", std::move(name)},
      {"order", order_path},
      {"panes", panes_of(list)},
      {"rows", json::Value(std::move(rows_paths))},
      {"sorted", !list.view.sort.empty()},
  };
  if (positions.cards.size() != list.order.size()) entry.emplace("places", positions.cards.size());
  if (list.family) entry.emplace("family", true);
  return {json::Value(std::move(entry)), std::move(files)};
}

}  // namespace quillex::site::files

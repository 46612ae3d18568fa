/*
 * Previews records found on the web, lists what a family already holds from there, and adds chosen
 * records as cards. Preview and adding share one path: the record text is read, the family's
 * fields are loaded, and `mapped` matches the record to them. `add_from_web` first fetches the
 * whole record where a result was only partial, then downloads the images. It collects all cards
 * in one change held in memory and writes it once at the end, so that a single step undoes them
 * together. Trouble with one record or image is noted in the result, while trouble with the base
 * ends the call.
 */
#include "base_web/web.hpp"

#include "connectors/add.hpp"
#include "connectors/barcode.hpp"
#include "connectors/catalog.hpp"
#include "connectors/mapping.hpp"
#include "connectors/record.hpp"
#include "connectors/sources.hpp"
#include "json/reader.hpp"
#include "model/conversion.hpp"
#include "platform_text/characters.hpp"
#include "uuid/uuid.hpp"

namespace quillex::base::web {

namespace {

namespace record = connectors::record;

constexpr std::string_view kNotPivot = "not a record of the pivot format";
constexpr std::uint32_t kDetailSeconds = 15;
constexpr std::uint32_t kImageSeconds = 60;
// 20 MiB, or 20,971,520 bytes; a body of exactly this size is still taken.
constexpr std::size_t kLargestImage = 20 * 1024 * 1024;

// Empty both for text that is not JSON and for JSON that is not a record; callers report the two
// alike.
std::optional<record::Record> read_record(std::string_view text) {
  const std::optional<json::Read> value = json::parse(text);
  return value ? record::Record::from_json(*value) : std::nullopt;
}

BaseResult<std::vector<quillex::model::schema::Field>> family_fields(CollectionBase& base,
                                                                     std::string_view family) {
  BaseResult<std::vector<model::BaseField>> fields = base.fields(family, false);
  if (!fields) return std::unexpected(std::move(fields.error()));
  std::vector<quillex::model::schema::Field> own;
  for (const model::BaseField& field : *fields) {
    // Copied member by member, since the mapping takes the schema's type and the base gives its
    // own. A member not listed here keeps its default, so one that the mapping comes to need must
    // be added.
    quillex::model::schema::Field copy;
    copy.id = field.id;
    copy.family_id = field.family_id;
    copy.label = field.label;
    copy.type_name = field.type_name;
    copy.rank = field.rank;
    copy.role = field.role;
    copy.choices = field.choices;
    copy.trashed_at = field.trashed_at;
    copy.mandatory = field.mandatory;
    copy.auto_complete = field.auto_complete;
    copy.default_text = field.default_text;
    copy.stars = field.stars;
    own.push_back(std::move(copy));
  }
  return own;
}

connectors::mapping::MappedRecord mapped(const record::Record& record,
                                         std::optional<std::string_view> searched,
                                         const std::vector<quillex::model::schema::Field>& fields) {
  const connectors::catalog::Catalog& catalog = connectors::catalog::catalog();
  return connectors::mapping::map(record, searched, fields, catalog.data_roles, catalog.roles);
}

// Keeps the order of first sight: keys whose sources are [X, Y] and [Y, Z] give X, Y, Z.
std::vector<std::string> sources_of(const record::Record& record, const std::vector<std::string>& keys) {
  std::vector<std::string> sources;
  for (const std::string& key : keys) {
    for (std::string& source : record.sources_of(key)) {
      if (std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.push_back(std::move(source));
    }
  }
  return sources;
}

// The pointer leads into `mapping` and holds only as long as it does. Null means that no keys are
// noted for the field.
const std::vector<std::string>* keys_of(const connectors::mapping::MappedRecord& mapping,
                                        std::string_view field) {
  for (const auto& [id, keys] : mapping.sources) {
    if (id == field) return &keys;
  }
  return nullptr;
}

std::string shown_text(const quillex::model::conversion::FieldContent& content,
                       const std::vector<quillex::model::schema::Field>& fields, std::string_view field) {
  // Items "a" and "b" show as "a, b". Lists are handled first because this needs no field, while
  // other content can only be turned into text by its field's kind.
  if (const auto* items = content.as_items()) {
    std::string joined;
    for (const std::string& item : *items) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
  }
  for (const quillex::model::schema::Field& own : fields) {
    // A field whose kind is unknown is passed over, so its content shows as an empty text.
    if (own.id != field || !own.kind()) continue;
    return quillex::model::conversion::text(content, *own.kind()).value_or("");
  }
  return "";
}

// The whole record from its source, for a result that was not whole.
std::expected<record::Record, WebTrouble> whole_record(const record::Record& chosen,
                                                       const WebAddArguments& arguments,
                                                       connectors::web::Pause& pause) {
  const connectors::sources::Source* source = connectors::sources::source(chosen.source);
  if (!source) return std::unexpected(WebTrouble::unreadable("no source " + chosen.source));
  // A source whose searches give whole records has nothing more to read: the record is already whole,
  // whatever the chosen result said. Only a source with a detail request can lack the key it needs.
  if (source->gives_whole()) return chosen;
  connectors::sources::Ask ask{
      chosen.category.value_or(""), std::string(arguments.language), {}, std::nullopt};
  // The first key for the source wins. With none, `ask.key` stays unset, and it is for the source
  // to say whether it can do without one.
  for (const WebKey& key : arguments.keys) {
    if (platform_text::equal(key.source, chosen.source)) {
      ask.key = key.key;
      break;
    }
  }
  const std::optional<connectors::web::SourceRequest> request = source->detail(chosen.id, ask);
  if (!request) return std::unexpected(WebTrouble{WebTrouble::KeyMissing{}});
  auto answer = connectors::web::fetch(arguments.transport, *request, kDetailSeconds, pause);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The body is read only on a 200, and reading it may still give trouble of its own. 401 and 403
  // are told apart from other statuses so that the user hears about the key and not just a number.
  if (answer->status == 200) return source->record(answer->body, ask);
  if (answer->status == 401 || answer->status == 403)
    return std::unexpected(WebTrouble{WebTrouble::KeyRefused{}});
  return std::unexpected(WebTrouble{WebTrouble::Failed{answer->status}});
}

// Carries no cards, failures or undo step, whatever was gathered before.
WebAdded cancelled() { return WebAdded{{}, {}, {}, std::nullopt, true}; }

}  // namespace

BaseResult<WebPreview> web_preview(CollectionBase& base, std::string_view record_text,
                                   std::string_view family, std::optional<std::string_view> searched) {
  const std::optional<record::Record> record = read_record(record_text);
  if (!record) return std::unexpected(BaseProblem::refused(std::string(kNotPivot)));
  BaseResult<std::vector<quillex::model::schema::Field>> fields = family_fields(base, family);
  if (!fields) return std::unexpected(std::move(fields.error()));
  const connectors::mapping::MappedRecord mapping = mapped(*record, searched, *fields);
  WebPreview preview;
  // A field for which no keys are noted still appears, with an empty list of sources.
  for (const auto& [field, content] : mapping.values) {
    const std::vector<std::string>* keys = keys_of(mapping, field);
    preview.values.push_back({field, shown_text(content, *fields, field),
                              keys ? sources_of(*record, *keys) : std::vector<std::string>{}});
  }
  for (const auto& [field, url] : mapping.images) {
    const std::vector<std::string>* keys = keys_of(mapping, field);
    preview.images.push_back({field, url, keys ? sources_of(*record, *keys) : std::vector<std::string>{}});
  }
  for (const connectors::mapping::NotTaken& not_taken : mapping.not_taken) {
    preview.not_taken.push_back({not_taken.key, not_taken.role, std::nullopt});
  }
  for (const record::Complement& complement : record->complements) {
    // Only a complement that displaced a date is listed, so that the user sees which one was given
    // up. Without a day text the year stands alone, such as "1998".
    if (!complement.replaced) continue;
    const record::PartialDate& date = *complement.replaced;
    preview.not_taken.push_back(
        {"editionDate", std::nullopt, date.day_text().value_or(std::to_string(date.year))});
  }
  return preview;
}

// Gathers two kinds of marks for recognising a result: the barcodes of the cards as EAN-13, and
// "source/id" pairs from where they were added. Neither list is cleared of repeats.
BaseResult<WebKnown> web_known(CollectionBase& base, std::string_view family) {
  BaseResult<std::vector<quillex::model::schema::Field>> fields = family_fields(base, family);
  if (!fields) return std::unexpected(std::move(fields.error()));
  std::optional<std::string> barcode_field;
  for (const quillex::model::schema::Field& field : *fields) {
    if (field.role && platform_text::equal(*field.role, quillex::model::roles::kBarcode)) {
      barcode_field = field.id;
      // The first field with the barcode role is used; others with the same role are not read.
      break;
    }
  }
  // Read even when the family has no barcode field, because the provenance below is looked up from
  // the ids of the rows.
  auto rows = base.rows(family, {barcode_field}, std::nullopt, false);
  if (!rows) return std::unexpected(std::move(rows.error()));
  WebKnown known;
  for (const quillex::model::table::ListRow& row : *rows) {
    if (barcode_field && !row.cells.empty()) {
      if (const auto code = connectors::barcode::read(row.cells[0])) {
        // A cell that can't be read as a barcode, or has no EAN-13 form, adds no code, but the
        // card's provenance is still looked at.
        if (auto ean13 = code->ean13()) known.codes.push_back(std::move(*ean13));
      }
    }
    BaseResult<std::optional<std::string>> line = base.line("cards", row.id);
    if (!line) return std::unexpected(std::move(line.error()));
    // A row whose line is absent is skipped and doesn't fail the whole call.
    if (!*line) continue;
    const std::optional<json::Read> card = json::parse(**line);
    const json::Read* provenance = card ? card->get("webSource") : nullptr;
    if (!provenance) continue;
    const auto add = [&](const json::Read& entry) {
      const json::Read* source = entry.get("source");
      const json::Read* id = entry.get("id");
      // Both must be strings: source "s" with id "42" gives "s/42", while a numeric id gives
      // nothing.
      if (source && source->as_string() && id && id->as_string()) {
        known.sources.push_back(*source->as_string() + "/" + *id->as_string());
      }
    };
    // The main source and each complement count alike, so a card is also known by a source that
    // only completed it.
    add(*provenance);
    if (const json::Read* complements = provenance->get("complements");
        complements && complements->as_array()) {
      for (const json::Read& complement : *complements->as_array()) add(complement);
    }
  }
  return known;
}

BaseResult<WebAdded> add_from_web(CollectionBase& base, const WebAddArguments& arguments,
                                  connectors::web::Pause& pause) {
  BaseResult<std::vector<quillex::model::schema::Field>> fields = family_fields(base, arguments.family);
  if (!fields) return std::unexpected(std::move(fields.error()));
  quillex::model::lines::LineState change;
  WebAdded added;
  const auto total = static_cast<std::uint32_t>(arguments.chosen.size());
  for (std::uint32_t index = 0; index < total; ++index) {
    // Asked before each record and once more before the write. As the base is written only after
    // the loop, a cancel at either point adds no card.
    if (arguments.observer.cancelled()) return cancelled();
    const WebChosen& chosen = arguments.chosen[index];
    // The error stays a value so that one bad record is listed under its index and the loop goes
    // on with the next.
    std::expected<record::Record, WebTrouble> record = [&]() -> std::expected<record::Record, WebTrouble> {
      std::optional<record::Record> read = read_record(chosen.record);
      if (!read) return std::unexpected(WebTrouble::unreadable(std::string(kNotPivot)));
      // A detailed result is used as sent, with no request for the record.
      if (chosen.detailed) return std::move(*read);
      return whole_record(*read, arguments, pause);
    }();
    if (!record) {
      added.failed.push_back({index, std::move(record.error())});
    } else {
      const connectors::mapping::MappedRecord mapping = mapped(*record, chosen.searched, *fields);
      std::vector<std::pair<std::string, std::string>> stored;
      bool lacks_image = false;
      for (const auto& [field, url] : mapping.images) {
        auto answer =
            connectors::web::fetch(arguments.transport, {url, {}, std::nullopt}, kImageSeconds, pause);
        // An image that can't be had never costs the card: it is added without it and its index
        // noted.
        if (!answer || answer->status != 200 || answer->body.empty() || answer->body.size() > kLargestImage) {
          lacks_image = true;
          continue;
        }
        auto name = arguments.images.add(answer->body);
        // An error from the image store ends the whole call, unlike an empty name, which only
        // leaves this image out.
        if (!name) return std::unexpected(BaseProblem::refused(name.error().message));
        if (!*name) {
          lacks_image = true;
          continue;
        }
        stored.emplace_back(field, std::move(**name));
      }
      const std::string card = uuid::new_();
      // Ranked by the cards made so far, not by `index`, so a failure leaves no gap: if the second
      // of three fails, the others take positions 0 and 1.
      const double rank = connectors::add::list_rank(arguments.at, added.cards.size());
      connectors::add::put_card(change, {card, arguments.family, *record, mapping, stored, *fields,
                                         arguments.simple_list, rank, arguments.at, arguments.by});
      // Noted once for each card, however many of its images are missing.
      if (lacks_image) added.without_image.push_back(index);
      added.cards.push_back(card);
    }
    // Reported for failed records too, so the count reaches `total` unless the call ends early.
    arguments.observer.progress(index + 1, total);
  }
  if (arguments.observer.cancelled()) return cancelled();
  // With every record failed, or none chosen, nothing is written and `undo` stays unset; the
  // failures are still given back.
  if (added.cards.empty()) return added;
  BaseResult<writes::UndoStep> step = base.write_undoable(change.canonical(), arguments.at, arguments.by);
  if (!step) return std::unexpected(std::move(step.error()));
  added.undo = std::move(*step);
  return added;
}

BaseResult<WebAdded> web_add(CollectionBase& base, const WebAddArguments& arguments) {
  connectors::web::Sleep sleep;
  // `add_from_web` takes its pause from the caller; this entry point supplies `Sleep`, which must
  // live until the call returns.
  return add_from_web(base, arguments, sleep);
}

}  // namespace quillex::base::web

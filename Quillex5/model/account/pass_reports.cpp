// What the application does with the report of a successful pass: a note of what came or went, what the
// report says of images (compared, only small, a busy image service and the pass after it), the one trouble
// it calls for, the weekly warning that images wait for room, then the questions about held deletions.
#include <algorithm>
#include <charconv>
#include <random>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/values/display.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

namespace {

constexpr std::int64_t kReportSecond = 1'000;
// The image service counts as busy once it has refused images for a minute without a break.
constexpr std::int64_t kBusyAfterSeconds = 60;
constexpr std::size_t kCardTitleCharacters = 60;

// A stored instant in milliseconds; anything else counts as none.
std::optional<std::int64_t> stored_milliseconds(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// The delay before the pass after a busy image service: the longest wait asked, plus as much again at most
// (at most a second when that wait is under two), so that devices do not all come back at once.
double busy_delay_seconds(std::int64_t wait) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const double spread = wait >= 2 ? static_cast<double>(wait) : 1.0;
  return static_cast<double>(wait) + std::uniform_real_distribution<double>(0.0, spread)(random);
}

}  // namespace

void CloudSync::handle_report(const PassReport& report, std::optional<ShownProgress> shown) {
  end_progress(report, shown);
  note_images(report);
  const std::shared_ptr<Library> library = library_.lock();
  const auto name_of = [&](const std::string& id) { return library ? library->collection_name(id) : id; };
  // An image waiting in two collections is counted once.
  std::set<std::string> waiting;
  for (const auto& [collection, names] : report.images_waiting) waiting.insert(names.begin(), names.end());
  if (report.needs_update) {
    state_ = State{Status::failed, phrases::text("sync.newerVersion")};
    trouble_ = SyncTrouble{SyncTrouble::Update{}};
  } else if (!report.failed.empty()) {
    const auto& [collection, error] = *report.failed.begin();
    const std::string name = name_of(collection);
    state_ = State{Status::failed, phrases::sync_collection_failed(name, server_error_text(error))};
    trouble_ = SyncTrouble{SyncTrouble::Collection{name, error.detail()}};
  } else if (!waiting.empty()) {
    const auto count = static_cast<std::int64_t>(waiting.size());
    trouble_ = SyncTrouble{SyncTrouble::ImagesFull{count}};
    warn_images_full(count);
  } else if (!report.too_heavy.empty()) {
    changed.notify();
    return name_too_heavy(report, [this, report] {
      ask_held_of(report);
      after_pass();
    });
  } else if (images_busy_since_ && setup_.scheduling.clock->now() - *images_busy_since_ >=
                                       sync_timing().stalled_after_seconds * kReportSecond) {
    trouble_ = SyncTrouble{SyncTrouble::ImagesBusy{}};
  }
  changed.notify();
  ask_held_of(report);
  after_pass();
}

void CloudSync::end_progress(const PassReport& report, std::optional<ShownProgress> shown) {
  std::int64_t cards = 0;
  for (const auto& [collection, ids] : report.changed_cards) cards += static_cast<std::int64_t>(ids.size());
  if (cards >= 1) {
    show(phrases::sync_note_cards(cards));
  } else if (shown && shown->items > 0 && !has_pending_changes_) {
    const auto count = static_cast<std::int64_t>(shown->items);
    show(shown->receiving ? phrases::sync_note_received(count) : phrases::sync_note_sent(count));
  }
}

void CloudSync::note_images(const PassReport& report) {
  const std::int64_t now = setup_.scheduling.clock->now();
  for (const auto& [collection, names] : report.images_compared) {
    compared_at_[collection] = now;
    if (names.empty()) {
      images_only_small_.erase(collection);
    } else {
      images_only_small_[collection] = static_cast<std::int64_t>(names.size());
    }
  }
  if (report.images_busy.empty()) {
    images_busy_since_.reset();
    server_busy_ = false;
    return;
  }
  std::int64_t wait = 0;
  for (const auto& [collection, seconds] : report.images_busy)
    wait = std::max(wait, std::min(seconds, cloud_config::longest_wait_seconds));
  if (!images_busy_since_) images_busy_since_ = now;
  server_busy_ = now - *images_busy_since_ >= kBusyAfterSeconds * kReportSecond;
  const auto delay = static_cast<std::int64_t>(busy_delay_seconds(wait) * kReportSecond);
  retry_.cancel();
  retry_at_ = now + delay;
  retry_ = setup_.scheduling.main->after(Milliseconds(delay), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->sync_now(false);
  });
}

CloudSync::Alert CloudSync::images_full_alert(std::int64_t count) {
  return Alert{phrases::text("sync.imagesFullTitle"), phrases::sync_images_full_alert(count)};
}

void CloudSync::warn_images_full(std::int64_t count) {
  const std::int64_t now = setup_.scheduling.clock->now();
  const std::string warned = key(".imagesFullWarned");
  if (const auto last = stored_milliseconds(setup_.defaults->text(warned));
      last && sync_timing().images_full_warn_every_seconds * kReportSecond > now - *last)
    return;
  if (!active_ || !editing_.empty() || !show_alert_) return;
  if (!show_alert_(images_full_alert(count))) return;
  setup_.defaults->set_text(warned, std::to_string(now));
}

void CloudSync::name_too_heavy(const PassReport& report, std::function<void()> then) {
  // The entry of the collection first in plain text order.
  const auto first =
      std::ranges::min_element(report.too_heavy, {}, [](const auto& entry) { return entry.first; });
  const std::string collection = first->first;
  const std::set<std::string>& lines = first->second;
  const std::shared_ptr<Library> library = library_.lock();
  const std::string path = library ? library->collection_path(collection) : std::string();
  hand_off(
      setup_.scheduling, weak_from_this(), new_task(),
      [lines, path]() -> std::optional<std::string> {
        return path.empty() ? std::nullopt : card_title(lines, path);
      },
      [this, collection, then = std::move(then)](std::optional<std::string> title) {
        const std::shared_ptr<Library> now_library = library_.lock();
        trouble_ = SyncTrouble{SyncTrouble::TooHeavy{
            now_library ? now_library->collection_name(collection) : collection, title}};
        changed.notify();
        then();
      });
}

std::optional<std::string> CloudSync::card_title(const std::set<std::string>& lines,
                                                 const std::string& base_path) {
  std::optional<std::string> card;
  for (const std::string& line : lines) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == line.size() ||
        line.find('/', slash + 1) != std::string::npos)
      continue;
    const std::string_view table = std::string_view(line).substr(0, slash);
    if (table != "values" && table != "items") continue;
    const std::string id = line.substr(slash + 1);
    card = id.substr(0, id.find('.'));
    break;
  }
  if (!card) return std::nullopt;
  try {
    core_services::CollectionStore store(base_path, false);
    const std::optional<std::string> family = store.family(*card);
    if (!family) return std::nullopt;
    const std::vector<core_services::Field> fields = store.fields(*family, false);
    const auto title =
        std::ranges::find(fields, std::optional<std::string>("title"), &core_services::Field::role);
    if (title == fields.end()) return std::nullopt;
    const core_services::CardContent content = store.content(*card);
    const auto value = content.values.find(title->id);
    if (value == content.values.end()) return std::nullopt;
    return std::string(
        platform_text::prefix(core_services::Display::text(value->second), kCardTitleCharacters));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CloudSync::ask_held_of(const PassReport& report) {
  // One question a journal, in the order of their ids.
  std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held(report.mass_deletions.begin(),
                                                                      report.mass_deletions.end());
  ask_next_held(std::move(held), 0, std::exchange(not_put_back_, {}));
}

}  // namespace quillex::app

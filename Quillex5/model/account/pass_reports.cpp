// What the application keeps of the passes' reports: the note, what they say of images, the weekly warning
// that images wait for room, and the card named by a text too long to leave.
#include "Quillex5/model/account/pass_reports.hpp"

#include <algorithm>
#include <charconv>
#include <random>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/values/display.hpp"
#include "platform_text/characters.hpp"

namespace quillex::app {

namespace {

constexpr std::int64_t kReportSecond = 1'000;
constexpr std::int64_t kDaySeconds = 86'400;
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

bool SyncReports::busy_too_long() const {
  return images_busy_since_ &&
         context_.now() - *images_busy_since_ >= sync_timing().stalled_after_seconds * kReportSecond;
}

std::vector<std::string> SyncReports::compared_recently() const {
  std::vector<std::string> recent;
  // A collection's images are compared with the account's about once a day.
  for (const auto& [collection, at] : compared_at_)
    if (!has_passed(at, context_.now(), kDaySeconds * kReportSecond)) recent.push_back(collection);
  return recent;
}

void SyncReports::show(std::string note) {
  note_ = std::move(note);
  note_end_.cancel();
  note_end_ = context_.after(Milliseconds(note_milliseconds), [this] {
    if (!note_) return;
    note_.reset();
    notices_.note(ReportsChange::Note);
  });
  notices_.note(ReportsChange::Note);
}

void SyncReports::keep(const PassReport& report) {
  last_report_ = report;
  notices_.note(ReportsChange::Report);
}

void SyncReports::note_pass(const PassReport& report, std::optional<PassProgress::Seen> seen, bool pending) {
  std::int64_t cards = 0;
  for (const auto& [collection, ids] : report.changed_cards) cards += static_cast<std::int64_t>(ids.size());
  if (cards >= 1) {
    show(phrases::sync_note_cards(cards));
  } else if (seen && seen->items > 0 && !pending) {
    const auto count = static_cast<std::int64_t>(seen->items);
    show(seen->receiving ? phrases::sync_note_received(count) : phrases::sync_note_sent(count));
  }
}

std::optional<std::int64_t> SyncReports::note_images(const PassReport& report) {
  const std::int64_t now = context_.now();
  const NoticeHold held = hold();
  notices_.note(ReportsChange::Images);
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
    return std::nullopt;
  }
  std::int64_t wait = 0;
  for (const auto& [collection, seconds] : report.images_busy)
    wait = std::max(wait, std::min(seconds, cloud_config::longest_wait_seconds));
  if (!images_busy_since_) images_busy_since_ = now;
  server_busy_ = now - *images_busy_since_ >= kBusyAfterSeconds * kReportSecond;
  return static_cast<std::int64_t>(busy_delay_seconds(wait) * kReportSecond);
}

SyncReports::Alert SyncReports::images_full_alert(std::int64_t count) {
  return Alert{phrases::text("sync.imagesFullTitle"), phrases::sync_images_full_alert(count)};
}

void SyncReports::warn_images_full(std::int64_t count, bool undisturbed) {
  const std::int64_t now = context_.now();
  const std::string warned = context_.key(".imagesFullWarned");
  core_services::Preferences& defaults = *context_.setup.defaults;
  if (const auto last = stored_milliseconds(defaults.text(warned));
      last && !has_passed(*last, now, sync_timing().images_full_warn_every_seconds * kReportSecond))
    return;
  if (!undisturbed || !show_alert_) return;
  if (!show_alert_(images_full_alert(count))) return;
  defaults.set_text(warned, std::to_string(now));
}

void SyncReports::name_too_heavy(const PassReport& report, std::function<void(SyncTrouble)> then) {
  // The entry of the collection first in plain text order.
  const auto first =
      std::ranges::min_element(report.too_heavy, {}, [](const auto& entry) { return entry.first; });
  const std::string collection = first->first;
  const std::set<std::string>& lines = first->second;
  const std::shared_ptr<Library> library = context_.library.lock();
  const std::string path = library ? library->collection_path(collection) : std::string();
  context_.in_background(
      [lines, path]() -> std::optional<std::string> {
        return path.empty() ? std::nullopt : card_title(lines, path);
      },
      [this, collection, then = std::move(then)](std::optional<std::string> title) {
        const std::shared_ptr<Library> now_library = context_.library.lock();
        then(SyncTrouble{SyncTrouble::TooHeavy{
            now_library ? now_library->collection_name(collection) : collection, title}});
      });
}

std::optional<std::string> SyncReports::card_title(const std::set<std::string>& lines,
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

void SyncReports::forget_images() {
  compared_at_.clear();
  images_only_small_.clear();
  images_busy_since_.reset();
  server_busy_ = false;
  notices_.note(ReportsChange::Images);
}

}  // namespace quillex::app

// The site sheet's state and rules.
#include "Quillex5/model/site/site_sheet_model.hpp"

#include <algorithm>
#include <set>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/site/site_texts.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/platform/keychain.hpp"

namespace quillex::app {
namespace {

// The tab and the space separators (Unicode category Zs) in UTF-8; line breaks are kept.
constexpr std::string_view site_blank_runes[] = {"\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
                                                 "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

// Works on whole UTF-8 sequences: each lambda returns the byte length of the blank found at its
// end of the text, and 0 stops its loop. With a no-break space, a space and "host" followed by a
// tab, the start loses 2 bytes, then 1, and the end loses 1. Blanks inside the text stay, and a
// text of blanks alone comes out empty.
std::string site_trimmed(std::string_view text) {
  auto blank_at_start = [&](std::string_view rest) -> std::size_t {
    for (std::string_view rune : site_blank_runes)
      if (rest.starts_with(rune)) return rune.size();
    return 0;
  };
  auto blank_at_end = [&](std::string_view rest) -> std::size_t {
    for (std::string_view rune : site_blank_runes)
      if (rest.ends_with(rune)) return rune.size();
    return 0;
  };
  while (const std::size_t cut = blank_at_start(text)) text.remove_prefix(cut);
  while (const std::size_t cut = blank_at_end(text)) text.remove_suffix(cut);
  // The result is a copy of its own, since `save` assigns it back to the very string that `text`
  // looks into.
  return std::string(text);
}

// Removes every occurrence and does nothing when the id is absent, so callers can remove first and
// then add without ever leaving a duplicate.
void site_remove_all(std::vector<std::string>& ids, const std::string& id) { std::erase(ids, id); }

bool site_contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

// The names serve only `connection_key`, where they are compared with each other, so they need to
// be distinct and are not shown to the user.
const char* site_transfer_name(bridge::SiteTransfer transfer) {
  switch (transfer) {
    case bridge::SiteTransfer::ftps:
      return "ftps";
    case bridge::SiteTransfer::sftp:
      return "sftp";
    case bridge::SiteTransfer::ftp:
      return "ftp";
  }
  return "";
}

}  // namespace

// The defaults give the sheet usable settings before `load` has run. The publication is held by
// reference and must outlive the sheet.
SiteSheetModel::SiteSheetModel(std::shared_ptr<AppModel> model, SitePublication& publication)
    : model_(std::move(model)),
      publication_(publication),
      settings_(bridge::siteDefaultSettings(AppLanguage::current())) {}

const std::optional<std::string>& SiteSheetModel::collection_id() const { return model_->collection().id(); }

// `load` and `save` return early when the window has no collection id, so the empty fallback is
// not reached through them.
std::string SiteSheetModel::site_folder() const {
  return SitePublication::site_folder(model_->context().library->data_folder(), collection_id().value_or(""));
}

// Everything except the secret is read in place, and each failure is contained: a family, the
// count or the settings can fail without stopping the rest. Without an id nothing changes and no
// notice goes out.
void SiteSheetModel::load() {
  const auto id = collection_id();
  if (!id) return;
  families_.clear();
  const auto& store = model_->collection().store();
  for (const core_services::Family& family : model_->collection().families()) {
    // The family is listed even when there is no store or its fields cannot be read; it then has
    // an empty field list.
    SiteFamilyFields entry{family, {}};
    if (store) {
      try {
        entry.fields = store->fields(family.id, false);
      } catch (const std::exception&) {
        // A family whose fields cannot be read shows none.
      }
    }
    families_.push_back(std::move(entry));
  }
  // Cleared first, so that a failed count on a later load does not leave the earlier number
  // standing.
  card_count_.reset();
  if (store) {
    try {
      card_count_ = store->card_count();
    } catch (const std::exception&) {
      // No count is shown.
    }
  }
  try {
    settings_ = bridge::siteSettings(site_folder(), AppLanguage::current());
  } catch (const bridge::SiteProblem& problem) {
    // Unreadable settings are replaced by the defaults in memory only; the notice tells the user
    // why the sheet does not show the saved ones.
    settings_ = bridge::siteDefaultSettings(AppLanguage::current());
    notice_ = phrases::filled("publish.unreadable", {{"error", site_texts::settings_cause(problem)}});
  }
  notices_.note({SiteSheetChange::Read, SiteSheetChange::Settings});
  read_secret(*id);
}

// The keyring is asked on the item's own queue, and the answer is handled under the sheet's
// lifetime guard. `secret_known_` stays false until an answer comes or the user types, and that is
// what `save` looks at before touching the keyring.
void SiteSheetModel::read_secret(const std::string& id) {
  // The sheet comes first: a keyring may wait its limit. A password typed meanwhile cancels the read.
  secret_known_ = false;
  reading_secret_.cancel();
  reading_secret_ = new_task();
  const std::string account = "site." + id;
  hand_off(
      in_order(model_->context().scheduling, keyring_queue(Library::site_secret_service, account)),
      lifetime_.guard(), reading_secret_,
      [account] { return core_services::Keychain::look_up(Library::site_secret_service, account); },
      [this](const std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer>& answer) {
        // No answer is different from no password: the secret stays unknown, so a later `save`
        // leaves the keyring item alone instead of removing it because `secret_` is empty.
        if (!answer) {
          notice_ = phrases::text("publish.keyringSilent");
          notices_.note(SiteSheetChange::Read);
          return;
        }
        secret_known_ = true;
        // A keyring that answers without an item counts as known and empty.
        secret_ = answer->value_or("");
        notices_.note(SiteSheetChange::Secret);
      });
}

std::string SiteSheetModel::collection_name() const {
  const auto id = collection_id();
  if (!id) return "";
  const auto entry = model_->context().library->entry(*id);
  return entry ? entry->name : "";
}

std::string SiteSheetModel::title() const {
  return phrases::filled("publish.title", {{"name", collection_name()}});
}

// Two missing ids are not a match: a window without a collection never claims a publication that
// has not started.
bool SiteSheetModel::shows_our_publication() const {
  const auto& ours = collection_id();
  return ours && publication_.collection_id() && *ours == *publication_.collection_id();
}

// A missing list is the one problem solved in the content pane; any other problem, a new one
// included, leads to the online pane.
SitePane SiteSheetModel::pane_of(bridge::SiteSettingsProblem problem) {
  return problem == bridge::SiteSettingsProblem::noList ? SitePane::Content : SitePane::Online;
}

std::string SiteSheetModel::pane_title(SitePane pane) const {
  // Indexed by the value of `SitePane`, so the keys must keep the order of its enumerators.
  static constexpr const char* keys[] = {"publish.tabContent", "publish.tabOnline", "publish.tabOptions"};
  const std::string text = phrases::text(keys[static_cast<int>(pane)]);
  const auto found = problems();
  // `pane_of` never answers Options, so that pane carries no mark.
  const bool marked = pane != SitePane::Options &&
                      std::ranges::any_of(found, [&](auto problem) { return pane_of(problem) == pane; });
  return marked ? "\u26A0\uFE0E " + text : text;
}

// Only a missing list blocks the preview; an unfinished server setup does not matter, as nothing
// is sent.
bool SiteSheetModel::preview_enabled() const {
  const auto found = problems();
  return std::ranges::find(found, bridge::SiteSettingsProblem::noList) == found.end();
}

void SiteSheetModel::write_preview() {
  const auto& id = collection_id();
  if (!id) return;
  // The task under way is cancelled before the new one takes its place, so an older outcome does
  // not overwrite the newer one.
  previewing_.cancel();
  previewing_ = new_task();
  preview_ = SitePreviewWriting{};
  notices_.note(SiteSheetChange::Preview);
  // The request is built in the capture, on the main thread, because it reads the model and the
  // settings. The background step then works on its own copy, and later edits do not reach a
  // preview already asked for.
  hand_off(
      model_->context().scheduling, lifetime_.guard(), previewing_,
      [request = publication_.preview_request(*model_, *id, collection_name(), settings_)] {
        return SitePublication::write_preview(request);
      },
      [this](std::variant<bridge::SitePreview, std::string> outcome) {
        if (auto* written = std::get_if<bridge::SitePreview>(&outcome))
          preview_ = std::move(*written);
        else
          preview_ = std::get<std::string>(std::move(outcome));
        notices_.note(SiteSheetChange::Preview);
      });
}

// A failure of saving hides the hints until the next `save` clears it. Without one, only the first
// problem is told, so the user solves them one at a time.
std::optional<std::pair<std::string, bool>> SiteSheetModel::message() const {
  if (failure_) return std::pair{*failure_, true};
  const auto found = problems();
  if (found.empty()) return std::nullopt;
  return std::pair{site_texts::settings_problem_text(found.front()), false};
}

// Walks the tree depth first: at each level a folder is followed at once by its contents, and the
// level's lists come after its folders. A folder "Plants" holding a folder "Trees" with a list
// "Oaks" gives depths 0, 1 and 2.
std::vector<SiteListLine> SiteSheetModel::list_lines() const {
  const auto& folders = model_->collection().folders();
  const auto& lists = model_->collection().lists();
  std::set<std::string> known;
  for (const auto& folder : folders) known.insert(folder.id);
  // An item filed in a folder that is not among the collection's folders is treated as unfiled and
  // appears at the top level; otherwise no call of `under` would reach it.
  auto parent_of = [&](const std::optional<std::string>& filed) -> std::optional<std::string> {
    return filed && known.contains(*filed) ? filed : std::nullopt;
  };
  std::vector<SiteListLine> lines;
  // A `std::function` rather than a plain lambda, because it calls itself by name.
  std::function<void(const std::optional<std::string>&, int)> under =
      [&](const std::optional<std::string>& parent, int depth) {
        for (const auto& folder : folders)
          if (parent_of(folder.folder_id) == parent) {
            lines.push_back({folder.id, folder.name, depth, true});
            under(folder.id, depth + 1);
          }
        for (const auto& list : lists)
          if (parent_of(list.folder_id) == parent) lines.push_back({list.id, list.name, depth, false});
      };
  under(std::nullopt, 0);
  return lines;
}

bool SiteSheetModel::list_ticked(const std::string& id) const { return site_contains(settings_.lists, id); }

// Removing before adding keeps each id once. A newly ticked list goes to the end: ticking "a" when
// the settings hold "b" and "c" gives "b", "c", "a".
void SiteSheetModel::tick_list(const std::string& id, bool ticked) {
  edit([&](bridge::SiteSettings& settings) {
    site_remove_all(settings.lists, id);
    if (ticked) settings.lists.push_back(id);
  });
}

bool SiteSheetModel::private_by_default(const core_services::Field& field) {
  return bridge::siteFieldPrivateByDefault(field.role, field.type_name);
}

// An exclusion wins over everything. After it, a field that is private by default needs an
// explicit inclusion, and any other field is shown.
bool SiteSheetModel::field_shown(const core_services::Field& field) const {
  if (site_contains(settings_.excluded, field.id)) return false;
  if (private_by_default(field)) return site_contains(settings_.included, field.id);
  return true;
}

// Only a departure from the field's default is stored. Showing a private field puts it in
// `included`, hiding it again leaves it in neither list; for an ordinary field, hiding puts it in
// `excluded`. Clearing both lists first keeps an id from standing in both.
void SiteSheetModel::show_field(const core_services::Field& field, bool shown) {
  const bool hidden_first = private_by_default(field);
  edit([&](bridge::SiteSettings& settings) {
    site_remove_all(settings.excluded, field.id);
    site_remove_all(settings.included, field.id);
    if (shown && hidden_first) settings.included.push_back(field.id);
    if (!shown && !hidden_first) settings.excluded.push_back(field.id);
  });
}

// Labels are counted once across families, so two families with a hidden "Notes" name it once. At
// most four are written: six hidden labels give the first four and an ellipsis.
std::string SiteSheetModel::hidden_summary() const {
  std::vector<std::string> labels;
  for (const auto& family : families_)
    for (const auto& field : family.fields)
      if (!field_shown(field) && !site_contains(labels, field.label)) labels.push_back(field.label);
  if (labels.empty()) return phrases::text("publish.nothingHidden");
  std::string fields;
  for (std::size_t at = 0; at < std::min<std::size_t>(labels.size(), 4); ++at)
    fields += (at ? ", " : "") + labels[at];
  if (labels.size() > 4) fields += "\u2026";
  return phrases::filled("publish.hidden", {{"fields", fields}});
}

// Looks only at what a connection needs. A missing list or a bad site address does not prevent a
// trial, but a trial under way does.
bool SiteSheetModel::trial_enabled() const {
  if (std::holds_alternative<SitePublication::Trying>(publication_.trial())) return false;
  const auto found = problems();
  return std::ranges::none_of(found, [](auto problem) {
    return problem == bridge::SiteSettingsProblem::noHost || problem == bridge::SiteSettingsProblem::noUser ||
           problem == bridge::SiteSettingsProblem::noKeyFile;
  });
}

// Uses the settings and secret as they stand, saved or not. An empty secret is passed as none.
void SiteSheetModel::try_connection() {
  const auto id = collection_id();
  if (!id) return;
  publication_.try_connection(model_->context().library->data_folder(), *id, settings_,
                              secret_.empty() ? std::nullopt : std::optional(secret_));
}

// Everything a trial's outcome depends on, flattened for comparison. A setting left out here, such
// as the lists or the site's address, can change without discarding a finished trial; a new
// connection setting has to be added.
std::vector<std::string> SiteSheetModel::connection_key() const {
  const auto& server = settings_.server;
  return {site_transfer_name(server.transfer),
          server.host,
          server.port ? std::to_string(*server.port) : "",
          server.user,
          server.folder,
          server.authentication == bridge::SiteAuthentication::key ? "key" : "password",
          server.keyFile.value_or(""),
          secret_};
}

void SiteSheetModel::set_settings(bridge::SiteSettings settings) {
  // Taken before the replacement, since `connection_key` reads `settings_`.
  const auto key = connection_key();
  if (!replace_value(settings_, std::move(settings))) return;
  if (connection_key() != key) publication_.forget_trial();
  notices_.note(SiteSheetChange::Settings);
}

// The change is made on a copy, so `set_settings` can compare old with new and tell observers only
// of a real difference.
void SiteSheetModel::edit(const std::function<void(bridge::SiteSettings&)>& change) {
  bridge::SiteSettings changed = settings_;
  change(changed);
  set_settings(std::move(changed));
}

void SiteSheetModel::set_secret(std::string secret) {
  // Comes before the comparison: typing settles the secret even when it equals the current one. An
  // empty password entered while the keyring is still being read is thus a known one, and `save`
  // will remove the item.
  reading_secret_.cancel();
  secret_known_ = true;
  if (secret == secret_) return;
  secret_ = std::move(secret);
  publication_.forget_trial();
  notices_.note(SiteSheetChange::Secret);
}

void SiteSheetModel::set_pane(SitePane pane) {
  if (replace_value(pane_, pane)) notices_.note(SiteSheetChange::Pane);
}

// The settings file is written first and the secret after it, so a keyring failure leaves the new
// settings stored while `done` gets false. `done` may be called before `save` returns, when there
// is no id, the file fails or the secret is unknown.
void SiteSheetModel::save(std::function<void(bool saved)> done) {
  const auto id = collection_id();
  if (!id) {
    if (done) done(false);
    return;
  }
  failure_.reset();
  notices_.note(SiteSheetChange::Failure);
  // Trimming is done on a copy; if the file cannot be written, the sheet keeps the text exactly as
  // typed.
  bridge::SiteSettings trimmed = settings_;
  trimmed.server.host = site_trimmed(trimmed.server.host);
  trimmed.server.user = site_trimmed(trimmed.server.user);
  trimmed.server.folder = site_trimmed(trimmed.server.folder);
  if (trimmed.address) {
    trimmed.address = site_trimmed(*trimmed.address);
    // An address of blanks alone is stored as no address.
    if (trimmed.address->empty()) trimmed.address.reset();
  }
  try {
    bridge::saveSiteSettings(site_folder(), trimmed);
  } catch (const bridge::SiteProblem& problem) {
    failure_ = phrases::filled("publish.notSaved", {{"error", site_texts::settings_cause(problem)}});
    notices_.note(SiteSheetChange::Failure);
    if (done) done(false);
    return;
  }
  // The sheet now takes over what was stored. If trimming altered the host, user or folder, this
  // also forgets a finished trial.
  set_settings(std::move(trimmed));
  // A password the keyring never gave stays as it is kept.
  if (!secret_known_) {
    if (done) done(true);
    return;
  }
  save_secret("site." + *id, std::move(done));
}

void SiteSheetModel::save_secret(const std::string& account, std::function<void(bool saved)> done) {
  // The keyring may wait its limit: the write runs in the background, after the item's calls asked before
  // it, and the sheet answers once it is done.
  ++saving_;
  notices_.note(SiteSheetChange::Saving);
  hand_off(
      in_order(model_->context().scheduling, keyring_queue(Library::site_secret_service, account)),
      lifetime_.guard(), new_task(),
      [account, secret = secret_] {
        return secret.empty() ? core_services::Keychain::remove(Library::site_secret_service, account)
                              : core_services::Keychain::save(secret, Library::site_secret_service, account,
                                                              QUILLEX_APP_DISPLAY_NAME);
      },
      [this, done = std::move(done)](bool stored) {
        --saving_;
        notices_.note(SiteSheetChange::Saving);
        if (!stored) {
          failure_ = phrases::text("publish.keychainFailed");
          notices_.note(SiteSheetChange::Failure);
        }
        if (done) done(stored);
      });
}

// Does not start the publication itself: `save` has to succeed first, and its callback starts it.
void SiteSheetModel::publish() {
  const auto found = problems();
  if (!found.empty()) {
    set_pane(pane_of(found.front()));
    return;
  }
  const auto id = collection_id();
  if (!id) return;
  // Capturing `this` relies on `save`, which calls back either at once or under the sheet's
  // lifetime guard.
  save([this, id = *id](bool saved) {
    if (!saved) return;
    // Read here and not before `save`, so the publication gets the trimmed settings.
    publication_.publish(model_, id, collection_name(), settings_,
                         secret_.empty() ? std::nullopt : std::optional(secret_));
  });
}

}  // namespace quillex::app

/*
 * Runs a publication by first trying to show that nothing has to be sent, and sends the site only
 * when that fails. publish_with digests the inputs, looks for a saved record with the same digest
 * and destination, and asks the destination whether it still shows that site; a yes ends the run
 * with a report rebuilt from the record. Otherwise the base is read, images and generated files go
 * out through one shared Publication, and remember saves a new record or drops the old one. The
 * inputs are digested on both sides of that read to notice a change.
 */
#include "publish/run.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform_text/case_and_search.hpp"
#include "publish/engine.hpp"
#include "publish/inputs.hpp"
#include "publish/published.hpp"
#include "publish/trust.hpp"
#include "publish/written.hpp"
#include "site/manifest.hpp"

namespace quillex::publish::engine {

namespace {

std::string trimmed(std::string_view text) { return std::string(platform_text::trim_whitespace(text)); }

}  // namespace

std::optional<PublishProblem> settings_problem(const site::settings::SiteSettings& settings,
                                               bool connection_only) {
  using site::settings::SiteSettingsProblem;
  std::vector<SiteSettingsProblem> problems = connection_only
                                                  ? site::settings::trial_problems(settings)
                                                  : site::settings::site_settings_problems(settings);
  // No value means the settings can be used, so a caller tests the result for a problem and not
  // for success.
  if (problems.empty()) return std::nullopt;
  return PublishProblem{PublishProblem::Settings{std::move(problems)}};
}

link::Place place_of(const site::settings::SiteSettings& settings, const std::optional<std::string>& secret,
                     const std::filesystem::path& site_folder) {
  if (settings.destination == site::settings::SiteDestination::Folder) {
    // An unset folder becomes an empty path here without complaint; publish_with runs
    // settings_problem before it asks for the place.
    return {link::Place::Folder{settings.folder.value_or("")}};
  }
  const site::settings::SiteServer& server = settings.server;
  link::Place::Server place;
  place.transfer = server.transfer;
  // The host is trimmed before the trust lookups below, so that stray spaces in the settings
  // cannot make a stored certificate or host key go unfound.
  place.host = trimmed(server.host);
  // An unset port takes the default of the chosen transfer, so the rest of the run has a definite
  // number for connecting and for looking up trust.
  place.port = server.port.value_or(site::settings::site_default_port(server.transfer));
  place.user = trimmed(server.user);
  place.folder = trimmed(server.folder);
  place.authentication = server.authentication;
  place.key_file = server.key_file;
  // Unlike host, user and folder, the secret is passed on untrimmed, since spaces at its ends may
  // belong to it.
  place.secret = secret;
  const trust::Trusted trusted = trust::Trusted::read(site_folder);
  // Trust is looked up by host and port together, so moving a server to another port asks for a
  // different entry. The lookups use the values already placed, with the default port filled in.
  place.certificates = trusted.certificates_for(place.host, place.port);
  place.host_key = trusted.host_key(place.host, place.port);
  return {std::move(place)};
}

SiteCheck check_address(const std::optional<std::string>& address, PublicCheck* check,
                        std::string_view script, std::string_view now) {
  // Having no checker or no address is not a failure: the site counts as unchecked, as it does
  // below for an address of nothing but spaces.
  if (!check || !address) return {SiteCheck::Unchecked{}};
  const std::string given = trimmed(*address);
  if (given.empty()) return {SiteCheck::Unchecked{}};
  std::string_view base = given;
  while (base.ends_with('/')) base.remove_suffix(1);
  // The time makes the query differ from one publication to the next, which keeps a cache from
  // answering with an older script. Its colons are taken out, so a time of 10:20:30 goes in as
  // 102030.
  std::string stamp(now);
  std::erase(stamp, ':');
  const std::string read_at = std::string(base) + "/quillex-site.js?quillex=" + stamp;
  const std::optional<std::string> served = check->read(read_at);
  // Only a byte for byte match counts as online. A failed read and a different script both end as
  // NotShown, and both results carry the trimmed address with its closing slashes kept.
  if (served && *served == script) return {SiteCheck::Online{given}};
  return {SiteCheck::NotShown{given}};
}

namespace {

// The record of the site folder when it was made for this destination from these inputs and the image
// folder still gives what the site was written from.
std::optional<published::Published> matching_record(const PublishRequest& request, const link::Place& place,
                                                    const std::string& inputs) {
  // The tests run from cheap to costly: the digest and destination are compared first, and the
  // image folder is looked at only when both agree. A record made for another destination is
  // passed over but not deleted.
  std::optional<published::Published> record = published::Published::read(request.folder);
  if (!record || record->destination != place.key() || record->inputs != inputs) return std::nullopt;
  if (!record->images_unchanged(images::folder::ImageFolder(request.images, nullptr))) return std::nullopt;
  return record;
}

// Whether the destination still shows the site of the record, asked on a publication of its own whose
// watcher has ended when it returns.
std::expected<bool, PublishProblem> still_shown(const published::Published& record, link::Place place,
                                                const PublishRequest& request,
                                                const std::shared_ptr<PublishObserver>& observer,
                                                unsigned links, std::chrono::milliseconds pause) {
  // This publication gets no files, no sources and an empty manifest, because it only asks a
  // question; the manifest to compare with is handed to shows from the record.
  auto publication = std::make_shared<Publication>(
      std::vector<site::files::SiteFile>{}, std::map<std::string, Source>{}, site::manifest::Manifest{},
      std::move(place), request.folder, observer, links, pause);
  Result<bool> shown = false;
  try {
    // The watcher lives only inside the try block, so its destructor has run before the answer is
    // looked at. A thread that cannot be started throws std::system_error, which becomes an Io
    // problem.
    Watcher watcher(publication);
    publication->begin(PublishStep::connecting, 0, 0);
    shown = shows(*publication, record.manifest);
  } catch (const std::system_error& refused) {
    return std::unexpected(PublishProblem{PublishProblem::Io{refused.what()}});
  }
  if (!shown) return std::unexpected(std::move(shown.error()).problem());
  return *shown;
}

// Only what describes the site is copied. The counts of sent, resumed and erased files keep the
// values PublishReport starts with, as this path sends nothing.
PublishReport report_of(const published::Published& record) {
  PublishReport report;
  report.lists = record.lists;
  report.cards = record.cards;
  report.images = record.images;
  report.cut = record.cut;
  report.missing_images = record.missing;
  return report;
}

// Remembers what the publication left at the destination when the site may be known again by its inputs:
// the base did not change while it was read, every image went out with its size, nothing is left to erase
// and the destination's manifest is known. Otherwise forgets any earlier record.
void remember(const PublishRequest& request, const inputs::Inputs& before, const inputs::Inputs& after,
              const std::vector<site::files::SiteImage>& images, const site::content::ContentReport& written,
              std::string script, Publication& publication, const Outcome& outcome) {
  published::Published record;
  // One false condition is enough to give up the record. The two locks below are taken one after
  // the other and never together, so no lock order arises between them.
  bool whole = before.recordable(after) && outcome.left_to_erase.empty();
  {
    std::lock_guard held(publication.unreadable_lock);
    whole = whole && publication.unreadable.empty();
  }
  {
    std::lock_guard held(publication.manifest_lock);
    whole = whole && publication.shown_manifest;
    for (const site::files::SiteImage& image : images) {
      const auto entry = publication.manifest.files.find(image.path);
      whole = whole && entry != publication.manifest.files.end();
      // Leaving at once keeps the next line from reading through an end iterator when the manifest
      // has no entry for the image. If an earlier condition had already failed, the loop stops at
      // its first image.
      if (!whole) break;
      record.files.emplace(image.source.filename().string(), entry->second.size);
    }
    if (whole) record.manifest = *publication.shown_manifest;
  }
  if (!whole) {
    // An older record has to go too: it describes what the destination held before this run, and a
    // later run with the old inputs could match it.
    published::Published::forget(request.folder);
    return;
  }
  record.destination = publication.place().key();
  record.inputs = *before.digest;
  record.lists = written.lists;
  record.cards = written.cards;
  record.images = written.images;
  record.cut = written.cut;
  record.missing = written.missing_images;
  record.script = std::move(script);
  // A record that cannot be written only costs the next publication the writing of its site.
  if (!record.write(request.folder)) published::Published::forget(request.folder);
}

}  // namespace

std::expected<PublishReport, PublishProblem> publish_with(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check, unsigned links,
                                                          std::chrono::milliseconds pause) {
  auto settings = site::settings::site_settings(request.folder, request.language);
  if (!settings) return std::unexpected(PublishProblem{PublishProblem::Folder{settings.error().message}});
  if (auto problem = settings_problem(*settings, false)) return std::unexpected(std::move(*problem));
  // Progress goes straight to the observer here because there is no Publication yet to report
  // through.
  observer->progress({PublishStep::writing, 0, 0, 0, 0});
  auto texts = site::files::texts(request.strings, settings->language);
  if (!texts) return std::unexpected(PublishProblem{PublishProblem::Folder{texts.error().message}});

  // A site whose inputs did not change since the last publication left it whole at the destination is
  // neither written nor sent again.
  const site::settings::SiteChoices choices = site::settings::choices(*settings);
  // This digest is taken before read_site and the one named after follows it. Had only one been
  // taken, a base edited during the read could be recorded under a digest that does not fit the
  // site sent.
  const inputs::Inputs before = inputs::Inputs::of(request, choices, *texts);
  // Without a digest there is nothing to match a record against, and resend_all asks for the
  // transfer in any case; both go straight to the full run.
  if (before.digest && !request.resend_all) {
    link::Place place = place_of(*settings, request.secret, request.folder);
    if (auto record = matching_record(request, place, *before.digest)) {
      // Cancellation is checked before a connection is made for the question, and once more after
      // the base has been read.
      if (observer->is_cancelled()) return std::unexpected(PublishProblem{PublishProblem::Cancelled{}});
      auto shown = still_shown(*record, std::move(place), request, observer, links, pause);
      if (!shown) return std::unexpected(std::move(shown.error()));
      // When the destination no longer shows the recorded site, control falls through to the full
      // run below. A failure to ask ends the run instead.
      if (*shown) {
        observer->progress({PublishStep::checking, 0, 0, 0, 0});
        PublishReport report = report_of(*record);
        report.check = check_address(settings->address, check.get(), record->script, request.now);
        return report;
      }
    }
  }

  auto read = read_site(request.base, request.images, request.collection, request.today, *settings);
  if (!read) return std::unexpected(PublishProblem{PublishProblem::Base{std::move(read.error().message)}});
  const inputs::Inputs after = inputs::Inputs::of(request, choices, *texts);
  if (observer->is_cancelled()) return std::unexpected(PublishProblem{PublishProblem::Cancelled{}});

  // The images go out while the site's files are written.
  const site::content::ContentReport written = read->content.report();
  // The manifest starts with the images alone, as the site's other files do not exist yet;
  // write_files makes them during the transfer.
  site::manifest::Manifest manifest =
      site::manifest::Manifest::of(site::files::Site{{}, read->images}, request.generator, request.now);
  std::map<std::string, Source> sources;
  for (const site::files::SiteImage& image : read->images) {
    sources.insert_or_assign(image.path, Source{Source::Local{image.source}});
  }
  std::string script;
  // Once the files are made the content is let go on a thread of its own, which frees it while the files
  // go to the disk; it is joined before the run returns, whatever way it returns.
  std::thread letting_go;
  // Destroying a std::thread that is still joinable ends the program, so this guard covers the
  // early returns as well. It is declared after letting_go and is therefore destroyed first, while
  // the thread object still exists.
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{letting_go};
  // The lambda holds references to read, texts, script and letting_go, so it may only be called
  // while this function runs; transfer is called and finished within that time.
  const WriteFiles write_files = [&](const site::files::FileMade& made) {
    std::vector<site::files::SiteFile> files = read->files(*texts, made);
    for (const site::files::SiteFile& file : files) {
      if (file.path == "quillex-site.js" && script.empty()) script = file.bytes;
    }
    // Assigning to a std::thread that is still joinable would end the program, so the release is
    // started once at most.
    if (!letting_go.joinable()) {
      try {
        letting_go = std::thread([content = std::move(read->content)]() mutable { content = {}; });
      } catch (const std::system_error&) {
        // Without a thread the content goes with the rest of the run.
      }
    }
    return files;
  };
  auto publication = std::make_shared<Publication>(
      std::vector<site::files::SiteFile>{}, std::move(sources), std::move(manifest),
      place_of(*settings, request.secret, request.folder), request.folder, observer, links, pause);

  // The outcome needs a value before the try block, and cancelled stands until transfer replaces
  // it.
  Result<Outcome> outcome = std::unexpected(Failure::cancelled());
  try {
    Watcher watcher(publication);
    publication->begin(PublishStep::connecting, 0, 0);
    outcome = transfer(*publication, request.resend_all, write_files);
  } catch (const std::system_error& refused) {
    return std::unexpected(PublishProblem{PublishProblem::Io{refused.what()}});
  }
  // What was already sent is settled and the note saved before the failure is returned. Both
  // results are dropped, so the caller gets the reason the transfer stopped and not a later one.
  if (!outcome) {
    (void)publication->settle_sent();
    {
      std::lock_guard held(publication->note_lock);
      (void)publication->note.write(publication->folder);
    }
    return std::unexpected(std::move(outcome.error()).problem());
  }

  publication->begin(PublishStep::checking, 0, 0);
  PublishReport report;
  // The address is checked before remember is called, because that call moves the script away.
  report.check = check_address(settings->address, check.get(), script, request.now);
  remember(request, before, after, read->images, written, std::move(script), *publication, *outcome);
  report.lists = written.lists;
  report.cards = written.cards;
  report.images = written.images;
  report.cut = written.cut;
  report.missing_images = written.missing_images;
  {
    std::lock_guard held(publication->unreadable_lock);
    // Images that could not be read during the transfer join those the content already reported
    // missing, so the report gives both in one list.
    report.missing_images.insert(report.missing_images.end(), publication->unreadable.begin(),
                                 publication->unreadable.end());
  }
  report.sent_files = outcome->sent_files;
  report.resumed_files = outcome->resumed_files;
  report.sent_bytes = publication->sent_bytes;
  report.erased_files = publication->erased;
  report.left_to_erase = outcome->left_to_erase.size();
  return report;
}

}  // namespace quillex::publish::engine

namespace quillex::publish {

std::expected<PublishReport, PublishProblem> publish_site(const PublishRequest& request,
                                                          std::shared_ptr<PublishObserver> observer,
                                                          std::shared_ptr<PublicCheck> check) {
  return engine::publish_with(request, std::move(observer), std::move(check), 4, std::chrono::seconds(1));
}

}  // namespace quillex::publish

#include "publish/engine.hpp"

#include <algorithm>
#include <set>
#include <thread>

namespace quillex::publish::engine {

namespace {

void sort_unique(std::vector<std::string>& paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

Result<void> run_on_main(std::optional<Link>& main, Job job, Publication& publication) {
  JobsRun run = run_jobs(std::move(main), {std::move(job)}, publication);
  main = std::move(run.main);
  return std::move(run.result);
}

std::vector<Job> jobs_of(Job::Kind kind, const std::vector<std::string>& paths) {
  std::vector<Job> jobs;
  jobs.reserve(paths.size());
  for (const std::string& path : paths) jobs.push_back({kind, path});
  return jobs;
}

// The old manifest as the plan takes it; a manifest this version does not read stops everything.
Result<std::optional<site::manifest::Manifest>> old_manifest(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  auto read = site::manifest::Manifest::read(*bytes);
  if (read) return std::optional(std::move(*read));
  if (read.error().kind == site::manifest::ManifestProblem::Kind::Newer) {
    return std::unexpected(Failure::of({PublishProblem::ManifestNewer{
        static_cast<std::int64_t>(std::min<std::uint64_t>(read.error().format, INT64_MAX))}}));
  }
  return std::unexpected(Failure::of({PublishProblem::ManifestUnreadable{}}));
}

}  // namespace

Publication::Publication(std::vector<site::files::SiteFile> files, std::map<std::string, Source> sources,
                         site::manifest::Manifest manifest, Place place, std::filesystem::path folder,
                         std::shared_ptr<PublishObserver> observer, unsigned links,
                         std::chrono::milliseconds pause)
    : files(std::move(files)),
      sources(std::move(sources)),
      folder(std::move(folder)),
      observer(std::move(observer)),
      pause(pause),
      links(std::max(1u, links)),
      manifest(std::move(manifest)),
      destination(std::move(place)) {}

void Publication::begin(PublishStep next, std::uint64_t files, std::uint64_t bytes) {
  {
    std::lock_guard held(step_lock);
    step = next;
    files_done = 0;
    signals->bytes = 0;
    files_total = files;
    bytes_total = bytes;
  }
  observer->progress(progress());
}

PublishProgress Publication::progress() {
  std::lock_guard held(step_lock);
  return {step, files_done, files_total, signals->bytes, bytes_total};
}

std::string Publication::mark(std::string_view path) {
  std::lock_guard held(manifest_lock);
  const auto found = manifest.files.find(std::string(path));
  if (found == manifest.files.end()) return {};
  return found->second.sha256 ? *found->second.sha256 : "size:" + std::to_string(found->second.size);
}

Place Publication::place() {
  std::lock_guard held(place_lock);
  return destination;
}

std::uint64_t Publication::size_of(const std::vector<std::string>& paths) {
  std::lock_guard held(manifest_lock);
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    const auto found = manifest.files.find(path);
    if (found != manifest.files.end()) total += found->second.size;
  }
  return total;
}

void Publication::begin_sending(std::string_view path) {
  std::lock_guard held(note_lock);
  note.begin(path);
}

void Publication::count_unsettled(std::string path, std::string mark, std::uint64_t size) {
  sent_bytes += size;
  {
    std::lock_guard held(unsettled_lock);
    unsettled.emplace_back(std::move(path), std::move(mark));
  }
  ++files_done;
}

Result<void> Publication::settle_sent(const std::vector<std::string>& staged) {
  std::vector<std::pair<std::string, std::string>> sent;
  {
    std::lock_guard held(unsettled_lock);
    sent.swap(unsettled);
  }
  if (sent.empty() && staged.empty()) return {};
  const Place where = place();
  if (const auto* folder = std::get_if<Place::Folder>(&where.value)) {
    std::vector<std::string> paths = staged;
    for (const auto& [path, mark] : sent) paths.push_back(path);
    if (auto settled = link::FolderLink{folder->path}.settle(paths); !settled) {
      std::lock_guard held(unsettled_lock);
      unsettled.insert(unsettled.end(), std::make_move_iterator(sent.begin()),
                       std::make_move_iterator(sent.end()));
      return settled;
    }
  }
  std::lock_guard held(note_lock);
  for (const auto& [path, mark] : sent) note.add(path, mark);
  return {};
}

std::vector<std::string> temporary_names() {
  std::vector<std::string> names;
  for (std::string_view name : {"index.html", "quillex-site.js", "quillex-site.json"}) {
    names.push_back(link::beside(name, link::partial_suffix));
    names.push_back(link::beside(name, link::ready_suffix));
  }
  return names;
}

std::string hexadecimal(std::string_view bytes) { return site::manifest::hexadecimal(bytes); }

namespace {

// The paths of the manifest to send: the plan's, or every one when all is sent again.
std::vector<std::string> planned_sends(const site::manifest::Manifest& fresh,
                                       const site::manifest::ManifestPlan& plan, bool resend_all) {
  if (!resend_all) return plan.send;
  std::vector<std::string> send;
  for (const auto& [path, entry] : fresh.files) send.push_back(path);
  return send;
}

// Leaves out the paths the note of an earlier publication shows sent with the same mark, and counts them.
void drop_resumed(std::vector<std::string>& send, const note::Note& note, Publication& publication,
                  Outcome& outcome) {
  std::erase_if(send, [&](const std::string& path) {
    const bool resumed = note.has(path, publication.mark(path));
    outcome.resumed_files += resumed;
    return resumed;
  });
}

// At a folder destination, where a link costs nothing to open, sends the images the destination lacks
// while the site's files are written; at a server the files are written first and the images wait for
// them, so that no link is closed and opened again. Then adds the files to the publication.
struct Early {
  // Whether the images were planned apart from the files, and those sent.
  bool apart = false;
  std::vector<std::string> sent;
  // The files sent as they were made, and those the note showed sent already: sorted; how many were sent.
  std::vector<std::string> written;
  std::size_t sent_written = 0;
  // The manifest as planned, every image still in it.
  site::manifest::Manifest planned;
};

// At a folder destination, sends each file named by its digest that the plan would send as soon as it is
// made, on the thread that made it, so that its writing overlaps the making of the others: the destination
// lacks it (or all is sent again) and the note does not show it sent. The first failure stops the sending.
class SentAsMade {
 public:
  SentAsMade(Publication& publication, const link::FolderLink& folder,
             const std::optional<site::manifest::Manifest>& old, bool resend_all, const note::Note& note,
             bool sending)
      : publication_(publication),
        folder_(folder),
        old_(old),
        resend_all_(resend_all),
        note_(note),
        sending_(sending) {}

  void operator()(const site::files::SiteFile& file) {
    if (file.sha256.empty() || !wanted(file)) return;
    {
      std::lock_guard held(lock_);
      if (failure_) return;
      handled_.push_back(file.path);
      if (note_.has(file.path, file.sha256)) {
        ++resumed_;
        return;
      }
      // The sending step begins with the first file sent, its totals growing with each.
      if (!sending_) publication_.begin(PublishStep::sending, 0, 0);
      sending_ = true;
      ++sent_;
    }
    {
      std::lock_guard held(publication_.step_lock);
      ++publication_.files_total;
      publication_.bytes_total += file.bytes.size();
    }
    // Cancel stops the sending before the next file, not at the watcher's next look.
    if (publication_.observer->is_cancelled()) publication_.signals->cancel();
    publication_.begin_sending(file.path);
    if (auto put = folder_.put(file.path, file.bytes, false, *publication_.signals); !put) {
      std::lock_guard held(lock_);
      if (!failure_) failure_ = std::move(put.error());
      return;
    }
    publication_.count_unsettled(file.path, file.sha256, file.bytes.size());
    flush_early(file.path);
  }

  // The paths handled, sorted, and how many files were sent and found sent; the first failure.
  Result<std::vector<std::string>> end(std::size_t& sent, std::uint64_t& resumed) {
    if (failure_) return std::unexpected(std::move(*failure_));
    std::sort(handled_.begin(), handled_.end());
    sent = sent_;
    resumed = resumed_;
    return std::move(handled_);
  }

 private:
  // The cards and search files, nearly all of a site's bytes, are made first: the first other file sent
  // after them begins a flush of the destination's file system on a thread of its own, which has the
  // system write them while the rest are made, waiting for the disk and not for a processor (the system's
  // own threads write them, where a start asked by the thread that wrote a file costs that thread). The
  // settling then finds them written.
  void flush_early(std::string_view path) {
    const bool bulk = site::files::is_card_data(path);
    std::lock_guard held(lock_);
    if (bulk || !bulk_sent_) {
      bulk_sent_ = bulk_sent_ || bulk;
      return;
    }
    if (flushing_.joinable()) return;
    try {
      flushing_ = std::jthread(
          [root = folder_.root, files = sent_] { link::FolderLink::flush_file_system(root, files); });
    } catch (const std::system_error&) {
      // Without a thread the settling flushes them all.
      bulk_sent_ = false;
    }
  }

  bool wanted(const site::files::SiteFile& file) const {
    if (resend_all_ || !old_) return true;
    const auto before = old_->files.find(file.path);
    return before == old_->files.end() || before->second.sha256 != file.sha256;
  }

  Publication& publication_;
  const link::FolderLink& folder_;
  const std::optional<site::manifest::Manifest>& old_;
  const bool resend_all_;
  const note::Note& note_;
  std::mutex lock_;
  bool bulk_sent_ = false;
  // Joined with the sending, before the settling's own flush.
  std::jthread flushing_;
  bool sending_;
  std::vector<std::string> handled_;
  std::size_t sent_ = 0;
  std::uint64_t resumed_ = 0;
  std::optional<Failure> failure_;
};
Result<Early> send_images_while_writing(Publication& publication, std::optional<Link>& main,
                                        const std::optional<site::manifest::Manifest>& old, bool resend_all,
                                        const note::Note& note, Outcome& outcome,
                                        const WriteFiles& write_files) {
  Early early;
  {
    std::lock_guard held(publication.manifest_lock);
    early.planned = publication.manifest;
  }
  early.apart = std::holds_alternative<Place::Folder>(publication.place().value);
  if (early.apart) {
    early.sent = planned_sends(early.planned, site::manifest::Manifest::plan(early.planned, old), resend_all);
    drop_resumed(early.sent, note, publication, outcome);
  }
  std::optional<link::FolderLink> folder;
  std::optional<SentAsMade> as_made;
  if (early.apart) {
    folder.emplace(std::get<Place::Folder>(publication.place().value).path);
    as_made.emplace(publication, *folder, old, resend_all, note, !early.sent.empty());
  }
  const site::files::FileMade made = [&](const site::files::SiteFile& file) {
    if (as_made) (*as_made)(file);
  };
  std::vector<site::files::SiteFile> files;
  if (early.sent.empty()) {
    files = write_files(made);
  } else {
    publication.begin(PublishStep::sending, early.sent.size(), publication.size_of(early.sent));
    JobsRun images;
    std::thread sending(
        [&] { images = run_jobs(std::move(main), jobs_of(Job::Kind::send, early.sent), publication); });
    // The files are written on this thread whatever becomes of the images: the thread is joined first.
    struct Joined {
      std::thread& thread;
      ~Joined() { thread.join(); }
    };
    {
      Joined joined{sending};
      files = write_files(made);
    }
    main = std::move(images.main);
    if (!images.result) return std::unexpected(std::move(images.result.error()));
  }
  if (as_made) {
    std::size_t sent = 0;
    std::uint64_t resumed = 0;
    auto handled = as_made->end(sent, resumed);
    if (!handled) return std::unexpected(std::move(handled.error()));
    early.written = std::move(*handled);
    early.sent_written = sent;
    outcome.resumed_files += resumed;
  }
  if (publication.observer->is_cancelled()) publication.signals->cancel();

  site::files::Site site{std::move(files), {}};
  const site::manifest::Manifest written = site::manifest::Manifest::of(site, {}, {});
  files = std::move(site.files);
  {
    std::lock_guard held(publication.manifest_lock);
    publication.manifest.files.insert(written.files.begin(), written.files.end());
  }
  early.planned.files.insert(written.files.begin(), written.files.end());
  for (std::size_t index = 0; index < files.size(); ++index) {
    publication.sources.emplace(files[index].path, Source{Source::Written{index}});
  }
  publication.files = std::move(files);
  return early;
}

// The note the transfer starts from, now the publication's: a new one when all is sent again, else the one an
// earlier publication to the same place left for the manifest found there.
note::Note take_note(Publication& publication, bool resend_all, const std::optional<std::string>& digest) {
  const std::string key = publication.place().key();
  note::Note note = resend_all ? note::Note(key, digest) : note::Note::read(publication.folder, key, digest);
  std::lock_guard held(publication.note_lock);
  publication.note = note;
  return note;
}

// What is left to do once the images sent early are out.
struct Steps {
  // Sent under their own names by the workers.
  std::vector<std::string> send;
  // The page and its root script, each replaced in one rename.
  std::vector<std::string> replace;
  // Sorted, each once.
  std::vector<std::string> erase;
};

// The plan between the old manifest and the new one; the files a note shows sent that no manifest names are
// erased too, and those sent with their mark already, or early, are left out.
Steps plan_steps(Publication& publication, const std::optional<Early>& early,
                 const std::optional<site::manifest::Manifest>& old, const note::Note& note, bool resend_all,
                 Outcome& outcome) {
  site::manifest::ManifestPlan plan;
  {
    std::lock_guard held(publication.manifest_lock);
    const site::manifest::Manifest& fresh = early ? early->planned : publication.manifest;
    plan = site::manifest::Manifest::plan(fresh, old);
    plan.send = planned_sends(fresh, plan, resend_all);
    // A file an earlier publication began or sent is this program's even when no manifest names it; the
    // note is outside input, so only safe paths are taken.
    for (const auto& [path, mark] : note.sent()) {
      if (!site::manifest::is_safe(path)) continue;
      if (fresh.files.contains(path) || (old && old->files.contains(path))) continue;
      plan.erase.push_back(path);
    }
  }
  sort_unique(plan.erase);
  // The images went out while the files were written, and the files as they were made.
  if (early && early->apart) {
    std::erase_if(plan.send, [&](const std::string& path) {
      const auto source = publication.sources.find(path);
      return (source != publication.sources.end() &&
              std::holds_alternative<Source::Local>(source->second.value)) ||
             std::binary_search(early->written.begin(), early->written.end(), path);
    });
  }
  drop_resumed(plan.send, note, publication, outcome);

  Steps steps{std::move(plan.send), {}, std::move(plan.erase)};
  for (std::string_view root : {"index.html", "quillex-site.js"}) {
    const auto at = std::find(steps.send.begin(), steps.send.end(), root);
    if (at == steps.send.end()) continue;
    steps.replace.emplace_back(root);
    steps.send.erase(at);
  }
  return steps;
}

// Sends the files of the plan, counted in the sending's totals: a sending of their own, or the one of the
// images sent early that goes on.
Result<void> send_files(Publication& publication, std::optional<Link>& main, const Steps& steps,
                        std::size_t sent_early, Outcome& outcome) {
  std::vector<std::string> planned = steps.send;
  planned.insert(planned.end(), steps.replace.begin(), steps.replace.end());
  outcome.sent_files = sent_early + planned.size();
  if (sent_early == 0) {
    publication.begin(PublishStep::sending, planned.size(), publication.size_of(planned));
  } else {
    const std::uint64_t bytes = publication.size_of(planned);
    std::lock_guard held(publication.step_lock);
    publication.files_total += planned.size();
    publication.bytes_total += bytes;
  }
  JobsRun sending = run_jobs(std::move(main), jobs_of(Job::Kind::send, steps.send), publication);
  main = std::move(sending.main);
  return std::move(sending.result);
}

// Replaces the page and its root script, then the manifest, which lists the files to erase. The new page
// and manifest point at the files sent: those are on the disk before either is shown.
Result<void> replace_roots(Publication& publication, std::optional<Link>& main, const Steps& steps) {
  // Replacing keeps the counts of the sending it ends; it is told at once, however short it is.
  {
    std::lock_guard held(publication.step_lock);
    publication.step = PublishStep::replacing;
  }
  publication.observer->progress(publication.progress());
  const Place where = publication.place();
  if (const auto* folder = std::get_if<Place::Folder>(&where.value)) {
    {
      std::lock_guard held(publication.manifest_lock);
      publication.manifest.erase = steps.erase;
    }
    return replace_in_folder(publication, link::FolderLink{folder->path}, steps.replace);
  }
  // A server keeps what it acknowledged: the files sent are settled, and each root replaced on its own.
  if (auto settled = publication.settle_sent(); !settled) return settled;
  for (const std::string& path : steps.replace) {
    if (auto done = run_on_main(main, {Job::Kind::replace, path}, publication); !done) return done;
  }
  {
    std::lock_guard held(publication.manifest_lock);
    publication.manifest.erase = steps.erase;
  }
  return run_on_main(main, {Job::Kind::manifest, {}}, publication);
}

// Once the new site is shown, the note has done its work: it is dropped, here and on the disk.
void forget_note(Publication& publication) {
  {
    std::lock_guard held(publication.note_lock);
    publication.note = note::Note();
  }
  note::Note::forget(publication.folder);
}

// Erases the old site's files and the temporary names a replacement cut short can leave. The files still
// there go into the outcome and, when some were to be erased and the erasing did not fail, into the
// manifest's erase list again; a failure to write that manifest is left unsaid, as the outcome tells them.
void erase_old_files(Publication& publication, std::optional<Link>& main,
                     const std::vector<std::string>& erase, Outcome& outcome) {
  publication.begin(PublishStep::erasing, erase.size(), 0);
  std::vector<Job> erasing = jobs_of(Job::Kind::erase, erase);
  for (Job& sweep : jobs_of(Job::Kind::sweep, temporary_names())) erasing.push_back(std::move(sweep));
  JobsRun erased = run_jobs(std::move(main), std::move(erasing), publication);
  main = std::move(erased.main);
  {
    std::lock_guard held(publication.left_lock);
    outcome.left_to_erase = publication.left;
  }
  for (const Job& job : erased.undone) {
    if (job.kind == Job::Kind::erase) outcome.left_to_erase.push_back(job.path);
  }
  sort_unique(outcome.left_to_erase);
  if (erased.result && !erase.empty()) {
    {
      std::lock_guard held(publication.manifest_lock);
      publication.manifest.erase = outcome.left_to_erase;
    }
    (void)run_on_main(main, {Job::Kind::manifest, {}}, publication);
  }
}

}  // namespace

Result<Outcome> transfer(Publication& publication, bool resend_all, const WriteFiles& write_files) {
  auto connected = connect(publication);
  if (!connected) return std::unexpected(std::move(connected.error()));
  std::optional<Link> main(std::move(*connected));

  auto found = read_manifest(publication, main);
  if (!found) return std::unexpected(std::move(found.error()));
  auto old = old_manifest(found->bytes);
  if (!old) return std::unexpected(std::move(old.error()));
  const std::optional<std::string> digest =
      found->bytes ? std::optional(hexadecimal(*found->bytes)) : std::nullopt;
  const note::Note note = take_note(publication, resend_all, digest);

  Outcome outcome;
  std::optional<Early> early;
  if (write_files) {
    auto sent = send_images_while_writing(publication, main, *old, resend_all, note, outcome, write_files);
    if (!sent) return std::unexpected(std::move(sent.error()));
    early = std::move(*sent);
  }
  const Steps steps = plan_steps(publication, early, *old, note, resend_all, outcome);

  // Nothing to send, replace or erase, and the destination's own manifest owes no erasing: it shows the site.
  const bool own_manifest = found->bytes && !found->missing;
  const std::size_t sent_early = early ? early->sent.size() + early->sent_written : 0;
  if (sent_early == 0 && steps.send.empty() && steps.replace.empty() && steps.erase.empty() && own_manifest &&
      (*old)->erase.empty()) {
    {
      std::lock_guard held(publication.manifest_lock);
      publication.shown_manifest = digest;
    }
    Link::close(std::move(*main));
    return outcome;
  }

  if (auto sent = send_files(publication, main, steps, sent_early, outcome); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  if (auto replaced = replace_roots(publication, main, steps); !replaced) {
    return std::unexpected(std::move(replaced.error()));
  }
  forget_note(publication);
  erase_old_files(publication, main, steps.erase, outcome);
  if (main) Link::close(std::move(*main));
  return outcome;
}

Result<bool> shows(Publication& publication, std::string_view manifest) {
  auto connected = connect(publication);
  if (!connected) return std::unexpected(std::move(connected.error()));
  std::optional<Link> main(std::move(*connected));
  auto found = read_manifest(publication, main);
  if (!found) return std::unexpected(std::move(found.error()));
  bool same = found->bytes && !found->missing && hexadecimal(*found->bytes) == manifest;
  if (same) {
    const note::Note note =
        note::Note::read(publication.folder, publication.place().key(), std::string(manifest));
    same = note.sent().empty();
  }
  if (main) Link::close(std::move(*main));
  return same;
}

}  // namespace quillex::publish::engine

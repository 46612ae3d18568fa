#pragma once

// The transfer engine: makes a destination show a written site. It compares the destination's manifest
// with the new one, sends what the destination lacks under the files' own names, replaces the page, its
// root script and the manifest each in one rename, and only then erases the old site's files; the note of
// what was sent lets a publication cut short resume without sending it again.
//
//   auto publication = std::make_shared<Publication>(...);
//   Watcher watcher(publication);              // progress, cancellation, the note every 2 s
//   publication->begin(PublishStep::connecting, 0, 0);
//   auto outcome = transfer(*publication, resend_all);
//
// Jobs run on up to `links` links at once, each worker a thread with a link of its own (a lone worker, and
// the sweep of the temporary names, on the calling thread with the main link); a transient failure is tried
// again on a new link after a pause, up to four tries in all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "publish/links.hpp"
#include "publish/note.hpp"
#include "site/files.hpp"
#include "site/manifest.hpp"

namespace quillex::publish::engine {

using link::Failure;
using link::Link;
using link::Place;
using link::Result;

// Where a file's bytes come from: the written site in memory, or a file of this device read at its turn.
struct Source {
  struct Written {
    std::size_t index = 0;
  };
  struct Local {
    std::filesystem::path path;
  };
  std::variant<Written, Local> value;
};

// One thing a worker does on its link; `path` is unused by `manifest`.
struct Job {
  enum class Kind { send, replace, manifest, erase, sweep };
  Kind kind = Kind::send;
  std::string path;
};

struct Outcome {
  // Sorted, each once.
  std::vector<std::string> left_to_erase;
  std::uint64_t sent_files = 0;
  std::uint64_t resumed_files = 0;
};

// The state one publication shares among the run, the engine's steps, its workers and its watcher. Each
// guarded field has its own lock and no operation holds two.
struct Publication {
  Publication(std::vector<site::files::SiteFile> files, std::map<std::string, Source> sources,
              site::manifest::Manifest manifest, Place place, std::filesystem::path folder,
              std::shared_ptr<PublishObserver> observer, unsigned links, std::chrono::milliseconds pause);

  // Whole before any job reads them: given whole, or completed by the transfer between its rounds.
  std::vector<site::files::SiteFile> files;
  std::map<std::string, Source> sources;
  const std::filesystem::path folder;
  const std::shared_ptr<PublishObserver> observer;
  const std::chrono::milliseconds pause;
  const std::shared_ptr<link::Signals> signals = std::make_shared<link::Signals>();
  const std::shared_ptr<link::MadeFolders> folders = std::make_shared<link::MadeFolders>();
  std::atomic<unsigned> links;

  std::mutex manifest_lock;
  site::manifest::Manifest manifest;
  // The digest of the manifest the destination holds under its own name, as this publication left or found
  // it, when its erase list is empty; guarded by `manifest_lock`.
  std::optional<std::string> shown_manifest;
  std::mutex place_lock;
  Place destination;
  std::mutex note_lock;
  note::Note note;
  // Files sent whose bytes may not be on the disk yet, with their marks: the note takes them once settled.
  std::mutex unsettled_lock;
  std::vector<std::pair<std::string, std::string>> unsettled;
  std::mutex step_lock;
  PublishStep step = PublishStep::connecting;
  std::atomic<std::uint64_t> files_done{0}, files_total{0}, bytes_total{0};
  std::mutex unreadable_lock;
  std::vector<std::string> unreadable;
  std::atomic<std::uint64_t> erased{0}, sent_bytes{0};
  std::mutex left_lock;
  std::vector<std::string> left;

  // Starts a step with its totals and tells the observer once.
  void begin(PublishStep next, std::uint64_t files, std::uint64_t bytes);
  // The step and its counts as the observer sees them.
  PublishProgress progress();
  // The file's mark in the new manifest: its digest, else "size:<size>"; empty when it has no entry.
  std::string mark(std::string_view path);
  Place place();
  std::uint64_t size_of(const std::vector<std::string>& paths);
  // Notes that the file's sending under its own name begins.
  void begin_sending(std::string_view path);
  // Counts a file whose bytes reached the destination under its own name; the note takes it once settled.
  void count_unsettled(std::string path, std::string mark, std::uint64_t size);
  // Makes the files sent so far durable at a folder destination (a server keeps what it acknowledged),
  // then enters them in the note; on a failure they stay out of it. The files `staged` under their
  // temporary names at a folder (paths relative to it) are made durable with them.
  Result<void> settle_sent(const std::vector<std::string>& staged = {});
};

// At a folder destination, replaces the page and its root script (`pages`, in that order), then the
// manifest: all staged under their temporary names, made durable with the files sent by one settling, then
// shown in that order and their folder flushed once.
Result<void> replace_in_folder(Publication& publication, const link::FolderLink& folder,
                               const std::vector<std::string>& pages);

// The names a replacement cut short can leave: "<name>.quillex-partial" then "<name>.quillex-ready" for
// the page, its root script and the manifest.
std::vector<std::string> temporary_names();
// The lower-case hexadecimal SHA-256 of the bytes.
std::string hexadecimal(std::string_view bytes);

// Tells the observer of progress when it changed and passes on its cancellation, ten times a second, and
// writes the note every 2 s, from a thread of its own until destroyed.
class Watcher {
 public:
  explicit Watcher(std::shared_ptr<Publication> publication);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  void watch();
  std::shared_ptr<Publication> publication_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
  std::thread thread_;
};

// The main link, the destination's trust questions answered.
Result<Link> connect(Publication& publication);
// The destination's manifest bytes (else those left under the ready name), and whether it was missing
// under its own name.
struct ManifestFound {
  std::optional<std::string> bytes;
  bool missing = false;
};
Result<ManifestFound> read_manifest(Publication& publication, std::optional<Link>& slot);

// Runs the jobs on up to `Publication.links` workers, worker 0 with the main link. On a failure, the
// other workers stop and the jobs not carried out come back.
struct JobsRun {
  Result<void> result;
  std::optional<Link> main;
  std::vector<Job> undone;
};
JobsRun run_jobs(std::optional<Link> main, std::vector<Job> jobs, Publication& publication);

// Writes the site's files while its images are being sent, telling `made` of each file named by its digest
// once made.
using WriteFiles = std::function<std::vector<site::files::SiteFile>(const site::files::FileMade& made)>;

// Brings the destination from its old site to the new one. With `write_files`, the publication holds the
// site's images alone: at a folder destination the images the destination lacks are sent while the files
// are written, and each file named by its digest that the destination lacks as soon as it is made (at a
// server the files are written first); then the files are added to the publication (its sources and
// manifest) and the transfer goes on as with a whole site.
Result<Outcome> transfer(Publication& publication, bool resend_all, const WriteFiles& write_files = {});

// Whether the destination still holds, under its own name, the manifest of that digest, and no note of a
// publication cut short applies to it: a site whose new manifest equals it has nothing to send or erase.
// Connects and closes the main link, asking the trust questions it needs.
Result<bool> shows(Publication& publication, std::string_view manifest);

}  // namespace quillex::publish::engine

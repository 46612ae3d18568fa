/*
 * Carries a publication's jobs over links to the destination. connect opens the first link and
 * puts questions of trust to the observer, read_manifest reads over a link it can replace, and
 * run_jobs empties a shared queue in rounds, with worker 0 on the caller's link and the others
 * opening their own. run_job retries a job after passing failures, and one that still fails
 * returns to the front of the queue. The workers share the Publication, whose manifest, note and
 * lists are changed under separate locks, while Watcher passes on cancellation and progress from
 * its own thread.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "images/folder.hpp"
#include "publish/engine.hpp"
#include "publish/trust.hpp"

namespace quillex::publish::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the workers of one round of jobs must stop where they stand.
struct Round {
  // Atomic because the collecting thread sets it while workers read it without a lock. They look
  // at it between jobs and while pausing.
  std::atomic<bool> stopped{false};
};

struct Queue {
  std::mutex lock;
  std::deque<Job> jobs;

  std::optional<Job> take() {
    std::lock_guard held(lock);
    if (jobs.empty()) return std::nullopt;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    return job;
  }
  // To the front, so that an unfinished job is the next one taken and heads the undone jobs when
  // the round fails.
  void put_back(Job job) {
    std::lock_guard held(lock);
    jobs.push_front(std::move(job));
  }
};

// Only connect passes true for `first`; links opened later by run_job and read_manifest pass
// false.
Result<Link> open(Publication& publication, bool first) {
  return Link::open(publication.place(), publication.signals, publication.folders, first);
}

// Waits the base pause times 2^(attempts - 1), cut short by cancellation or by the round stopping.
Result<void> pause(Publication& publication, unsigned attempts, const Round& round) {
  // `attempts` must be at least 1, since 0 would shift by a huge count. Callers raise it first and
  // give up past 3, so the factors are 1, 2 and 4.
  const auto wait = publication.pause * (1u << (attempts - 1));
  publication.signals->wait_until(Clock::now() + wait, [&] { return round.stopped.load(); });
  // The wait may have ended early for either reason, so both are checked again; the caller then
  // sees a cancellation in place of the failure it was retrying.
  if (publication.signals->is_cancelled() || round.stopped) return std::unexpected(Failure::cancelled());
  return {};
}

// A file of this device that could not be read when its turn came: reported, and left out of the manifest.
Result<void> skip_unreadable(Publication& publication, const Job& job) {
  {
    std::lock_guard held(publication.unreadable_lock);
    publication.unreadable.push_back(job.path);
  }
  {
    std::lock_guard held(publication.manifest_lock);
    publication.manifest.files.erase(job.path);
  }
  // Counted as done and returned as a success, although nothing was sent: a failure here would put
  // the job back and end the whole round.
  ++publication.files_done;
  return {};
}

// Matches the unsettled branch of count_sent: a file sent under its own name is announced before
// its bytes go out, a replacement is not.
void begin_sending(Publication& publication, const Job& job) {
  if (job.kind != Job::Kind::replace) publication.begin_sending(job.path);
}

// Counts a file whose bytes reached the destination and notes it: at once when it replaced another, once
// settled when sent under its own name.
void count_sent(Publication& publication, const Job& job, std::uint64_t size) {
  std::string mark = publication.mark(job.path);
  if (job.kind != Job::Kind::replace) return publication.count_unsettled(job.path, std::move(mark), size);
  publication.sent_bytes += size;
  {
    // The watcher's thread writes the note under this same lock.
    std::lock_guard held(publication.note_lock);
    publication.note.add(job.path, mark);
  }
  ++publication.files_done;
}

// A file of this device sent to a folder of this device: copied by the system, never read into memory.
Result<void> copy_local(Publication& publication, const link::FolderLink& folder, const Job& job,
                        const std::filesystem::path& source) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  // Checked before begin_sending, so a file that cannot be opened is never announced as being
  // sent.
  if (fd < 0) return skip_unreadable(publication, job);
  begin_sending(publication, job);
  auto copied = folder.copy(job.path, fd, *publication.signals);
  ::close(fd);
  // Three outcomes: an error is a failure of the job, an empty value means the source is to be
  // skipped as unreadable, and a number is the size copied.
  if (!copied) return std::unexpected(std::move(copied.error()));
  if (!*copied) return skip_unreadable(publication, job);
  count_sent(publication, job, **copied);
  return {};
}

Result<void> send(Publication& publication, Link& link, const Job& job) {
  const auto found = publication.sources.find(job.path);
  // A path without a source is a success with nothing sent and nothing counted.
  if (found == publication.sources.end()) return {};
  // Owns the bytes of a file read from this device; `bytes` only views them, so this must live
  // until put has returned.
  std::string read;
  std::string_view bytes;
  if (const auto* written = std::get_if<Source::Written>(&found->second.value)) {
    bytes = publication.files[written->index].bytes;
  } else {
    const std::filesystem::path& source = std::get<Source::Local>(found->second.value).path;
    const auto* folder = std::get_if<link::FolderLink>(&link.value);
    // Only a plain send is copied this way. A replacement, even into a folder, goes on to put,
    // which is told to replace.
    if (folder && job.kind == Job::Kind::send) return copy_local(publication, *folder, job, source);
    auto local = images::folder::read_file(source);
    if (!local) return skip_unreadable(publication, job);
    read = std::move(*local);
    bytes = read;
  }
  begin_sending(publication, job);
  const bool replace = job.kind == Job::Kind::replace;
  if (auto put = link.put(job.path, bytes, *publication.signals, replace); !put) return put;
  count_sent(publication, job, bytes.size());
  return {};
}

// The manifest as it now stands, and whether it owes no erasing.
struct ManifestBytes {
  std::string bytes;
  bool clean = false;
};
// Bytes and flag are taken under one lock, so they describe the same state. Sending happens after
// the lock is released, because other workers may need it in skip_unreadable.
ManifestBytes manifest_bytes(Publication& publication) {
  std::lock_guard held(publication.manifest_lock);
  return {publication.manifest.bytes(), publication.manifest.erase.empty()};
}

// Once the manifest is at the destination: its digest is the one shown when it owes no erasing.
void manifest_shown(Publication& publication, const ManifestBytes& manifest) {
  std::optional<std::string> shown =
      manifest.clean ? std::optional(hexadecimal(manifest.bytes)) : std::nullopt;
  std::lock_guard held(publication.manifest_lock);
  publication.shown_manifest = std::move(shown);
}

Result<void> carry_out(Publication& publication, Link& link, const Job& job) {
  switch (job.kind) {
    case Job::Kind::send:
    case Job::Kind::replace:
      return send(publication, link, job);
    case Job::Kind::manifest: {
      const ManifestBytes manifest = manifest_bytes(publication);
      auto put = link.put(site::manifest::manifest_file, manifest.bytes, *publication.signals, true);
      // Only after a successful put, so a manifest that did not arrive never becomes the shown
      // one.
      if (put) manifest_shown(publication, manifest);
      return put;
    }
    case Job::Kind::erase: {
      auto removed = link.remove(job.path);
      if (removed) {
        ++publication.erased;
        ++publication.files_done;
        return {};
      }
      // A removal the destination refuses does not stop the publication: the path is listed as
      // left and counted in files_done but not in `erased`. Other failures go back to run_job.
      if (!removed.error().is_problem<PublishProblem::Refused>()) return removed;
      {
        std::lock_guard held(publication.left_lock);
        publication.left.push_back(job.path);
      }
      ++publication.files_done;
      return {};
    }
    case Job::Kind::sweep: {
      auto removed = link.remove(job.path);
      // Failures other than a cancellation are dropped, transient ones too, so a sweep is tried
      // once and never holds up the round. It is not counted as a file done.
      if (!removed && removed.error().is_problem<PublishProblem::Cancelled>()) return removed;
      return {};
    }
  }
  return {};
}

// One job on the worker's link, opening a link when it has none and trying again after a transient
// failure.
Result<void> run_job(unsigned index, Publication& publication, std::optional<Link>& slot, const Job& job,
                     const Round& round) {
  // Counts the failures of this job alone; the next job starts again from zero.
  for (unsigned attempts = 0;;) {
    Result<void> done;
    if (!slot) {
      auto opened = open(publication, false);
      if (opened) {
        slot.emplace(std::move(*opened));
      } else if (opened.error().is<Failure::Transient>() && index != 0) {
        // For a worker other than 0, failing to open a link is turned into Busy, so that below it
        // gives up its place at once instead of retrying. Worker 0 keeps the transient failure and
        // tries again.
        const auto& message = std::get<Failure::Transient>(opened.error().value).message;
        done = std::unexpected(
            Failure{Failure::Busy{"another connection failed: " + message.value_or("no answer")}});
      } else {
        done = std::unexpected(std::move(opened.error()));
      }
    }
    if (slot) done = carry_out(publication, *slot, job);
    if (done || !(done.error().is<Failure::Transient>() || done.error().is<Failure::Busy>())) return done;
    // The link is dropped before another try, so the next turn of the loop opens a new one.
    slot.reset();
    if (done.error().is<Failure::Busy>()) {
      // Seen by all workers, as they compare their index with it before each job: those above 0
      // leave after the job in hand, and later rounds run with one worker.
      publication.links = 1;
      if (index != 0) return done;
    }
    // Three failures are each followed by a pause and a new try; the fourth is returned.
    if (++attempts > 3) return done;
    if (auto paused = pause(publication, attempts, round); !paused) return paused;
  }
}

struct WorkerEnd {
  unsigned index = 0;
  Result<void> result;
  std::optional<Link> link;
};

WorkerEnd worker(unsigned index, Publication& publication, Queue& queue, std::optional<Link> link,
                 const Round& round) {
  while (!round.stopped && index < publication.links) {
    std::optional<Job> job = queue.take();
    if (!job) break;
    auto done = run_job(index, publication, link, *job, round);
    if (done) continue;
    const bool busy = done.error().is<Failure::Busy>();
    // Put back whatever the failure was, so no job is lost: another worker, a later round or the
    // undone list gets it.
    queue.put_back(std::move(*job));
    // A busy extra worker ends without an error, by the return below the loop, so the round goes
    // on without it. The same failure from worker 0 stops the round.
    if (busy && index != 0) break;
    return {index, std::move(done), std::move(link)};
  }
  return {index, {}, std::move(link)};
}

}  // namespace

// Replaces pages in a folder in two phases: every page and the manifest are staged first, and show
// is called only once all of them are staged and settled. A failure before that returns without
// calling show. Pages that cannot be read are skipped, not treated as failures.
Result<void> replace_in_folder(Publication& publication, const link::FolderLink& folder,
                               const std::vector<std::string>& pages) {
  link::Signals& signals = *publication.signals;
  std::vector<std::string> staged;
  std::vector<std::uint64_t> sizes;
  for (const std::string& path : pages) {
    const auto found = publication.sources.find(path);
    if (found == publication.sources.end()) continue;
    std::string read;
    std::string_view bytes;
    if (const auto* written = std::get_if<Source::Written>(&found->second.value)) {
      bytes = publication.files[written->index].bytes;
    } else {
      auto local = images::folder::read_file(std::get<Source::Local>(found->second.value).path);
      if (!local) {
        (void)skip_unreadable(publication, {Job::Kind::replace, path});
        continue;
      }
      read = std::move(*local);
      bytes = read;
    }
    if (auto put = folder.stage(path, bytes, signals); !put) return put;
    staged.push_back(path);
    sizes.push_back(bytes.size());
  }
  // Taken after the loop, because skip_unreadable removes the skipped pages from the manifest.
  const ManifestBytes manifest = manifest_bytes(publication);
  if (auto put = folder.stage(site::manifest::manifest_file, manifest.bytes, signals); !put) return put;
  staged.emplace_back(site::manifest::manifest_file);
  std::vector<std::string> temporary;
  for (const std::string& path : staged) temporary.push_back(link::beside(path, link::partial_suffix));
  // Settled under their temporary names, before show is given the final ones.
  if (auto settled = publication.settle_sent(temporary); !settled) return settled;
  if (auto shown = folder.show(staged); !shown) return shown;
  // Runs over `sizes`, not `staged`, which has the manifest as one more entry at its end: two
  // pages give two sizes and three staged names.
  for (std::size_t index = 0; index < sizes.size(); ++index) {
    count_sent(publication, {Job::Kind::replace, staged[index]}, sizes[index]);
  }
  manifest_shown(publication, manifest);
  return {};
}

// Works in rounds until the queue is empty or a failure stops it. A round can end well with jobs
// still queued, when busy workers put theirs back; the next round then takes them with fewer
// workers. The main link is handed to worker 0 and taken back after each round, so it can be
// returned to the caller.
JobsRun run_jobs(std::optional<Link> main, std::vector<Job> jobs, Publication& publication) {
  Queue queue;
  queue.jobs.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
  std::optional<Failure> failure;
  // A round stopped by a failure: the jobs no worker finished go back with it.
  const auto stopped = [&](Failure failed) -> JobsRun {
    std::lock_guard held(queue.lock);
    std::vector<Job> undone(std::make_move_iterator(queue.jobs.begin()),
                            std::make_move_iterator(queue.jobs.end()));
    return {std::unexpected(std::move(failed)), std::move(main), std::move(undone)};
  };
  for (;;) {
    std::size_t count;
    {
      std::lock_guard held(queue.lock);
      count = queue.jobs.size();
    }
    if (count == 0) return {{}, std::move(main), {}};
    // Sweeping the few temporary names a cut-short replacement can leave is a handful of removals, most of
    // them of names that are not there: the main link does them alone, without other threads and links
    // (other connections to a server) made for them.
    bool sweeps_only;
    {
      std::lock_guard held(queue.lock);
      sweeps_only =
          std::ranges::all_of(queue.jobs, [](const Job& job) { return job.kind == Job::Kind::sweep; });
    }
    // Never more workers than jobs: 3 jobs with 8 links allowed make 3 workers. The lower bound
    // keeps one worker even if `links` were 0.
    const std::size_t workers =
        sweeps_only ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(count, publication.links));

    Round round;
    // One worker works on this thread: a thread of its own would only be waited for, and waking it took
    // milliseconds on a busy machine.
    if (workers == 1) {
      WorkerEnd end = worker(0, publication, queue, std::move(main), round);
      main = std::move(end.link);
      if (!end.result) {
        publication.signals->settle([] {});
        return stopped(std::move(end.result.error()));
      }
      continue;
    }
    std::mutex ended_lock;
    std::condition_variable woken;
    std::deque<WorkerEnd> ended;
    std::vector<std::thread> threads;
    std::size_t started = 0;
    for (unsigned index = 0; index < workers; ++index) {
      // Only worker 0 gets the link already open; the others start empty and open theirs in
      // run_job.
      std::optional<Link> link = index == 0 ? std::move(main) : std::nullopt;
      // A moved-from optional still counts as holding a value, so it is emptied by hand; otherwise
      // a stopped round could return a used-up link.
      main.reset();
      try {
        // The locals of this round are captured by reference, so the threads must be joined before
        // the scope ends. The index and the link are the thread's own.
        threads.emplace_back([&, index, link = std::move(link)]() mutable {
          WorkerEnd end = worker(index, publication, queue, std::move(link), round);
          std::lock_guard held(ended_lock);
          ended.push_back(std::move(end));
          woken.notify_all();
        });
        ++started;
      } catch (const std::system_error& refused) {
        // The system would not start another thread. The workers already running are told to stop,
        // and are still collected and joined below.
        failure = Failure::lost(refused.what());
        round.stopped = true;
        publication.signals->settle([] {});
        break;
      }
    }
    // The workers as they end: the first failure stops the others, whose results are dropped.
    for (std::size_t collected = 0; collected < started; ++collected) {
      std::unique_lock held(ended_lock);
      woken.wait(held, [&] { return !ended.empty(); });
      WorkerEnd end = std::move(ended.front());
      ended.pop_front();
      held.unlock();
      // Once a failure is known, later ends are only counted. That includes worker 0's link, so
      // `main` may then go back empty.
      if (failure) continue;
      // Before the result is looked at, so the link is kept even when worker 0 is the one that
      // failed.
      if (end.index == 0) main = std::move(end.link);
      if (!end.result) {
        failure = std::move(end.result.error());
        round.stopped = true;
        publication.signals->settle([] {});
      }
    }
    // An end in the queue does not mean that its thread is finished: it may still be using the
    // lock and the condition, which die with this scope.
    for (std::thread& thread : threads) thread.join();
    if (failure) return stopped(std::move(*failure));
  }
}

// Opens the first link, going round again after a passing failure or a trusted answer. Only
// passing failures count towards the limit of four tries; questions of trust do not. Any other
// failure is returned as it is.
Result<Link> connect(Publication& publication) {
  const Round never;
  for (unsigned attempts = 0;;) {
    auto opened = open(publication, true);
    if (opened) return opened;
    Failure& failure = opened.error();
    if (failure.is<Failure::Transient>() || failure.is<Failure::Busy>()) {
      if (++attempts > 3) return opened;
      if (auto paused = pause(publication, attempts, never); !paused) return std::unexpected(paused.error());
      continue;
    }
    if (auto* certificate = std::get_if<Failure::Certificate>(&failure.value)) {
      const CertificateQuestion& question = certificate->question;
      const bool trusted = publication.observer->trust_certificate(question);
      // Looked at before the answer, so an answer given during a cancellation is neither stored
      // nor reported as a refusal.
      if (publication.signals->is_cancelled()) return std::unexpected(Failure::cancelled());
      if (!trusted) return std::unexpected(Failure::of({PublishProblem::CertificateRefused{question}}));
      // Stored in the site folder first and only then added to the destination in memory. If it
      // cannot be stored, connecting ends there instead of going on with trust that would be
      // forgotten.
      auto kept = trust::Trusted::add_certificate(publication.folder, question.host, question.port,
                                                  question.fingerprint);
      if (!kept) return std::unexpected(Failure::of({PublishProblem::Folder{kept.error()}}));
      std::lock_guard held(publication.place_lock);
      if (auto* server = std::get_if<Place::Server>(&publication.destination.value)) {
        server->certificates.push_back(question.fingerprint);
      }
      continue;
    }
    if (auto* host_key = std::get_if<Failure::HostKey>(&failure.value)) {
      const HostKeyQuestion& question = host_key->question;
      const bool trusted = publication.observer->trust_host_key(question);
      if (publication.signals->is_cancelled()) return std::unexpected(Failure::cancelled());
      if (!trusted) return std::unexpected(Failure::of({PublishProblem::HostKeyRefused{}}));
      auto kept = trust::Trusted::set_host_key(publication.folder, question.host, question.port,
                                               question.fingerprint);
      if (!kept) return std::unexpected(Failure::of({PublishProblem::Folder{kept.error()}}));
      std::lock_guard held(publication.place_lock);
      if (auto* server = std::get_if<Place::Server>(&publication.destination.value)) {
        // Replaces the one key, as set_host_key does in the file, whereas certificates are added
        // to a list.
        server->host_key = question.fingerprint;
      }
      continue;
    }
    return opened;
  }
}

// Passing failures empty the caller's slot and a new link is opened in it, so after a success the
// slot holds the link that worked, which may not be the one handed in.
Result<ManifestFound> read_manifest(Publication& publication, std::optional<Link>& slot) {
  const Round never;
  for (unsigned attempts = 0;;) {
    Result<ManifestFound> found;
    if (!slot) {
      auto opened = open(publication, false);
      if (opened)
        slot.emplace(std::move(*opened));
      else
        found = std::unexpected(std::move(opened.error()));
    }
    if (slot) {
      const std::string own(site::manifest::manifest_file);
      auto bytes = slot->read(own);
      // A read that succeeds without a value means no manifest under its own name, so the name
      // with the ready suffix is tried. The flag in the result tells which of the two was read; if
      // neither is there, the result is still a success, with no bytes.
      if (bytes && !*bytes) {
        auto ready = slot->read(link::beside(own, link::ready_suffix));
        if (ready)
          found = ManifestFound{std::move(*ready), true};
        else
          found = std::unexpected(std::move(ready.error()));
      } else if (bytes) {
        found = ManifestFound{std::move(*bytes), false};
      } else {
        found = std::unexpected(std::move(bytes.error()));
      }
    }
    if (found || !(found.error().is<Failure::Transient>() || found.error().is<Failure::Busy>())) return found;
    slot.reset();
    if (++attempts > 3) return found;
    if (auto paused = pause(publication, attempts, never); !paused) return std::unexpected(paused.error());
  }
}

// The thread starts during construction, so the members watch() uses must be declared before
// `thread_`.
Watcher::Watcher(std::shared_ptr<Publication> publication)
    : publication_(std::move(publication)), thread_([this] { watch(); }) {}

Watcher::~Watcher() {
  {
    // Set under the mutex, so the change cannot fall between the watcher's check and its wait,
    // where the wake-up would be missed.
    std::lock_guard held(mutex_);
    stopped_ = true;
  }
  woken_.notify_all();
  thread_.join();
}

void Watcher::watch() {
  std::optional<PublishProgress> told;
  for (unsigned ticks = 1;; ++ticks) {
    {
      std::unique_lock held(mutex_);
      // True only when stopped, so the destructor need not wait out the 100 milliseconds. No last
      // progress is told on the way out.
      if (woken_.wait_for(held, std::chrono::milliseconds(100), [&] { return stopped_; })) return;
    }
    Publication& publication = *publication_;
    if (publication.observer->is_cancelled()) publication.signals->cancel();
    const PublishProgress now = publication.progress();
    // `told` starts empty, so the first tick always reports; afterwards only a change does.
    if (told != now) {
      publication.observer->progress(now);
      told = now;
    }
    // Every 20th tick, so about every two seconds plus the time the work takes. Settling comes
    // before the note is written, and a failure of either is dropped.
    if (ticks % 20 == 0) {
      (void)publication.settle_sent();
      std::lock_guard held(publication.note_lock);
      (void)publication.note.write(publication.folder);
    }
  }
}

}  // namespace quillex::publish::engine

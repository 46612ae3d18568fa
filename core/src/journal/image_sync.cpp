/*
 * Moves images between a device's folder and the account's storage, in both directions. Sending
 * asks which sizes the account lacks, reads the files in small groups, uploads each group on
 * threads, and tallies the answers before the next group starts. Fetching asks what the account
 * holds, downloads in groups, and gathers the bytes so that files are written in batches on the
 * caller's thread. A busy or full account is an outcome that a send hands back with the names left
 * over, while other refusals and disk failures end the call as errors.
 */
#include "journal/image_sync.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <system_error>
#include <thread>

#include "journal/images_queries.hpp"

namespace quillex::journal::images {

namespace {

// Seconds to wait when a busy service names no time of its own.
constexpr std::int64_t kDefaultWait = 5;
// Fetched images are held in memory until this count or the byte total below is reached, then
// written together. Both are tested after a whole group has come in, so a batch can pass them by
// part of a group.
constexpr std::size_t kMostPending = 128;
constexpr std::size_t kMostPendingBytes = 16777216;
// Counts the first call too: `fetch_one` asks once and then retries at most three times.
constexpr int kMostCalls = 4;
// No wait asked by a service lasts longer than a day; a larger one is taken as a day.
constexpr std::int64_t kLongestWait = 86400;

// Gives a failure of a worker the same type as a refusal of the service, so callers handle one
// kind of error.
CloudError unexpected_worker(std::string message) {
  CloudError error = CloudError::of("unexpected", 0);
  error.message = std::move(message);
  return error;
}

PassError disk(const quillex::images::folder::FileError& error) { return PassError(Disk{error.message}); }

// Runs each job on a thread of its own and waits for all of them; a result per job, in order. A job that
// throws, or whose thread cannot start and which then throws on the caller's thread, gives "unexpected".
template <class T>
std::vector<CloudResult<T>> on_workers(const std::vector<std::function<CloudResult<T>()>>& jobs) {
  // The vector has its full size before a thread starts and each worker writes only its own slot,
  // so no lock is needed and results keep the order of the jobs.
  std::vector<std::optional<CloudResult<T>>> results(jobs.size());
  // An exception leaving a thread's function would end the process, hence noexcept and the
  // catch-alls. Building the error message can itself throw; the slot then stays empty and gets a
  // generic error below.
  const auto guarded = [&](std::size_t at) noexcept {
    try {
      results[at] = jobs[at]();
    } catch (const std::exception& error) {
      results[at].reset();
      try {
        results[at] = std::unexpected(unexpected_worker(error.what()));
      } catch (...) {
      }
    } catch (...) {
      results[at].reset();
    }
  };
  std::vector<std::thread> threads;
  // Reserved beforehand so that adding a thread cannot fail on reallocation while others run:
  // destroying a joinable thread ends the process.
  threads.reserve(jobs.size());
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    try {
      threads.emplace_back(guarded, at);
    } catch (const std::system_error&) {
      guarded(at);
    }
  }
  // Jobs may hold references to the caller's objects, so no thread may outlive this call.
  for (std::thread& thread : threads) thread.join();
  std::vector<CloudResult<T>> out;
  out.reserve(jobs.size());
  for (auto& result : results) {
    out.push_back(result ? std::move(*result)
                         : std::unexpected(unexpected_worker("a transfer ended abnormally")));
  }
  return out;
}

// A missing `retry_after` gives 5 seconds and a negative one 0, so the cast to unsigned cannot
// turn -1 into a huge wait.
std::uint64_t wait_of(const CloudError& error) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(error.retry_after.value_or(kDefaultWait), 0));
}

// An image lacking on the account at both sizes makes two entries, sent and answered separately.
struct Entry {
  std::string name;
  ImageSize size = ImageSize::large;
};

// Why one size of one image did not go.
enum class Put { accepted, full, busy, damaged };
// `wait` is in seconds and has a meaning only with `busy`.
struct PutResult {
  Put put = Put::accepted;
  std::uint64_t wait = 0;
};

}  // namespace

// At least 1, because the loops over names advance by this value and a limit of 0 would keep them
// in place forever.
std::size_t ImageSync::chunk() const {
  return static_cast<std::size_t>(std::max<std::int64_t>(limits_.max_images_per_request, 1));
}

// The service tells what it lacks, so the names held are those asked minus those missing, in the
// order given. With a limit of 100, 250 names take three requests: 100, 100 and 50. One failed
// request fails the whole answer.
CloudResult<std::vector<std::string>> ImageSync::held_on_account(const std::vector<std::string>& names,
                                                                 ImageSize size) const {
  std::vector<std::string> held;
  for (std::size_t at = 0; at < names.size(); at += chunk()) {
    const std::vector<std::string> asked(
        names.begin() + static_cast<std::ptrdiff_t>(at),
        names.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk(), names.size())));
    auto missing = storage_.missing(asked);
    if (!missing) return std::unexpected(std::move(missing.error()));
    const std::set<std::string>& lacking = size == ImageSize::large ? missing->large : missing->thumbnail;
    for (const std::string& name : asked) {
      if (!lacking.contains(name)) held.push_back(name);
    }
  }
  return held;
}

// Only the large size counts as confirmation; an image the account has merely as a thumbnail is
// left out.
CloudResult<std::vector<std::string>> ImageSync::confirmed_on_account(
    const std::vector<std::string>& names) const {
  return held_on_account(names, ImageSize::large);
}

namespace {

// The sizes of the images the account lacks and this device holds, asked in chunks of `chunk` names. A large
// size the account lacks and the folder lost goes to `outcome.gone`.
ImagesResult<std::vector<Entry>> entries_to_send(ImageStorage& storage, std::size_t chunk,
                                                 const std::vector<std::string>& names,
                                                 const ImageFolder& folder, SendOutcome& outcome) {
  // One answer per chunk, in order, so that a name's index finds its answer: with chunks of 100,
  // name 130 is looked up in answer 1.
  std::vector<MissingImages> answers;
  for (std::size_t at = 0; at < names.size(); at += chunk) {
    const std::vector<std::string> asked(
        names.begin() + static_cast<std::ptrdiff_t>(at),
        names.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, names.size())));
    auto missing = storage.missing(asked);
    if (!missing) return std::unexpected(PassError(std::move(missing.error())));
    answers.push_back(std::move(*missing));
  }
  std::vector<Entry> to_send;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::string& name = names[at];
    const MissingImages& missing = answers[at / chunk];
    const bool has_large = folder.has(name, false);
    if (missing.large.contains(name)) {
      if (has_large) {
        to_send.push_back({name, ImageSize::large});
      } else {
        outcome.gone.insert(name);
      }
    }
    // The large file is enough to offer a thumbnail, since the folder is asked for its bytes
    // later. A thumbnail can thus still go for an image whose large size was just counted gone.
    if (missing.thumbnail.contains(name) && (has_large || folder.has(name, true))) {
      to_send.push_back({name, ImageSize::thumbnail});
    }
  }
  return to_send;
}

// The bytes of one size of an image, or nothing when it went from the folder meanwhile.
ImagesResult<std::optional<std::string>> bytes_of(const ImageFolder& folder, const Entry& entry) {
  if (entry.size == ImageSize::thumbnail) {
    auto thumbnail = folder.thumbnail(entry.name);
    if (!thumbnail) return std::unexpected(disk(thumbnail.error()));
    return std::move(*thumbnail);
  }
  auto large = quillex::images::folder::read_file(folder.path(entry.name, false));
  if (!large) {
    // A file that disappeared since the listing is no failure; any other read error stops the
    // send.
    if (large.error().code == ENOENT) return std::nullopt;
    return std::unexpected(disk(large.error()));
  }
  return std::move(*large);
}

// Sends one size of an image; a large file whose bytes are not its name is damaged and not sent.
std::function<CloudResult<PutResult>()> put_job(ImageStorage& storage, Entry entry, std::string bytes) {
  // The job owns its entry and bytes but only borrows the storage, which is called from several
  // threads at once.
  return [&storage, entry = std::move(entry), bytes = std::move(bytes)]() -> CloudResult<PutResult> {
    // An image is named after its content, so a mismatch means the file changed on disk. Checking
    // it here also puts that work on the worker's thread.
    if (entry.size == ImageSize::large && quillex::images::name_of(bytes) != entry.name) {
      return PutResult{Put::damaged, 0};
    }
    auto put = storage.put(entry.name, entry.size, bytes);
    if (put) return PutResult{};
    // Full and busy are turned into ordinary results so that the rest of the group is still
    // tallied; any other code remains an error and stops the send.
    if (put.error().code == "storage_full") return PutResult{Put::full, 0};
    if (put.error().code == "unavailable") return PutResult{Put::busy, wait_of(put.error())};
    return std::unexpected(std::move(put.error()));
  };
}

// What one group of sends left undone: the names the account had no room for, and those it was too busy
// to take.
struct Undone {
  // Sets, so an image refused at both sizes is listed once.
  std::set<std::string> full;
  std::set<std::string> busy;
};

// Counts a group's answers into `outcome`; a damaged large file is removed from the folder and counted gone.
ImagesResult<Undone> tally(const std::vector<CloudResult<PutResult>>& results,
                           const std::vector<Entry>& group, const ImageFolder& folder, SendOutcome& outcome) {
  Undone undone;
  // `results` and `group` are matched by index, so they must have the same length and order.
  for (std::size_t at = 0; at < results.size(); ++at) {
    if (!results[at]) return std::unexpected(PassError(results[at].error()));
    const Entry& entry = group[at];
    switch (results[at]->put) {
      case Put::accepted:
        // Counts sizes, not images: one image accepted large and as a thumbnail adds 2.
        ++outcome.sent;
        break;
      case Put::full:
        undone.full.insert(entry.name);
        break;
      case Put::busy:
        undone.busy.insert(entry.name);
        // Keeps the longest wait: answers of 5 and 30 seconds leave 30.
        outcome.busy_seconds = std::max(outcome.busy_seconds.value_or(0), results[at]->wait);
        break;
      case Put::damaged: {
        std::error_code failed;
        // Removing a file that is already missing sets no error, so only a real refusal of the
        // system stops here.
        std::filesystem::remove(folder.path(entry.name, false), failed);
        if (failed)
          return std::unexpected(disk(quillex::images::folder::FileError::of_errno(failed.value())));
        outcome.gone.insert(entry.name);
        break;
      }
    }
  }
  return undone;
}

}  // namespace

// `outcome` carries over what earlier sends left undone, and this call adds to it. An account
// already known to be full or busy is asked what it lacks but is sent nothing.
ImagesResult<SendOutcome> ImageSync::send(const std::vector<std::string>& names, const ImageFolder& folder,
                                          SendOutcome outcome) const {
  auto listed = entries_to_send(storage_, chunk(), names, folder, outcome);
  if (!listed) return std::unexpected(std::move(listed.error()));
  const std::vector<Entry>& to_send = *listed;
  if (!outcome.waiting.empty() || !outcome.busy.empty()) {
    // Full takes precedence over busy when both sets hold names.
    std::set<std::string>& held = outcome.waiting.empty() ? outcome.busy : outcome.waiting;
    for (const Entry& entry : to_send) held.insert(entry.name);
    return outcome;
  }
  // Files are read one group at a time, so at most `kWorkers` bodies are in memory, and a full or
  // busy account is noticed before the next group is read.
  for (std::size_t start = 0; start < to_send.size(); start += kWorkers) {
    const std::size_t end = std::min(start + kWorkers, to_send.size());
    std::vector<Entry> group;
    std::vector<std::function<CloudResult<PutResult>()>> jobs;
    for (std::size_t at = start; at < end; ++at) {
      auto bytes = bytes_of(folder, to_send[at]);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      // A vanished file is left out of both `group` and `jobs`, which keeps their indexes aligned
      // for `tally`.
      if (!*bytes) continue;
      group.push_back(to_send[at]);
      jobs.push_back(put_job(storage_, to_send[at], std::move(**bytes)));
    }
    auto undone = tally(on_workers(jobs), group, folder, outcome);
    if (!undone) return std::unexpected(std::move(undone.error()));
    if (!undone->full.empty() || !undone->busy.empty()) {
      // Everything after this group joins one set, the full one if any name met a full account. If
      // A was full and B busy, later names wait with A while B stays in `busy`.
      std::set<std::string>& rest = undone->full.empty() ? undone->busy : undone->full;
      for (std::size_t at = end; at < to_send.size(); ++at) rest.insert(to_send[at].name);
      outcome.waiting = std::move(undone->full);
      outcome.busy = std::move(undone->busy);
      return outcome;
    }
  }
  return outcome;
}

// Starts from an empty outcome, so nothing left undone earlier holds this send back.
ImagesResult<SendOutcome> ImageSync::send_all(store::CollectionStore& base, const ImageFolder& folder) const {
  auto cited = cited_images(base);
  if (!cited) return std::unexpected(PassError(std::move(cited.error())));
  return send(std::vector<std::string>(cited->begin(), cited->end()), folder, SendOutcome{});
}

// Downloads the cited images the folder lacks and the account holds. `keep_trying` decides what a
// busy account means: wait and ask again, or return at once with the seconds to wait. The three
// callbacks may be empty.
ImagesResult<FetchOutcome> ImageSync::fetch_cited(ImageSize size, store::CollectionStore& base,
                                                  const ImageFolder& folder, bool keep_trying,
                                                  const Progress& progress, const Receiving& receiving,
                                                  const IsCancelled& cancelled) const {
  const bool thumbnails = size == ImageSize::thumbnail;
  auto cited = cited_images(base);
  if (!cited) return std::unexpected(PassError(std::move(cited.error())));
  std::vector<std::string> lacking;
  for (const std::string& name : *cited) {
    if (!folder.has(name, thumbnails)) lacking.push_back(name);
  }
  // Names the account does not hold are dropped here, so no download is spent on them.
  auto wanted = held_on_account(lacking, size);
  if (!wanted) return std::unexpected(PassError(std::move(wanted.error())));
  const auto cited_count = static_cast<std::int64_t>(cited->size());
  // With 100 cited and 30 lacking, 70 are here; once 20 have been written, progress tells 90 of
  // 100. Images the account lacks too keep the count below the total.
  const std::int64_t here = cited_count - static_cast<std::int64_t>(lacking.size());
  const auto tell = [&](std::int64_t arrived) {
    if (progress) progress(here + arrived, cited_count);
  };
  tell(0);
  FetchOutcome outcome;
  if (wanted->empty()) return outcome;
  const auto total = static_cast<std::int64_t>(wanted->size());
  if (receiving) receiving(0, total);
  std::deque<std::string> queue(wanted->begin(), wanted->end());
  std::vector<quillex::images::folder::ImageFile> pending;
  std::size_t pending_bytes = 0;
  // Images count as arrived only once written, so progress never runs ahead of the disk. After a
  // failed write the batch is neither counted nor cleared, and the callers return the error.
  const auto write_pending = [&]() -> ImagesResult<void> {
    if (!pending.empty()) {
      if (auto written = folder.write(pending); !written) return std::unexpected(disk(written.error()));
      outcome.arrived += pending.size();
    }
    pending.clear();
    pending_bytes = 0;
    return {};
  };
  // Writes what was already downloaded before giving the error back, so a later fetch need not ask
  // for it again. If that write fails, the disk error is returned instead.
  const auto stop_with = [&](PassError error) -> ImagesResult<FetchOutcome> {
    if (auto written = write_pending(); !written) return std::unexpected(std::move(written.error()));
    tell(static_cast<std::int64_t>(outcome.arrived));
    return std::unexpected(std::move(error));
  };
  while (!queue.empty()) {
    // Asked once before each group; transfers under way are completed first.
    if (cancelled && cancelled()) return stop_with(PassError(Cancelled{}));
    std::vector<std::string> group;
    while (!queue.empty() && group.size() < kWorkers) {
      group.push_back(std::move(queue.front()));
      queue.pop_front();
    }
    std::vector<std::function<CloudResult<std::optional<std::string>>()>> jobs;
    for (const std::string& name : group) {
      jobs.push_back([this, name, size] { return storage_.get(name, size); });
    }
    auto results = on_workers(jobs);
    std::vector<std::string> retry;
    std::optional<std::uint64_t> wait;
    std::optional<CloudError> failure;
    for (std::size_t at = 0; at < results.size(); ++at) {
      auto& result = results[at];
      if (result) {
        // An empty answer means the account no longer has the image; it is skipped without an
        // error and not counted as arrived.
        if (*result) {
          pending_bytes += (*result)->size();
          pending.push_back({std::move(**result), group[at], thumbnails});
        }
      } else if (result.error().code == "unavailable") {
        retry.push_back(group[at]);
        wait = std::max(wait.value_or(0), wait_of(result.error()));
      } else if (!failure) {
        // Only the first failure is kept, but the loop goes on so that the group's good downloads
        // still reach `pending`.
        failure = std::move(result.error());
      }
    }
    // Tested before the wait: a group with both a failure and a busy answer stops with the
    // failure.
    if (failure) return stop_with(PassError(std::move(*failure)));
    // An empty queue marks the last group, and a wait may end the call or last long; in both cases
    // nothing downloaded may stay only in memory.
    if (pending.size() >= kMostPending || pending_bytes >= kMostPendingBytes || queue.empty() || wait) {
      if (auto written = write_pending(); !written) return std::unexpected(std::move(written.error()));
      tell(static_cast<std::int64_t>(outcome.arrived));
    }
    if (wait) {
      if (!keep_trying) {
        outcome.busy_seconds = wait;
        return outcome;
      }
      // Capped while still unsigned, so the conversion to a signed number cannot overflow.
      wait_for(static_cast<std::int64_t>(std::min<std::uint64_t>(*wait, kLongestWait)));
      // Busy names go back to the front and are asked again first. This also keeps the loop alive
      // when they came from the last group.
      queue.insert(queue.begin(), retry.begin(), retry.end());
      continue;
    }
    // Counts the names taken off the queue, whether or not an image came: 40 wanted with 10 still
    // queued tells 30 of 40.
    if (receiving) receiving(total - static_cast<std::int64_t>(queue.size()), total);
  }
  return outcome;
}

// Never waits on a busy account: the call returns what has arrived and leaves `busy_seconds` to
// the caller.
ImagesResult<FetchOutcome> ImageSync::fetch_thumbnails(store::CollectionStore& base,
                                                       const ImageFolder& folder,
                                                       const Receiving& receiving) const {
  return fetch_cited(ImageSize::thumbnail, base, folder, false, nullptr, receiving, nullptr);
}

// Waits and retries for as long as the account is busy, so the call ends only when the queue is
// empty, an error occurs or `cancelled` says so.
ImagesResult<FetchOutcome> ImageSync::fetch_all_large(store::CollectionStore& base, const ImageFolder& folder,
                                                      const Progress& progress,
                                                      const IsCancelled& cancelled) const {
  return fetch_cited(ImageSize::large, base, folder, true, progress, nullptr, cancelled);
}

// Gives the path of the image in the folder, downloading it first if needed, or nothing when the
// account does not have it. A file already here costs no request.
ImagesResult<std::optional<std::string>> ImageSync::fetch_one(std::string_view name, ImageSize size,
                                                              const ImageFolder& folder) const {
  const bool thumbnail = size == ImageSize::thumbnail;
  // A text that is no image name is no image of the account, and never part of a path or a request.
  if (!quillex::images::is_name(name)) return std::optional<std::string>();
  if (folder.has(name, thumbnail)) return folder.path(name, thumbnail).string();
  CloudResult<std::optional<std::string>> got = storage_.get(name, size);
  // Only a busy answer is retried, with the wait taken from the latest one. After the fourth busy
  // answer that error is returned.
  for (int calls = 1; !got && got.error().code == "unavailable" && calls < kMostCalls; ++calls) {
    wait_for(static_cast<std::int64_t>(std::min<std::uint64_t>(wait_of(got.error()), kLongestWait)));
    got = storage_.get(name, size);
  }
  if (!got) return std::unexpected(PassError(std::move(got.error())));
  if (!*got) return std::optional<std::string>();
  if (auto written = folder.write_one(**got, name, thumbnail); !written) {
    return std::unexpected(disk(written.error()));
  }
  return folder.path(name, thumbnail).string();
}

ImagesResult<std::optional<std::string>> ImageSync::fetch_large(std::string_view name,
                                                                const ImageFolder& folder) const {
  return fetch_one(name, ImageSize::large, folder);
}

// The thumbnail is tried only when the large size is nowhere. An error at either step is returned
// as such and never reported as `Nowhere`, which would make an unreachable account look like a
// lost image.
ImagesResult<BroughtBack> ImageSync::bring_back(std::string_view name, const ImageFolder& folder) const {
  auto large = fetch_one(name, ImageSize::large, folder);
  if (!large) return std::unexpected(std::move(large.error()));
  if (*large) return BroughtBack::Large;
  auto small = fetch_one(name, ImageSize::thumbnail, folder);
  if (!small) return std::unexpected(std::move(small.error()));
  return *small ? BroughtBack::OnlySmall : BroughtBack::Nowhere;
}

// Sleeps between one and two times the seconds asked, so devices given the same wait do not all
// return together: 5 seconds become 5 to just under 10.
void wait_for(std::int64_t seconds) {
  if (seconds <= 0) return;
  double share = 0;
  std::ifstream entropy("/dev/urandom", std::ios::binary);
  unsigned char bytes[16] = {};
  if (entropy.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    std::uint64_t drawn = 0;
    for (int at = 8; at < 16; ++at) drawn = (drawn << 8) | bytes[at];
    // The top 53 of the 64 drawn bits fit a double exactly, and scaling by 2^-53 gives a share
    // from 0 up to but not including 1. If the random source cannot be read, the share stays 0 and
    // the wait is exactly what was asked.
    share = static_cast<double>(drawn >> 11) * 0x1.0p-53;
  }
  const double lasting = static_cast<double>(std::min(seconds, kLongestWait)) * (1.0 + share);
  std::this_thread::sleep_for(std::chrono::duration<double>(lasting));
}

}  // namespace quillex::journal::images

#include "archive/reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "archive/format.hpp"
#include "archive/lines.hpp"
#include "foundation/disk.hpp"
#include "foundation/fatal.hpp"
#include "foundation/in_order.hpp"
#include "foundation/processors.hpp"
#include "images/names.hpp"
#include "platform_text/characters.hpp"

namespace quillex::archive::reader {

namespace {

using Kind = ArchiveProblem::Kind;

// The first bytes of the file, fewer when it is shorter; none when it cannot be read.
std::string head_of(const std::filesystem::path& path) {
  std::string head(format::head_bytes(), '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

std::int64_t count_in(const std::map<std::string, std::int64_t>& counts, const std::string& table) {
  auto found = counts.find(table);
  return found == counts.end() ? 0 : found->second;
}

bool asks_to_stop(const Reader::Cancellation& cancelled) { return cancelled && cancelled(); }

// The system's own text for an allocation that failed.
ArchiveProblem out_of_memory() { return ArchiveProblem::io(std::generic_category().message(ENOMEM)); }

// What `work` answers, or `Io` when an allocation fails in it (a hostile archive may declare sizes that
// this machine cannot hold at once).
template <class Work>
auto within_memory(const Work& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
}

// `check` of every item, a few at a time on other threads; the first failure in the items' order, or
// `Cancelled` when asked between items.
template <class Item, class Check>
ArchiveResult<void> first_failure(const std::vector<Item>& items, const Check& check,
                                  const Reader::Cancellation& cancelled) {
  foundation::InOrder<ArchiveResult<void>> checking;
  for (const Item& item : items) {
    if (checking.full()) {
      if (auto checked = checking.take(); !checked) return checked;
    }
    if (asks_to_stop(cancelled)) return problem(Kind::Cancelled);
    checking.start([&item, &check] { return check(item); });
  }
  while (!checking.empty()) {
    if (auto checked = checking.take(); !checked) return checked;
  }
  return {};
}

}  // namespace

Reader::Reader(zip::ZipFile zip, manifest::Manifest manifest)
    : zip_(std::move(zip)), manifest_(std::move(manifest)) {
  const auto& entries = zip_.entries();
  for (std::size_t at = 0; at < entries.size(); ++at) by_name_[entries[at].name] = at;
}

bool Reader::may_open(const std::filesystem::path& path) {
  return format::has_signature(head_of(path)) || zip::ZipFile::open(path).has_value();
}

ArchiveResult<Reader> Reader::open(const std::filesystem::path& path) {
  const Kind unreadable = format::has_signature(head_of(path)) ? Kind::Incomplete : Kind::NotAnArchive;
  auto zip = zip::ZipFile::open(path);
  if (!zip) return problem(unreadable);
  Reader reader(std::move(*zip), {});
  const std::string media_type = format::constants().media_type;
  auto signature = reader.read_entry(format::constants().signature_entry, media_type.size());
  if (!signature || *signature != media_type) return problem(unreadable);
  auto text = reader.read_entry(format::manifest_entry, part_limit);
  if (!text) return problem(Kind::Incomplete);
  auto manifest = manifest::Manifest::from_json(*text);
  if (!manifest) return std::unexpected(manifest.error());
  reader.manifest_ = std::move(*manifest);
  return reader;
}

const zip::ZipEntry* Reader::entry(std::string_view name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : &zip_.entries()[found->second];
}

ArchiveResult<std::string> Reader::read_entry(std::string_view name, std::uint64_t limit) const {
  const zip::ZipEntry* found = entry(name);
  if (found == nullptr) return problem(Kind::Damaged);
  auto bytes = zip_.read(*found, limit);
  if (!bytes) return problem(bytes.error() == zip::ReadFailure::TooLarge ? Kind::TooLarge : Kind::Damaged);
  return std::move(*bytes);
}

ArchiveResult<std::string> Reader::part_bytes(const ArchivePart& part) const {
  auto bytes = read_entry(part.path, part_limit);
  if (!bytes) return bytes;
  if (images::name_of(*bytes) != part.sha256) return problem(Kind::Damaged);
  return bytes;
}

ArchiveResult<model::lines::LineState> Reader::lines(const ArchivePart& part) const {
  auto bytes = part_bytes(part);
  if (!bytes) return std::unexpected(bytes.error());
  auto state = lines::read_batch(*bytes);
  if (!state)
    return problem(state.error() == lines::BatchRefusal::Newer ? Kind::NewerVersion : Kind::Damaged);
  return std::move(*state);
}

ArchiveResult<std::string> Reader::part_lines(std::uint64_t index) const {
  if (index >= manifest_.parts.size()) return problem(Kind::Damaged);
  auto state = lines(manifest_.parts[index]);
  if (!state) return std::unexpected(state.error());
  return state->canonical();
}

ArchiveResult<std::string> Reader::read_image(std::string_view name) const {
  auto bytes = read_entry(format::image_entry(name), image_limit);
  if (!bytes) return bytes;
  if (images::name_of(*bytes) != name) return problem(Kind::Damaged);
  return bytes;
}

std::vector<std::string> Reader::image_names() const {
  std::vector<std::string> names;
  std::map<std::string_view, bool, std::less<>> seen;
  for (const zip::ZipEntry& entry : zip_.entries()) {
    auto name = format::image_name_of_entry(entry.name);
    if (name && seen.emplace(entry.name, true).second) names.push_back(std::move(*name));
  }
  return names;
}

ArchiveResult<void> Reader::copy_image(std::string_view name, const std::filesystem::path& target) const {
  auto bytes = read_image(name);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = disk::write_for_good(target, *bytes); !written) {
    return std::unexpected(ArchiveProblem::io(written.error()));
  }
  return {};
}

std::uint64_t Reader::image_cost(std::string_view name) const {
  const zip::ZipEntry* found = entry(format::image_entry(name));
  if (found == nullptr || found->uncompressed_size > image_limit) return 0;
  return found->uncompressed_size + found->compressed_size;
}

ArchiveResult<void> Reader::verify_whole(const Cancellation& cancelled) const {
  return within_memory([&]() -> ArchiveResult<void> {
    const auto part_reads = [this](const ArchivePart& part) -> ArchiveResult<void> {
      if (auto state = lines(part); !state) return std::unexpected(state.error());
      return {};
    };
    if (auto read = first_failure(manifest_.parts, part_reads, cancelled); !read) return read;
    const std::vector<std::string> names = image_names();
    if (static_cast<std::int64_t>(names.size()) != manifest_.counts.images) return problem(Kind::Damaged);
    const auto image_reads = [this](const std::string& name) -> ArchiveResult<void> {
      if (auto bytes = read_image(name); !bytes) return std::unexpected(bytes.error());
      return {};
    };
    return first_failure(names, image_reads, cancelled);
  });
}

ArchiveResult<std::vector<ArchivePart>> Reader::damaged_parts(const Cancellation& cancelled) const {
  return within_memory([&] { return failing_parts(cancelled, true); });
}

ArchiveResult<std::vector<ArchivePart>> Reader::failing_parts(const Cancellation& cancelled,
                                                              bool reading_lines) const {
  std::vector<ArchivePart> damaged;
  for (const ArchivePart& part : manifest_.parts) {
    if (asks_to_stop(cancelled)) return problem(Kind::Cancelled);
    std::optional<ArchiveProblem> failed;
    if (reading_lines) {
      if (auto read = lines(part); !read) failed = std::move(read.error());
    } else if (auto read = part_bytes(part); !read) {
      failed = std::move(read.error());
    }
    if (!failed) continue;
    if (failed->kind == Kind::NewerVersion) return std::unexpected(std::move(*failed));
    if (part.kind == ArchivePartKind::Structure) return problem(Kind::DamagedStructure);
    damaged.push_back(part);
  }
  return damaged;
}

namespace {

// The images of an archive as handed to a target: those written, and those damaged (unreadable in the
// archive, or written as they are and undecodable).
struct ImagesImported {
  std::vector<std::string> written;
  std::vector<std::string> damaged;
};

// The bytes all workers may hold at once. A worker takes a whole group's bytes in one step and gives them
// back once the group is written, so no two workers wait on each other while holding part of what they need.
class BytesInFlight {
 public:
  explicit BytesInFlight(std::uint64_t limit) : limit_(limit) {}

  // Waits until `bytes` fit beside those held, or until none are held (a group larger than the limit then
  // goes alone).
  void take(std::uint64_t bytes) {
    std::unique_lock lock(lock_);
    room_.wait(lock, [&] { return held_ == 0 || bytes <= limit_ - std::min(held_, limit_); });
    held_ += bytes;
  }

  void give_back(std::uint64_t bytes) {
    {
      std::lock_guard lock(lock_);
      held_ -= bytes;
    }
    room_.notify_all();
  }

  // Bytes held for the life of one of these, given back however the work ends (a stop included), so that no
  // other worker waits for them forever.
  class Taken {
   public:
    Taken(BytesInFlight& from, std::uint64_t bytes) : from_(from), bytes_(bytes) { from_.take(bytes_); }
    ~Taken() { from_.give_back(bytes_); }
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

   private:
    BytesInFlight& from_;
    std::uint64_t bytes_;
  };

 private:
  std::uint64_t limit_;
  std::uint64_t held_ = 0;
  std::mutex lock_;
  std::condition_variable room_;
};

// A group of images: consecutive names, and the bytes reading them holds.
struct ImageGroup {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint64_t bytes = 0;
};

// The names cut, in order, into groups of sixteen, each cut short where its bytes would pass `limit`; a
// group holds one image at least.
std::vector<ImageGroup> cut_into_groups(const Reader& reader, const std::vector<std::string>& names,
                                        std::uint64_t limit) {
  std::vector<ImageGroup> groups;
  for (std::size_t at = 0; at < names.size(); ++at) {
    const std::uint64_t cost = reader.image_cost(names[at]);
    if (groups.empty() || groups.back().end - groups.back().first == Reader::images_per_group ||
        cost > limit - std::min(groups.back().bytes, limit)) {
      groups.push_back({at, at, 0});
    }
    groups.back().end = at + 1;
    groups.back().bytes += cost;
  }
  return groups;
}

// What the workers of one image import share. Once the target refused a group, an allocation failed or
// the import was cancelled, the groups left are passed over.
struct ImageWork {
  const std::vector<std::string>& names;
  std::vector<ImageGroup> groups;
  BytesInFlight in_flight;
  std::atomic<std::size_t> next_group{0};
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> refused{false};
  std::atomic<bool> out_of_memory{false};
  std::mutex imported_lock;
  ImagesImported imported;
};

// Reads one group of images and hands those that read to the target; false when the target refused it.
bool import_group(const Reader& reader, ArchiveImportTarget& target, ImageWork& work,
                  const ImageGroup& group) {
  const std::size_t first = group.first;
  const std::size_t end = group.end;
  std::vector<ArchiveImage> read;
  std::vector<std::string> read_names;
  std::vector<std::string> unreadable;
  for (std::size_t at = first; at < end; ++at) {
    if (auto bytes = reader.read_image(work.names[at])) {
      read.push_back({work.names[at], std::move(*bytes)});
      read_names.push_back(work.names[at]);
    } else {
      unreadable.push_back(work.names[at]);
    }
  }
  ArchiveImagesWritten answer = read.empty() ? ArchiveImagesWritten{} : target.write_images(std::move(read));
  if (!answer.written) return false;
  {
    std::lock_guard lock(work.imported_lock);
    std::vector<std::string>& damaged = work.imported.damaged;
    damaged.insert(damaged.end(), unreadable.begin(), unreadable.end());
    damaged.insert(damaged.end(), answer.undecodable.begin(), answer.undecodable.end());
    work.imported.written.insert(work.imported.written.end(), read_names.begin(), read_names.end());
  }
  const std::uint64_t now_done = work.done += end - first;
  target.progress(now_done, work.names.size());
  return true;
}

// One group under the bound of bytes in flight; an allocation that fails is told, not thrown. A group the
// target did not write because the import was stopped meanwhile is a stop, not a refusal.
void import_bounded_group(const Reader& reader, ArchiveImportTarget& target, ImageWork& work,
                          const ImageGroup& group) {
  const BytesInFlight::Taken taken(work.in_flight, group.bytes);
  try {
    if (!import_group(reader, target, work, group))
      (target.is_cancelled() ? work.cancelled : work.refused) = true;
  } catch (const std::bad_alloc&) {
    work.out_of_memory = true;
  }
}

// One worker: takes the next group until none is left.
void import_groups(const Reader& reader, ArchiveImportTarget& target, ImageWork& work) {
  for (std::size_t group = work.next_group++; group < work.groups.size(); group = work.next_group++) {
    if (work.refused || work.out_of_memory) continue;
    if (target.is_cancelled()) {
      work.cancelled = true;
      continue;
    }
    import_bounded_group(reader, target, work, work.groups[group]);
  }
}

// The images, in groups of sixteen cut short by `bytes_in_flight`, on as many workers as there are groups
// and processors.
ArchiveResult<ImagesImported> import_images(const Reader& reader, ArchiveImportTarget& target,
                                            std::uint64_t bytes_in_flight) {
  const std::vector<std::string> names = reader.image_names();
  ImageWork work{names, cut_into_groups(reader, names, bytes_in_flight), BytesInFlight(bytes_in_flight)};
  target.progress(0, names.size());
  const std::size_t processors = foundation::processors();
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(work.groups.size(), processors));
  const auto run = [&] { import_groups(reader, target, work); };
  ThreadStops stops;
  {
    std::vector<std::jthread> threads;
    for (std::size_t n = 1; n < workers; ++n) threads.emplace_back([&] { stops.run(run); });
    run();
  }
  stops.raise();
  if (work.refused)
    return std::unexpected(ArchiveProblem::io("the disk refused to write the images of the archive"));
  if (work.out_of_memory) return std::unexpected(out_of_memory());
  if (work.cancelled) return problem(Kind::Cancelled);
  return std::move(work.imported);
}

struct PartsPut {
  std::int64_t cards = 0;
  bool any = false;
  // The cards of the parts whose bytes matched their digest but whose lines did not read.
  std::int64_t lost = 0;
};

// The lines of the part, read on a thread of their own, or when the system gives none, once asked.
std::future<ArchiveResult<model::lines::LineState>> read_ahead(const Reader& reader,
                                                               const ArchivePart& part) {
  const auto read = [&reader, &part] { return reader.lines(part); };
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

// The problem of an archive with damaged card parts, all of them counted; whatever else its parts' reading
// meets first.
ArchiveProblem every_damaged_card(const Reader& reader) {
  auto damaged = reader.damaged_parts();
  if (!damaged) return damaged.error();
  std::int64_t lost = 0;
  for (const ArchivePart& part : *damaged) lost += part.cards;
  return ArchiveProblem::damaged_cards(lost, reader.manifest().counts.cards);
}

// The lines, part by part, leaving out the damaged parts: those whose bytes were found unsound before, and,
// once the loss is accepted, those whose lines do not read. Without it, such a part ends the import with
// every damaged part counted, as the search before the images would have ended it.
ArchiveResult<PartsPut> put_parts(const Reader& reader, const std::vector<ArchivePart>& unsound,
                                  bool accepting_loss, ArchiveImportTarget& target) {
  std::vector<const ArchivePart*> sound;
  for (const ArchivePart& part : reader.manifest().parts) {
    const bool skipped = std::any_of(unsound.begin(), unsound.end(), [&](const ArchivePart& bad) {
      return platform_text::equal(bad.path, part.path);
    });
    if (!skipped) sound.push_back(&part);
  }
  PartsPut put;
  // Each part's lines are read while the part before is written; a failure, or a stop, drops the part read
  // ahead once its reading ends.
  std::future<ArchiveResult<model::lines::LineState>> next;
  if (!sound.empty()) next = read_ahead(reader, *sound.front());
  for (std::size_t at = 0; at < sound.size(); ++at) {
    const ArchivePart& part = *sound[at];
    if (target.is_cancelled()) return problem(Kind::Cancelled);
    auto state = next.get();
    if (at + 1 < sound.size()) next = read_ahead(reader, *sound[at + 1]);
    if (!state) {
      if (state.error().kind == Kind::NewerVersion) return std::unexpected(state.error());
      if (part.kind == ArchivePartKind::Structure) return problem(Kind::DamagedStructure);
      if (!accepting_loss) return std::unexpected(every_damaged_card(reader));
      put.lost += part.cards;
      continue;
    }
    if (auto stored = target.put_part(*state); !stored) return std::unexpected(stored.error());
    put.cards += part.cards;
    put.any = true;
  }
  return put;
}

// The cards the base holds, once its counts agree with the parts put and, when none was left out, with
// the manifest's counts.
ArchiveResult<std::int64_t> checked_cards(ArchiveImportTarget& target, const manifest::Manifest& manifest,
                                          const PartsPut& put, bool whole) {
  auto counts = target.line_counts();
  if (!counts) return std::unexpected(counts.error());
  const std::int64_t base_cards = count_in(*counts, "cards");
  if (put.any && base_cards != put.cards) return problem(Kind::WrongCounts);
  if (whole &&
      (base_cards != manifest.counts.cards || count_in(*counts, "values") != manifest.counts.values ||
       count_in(*counts, "items") != manifest.counts.items ||
       count_in(*counts, "listMembers") != manifest.counts.list_members)) {
    return problem(Kind::WrongCounts);
  }
  return base_cards;
}

// The images written whole: those written that are not damaged. Sorts the damaged names.
std::int64_t whole_images(const std::vector<std::string>& written, std::vector<std::string>& damaged) {
  const auto before = [](const std::string& a, const std::string& b) {
    return platform_text::compare(a, b) < 0;
  };
  std::sort(damaged.begin(), damaged.end(), before);
  std::int64_t images = 0;
  for (const std::string& name : written) {
    if (!std::binary_search(damaged.begin(), damaged.end(), name, before)) ++images;
  }
  return images;
}

}  // namespace

ArchiveResult<ArchiveImportReport> Reader::import_into(ArchiveImportTarget& target, bool accepting_loss,
                                                       std::uint64_t image_bytes_in_flight) const {
  return within_memory([&] { return import_whole(target, accepting_loss, image_bytes_in_flight); });
}

ArchiveResult<ArchiveImportReport> Reader::import_whole(ArchiveImportTarget& target, bool accepting_loss,
                                                        std::uint64_t image_bytes_in_flight) const {
  // The parts' bytes held to their digests before anything is written; their lines are read once, as they
  // are put.
  auto unsound = failing_parts([&target] { return target.is_cancelled(); }, false);
  if (!unsound) return std::unexpected(unsound.error());
  if (!unsound->empty() && !accepting_loss) return std::unexpected(every_damaged_card(*this));
  std::int64_t lost = 0;
  for (const ArchivePart& part : *unsound) lost += part.cards;
  auto images = import_images(*this, target, image_bytes_in_flight);
  if (!images) return std::unexpected(std::move(images.error()));
  auto put = put_parts(*this, *unsound, accepting_loss, target);
  if (!put) return std::unexpected(std::move(put.error()));
  lost += put->lost;
  auto cards = checked_cards(target, manifest_, *put, lost == 0 && unsound->empty());
  if (!cards) return std::unexpected(std::move(cards.error()));

  ArchiveImportReport report;
  report.cards = *cards;
  report.images = whole_images(images->written, images->damaged);
  report.damaged_images = std::move(images->damaged);
  report.images_missing = manifest_.images_missing;
  report.lost_cards = lost;
  return report;
}

}  // namespace quillex::archive::reader

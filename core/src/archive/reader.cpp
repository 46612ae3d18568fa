#include "archive/reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "archive/format.hpp"
#include "archive/in_order.hpp"
#include "archive/lines.hpp"
#include "foundation/disk.hpp"
#include "foundation/fatal.hpp"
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

// `check` of every item, a few at a time on other threads; the first failure in the items' order.
template <class Item, class Check>
ArchiveResult<void> first_failure(const std::vector<Item>& items, const Check& check) {
  InOrder<ArchiveResult<void>> checking;
  for (const Item& item : items) {
    if (checking.full()) {
      if (auto checked = checking.take(); !checked) return checked;
    }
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

ArchiveResult<model::lines::LineState> Reader::lines(const ArchivePart& part) const {
  auto bytes = read_entry(part.path, part_limit);
  if (!bytes) return std::unexpected(bytes.error());
  if (images::name_of(*bytes) != part.sha256) return problem(Kind::Damaged);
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

ArchiveResult<void> Reader::verify_whole() const {
  const auto part_reads = [this](const ArchivePart& part) -> ArchiveResult<void> {
    if (auto state = lines(part); !state) return std::unexpected(state.error());
    return {};
  };
  if (auto read = first_failure(manifest_.parts, part_reads); !read) return read;
  const std::vector<std::string> names = image_names();
  if (static_cast<std::int64_t>(names.size()) != manifest_.counts.images) return problem(Kind::Damaged);
  return first_failure(names, [this](const std::string& name) -> ArchiveResult<void> {
    if (auto bytes = read_image(name); !bytes) return std::unexpected(bytes.error());
    return {};
  });
}

ArchiveResult<std::vector<ArchivePart>> Reader::damaged_parts() const {
  std::vector<ArchivePart> damaged;
  for (const ArchivePart& part : manifest_.parts) {
    auto read = lines(part);
    if (read) continue;
    if (read.error().kind == Kind::NewerVersion) return std::unexpected(read.error());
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

// What the workers of one image import share. Once the target refused a group or the import was
// cancelled, the groups left are passed over.
struct ImageWork {
  const std::vector<std::string>& names;
  std::size_t groups = 0;
  std::atomic<std::size_t> next_group{0};
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> refused{false};
  std::mutex imported_lock;
  ImagesImported imported;
};

// Reads one group of images and hands those that read to the target; false when the target refused it.
bool import_group(const Reader& reader, ArchiveImportTarget& target, ImageWork& work, std::size_t group) {
  const std::size_t first = group * Reader::images_per_group;
  const std::size_t end = std::min(work.names.size(), first + Reader::images_per_group);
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

// One worker: takes the next group until none is left.
void import_groups(const Reader& reader, ArchiveImportTarget& target, ImageWork& work) {
  for (std::size_t group = work.next_group++; group < work.groups; group = work.next_group++) {
    if (work.refused) continue;
    if (target.is_cancelled()) {
      work.cancelled = true;
      continue;
    }
    if (!import_group(reader, target, work, group)) work.refused = true;
  }
}

// The images, in groups of sixteen, on as many workers as there are groups and processors.
ArchiveResult<ImagesImported> import_images(const Reader& reader, ArchiveImportTarget& target) {
  const std::vector<std::string> names = reader.image_names();
  ImageWork work{names, (names.size() + Reader::images_per_group - 1) / Reader::images_per_group};
  target.progress(0, names.size());
  const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(work.groups, processors));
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
  if (work.cancelled) return problem(Kind::Cancelled);
  return std::move(work.imported);
}

struct PartsPut {
  std::int64_t cards = 0;
  bool any = false;
};

// The lines, part by part, leaving out the damaged parts.
ArchiveResult<PartsPut> put_parts(const Reader& reader, const std::vector<ArchivePart>& damaged,
                                  ArchiveImportTarget& target) {
  PartsPut put;
  for (const ArchivePart& part : reader.manifest().parts) {
    const bool skipped = std::any_of(damaged.begin(), damaged.end(), [&](const ArchivePart& bad) {
      return platform_text::equal(bad.path, part.path);
    });
    if (skipped) continue;
    if (target.is_cancelled()) return problem(Kind::Cancelled);
    auto state = reader.lines(part);
    if (!state) return std::unexpected(state.error());
    if (auto stored = target.put_lines(state->canonical()); !stored) return std::unexpected(stored.error());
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

ArchiveResult<ArchiveImportReport> Reader::import_into(ArchiveImportTarget& target,
                                                       bool accepting_loss) const {
  auto damaged = damaged_parts();
  if (!damaged) return std::unexpected(damaged.error());
  std::int64_t lost = 0;
  for (const ArchivePart& part : *damaged) lost += part.cards;
  if (!damaged->empty() && !accepting_loss) {
    return std::unexpected(ArchiveProblem::damaged_cards(lost, manifest_.counts.cards));
  }
  auto images = import_images(*this, target);
  if (!images) return std::unexpected(std::move(images.error()));
  auto put = put_parts(*this, *damaged, target);
  if (!put) return std::unexpected(std::move(put.error()));
  auto cards = checked_cards(target, manifest_, *put, damaged->empty());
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

// The archive and CSV bridge: the core's calls through the bindings, its two callback interfaces served by
// the application, and its problems turned into the application's errors.
#include "QuillexCore/store/collection_archive.hpp"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "QuillexCore/services/codec_service.hpp"

namespace quillex::core_services {
namespace {

namespace fs = std::filesystem;

// Gives the text that `what()` returns for an `ArchiveProblem`. The switch has no default, so a
// compiler that warns of unhandled enumerators points here when one is added; the last return
// answers a value outside the enumeration.
const char* archive_problem_text(ArchiveProblem::Kind kind) {
  switch (kind) {
    case ArchiveProblem::Kind::damaged_cards:
      return "damaged cards";
    case ArchiveProblem::Kind::not_an_archive:
      return "not an archive";
    case ArchiveProblem::Kind::incomplete:
      return "incomplete";
    case ArchiveProblem::Kind::newer_version:
      return "newer version";
    case ArchiveProblem::Kind::damaged_structure:
      return "damaged structure";
    case ArchiveProblem::Kind::in_use:
      return "in use";
    case ArchiveProblem::Kind::wrong_counts:
      return "wrong counts";
    case ArchiveProblem::Kind::too_large_for_file_system:
      return "too large for the file system";
    case ArchiveProblem::Kind::no_room:
      return "no room";
    case ArchiveProblem::Kind::not_renamed:
      return "not renamed";
    case ArchiveProblem::Kind::cancelled:
      return "cancelled";
  }
  return "archive problem";
}

// Throws the application's error for the alternative the variant holds. `DamagedCards` alone
// passes counts on: 3 lost of 120 gives `lost` 3 and `total` 120. `Damaged` and `TooLarge` become
// a `SourceError`. The final else takes whatever alternative remains, which must have a `message`
// or this does not compile.
[[noreturn]] void throw_mapped(const bridge::ArchiveProblem& problem) {
  using P = bridge::ArchiveProblem;
  using K = ArchiveProblem::Kind;
  std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, P::DamagedCards>)
          throw ArchiveProblem(K::damaged_cards, value.lost, value.total);
        else if constexpr (std::is_same_v<T, P::NotAnArchive>)
          throw ArchiveProblem(K::not_an_archive);
        else if constexpr (std::is_same_v<T, P::Incomplete>)
          throw ArchiveProblem(K::incomplete);
        else if constexpr (std::is_same_v<T, P::NewerVersion>)
          throw ArchiveProblem(K::newer_version);
        else if constexpr (std::is_same_v<T, P::DamagedStructure>)
          throw ArchiveProblem(K::damaged_structure);
        else if constexpr (std::is_same_v<T, P::WrongCounts>)
          throw ArchiveProblem(K::wrong_counts);
        else if constexpr (std::is_same_v<T, P::TooLargeForFileSystem>)
          throw ArchiveProblem(K::too_large_for_file_system);
        else if constexpr (std::is_same_v<T, P::NoRoom>)
          throw ArchiveProblem(K::no_room);
        else if constexpr (std::is_same_v<T, P::NotRenamed>)
          throw ArchiveProblem(K::not_renamed);
        else if constexpr (std::is_same_v<T, P::Cancelled>)
          throw ArchiveProblem(K::cancelled);
        else if constexpr (std::is_same_v<T, P::Damaged>)
          throw SourceError(SourceError::Kind::damaged);
        else if constexpr (std::is_same_v<T, P::TooLarge>)
          throw SourceError(SourceError::Kind::too_large);
        else
          throw ArchiveIoError(value.message);
      },
      problem.value);
  // Each branch of the visitor throws, so control does not get here; the line keeps the promise of
  // `[[noreturn]]`, which the compiler cannot see through `std::visit`.
  throw ArchiveIoError("unknown archive problem");
}

// An import problem is a case and a message, so a switch does the choosing. The message goes on
// only in `SourceRefusal` and `ArchiveIoError`; the other errors are told by their kind. `Io`
// leaves the switch to share the last throw with a case not named in it.
[[noreturn]] void throw_mapped(const bridge::ImportProblem& problem) {
  using C = bridge::ImportProblem::Case;
  using K = ArchiveProblem::Kind;
  switch (problem.kind) {
    case C::NotAnArchive:
      throw ArchiveProblem(K::not_an_archive);
    case C::Incomplete:
      throw ArchiveProblem(K::incomplete);
    case C::DamagedStructure:
      throw ArchiveProblem(K::damaged_structure);
    case C::InUse:
      throw ArchiveProblem(K::in_use);
    case C::Damaged:
      throw SourceError(SourceError::Kind::damaged);
    case C::TooLarge:
      throw SourceError(SourceError::Kind::too_large);
    case C::TooManyColumns:
      throw SourceRefusal(problem.message);
    case C::Io:
      break;
  }
  throw ArchiveIoError(problem.message);
}

// The first error the callbacks met, kept under a lock: it wins over the core's general problem.
class FirstFailure {
 public:
  // Later errors are dropped, and nothing clears the first, so an import that has failed once
  // stays stopped through `isCancelled`.
  void keep(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }
  // Gives a copy of the pointer, null while nothing has failed, so that the caller can rethrow it
  // after the lock is released.
  std::exception_ptr held() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  mutable std::mutex mutex_;
  std::exception_ptr error_;
};

// Serves the core's callbacks during an import. An error of the store or the folder is kept in
// `failure`, which makes `isCancelled` true and which `write_into` throws once the core has
// returned. The store and the folder are held by reference, so they must outlive every copy of the
// shared pointer to this target.
class ArchiveImportInto final : public bridge::ArchiveImportTarget {
 public:
  ArchiveImportInto(CollectionStore& store, const ImageFolder& folder, ArchiveReport report,
                    ArchiveStopped stopped, std::shared_ptr<bridge::ImageCodec> codec)
      : store_(store),
        folder_(folder),
        report_(std::move(report)),
        stopped_(std::move(stopped)),
        codec_(std::move(codec)) {}

  // The bytes stay the large size as they are; the thumbnail is made here, and an image no decoder reads
  // is written large only and named among the undecodable. A decode of a large picture takes a second:
  // the stop is asked before each, and a group stopped is not written.
  bridge::ArchiveImagesWritten writeImages(const std::vector<bridge::ArchiveImage>& images) override {
    // `written` turns true only after the folder has taken the whole group, so a stop and a failed
    // write both answer false.
    bridge::ArchiveImagesWritten answer{{}, false};
    // Three images of which one cannot be decoded give five files here, three large and two
    // thumbnails, and one name in `undecodable`.
    std::vector<ImageFolder::WholeImage> files;
    for (const bridge::ArchiveImage& image : images) {
      if (isCancelled()) return answer;
      files.push_back(
          {std::string(image.data.begin(), image.data.end()), image.name, ImageFolder::Size::large});
      std::optional<bridge::Bytes> small;
      // A codec that throws counts as one that answers nothing: the picture loses its thumbnail,
      // and the import goes on.
      try {
        small = codec_->reduced(image.data, 256, 0.75);
      } catch (const std::exception&) {
      }
      if (small)
        files.push_back(
            {std::string(small->begin(), small->end()), image.name, ImageFolder::Size::thumbnail});
      else
        answer.undecodable.push_back(image.name);
    }
    try {
      folder_.write(files);
      answer.written = true;
    } catch (...) {
      // Unlike in `putLines` and `lineCounts`, the error is not thrown on: the core sees `written`
      // false, and `write_into` throws the kept error even when the core then returns normally.
      failure.keep(std::current_exception());
    }
    return answer;
  }
  void putLines(const std::string& lines) override {
    try {
      store_.base().putLines(lines);
    } catch (...) {
      // Kept as well as thrown: whatever the bindings make of the throw, `write_into` can still
      // throw the original with its own type.
      failure.keep(std::current_exception());
      throw;
    }
  }
  std::unordered_map<std::string, std::int64_t> lineCounts() override {
    try {
      const auto counts = store_.line_counts();
      return {counts.begin(), counts.end()};
    } catch (...) {
      failure.keep(std::current_exception());
      throw;
    }
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    if (report_) report_(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  }
  // A kept error reads as a stop, so the core can give up the next time it asks. Without a stop
  // function, only an error stops the import.
  bool isCancelled() override { return failure.held() || (stopped_ && stopped_()); }

  FirstFailure failure;

 private:
  CollectionStore& store_;
  const ImageFolder& folder_;
  ArchiveReport report_;
  ArchiveStopped stopped_;
  std::shared_ptr<bridge::ImageCodec> codec_;
};

// The file system type of the mount that holds the path, as the system's mount table names it.
std::optional<std::string> file_system_of(const std::string& folder) {
  // If the table cannot be opened, the loop does not run and the answer is nothing.
  std::ifstream mounts("/proc/self/mounts");
  std::error_code unknown;
  // The table names mount points by their real paths, so links and dots are resolved first; the
  // last parts of the path need not exist yet.
  const std::string path = fs::weakly_canonical(folder, unknown).string();
  std::string device, point, type, rest;
  std::optional<std::string> found;
  std::size_t longest = 0;
  while (mounts >> device >> point >> type && std::getline(mounts, rest)) {
    // The character after the mount point must be a slash: `/mnt/usb` holds `/mnt/usb/out` but not
    // `/mnt/usb2`. The root is tested apart, because its one slash is already used up and `/home`
    // has no other after it.
    const bool holds = path == point || point == "/" ||
                       (path.starts_with(point) && path.size() > point.size() && path[point.size()] == '/');
    // The deepest mount wins: for `/mnt/usb/out`, `/mnt/usb` with length 8 beats `/` with length
    // 1. At equal length the later line wins, as a mount laid over another at the same point is
    // listed after it.
    if (holds && point.size() >= longest) {
      longest = point.size();
      found = type;
    }
  }
  return found;
}

// Serves the core when it reads the collection out, for an archive, a CSV folder or the search for
// lacking images. It keeps no error of its own, so `mapping_problems` around the core's call is
// what turns problems into the application's. The folder is held by reference and must outlive
// this object.
class ArchiveWriteFrom final : public bridge::ArchiveWriteSource {
 public:
  ArchiveWriteFrom(const ImageFolder& folder, ArchiveReport report, ArchiveStopped stopped)
      : folder_(folder), report_(std::move(report)), stopped_(std::move(stopped)) {}

  std::string largeImagePath(const std::string& name) override {
    return folder_.path(name, ImageFolder::Size::large);
  }
  bridge::ArchiveVolume volume(const std::string& folder) override {
    bridge::ArchiveVolume volume{file_system_of(folder), std::nullopt};
    struct statvfs room {};
    // `f_bavail` counts the blocks open to an ordinary user, in units of `f_frsize`: 2,000,000
    // blocks of 4096 bytes are 8,192,000,000 bytes, more than 32 bits hold, hence the widening
    // before the product. When the call fails, the room stays unknown rather than zero.
    if (statvfs(folder.c_str(), &room) == 0)
      volume.available =
          static_cast<std::uint64_t>(room.f_bavail) * static_cast<std::uint64_t>(room.f_frsize);
    return volume;
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    if (report_) report_(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
  }
  bool isCancelled() override { return stopped_ && stopped_(); }

 private:
  const ImageFolder& folder_;
  ArchiveReport report_;
  ArchiveStopped stopped_;
};

// Returns what the work returns. An error that is not one of the two bridge problems, such as an
// `ArchiveProblem` thrown by `ArchiveManifest::of` within the work, passes through unchanged.
template <class Work>
auto mapping_problems(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    rethrow_as_application_error(std::current_exception());
  }
}

}  // namespace

ArchiveProblem::ArchiveProblem(Kind kind, std::int64_t lost, std::int64_t total)
    : std::runtime_error(archive_problem_text(kind)), kind(kind), lost(lost), total(total) {}

SourceError::SourceError(Kind kind)
    : std::runtime_error(kind == Kind::damaged ? "damaged file" : "file too large"), kind(kind) {}

// Needs a real exception, as rethrowing a null pointer is undefined. It always leaves by a throw:
// a bridge problem as its mapped error, anything else as it came. An error thrown within one
// handler is not caught by the other.
void rethrow_as_application_error(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const bridge::ArchiveProblem& problem) {
    throw_mapped(problem);
  } catch (const bridge::ImportProblem& problem) {
    throw_mapped(problem);
  }
}

// A name that is missing or is not text gives an empty string.
std::string ArchiveManifest::name() const {
  const JSONValue* name = collection.find("name");
  return name && name->as_string() ? *name->as_string() : std::string();
}

// The core hands the collection over as JSON text; when that is not an object, the archive counts
// as incomplete.
ArchiveManifest ArchiveManifest::of(const bridge::ArchiveManifest& core) {
  const JSONValue collection = JSONValue::read(core.collection);
  if (!collection.as_object()) throw ArchiveProblem(ArchiveProblem::Kind::incomplete);
  return {core.version, core.exportedAt, core.platform,     core.appVersion, *collection.as_object(),
          core.counts,  core.parts,      core.imagesMissing};
}

namespace CollectionArchive {
namespace {
// The core is asked once, at first use, even when several threads come together. The references
// that `file_extension` and `uniform_type` return point into this static and stay valid while the
// program runs.
const bridge::ArchiveConstants& constants() {
  static const bridge::ArchiveConstants read = bridge::archiveConstants();
  return read;
}
}  // namespace
const std::string& file_extension() { return constants().extension; }
const std::string& uniform_type() { return constants().uniformType; }
std::int64_t current_version() { return constants().currentVersion; }
}  // namespace CollectionArchive

namespace ArchiveCore {

ArchiveManifest manifest_of(const std::string& path) {
  return mapping_problems([&] { return ArchiveManifest::of(bridge::ArchiveReader::open(path)->manifest()); });
}

bool may_open(const std::string& path) { return bridge::archiveMayOpen(path); }

// Runs `write` with a target over the store and the folder, and settles which error the caller
// sees: the first one a callback kept, else the core's own, mapped.
void write_into(CollectionStore& store, const ImageFolder& folder, ArchiveReport progress,
                ArchiveStopped stopped,
                const std::function<void(const std::shared_ptr<bridge::ArchiveImportTarget>&)>& write,
                std::shared_ptr<bridge::ImageCodec> codec) {
  if (!codec) codec = std::make_shared<CodecService>();
  auto target = std::make_shared<ArchiveImportInto>(store, folder, std::move(progress), std::move(stopped),
                                                    std::move(codec));
  try {
    write(target);
  } catch (...) {
    // The kept error is looked at first, because the core may report no more than a cancelled
    // import after `isCancelled` answered true for it.
    if (auto first = target->failure.held()) std::rethrow_exception(first);
    rethrow_as_application_error(std::current_exception());
  }
  // The core may also return normally after a failed image write, which it learns of only as
  // `written` false; without this line that failure would pass as success.
  if (auto first = target->failure.held()) std::rethrow_exception(first);
}

bridge::ArchiveImportReport import_into(const std::string& path, CollectionStore& store,
                                        const ImageFolder& folder, bool accepting_loss,
                                        ArchiveReport progress, ArchiveStopped stopped,
                                        std::shared_ptr<bridge::ImageCodec> codec) {
  bridge::ArchiveImportReport report;
  // The lambda fills `report` by reference, which holds because `write_into` calls it before
  // returning; when it throws, no report is returned.
  write_into(
      store, folder, std::move(progress), std::move(stopped),
      [&](const std::shared_ptr<bridge::ArchiveImportTarget>& target) {
        report = bridge::ArchiveReader::open(path)->importInto(store.base(), target, accepting_loss);
      },
      std::move(codec));
  return report;
}

std::vector<std::string> lacking_images(const CollectionStore& store, const ImageFolder& folder) {
  return mapping_problems([&] {
    // With neither a report nor a stop function, the source stays silent and never asks the core
    // to stop.
    return bridge::archiveLackingImages(store.path(),
                                        std::make_shared<ArchiveWriteFrom>(folder, nullptr, nullptr));
  });
}

ArchiveManifest write(const CollectionStore& store, const ImageFolder& folder, const WriteRequest& request,
                      ArchiveReport progress, ArchiveStopped stopped) {
  const bridge::ArchiveWriteRequest core{request.destination, JSONValue(request.collection).canonical(),
                                         store.path(),        request.platform,
                                         request.app_version, request.device_id,
                                         request.now,         std::nullopt};
  // The manifest returned is the one the core gives back for the archive it wrote, converted
  // within the mapping so that its problems are mapped too.
  return mapping_problems([&] {
    return ArchiveManifest::of(bridge::archiveWrite(
        core, std::make_shared<ArchiveWriteFrom>(folder, std::move(progress), std::move(stopped))));
  });
}

std::string file_name(const std::string& collection_name) {
  return bridge::archiveFileName(bridge::archiveNameOf(collection_name));
}

}  // namespace ArchiveCore

namespace CsvBridge {

const std::vector<bridge::CsvSeparator>& separators() {
  static const std::vector<bridge::CsvSeparator> offered = {
      bridge::CsvSeparator::semicolon, bridge::CsvSeparator::comma, bridge::CsvSeparator::tab};
  return offered;
}

std::string folder_name(const std::string& collection_name) { return bridge::csvFolderName(collection_name); }

std::string scratch_folder(const std::string& in_folder, const std::string& collection_name) {
  return bridge::csvScratchFolder(in_folder, collection_name);
}

bridge::CsvSeparator default_separator(const std::string& decimal_separator) {
  // An empty decimal separator is taken as a point before the core chooses.
  return bridge::csvDefaultSeparator(std::nullopt, decimal_separator.empty() ? "." : decimal_separator);
}

bridge::CsvWritten write(const CollectionStore& store, const ImageFolder& folder, const std::string& name,
                         const std::string& in_folder, bridge::CsvSeparator separator,
                         const std::string& language, ArchiveReport progress, ArchiveStopped stopped) {
  const bridge::CsvWriteRequest request{in_folder, name, store.path(), separator, language};
  // The CSV writer gets the same source as the archive writer, and so the same image paths, volume
  // figures, progress and stop.
  return mapping_problems([&] {
    return bridge::csvWrite(
        request, std::make_shared<ArchiveWriteFrom>(folder, std::move(progress), std::move(stopped)));
  });
}

}  // namespace CsvBridge

}  // namespace quillex::core_services

// The catalogue of import formats, the core's readers, and the run of an import into a new collection.
#include "QuillexCore/store/collection_import.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>
#include <utility>

#include "QuillexCore/values/json_value.hpp"
#include "foundation/processors.hpp"

namespace quillex::core_services {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts_of(const JSONValue* value) {
  std::vector<std::string> out;
  if (const auto* items = value ? value->as_array() : nullptr)
    for (const JSONValue& item : *items)
      if (const auto* text = item.as_string()) out.push_back(*text);
  return out;
}

[[noreturn]] void catalogue_invalid() { throw ArchiveIoError(ImportFormats::file_name); }

ImportFormat format_of_record(const JSONValue& record) {
  const JSONValue* id = record.find("id");
  const JSONValue* choose = record.find("choose");
  if (!record.as_object() || !id || !id->as_string() || !choose || !choose->as_object()) catalogue_invalid();
  ImportFormat format;
  format.id = *id->as_string();
  const JSONValue* name = record.find("name");
  format.is_the_app = name && name->as_string() && *name->as_string() == "app";
  if (const JSONValue* icon = record.find("icon"); icon && icon->as_string())
    format.icon = *icon->as_string();
  format.aliases = texts_of(record.find("aliases"));
  format.platforms = texts_of(record.find("platforms"));
  format.extensions = texts_of(choose->find("extensions"));
  const JSONValue* folders = choose->find("folders");
  format.folders = folders && folders->as_bool() && *folders->as_bool();
  if (const JSONValue* search = record.find("search"); search && search->as_object())
    for (const auto& [key, member] : *search->as_object())
      if (member.value.as_object()) format.searched_on.push_back(member.key);
  return format;
}

// The images stored, and what they left: entries mapped to stored names, images kept as files, labels unread.
struct StoredImages {
  std::unordered_map<std::uint64_t, std::string> names;
  std::vector<bridge::SourceFile> not_images;
  std::vector<std::string> unread;
};

// As many at once as the process has processors: more would only take turns on them.
std::size_t side_by_side(std::size_t count) { return std::min(count, foundation::processors()); }

// The images whose thumbnails wait until every image is named: the last ones, whose thumbnails are then
// made while the lines end (their last parts and the base's finish, on one processor) instead of holding
// back the last names. Each costs one more decoding, of its large size; a single processor has no idle one
// to fill, and puts off none.
std::size_t thumbnails_after_names(std::size_t count) { return foundation::processors() > 1 ? count / 8 : 0; }

// The large sizes held for the later thumbnails, at most this many bytes in all: past it, a thumbnail is
// made at once from the large size just prepared, so a collection of large covers holds no more memory.
constexpr std::size_t later_larges_at_most = 8u << 20;

// A thumbnail left for after the names: the image's name and its large size's bytes.
struct LaterThumbnail {
  std::string name;
  std::string large;
};

// Each image read, prepared and written by one task, as many side by side as there are processors, and its
// name given to the source at once, since the lines wait for it; the last images' thumbnails are made once
// every image is named. An image that does not read or decode costs that image only. The first failure to
// write ends the tasks and is rethrown.
StoredImages store_images(bridge::ImportSource& source, const std::vector<bridge::SourceImage>& images,
                          const ImageFolder& folder, const CollectionImport::Progress& progress,
                          const ArchiveStopped& stopped, const CollectionImport::Work& work) {
  // Progress is told every this many images.
  constexpr std::size_t told_every = 16;
  const auto total = static_cast<std::int64_t>(images.size());
  progress(ImportStep::images, 0, total);
  // Unset for an image that did not read; else its name, none when the bytes are no picture.
  std::vector<std::optional<std::optional<std::string>>> named(images.size());
  const std::size_t first_later = images.size() - thumbnails_after_names(images.size());
  std::vector<std::optional<LaterThumbnail>> later(images.size() - first_later);
  std::size_t later_held = 0;
  std::mutex lock;
  std::exception_ptr failed;
  std::atomic<bool> given_up = false;
  const auto fail = [&] {
    given_up = true;
    const std::lock_guard held(lock);
    if (!failed) failed = std::current_exception();
  };
  // Names whose files one task writes: two images of the same bytes are written once.
  std::unordered_set<std::string> claimed;
  std::size_t done = 0;
  // A large size the codec cannot read again costs its thumbnail only.
  const auto thumbnail_of = [](std::string_view large) -> std::optional<std::string> {
    try {
      return ImageFolder::thumbnail_of_large(large);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  const auto store = [&](std::size_t at) {
    if (given_up || stopped()) return;
    const bridge::SourceImage& image = images[at];
    const bool thumbnail_later = at >= first_later;
    try {
      std::optional<ImageFolder::Prepared> picture;
      try {
        const bridge::Bytes bytes = source.read(image.entry);
        const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        picture = thumbnail_later ? ImageFolder::prepared_large(data) : ImageFolder::prepared(data);
        named[at].emplace();
      } catch (const std::exception&) {
      }
      if (picture) {
        bool mine = false;
        {
          const std::lock_guard held(lock);
          mine = claimed.insert(picture->name).second;
        }
        if (thumbnail_later && mine && !folder.has(picture->name, ImageFolder::Size::thumbnail)) {
          const std::string& large = picture->images.front().data;
          bool holds = false;
          {
            const std::lock_guard held(lock);
            holds = later_held + large.size() <= later_larges_at_most;
            if (holds) later_held += large.size();
          }
          if (holds) {
            later[at - first_later] = LaterThumbnail{picture->name, large};
          } else if (auto thumbnail = thumbnail_of(large)) {
            picture->images.push_back({std::move(*thumbnail), picture->name, ImageFolder::Size::thumbnail});
          }
        }
        std::vector<ImageFolder::WholeImage> files;
        for (ImageFolder::WholeImage& file : picture->images)
          if (mine && !folder.has(file.name, file.size)) files.push_back(std::move(file));
        folder.write(files);
        source.imagesNamed({{image.entry, picture->name}}, {});
        *named[at] = std::move(picture->name);
      } else {
        source.imagesNamed({}, {image.entry});
      }
      const std::lock_guard held(lock);
      if (++done % told_every == 0 || done == images.size())
        progress(ImportStep::images, static_cast<std::int64_t>(done), total);
    } catch (...) {
      fail();
    }
  };
  const auto make_thumbnail = [&](std::size_t at) {
    if (given_up || stopped() || !later[at]) return;
    try {
      if (auto thumbnail = thumbnail_of(later[at]->large))
        folder.write(std::move(*thumbnail), later[at]->name, ImageFolder::Size::thumbnail);
      later[at].reset();
    } catch (...) {
      fail();
    }
  };
  const auto each = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
    if (work.parallel)
      work.parallel(count, side_by_side(count), task);
    else
      for (std::size_t at = 0; at < count; ++at) task(at);
  };
  each(images.size(), store);
  each(later.size(), make_thumbnail);
  if (failed) std::rethrow_exception(failed);
  if (stopped()) throw ArchiveProblem(ArchiveProblem::Kind::cancelled);
  StoredImages stored;
  for (std::size_t at = 0; at < images.size(); ++at) {
    const bridge::SourceImage& image = images[at];
    if (named[at] && *named[at])
      stored.names[image.entry] = std::move(**named[at]);
    else if (named[at] && image.asFile)
      stored.not_images.push_back(*image.asFile);
    else
      stored.unread.push_back(image.label);
  }
  return stored;
}

// `lines` on the calling thread while `images` are stored on a thread of their own and the work's: the
// lines' parts wait for the names of their images, so the base is written on one processor while the
// images take the others. The lines keep the calling thread, whose heap the import has warmed: on a new
// thread their parts would take fresh pages of the system (a CSV file of many choices rose 1 to 1.5 MB
// higher). The first failure of either ends the other (the lines see it as a stop) and is rethrown once
// both have ended. Without images there is nothing to wait for: no thread.
StoredImages store_images_beside_lines(bool any_images,
                                       const std::function<StoredImages(const ArchiveStopped&)>& images,
                                       const std::function<void(const ArchiveStopped&)>& lines,
                                       const ArchiveStopped& stopped) {
  if (!any_images) {
    StoredImages stored = images(stopped);
    lines(stopped);
    return stored;
  }
  std::mutex lock;
  std::exception_ptr failed;
  std::atomic<bool> given_up = false;
  const auto fail = [&] {
    const std::lock_guard held(lock);
    if (!failed) failed = std::current_exception();
    given_up = true;
  };
  const ArchiveStopped either = [&] { return given_up || stopped(); };
  StoredImages stored;
  {
    std::jthread writer([&] {
      try {
        stored = images(either);
      } catch (...) {
        fail();
      }
    });
    try {
      lines(either);
    } catch (...) {
      fail();
    }
  }
  if (failed) std::rethrow_exception(failed);
  return stored;
}

bool is_import_https_address(const std::string& address) {
  constexpr std::string_view scheme = "https://";
  return address.size() > scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), address.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void fetch_import_download(const bridge::SourceDownload& download, boundary::WebTransport& web) {
  if (!is_import_https_address(download.address)) return;
  const auto answer = web.send({"GET", download.address, {}, {}, CollectionImport::download_seconds});
  if (!answer || answer->status != 200) return;
  const fs::path target(download.target);
  const fs::path beside = target.string() + ".partial";
  std::error_code failed;
  fs::create_directories(target.parent_path(), failed);
  {
    std::ofstream out(beside, std::ios::binary | std::ios::trunc);
    out.write(answer->body.data(), static_cast<std::streamsize>(answer->body.size()));
    if (!out.flush()) {
      out.close();
      fs::remove(beside, failed);
      return;
    }
  }
  fs::rename(beside, target, failed);
  if (failed) fs::remove(beside, failed);
}

// A name made unique among those taken, compared in lower case: "name (2).ext" and on.
std::string unique_name(const std::string& cleaned, std::set<std::string>& taken) {
  const auto lowered = [](std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  const fs::path path(cleaned);
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  std::string name = cleaned;
  for (int number = 2; taken.contains(lowered(name)); ++number)
    name = stem + " (" + std::to_string(number) + ")" + extension;
  taken.insert(lowered(name));
  return name;
}

// Files kept beside the cards, one folder per family and per card; a file the source cannot give costs
// that file only.
std::int64_t keep_files(bridge::ImportSource& source, const std::vector<bridge::SourceFile>& files,
                        const fs::path& target, const CollectionImport::Progress& progress,
                        const ArchiveStopped& stopped, std::vector<std::string>& unread) {
  const auto total = static_cast<std::int64_t>(files.size());
  progress(ImportStep::files, 0, total);
  std::map<fs::path, std::set<std::string>> taken;
  std::int64_t kept = 0;
  std::int64_t done = 0;
  for (const bridge::SourceFile& file : files) {
    if (stopped()) throw ArchiveProblem(ArchiveProblem::Kind::cancelled);
    const fs::path folder =
        target / bridge::archiveNameOf(file.family) / bridge::archiveNameOf(file.cardLabel);
    fs::create_directories(folder);
    const std::string name = unique_name(bridge::archiveNameOf(file.name), taken[folder]);
    try {
      source.copy(file.entry, (folder / name).string());
      ++kept;
    } catch (...) {
      try {
        rethrow_as_application_error(std::current_exception());
      } catch (const SourceError&) {
        unread.push_back(file.label);
      }
    }
    progress(ImportStep::files, ++done, total);
  }
  return kept;
}

}  // namespace

namespace ImportFormats {

std::vector<ImportFormat> shipped(const std::string& resources, const std::string& platform) {
  std::ifstream in(fs::path(resources) / file_name, std::ios::binary);
  if (!in) throw ArchiveIoError(std::string("cannot read ") + file_name);
  std::ostringstream text;
  text << in.rdbuf();
  const JSONValue catalogue = JSONValue::read(text.str());
  const JSONValue* formats = catalogue.find("formats");
  if (!formats || !formats->as_array()) catalogue_invalid();
  std::vector<ImportFormat> offered;
  for (const JSONValue& record : *formats->as_array()) {
    ImportFormat format = format_of_record(record);
    if (std::ranges::find(format.platforms, platform) != format.platforms.end())
      offered.push_back(std::move(format));
  }
  return offered;
}

}  // namespace ImportFormats

namespace {
class ImageNamesOfTheSystem final : public bridge::ImportPlatform {
 public:
  bool mayBeAnImage(const std::string& file_name) override {
    return ReadableImageFormats::system().accepts(file_name);
  }
};
}  // namespace

const std::vector<ImportReader>& ImportReader::all() {
  static const std::vector<ImportReader> readers = {{ImportFormats::quillex4},
                                                    {ImportFormats::quillex1},
                                                    {ImportFormats::delicious_library3},
                                                    {ImportFormats::csv}};
  return readers;
}

std::optional<ImportReader> ImportReader::of(const std::string& format) {
  for (const ImportReader& reader : all())
    if (reader.format == format) return reader;
  return std::nullopt;
}

bool ImportReader::recognizes(const std::string& path) const {
  return bridge::importRecognizes(format, path);
}

bool ImportReader::may_open(const std::string& path) const { return bridge::importMayOpen(format, path); }

std::shared_ptr<bridge::ImportSource> ImportReader::open(const std::string& path,
                                                         const std::string& resources,
                                                         const std::string& language) const {
  try {
    return bridge::ImportSource::open(format, path, (fs::path(resources) / labels_file).string(), language,
                                      std::make_shared<ImageNamesOfTheSystem>());
  } catch (...) {
    rethrow_as_application_error(std::current_exception());
  }
}

ArchiveManifest preview_of(bridge::ImportSource& source) {
  bridge::SourcePreview preview;
  try {
    preview = source.preview();
  } catch (...) {
    rethrow_as_application_error(std::current_exception());
  }
  ArchiveManifest manifest;
  manifest.version = CollectionArchive::current_version();
  manifest.exported_at = preview.exportedAt;
  manifest.platform = preview.platform;
  manifest.collection.set("name", preview.name);
  manifest.counts.cards = static_cast<std::int64_t>(preview.cards);
  manifest.counts.trashedCards = static_cast<std::int64_t>(preview.trashedCards);
  manifest.counts.images = static_cast<std::int64_t>(preview.images);
  return manifest;
}

namespace CollectionImport {

std::string other_files(const std::string& staging) { return (fs::path(staging) / "files").string(); }

void download_images(const std::vector<bridge::SourceDownload>& downloads, const Work& work,
                     const ArchiveStopped& stopped) {
  if (!work.web || downloads.empty()) return;
  const auto each = [&](std::size_t at) {
    if (!stopped()) fetch_import_download(downloads[at], *work.web);
  };
  if (work.parallel)
    work.parallel(downloads.size(), downloads_at_once, each);
  else
    for (std::size_t at = 0; at < downloads.size(); ++at) each(at);
}

ImportReport run(bridge::ImportSource& source, CollectionStore& store, const ImageFolder& folder,
                 const std::string& staging, const std::string& at, const std::string& by, Progress progress,
                 ArchiveStopped stopped, const Work& work) {
  const fs::path scratch = fs::path(staging) / "source";
  fs::create_directories(scratch);
  struct RemovesScratch {
    fs::path folder;
    ~RemovesScratch() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removes{scratch};
  try {
    const bridge::SourceContents contents = source.contents(scratch.string(), at, by);
    download_images(source.downloads(), work, stopped);
    if (stopped()) throw ArchiveProblem(ArchiveProblem::Kind::cancelled);
    // Part after part, each in a transaction of its own, written by the core into the base as the names
    // of the images they cite come: the lines are never held whole, nor do they cross to this side. Their
    // counts are checked and the base finished.
    std::int64_t cards = 0;
    const auto lines = [&](const ArchiveStopped& lines_stopped) {
      std::unordered_map<std::string, std::int64_t> put;
      ArchiveCore::write_into(store, folder, nullptr, lines_stopped,
                              [&](const std::shared_ptr<bridge::ArchiveImportTarget>& target) {
                                put = source.putLines(at, by, store.base(), target);
                              });
      if (lines_stopped()) throw ArchiveProblem(ArchiveProblem::Kind::cancelled);
      const auto counts = store.line_counts();
      for (const char* table : {"cards", "values", "items", "listMembers"}) {
        const auto held = counts.find(table);
        const auto written = put.find(table);
        if ((held == counts.end() ? 0 : held->second) != (written == put.end() ? 0 : written->second))
          throw ArchiveProblem(ArchiveProblem::Kind::wrong_counts);
      }
      const auto held_cards = counts.find("cards");
      cards = held_cards == counts.end() ? 0 : held_cards->second;
      store.finish();
    };
    const StoredImages stored = store_images_beside_lines(
        !contents.images.empty(),
        [&](const ArchiveStopped& images_stopped) {
          StoredImages stored = store_images(source, contents.images, folder, progress, images_stopped, work);
          // Flushed while the lines end, rather than after them.
          folder.make_durable();
          return stored;
        },
        lines, stopped);
    std::vector<std::string> unread = contents.unread;
    unread.insert(unread.end(), stored.unread.begin(), stored.unread.end());
    std::vector<bridge::SourceFile> files = contents.files;
    files.insert(files.end(), stored.not_images.begin(), stored.not_images.end());
    const std::int64_t kept = keep_files(source, files, other_files(staging), progress, stopped, unread);
    if (stopped()) throw ArchiveProblem(ArchiveProblem::Kind::cancelled);
    std::set<std::string> distinct;
    for (const auto& [entry, name] : stored.names) distinct.insert(name);
    std::ranges::sort(unread);
    return {cards, static_cast<std::int64_t>(distinct.size()), kept, std::move(unread)};
  } catch (const bridge::ImportProblem&) {
    rethrow_as_application_error(std::current_exception());
  }
}

std::string other_files_place(const std::string& parent, const std::string& name) {
  fs::create_directories(parent);
  const std::string cleaned = bridge::archiveNameOf(name);
  fs::path target = fs::path(parent) / cleaned;
  for (int number = 2; fs::exists(target); ++number)
    target = fs::path(parent) / (cleaned + " (" + std::to_string(number) + ")");
  return target.string();
}

bool keep_other_files(const std::string& from, const std::string& place) {
  std::error_code failed;
  fs::rename(from, place, failed);
  if (!failed) return true;
  if (failed != std::errc::cross_device_link) return false;
  const std::string scratch = place + ".partial";
  fs::remove_all(scratch, failed);
  fs::copy(from, scratch, fs::copy_options::recursive, failed);
  if (!failed) fs::rename(scratch, place, failed);
  std::error_code ignored;
  if (failed) {
    fs::remove_all(scratch, ignored);
    return false;
  }
  fs::remove_all(from, ignored);
  return true;
}

}  // namespace CollectionImport

}  // namespace quillex::core_services

#pragma once

// An opened import source and the three questions a search asks of a path. Formats are named by a
// lower-case id, compared byte for byte; which readers exist is told by a table of `Format`s, so that a
// reader built in a module above this one (CSV) plugs in where the table is assembled:
//
//   const Format formats[] = {csv::import::format(), ...};   // each reader gives its own row
//   auto source = ImportSource::open(formats, "csv", path, labels, "fr", platform);
//   auto contents = (*source)->contents(scratch, at, by);
//   auto lines = (*source)->lines(names);   // {"cards":{...},"model":{...}}
//   auto put = (*source)->put_lines(names, at, by, base, cancelled);   // or written into a new base by parts
//   // or put while the images are written, each writer giving the names it made:
//   (*source)->images_named(names_of_a_few, unnamed);   // from the image writers' threads
//   auto put = (*source)->put_named_lines(at, by, base, cancelled);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/reader.hpp"
#include "base/collection_base.hpp"
#include "import/image_naming.hpp"
#include "import/reader.hpp"
#include "services/services.hpp"

namespace quillex::import {

// What a reader is opened with. `labels` is the application's labels file; its folder holds the other
// resources a format reads. `platform` says whether a file name is an image's.
struct OpenRequest {
  std::string path;
  std::string labels;
  std::string language;
  std::shared_ptr<boundary::ImportPlatform> platform;

  // The folder that holds the labels file, where a format finds its other resources; empty without one.
  std::filesystem::path resources() const { return std::filesystem::path(labels).parent_path(); }
};

struct Format {
  std::string_view id;
  // Whether the file or folder holds a collection of the format; cheap, a search asks it of every folder.
  std::function<bool(const std::string& path)> recognizes;
  std::function<std::string(const std::string& path)> collection_name;
  // When its cards last changed; empty: the modification time of the path itself.
  std::function<std::optional<std::int64_t>(const std::string& path)> modified;
  std::function<ImportResult<std::unique_ptr<Reader>>(const OpenRequest& request)> open;
  // Whether `open` may take the path: false only where it would answer `NotAnArchive`, so that a caller
  // trying the formats in turn opens only those that may be the path's. Empty: it always may.
  std::function<bool(const std::string& path)> may_open;
};

// The row of a source whose class answers `recognizes`, `collection_name`, `modified` and `may_open` of a
// path and `open` of a request.
template <class Source>
Format format_of(std::string_view id) {
  return {id,
          [](const std::string& path) { return Source::recognizes(path); },
          [](const std::string& path) { return Source::collection_name(path); },
          [](const std::string& path) { return Source::modified(path); },
          [](const OpenRequest& request) -> ImportResult<std::unique_ptr<Reader>> {
            auto source = Source::open(request);
            if (!source) return std::unexpected(std::move(source.error()));
            return std::unique_ptr<Reader>(std::move(*source));
          },
          [](const std::string& path) { return Source::may_open(path); }};
}

using Formats = std::span<const Format>;

// False for a format the table does not hold.
bool import_recognizes(Formats formats, std::string_view format, const std::string& path);
// Whether the format's `open` may take the path (false for a format the reader does not know).
bool import_may_open(Formats formats, std::string_view format, const std::string& path);
// The path's file stem for a format the table does not hold.
std::string import_collection_name(Formats formats, std::string_view format, const std::string& path);
std::optional<std::int64_t> import_modified(Formats formats, std::string_view format,
                                            const std::string& path);

class ImportSource {
 public:
  // `NotAnArchive` for a format the table does not hold; a reader's own failure as it made it.
  static ImportResult<std::unique_ptr<ImportSource>> open(Formats formats, std::string_view format,
                                                          OpenRequest request);

  // `file_bytes`: the size of the file the reader was opened on, when it is one.
  explicit ImportSource(std::unique_ptr<const Reader> reader, std::optional<std::uint64_t> file_bytes = {})
      : reader_(std::move(reader)), file_bytes_(file_bytes) {}

  ImportResult<SourcePreview> preview() const { return reader_->preview(); }
  ImportResult<std::string> read(std::uint64_t entry) const { return reader_->read(entry); }
  ImportResult<void> copy(std::uint64_t entry, const std::string& target) const {
    return reader_->copy(entry, target);
  }
  std::vector<SourceDownload> downloads() const { return reader_->downloads(); }
  std::optional<CsvPreview> csv_details() const { return reader_->csv_details(); }

  // The reader's contents; on success its line maker replaces the one an earlier call left.
  ImportResult<SourceContents> contents(const std::string& scratch, const std::string& at,
                                        const std::string& by);
  // The canonical text {"cards":{...},"model":{...}} of the lines; `DamagedStructure` before any
  // successful `contents`. Two calls run one after the other.
  ImportResult<std::string> lines(const ImageNames& images);
  // The same lines in parts, so that a large source's lines are never held whole: each part is given to
  // `take` in turn (the model first); a reader that makes them whole gives them as one part. The first
  // failure, the taker's included, ends it.
  ImportResult<void> lines_in_parts(const ImageNames& images, const LinePartTaker& take);
  // The same parts as a new collection takes them, every id replaced by a fresh one (the same in every
  // part) and every line marked (at, by), each written into `base` in a transaction of its own, the model
  // first: the lines put, by table. Stops before the next part once `cancelled` says so, answering what was
  // put until then; a part the base refused ends it, `Io` with the base's words. It is the lines' last use:
  // a reader may let go of what each part was made from once it is taken (a CSV file's rows), and then
  // makes no lines again (`DamagedStructure`).
  ImportResult<std::map<std::string, std::int64_t>> put_lines(const ImageNames& images, std::string_view at,
                                                              std::string_view by, base::CollectionBase& base,
                                                              const std::function<bool()>& cancelled);
  // `put_lines` while the images are still being written: their names are those given by `images_named`
  // since the last `contents`, and each part is made once the images it cites are settled (a reader that
  // needs every name first waits for all). A wait ends when `cancelled` says so, and nothing more is put.
  // `DamagedStructure` before any successful `contents`.
  ImportResult<std::map<std::string, std::int64_t>> put_named_lines(std::string_view at, std::string_view by,
                                                                    base::CollectionBase& base,
                                                                    const std::function<bool()>& cancelled);
  // Names of images of the last `contents` written, and entries settled with none (no image, unread), for
  // `put_named_lines`; safe from any thread while it runs.
  void images_named(const ImageNames& names, std::span<const std::uint64_t> unnamed);

 private:
  // Throws when an earlier call failed abruptly while it held the line maker: what it left is not trusted.
  void refuse_if_poisoned() const;
  ImportResult<void> lines_in_parts(const ImageNames& images, const LinePartTaker& take, Parting parting);
  // Spending the lines: the road of `put_lines`.
  ImportResult<void> lines_in_parts(const ImageNaming& naming, const std::function<bool()>& cancelled,
                                    const LinePartTaker& take);
  ImportResult<std::map<std::string, std::int64_t>> put_lines(const ImageNaming& naming, std::string_view at,
                                                              std::string_view by, base::CollectionBase& base,
                                                              const std::function<bool()>& cancelled);
  std::shared_ptr<ImageNaming> naming() const;

  std::unique_ptr<const Reader> reader_;
  std::optional<std::uint64_t> file_bytes_;
  std::mutex slot_lock_;
  std::optional<LineMaker> slot_;
  bool poisoned_ = false;
  // Apart from the line maker's lock, which `put_named_lines` holds while names are given.
  mutable std::mutex naming_lock_;
  std::shared_ptr<ImageNaming> naming_;
};

}  // namespace quillex::import

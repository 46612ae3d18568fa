#pragma once

// The exchange of a collection window: exporting its collection as an archive or as CSV files, and
// importing an archive or a source of another format (older editions, Delicious Library 3, CSV) as a new
// collection that opens in the window. The part holds what the sheets show: the file about to be imported
// (`preview`), the long job under way (`progress`, with its stop flag), the alert to show (`notice`) and the
// CSV export question (`csv_export`). The panels are the views'; they hand the chosen paths to the
// operations here.
//
//   flow.start_export(id, name, "/home/me/Books.quillex");     // progress set, then a notice naming the file
//   flow.open("/home/me/old.csv", "csv");                       // preview set, or a notice saying why not
//   flow.import_preview(*flow.preview(), false);                // a new collection, opened in the window
//
// Main thread only. The work runs on the injected background runner with a store of its own; the stop flag
// and the progress reports are the only things it shares, and a stopped or failed import removes its
// staging folder, so a half-made collection never reaches the library.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quillex5/model/window/window_part.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/codec_service.hpp"
#include "QuillexCore/services/web_transport.hpp"
#include "QuillexCore/store/collection_archive.hpp"
#include "QuillexCore/store/collection_import.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {

class AppModel;

// The stop flag of one job: set on the main thread, read by the core's threads; never unset.
class ArchiveStop {
 public:
  void stop() { stopped_ = true; }
  bool is_stopped() const { return stopped_; }

 private:
  std::atomic<bool> stopped_ = false;
};

// A long job as its sheet shows it: a title, a detail under the bar, done out of total (no total: the bar
// runs without measure) and its stop flag.
struct ArchiveProgress {
  std::string title;
  std::string detail;
  std::int64_t done = 0;
  std::int64_t total = 0;
  std::shared_ptr<ArchiveStop> stop = std::make_shared<ArchiveStop>();
};

// A file about to be imported.
struct ArchivePreview {
  std::string path;
  core_services::ArchiveManifest manifest;
  // "quillex5" for the application's own archive, else the id of the reader that opened it.
  std::string format;
  // The format the user chose in a panel, if any.
  std::optional<std::string> chosen;
  // A folder read where it is by a reader other than CSV's.
  bool in_place = false;
  std::optional<bridge::CsvPreview> csv;
  // A CSV or Delicious Library 3 source as its preview read it: the import takes what was shown instead of
  // reading the files again (a store changed since is read afresh). None for other formats.
  std::shared_ptr<bridge::ImportSource> read;
};

// An alert of these flows: a title, a message, a file to show, or a button that continues.
struct ArchiveNotice {
  std::string title;
  std::string text;
  std::optional<std::string> show_file;
  std::optional<std::pair<std::string, std::function<void()>>> go_on;
  std::function<void()> on_cancel;
};

// The collection whose CSV export sheet is open, and the separator it starts on.
struct CsvExportAsk {
  std::string id;
  std::string name;
  bridge::CsvSeparator separator = bridge::CsvSeparator::comma;
};

enum class ArchiveFlowChange { Preview, Progress, Notice, CsvExport };
using ArchiveFlowChanges = Changes<ArchiveFlowChange>;

class ArchiveFlow final : public NoticedPart<ArchiveFlowChange> {
 public:
  explicit ArchiveFlow(AppModel& model) : model_(model) {}
  void collection_closed() override {}

  const std::optional<ArchivePreview>& preview() const { return preview_; }
  const ArchiveProgress* progress() const { return progress_.get(); }
  const std::optional<ArchiveNotice>& notice() const { return notice_; }
  const std::optional<CsvExportAsk>& csv_export() const { return csv_export_; }

  // The problem's sentence in the interface language; empty for `not_renamed` and `cancelled`.
  static std::string problem_text(const core_services::ArchiveProblem& problem);
  // The detail of a progress: the phrase of the key with done and total as plain numbers.
  static std::string counts_text(const char* key, std::int64_t done, std::int64_t total);
  // Whether a report of `done` out of `total` reaches the sheet: about 200 per count from 400 up.
  static bool reported(std::int64_t done, std::int64_t total);

  // The name of the window's open collection as the library lists it; none without one.
  std::optional<std::pair<std::string, std::string>> open_collection() const;
  // The file name a save panel proposes for the open collection.
  std::string proposed_file_name(const std::string& name) const;
  // The format of the catalogue a menu's import names: the application's own archive for "quillex5", else
  // the format of that id; none when the catalogue cannot be read or lacks it.
  std::optional<core_services::ImportFormat> import_format(std::string_view format) const;
  // What the preview says of a file of another format than the one chosen in the panel, when both have a
  // name for the user.
  static std::optional<std::string> other_format_text(const ArchivePreview& preview);

  // Exports the collection to the archive file at `destination`.
  void start_export(const std::string& id, const std::string& name, const std::string& destination);
  // Builds the preview of a file or folder off the main thread; `chosen` is the format picked, if any.
  void open(const std::string& path, std::optional<std::string> chosen);
  void dismiss_preview();
  // Imports a previewed archive or source as a new collection.
  void import_preview(ArchivePreview preview, bool accepting_loss);
  // Where the separator the CSV export question was last answered with is remembered; none remembers it
  // nowhere.
  void set_preferences(std::shared_ptr<core_services::Preferences> kept) { kept_ = std::move(kept); }
  // The CSV export question of the open collection, starting on the remembered separator (else the one
  // `decimal_separator` makes the default).
  void ask_csv_export(const std::string& decimal_separator);
  // Remembers the separator the question was answered with, for the next one.
  void keep_csv_separator(bridge::CsvSeparator separator);
  void dismiss_csv_export();
  void start_csv_export(const std::string& id, const std::string& name, const std::string& folder,
                        bridge::CsvSeparator separator);
  // Closes the alert by its continuing button (true) or any other.
  void close_notice(bool go_on);
  // The progress sheet's Cancel.
  void stop() const;
  // What fetches the images a CSV names by web address (HTTPS only, bounded like an image): the system's
  // certificates unless set otherwise.
  void set_web_transport(std::shared_ptr<boundary::WebTransport> web) { web_ = std::move(web); }
  // What makes the thumbnails of an archive's images: libvips unless set otherwise.
  void set_image_codec(std::shared_ptr<bridge::ImageCodec> codec) { codec_ = std::move(codec); }

 private:
  std::shared_ptr<ArchiveProgress> begin(std::string title, std::string detail);
  void end(std::optional<ArchiveNotice> notice);
  void set_notice(ArchiveNotice notice);
  // A count of the job, thinned, shown while its progress lives.
  void show_count(const std::weak_ptr<ArchiveProgress>& progress, const char* key, std::int64_t done,
                  std::int64_t total);
  // Hands off `work`, which reports its counts through the progress it is given, then `then` with what it
  // gave or threw.
  template <class Work, class Then>
  void hand_off_counted(const std::shared_ptr<ArchiveProgress>& progress, Work work, Then then);
  void export_lacking(const std::string& id, const std::string& name,
                      std::shared_ptr<ArchiveProgress> progress, std::function<void()> write);
  void count_lacking(const std::string& id, const std::string& name,
                     std::shared_ptr<ArchiveProgress> progress, std::function<void()> write);
  void write_archive(const std::string& id, const std::string& name, const std::string& destination,
                     std::shared_ptr<ArchiveProgress> progress);
  void write_csv(const std::string& id, const std::string& name, const std::string& folder,
                 bridge::CsvSeparator separator, std::shared_ptr<ArchiveProgress> progress);
  // Removes what killed exports left, then notes this export's scratch (`export_scratch`).
  std::optional<std::string> note_scratch(const std::string& scratch);
  void end_export(const std::exception_ptr& failure, const std::string& partial_name,
                  const std::string& folder);
  void import_source(ArchivePreview preview);
  void fail_import(const std::exception_ptr& failure, const std::string& staging);
  // The import's other files, when it kept some, reach `other_place` once the collection is listed.
  bool adopt_and_open(const std::string& staging, core_services::JSONObject line,
                      const std::optional<std::string>& other_place);
  std::shared_ptr<boundary::WebTransport> web_transport();

  AppModel& model_;
  std::optional<ArchivePreview> preview_;
  std::shared_ptr<ArchiveProgress> progress_;
  std::optional<ArchiveNotice> notice_;
  std::optional<CsvExportAsk> csv_export_;
  std::shared_ptr<boundary::WebTransport> web_;
  std::shared_ptr<core_services::Preferences> kept_;
  std::shared_ptr<bridge::ImageCodec> codec_ = std::make_shared<core_services::CodecService>();
};

}  // namespace quillex::app

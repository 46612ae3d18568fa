// The export and import flows of a collection window.
#include "Quillex5/model/exchange/archive_flow.hpp"

#include <unistd.h>

#include <filesystem>

#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/export_scratch.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "QuillexCore/store/collection_import.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::ArchiveProblem;
using Kind = core_services::ArchiveProblem::Kind;

// The preference that remembers the CSV export's separator, and the word it keeps for each.
constexpr std::string_view separator_key = "csvSeparator";
// These words are what the preference stores: `keep_csv_separator` writes them and
// `ask_csv_export` reads them back. Changing a word makes a choice stored under the old one fall
// back to the default.
constexpr std::pair<bridge::CsvSeparator, const char*> separator_words[] = {
    {bridge::CsvSeparator::semicolon, "semicolon"},
    {bridge::CsvSeparator::comma, "comma"},
    {bridge::CsvSeparator::tab, "tab"}};

// What background work gives back: its value, or what it threw.
template <class T>
struct Attempted {
  // One of the two is set: a value with a null failure, or no value and the exception. Callers
  // test `value` first and may then rely on `failure`.
  std::optional<T> value;
  std::exception_ptr failure;
};

// Catches whatever the work throws, so that a failure travels from the background to the handler
// as a value and is sorted there by type.
template <class Work>
auto attempted(Work& work) -> Attempted<decltype(work())> {
  try {
    return {work(), nullptr};
  } catch (...) {
    return {std::nullopt, std::current_exception()};
  }
}

// Which way the data went; it matters only to the phrase for a base that refused a write.
enum class Road { import, export_ };

// The cause of a failed import or export as its notice says it, in the interface's language: a reader's
// refusal in its own sentence, else a phrase of the failure's kind; the core's and the system's words are
// for developers.
std::string described(const std::exception_ptr& failure, Road road) {
  // Without a failure there is nothing to say. Otherwise the exception is thrown again only so
  // that the handlers below can tell its type.
  if (!failure) return "";
  try {
    std::rethrow_exception(failure);
  } catch (const core_services::SourceRefusal& refusal) {
    return refusal.what();
  } catch (const core_services::SourceError& error) {
    return phrases::text(error.kind == core_services::SourceError::Kind::damaged ? "import.cause.damaged"
                                                                                 : "import.cause.tooLarge");
  } catch (const core_services::ArchiveIoError&) {
    return phrases::text("system.cause.failed");
  } catch (...) {
    // A base that refuses is the new collection being written, or the disk under the one exported: no change
    // of the user's was refused.
    const Failure failed = failure_of(failure);
    if (failed.base == bridge::BaseProblem::Case::Refused)
      return phrases::text(road == Road::import ? "import.cause.notWritten" : "system.cause.failed");
    return failure_phrase(failed);
  }
}

// Gives the archive's own problem when the failure is one, and none for a null pointer or any
// other exception, which callers then put into words through `described`.
std::optional<ArchiveProblem> archive_problem_of(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const ArchiveProblem& problem) {
    return problem;
  } catch (...) {
    return std::nullopt;
  }
}

// A file that is not there, or that this user may not read: said so, rather than taken for a file of no
// known kind.
struct UnreadableFile {};

// Needs a failure that is set, because rethrowing a null pointer is undefined; `open` calls it
// only once there is no value.
bool unreadable(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnreadableFile&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A notice with a title alone; callers fill in the text, the file to show or the question
// afterwards.
ArchiveNotice titled(std::string title) {
  return ArchiveNotice{std::move(title), "", std::nullopt, std::nullopt, {}};
}

// A base made empty where the work will write, to be filled part by part: its writes reach the disk
// together at `finish`, which the work ends with, and only its file is adopted: an import answers success
// once the file holds it all.
core_services::CollectionStore new_store(const std::string& path) {
  return core_services::CollectionStore::to_fill(path);
}

// The readers whose source keeps what its preview read for the import.
bool hands_over(const std::string& format) {
  return format == core_services::ImportFormats::csv ||
         format == core_services::ImportFormats::delicious_library3;
}

// Tried as an archive unless a folder, then by each reader in turn; a reader that does not know the file
// passes it on, any other failure ends the preview. Each format is asked first whether it may be the file's,
// so that the usual file is opened only by its own reader.
ArchivePreview make_preview(const std::string& path, const std::optional<std::string>& chosen,
                            const std::optional<std::string>& resources, const std::string& language) {
  if (::access(path.c_str(), R_OK) != 0) throw UnreadableFile{};
  // The form with an error code does not throw: a path that cannot be examined counts as no folder
  // and goes on to the tests below.
  std::error_code unknown;
  const bool folder = fs::is_directory(path, unknown);
  if (!folder && core_services::ArchiveCore::may_open(path)) {
    try {
      return {path,
              core_services::ArchiveCore::manifest_of(path),
              core_services::ImportFormats::quillex5,
              chosen,
              false,
              std::nullopt,
              nullptr};
    } catch (const ArchiveProblem& problem) {
      // Only this kind lets the readers try. Any other problem, such as a damaged or newer
      // archive, means the file is an archive, and its own message must reach the user.
      if (problem.kind != Kind::not_an_archive) throw;
    }
  }
  // The readers need the resources folder to open a source, so without one no other format can be
  // tried.
  if (!resources) throw ArchiveProblem(Kind::not_an_archive);
  for (const core_services::ImportReader& reader : core_services::ImportReader::all()) {
    if (!reader.may_open(path)) continue;
    std::shared_ptr<bridge::ImportSource> source;
    try {
      source = reader.open(path, *resources, language);
    } catch (const ArchiveProblem& problem) {
      // The reader's test by `may_open` was only a guess; having opened the file, it may still
      // pass it on to the next reader.
      if (problem.kind == Kind::not_an_archive) continue;
      throw;
    }
    // The first reader that opens the file settles the format, and a failure while its preview is
    // read ends the search. The folder mark stays off for CSV even when the path is a folder. The
    // open source is kept only for the formats that hand it over; for the others it closes here
    // and the import opens the file again.
    return {path,
            core_services::preview_of(*source),
            reader.format,
            chosen,
            folder && reader.format != core_services::ImportFormats::csv,
            source->csvDetails(),
            hands_over(reader.format) ? source : nullptr};
  }
  throw ArchiveProblem(Kind::not_an_archive);
}

std::string import_title(const std::string& name) {
  return phrases::filled("archive.importing", {{"name", name}});
}

// One report of a job: the phrase it fills, and done out of total.
struct Count {
  // Only the pointer travels with the report, so the key must outlive the job; the keys passed in
  // are string literals.
  const char* key;
  std::int64_t done;
  std::int64_t total;
};
using Counts = Progress<Count>;

// The core's report of the count `key`, told through the job's progress.
core_services::ArchiveReport counting(const Counts& counts, const char* key) {
  // The progress is captured by copy, because the returned function is called after this one has
  // ended.
  return [counts, key](std::int64_t done, std::int64_t total) { counts({key, done, total}); };
}

}  // namespace

// The text of a problem for a notice's title. The switch has no default, so a compiler can point
// out a kind added without a phrase; the last return serves a value outside the list.
std::string ArchiveFlow::problem_text(const ArchiveProblem& problem) {
  switch (problem.kind) {
    case Kind::damaged_cards:
      return phrases::filled("archive.problem.damagedCards", {{"lost", std::to_string(problem.lost)},
                                                              {"total", std::to_string(problem.total)}});
    case Kind::not_an_archive:
      return phrases::text("archive.problem.notAnArchive");
    case Kind::incomplete:
      return phrases::text("archive.problem.incomplete");
    case Kind::newer_version:
      return phrases::text("archive.problem.newerVersion");
    case Kind::damaged_structure:
      return phrases::text("archive.problem.damagedStructure");
    case Kind::in_use:
      return phrases::text("archive.problem.inUse");
    case Kind::wrong_counts:
      return phrases::text("archive.problem.wrongCounts");
    case Kind::too_large_for_file_system:
      return phrases::text("archive.problem.tooLarge");
    case Kind::no_room:
      return phrases::text("archive.problem.noRoom");
    // `end_export` deals with these two before it asks for a text: a cancelled job ends without a
    // notice, and a file that kept its partial name has a notice of its own.
    case Kind::not_renamed:
    case Kind::cancelled:
      return "";
  }
  return "";
}

std::string ArchiveFlow::counts_text(const char* key, std::int64_t done, std::int64_t total) {
  return phrases::filled(key, {{"done", std::to_string(done)}, {"total", std::to_string(total)}});
}

bool ArchiveFlow::reported(std::int64_t done, std::int64_t total) {
  // Thins the reports of a long job. A total of 1000 gives a step of 5, so 0, 5, 10 and so on are
  // shown; a total of 399 or less shows every count. The step is never 0, which the remainder
  // below depends on.
  const std::int64_t step = total > 399 ? total / 200 : 1;
  // The last count is shown even when it is no multiple of the step: with a total of 1001 the step
  // is 5, and 1001 still appears.
  return done == total || done % step == 0;
}

// None when no collection is open, and also when the library has no entry for the open one.
std::optional<std::pair<std::string, std::string>> ArchiveFlow::open_collection() const {
  const auto id = model_.collection().id();
  if (!id) return std::nullopt;
  const auto entry = model_.context().library->entry(*id);
  if (!entry) return std::nullopt;
  return std::pair(entry->id, entry->name);
}

std::string ArchiveFlow::proposed_file_name(const std::string& name) const {
  return core_services::ArchiveCore::file_name(name);
}

// Looks the format up among those shipped for this platform. The app's own format is recognised by
// its mark rather than its id, and a list that cannot be read gives none, as an unknown format
// does.
std::optional<core_services::ImportFormat> ArchiveFlow::import_format(std::string_view format) const {
  namespace formats = core_services::ImportFormats;
  const auto resources = model_.context().library->resources();
  if (!resources) return std::nullopt;
  try {
    for (auto& offered : formats::shipped(*resources, formats::platform))
      if (format == formats::quillex5 ? offered.is_the_app : offered.id == format) return std::move(offered);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Tells the user that the file turned out to be of another format than the one picked. None when
// nothing was picked, when both agree, or when either format has no name to show.
std::optional<std::string> ArchiveFlow::other_format_text(const ArchivePreview& preview) {
  if (!preview.chosen || *preview.chosen == preview.format) return std::nullopt;
  const auto chosen = ImportChoices::format_name(*preview.chosen);
  const auto format = ImportChoices::format_name(preview.format);
  if (!chosen || !format) return std::nullopt;
  return phrases::filled("archive.previewOther", {{"chosen", *chosen}, {"format", *format}});
}

// Each job gets a progress object of its own, with its own stop flag, so late reports of an
// earlier job do not touch the one now shown.
std::shared_ptr<ArchiveProgress> ArchiveFlow::begin(std::string title, std::string detail) {
  progress_ = std::make_shared<ArchiveProgress>();
  progress_->title = std::move(title);
  progress_->detail = std::move(detail);
  notices_.note(ArchiveFlowChange::Progress);
  return progress_;
}

// The close of every job: the progress goes first, then the notice is put up. Passing none ends
// quietly, as after a stop.
void ArchiveFlow::end(std::optional<ArchiveNotice> notice) {
  const auto held = hold();
  progress_.reset();
  notices_.note(ArchiveFlowChange::Progress);
  if (notice) set_notice(std::move(*notice));
}

void ArchiveFlow::set_notice(ArchiveNotice notice) {
  notice_ = std::move(notice);
  notices_.note(ArchiveFlowChange::Notice);
}

void ArchiveFlow::close_notice(bool go_on) {
  if (!notice_) return;
  // The notice is moved out and cleared before its callback runs. The callback may begin a job or
  // put up another notice, which clearing afterwards would wipe out, and it must not be destroyed
  // while it runs.
  ArchiveNotice closed = std::move(*notice_);
  notice_.reset();
  notices_.note(ArchiveFlowChange::Notice);
  // The cancel callback belongs to a question: it runs only when the notice also offered to go on.
  if (go_on && closed.go_on)
    closed.go_on->second();
  else if (!go_on && closed.go_on && closed.on_cancel)
    closed.on_cancel();
}

void ArchiveFlow::stop() const {
  // Only raises the flag. The running work polls it, and the progress stays shown until that work
  // comes back and ends the job.
  if (progress_) progress_->stop->stop();
}

void ArchiveFlow::show_count(const std::weak_ptr<ArchiveProgress>& progress, const char* key,
                             std::int64_t done, std::int64_t total) {
  // The progress is held weakly, so a report that arrives after its job was dropped finds nothing
  // and is ignored.
  const auto shown = progress.lock();
  if (!shown || !reported(done, total)) return;
  shown->done = done;
  shown->total = total;
  shown->detail = counts_text(key, done, total);
  // A job whose progress is no longer the one shown still updates its own object, but the window
  // is not told.
  if (progress_ == shown) notices_.note(ArchiveFlowChange::Progress);
}

// Runs the work in the background with a way to report counts, then hands its value or failure to
// `then`. The work is stored in a mutable function because `attempted` takes it by plain
// reference.
template <class Work, class Then>
void ArchiveFlow::hand_off_counted(const std::shared_ptr<ArchiveProgress>& progress, Work work, Then then) {
  hand_off<Count>(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [work = std::move(work)](const Counts& counts) mutable {
        auto counted = [&] { return work(counts); };
        return attempted(counted);
      },
      [this, progress = std::weak_ptr(progress)](Count count) {
        // The report holds the progress weakly, so waiting reports do not keep a finished job's
        // progress alive.
        show_count(progress, count.key, count.done, count.total);
      },
      std::move(then));
}

// An export has three steps, each starting the next: fetch the large images, count those still
// lacking, write. The write is passed along as a function, so the CSV export shares the first two
// steps.
void ArchiveFlow::start_export(const std::string& id, const std::string& name,
                               const std::string& destination) {
  auto progress =
      begin(phrases::filled("archive.exporting", {{"name", name}}), phrases::text("archive.fetchingImages"));
  export_lacking(id, name, progress,
                 [this, id, name, destination, progress] { write_archive(id, name, destination, progress); });
}

// Brings the large images only the account holds, then counts those still lacking; a stop ends quietly,
// and lacking images ask first.
void ArchiveFlow::export_lacking(const std::string& id, const std::string& name,
                                 std::shared_ptr<ArchiveProgress> progress, std::function<void()> write) {
  model_.context().library->cloud_images().fetch_all_large(
      id,
      [this, alive = model_.weak_from_this(), shown = std::weak_ptr(progress)](std::int64_t done,
                                                                               std::int64_t total) {
        if (alive.lock()) show_count(shown, "archive.progress", done, total);
      },
      [stop = progress->stop] { return stop->is_stopped(); },
      [this, alive = model_.weak_from_this(), id, name, progress, write = std::move(write)]() mutable {
        // `this` is a bare pointer in this callback, so the model must be shown to be alive before
        // any member is touched.
        if (!alive.lock()) return;
        // A stop during the fetch is caught here, before the count starts more background work.
        if (progress->stop->is_stopped()) return end(std::nullopt);
        count_lacking(id, name, std::move(progress), std::move(write));
      });
}

void ArchiveFlow::count_lacking(const std::string& id, const std::string& name,
                                std::shared_ptr<ArchiveProgress> progress, std::function<void()> write) {
  const std::string base = model_.context().collection_file(id);
  const std::string images =
      (fs::path(model_.context().library->collections_folder()) / (id + ".images")).string();
  // The work carries only the two paths and opens the store and the image folder itself, in the
  // background.
  auto work = [base, images] {
    return core_services::ArchiveCore::lacking_images(core_services::CollectionStore(base, true),
                                                      core_services::ImageFolder(images));
  };
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [work]() mutable { return attempted(work); },
      [this, progress, write = std::move(write), name](Attempted<std::vector<std::string>> lacking) {
        // No partial file exists yet at this step, so both names are left empty; `end_export` uses
        // them only for a file that could not be renamed.
        if (!lacking.value) return end_export(lacking.failure, "", "");
        // The count does not poll the stop flag, so a stop made meanwhile is noticed only here.
        if (progress->stop->is_stopped()) return end(std::nullopt);
        if (lacking.value->empty()) return write();
        // Ends the shown progress while the question is open. The callback keeps the progress
        // object and the write, so the job can go on from here without fetching or counting again.
        end(ArchiveNotice{
            phrases::filled("archive.lacking",
                            {{"count", phrases::number(static_cast<std::int64_t>(lacking.value->size()))}}),
            phrases::text("archive.lackingAsk"),
            std::nullopt,
            std::pair(phrases::text("archive.exportWithout"),
                      [this, progress, write] {
                        // The same object is shown again rather than a new one, because the write
                        // already holds it and its stop flag.
                        progress_ = progress;
                        notices_.note(ArchiveFlowChange::Progress);
                        write();
                      }),
            {}});
      });
}

void ArchiveFlow::write_archive(const std::string& id, const std::string& name,
                                const std::string& destination, std::shared_ptr<ArchiveProgress> progress) {
  progress->detail = phrases::text("archive.writing");
  notices_.note(ArchiveFlowChange::Progress);
  core_services::JSONObject collection;
  // The collection's own line goes into the archive when it can be read. With no such line, or a
  // failure to read it, the object stays empty and the export goes on.
  if (const auto meta = model_.context().library->meta()) {
    try {
      if (const auto line = meta->line("collections", id); line && line->as_object())
        collection = *line->as_object();
    } catch (const std::exception&) {
    }
  }
  // Filled before the handover, so the archive carries the time at which its writing began and the
  // work need not reach back into the model.
  const core_services::ArchiveCore::WriteRequest request{
      destination, std::move(collection),      "linux",
      "",          model_.context().device_id, model_.context().scheduling.clock->now_text()};
  // Noted before the work starts, so that if the app is killed while writing, the next export
  // knows which file to remove.
  const auto noted = note_scratch(destination + ".partial");
  // Everything is captured by value, since the work runs on another thread after this function has
  // returned.
  auto work = [base = model_.context().collection_file(id),
               images =
                   (fs::path(model_.context().library->collections_folder()) / (id + ".images")).string(),
               request, stop = progress->stop](const Counts& counts) {
    return core_services::ArchiveCore::write(
        core_services::CollectionStore(base, true), core_services::ImageFolder(images), request,
        counting(counts, "archive.progress"), [stop] { return stop->is_stopped(); });
  };
  const fs::path target(destination);
  hand_off_counted(progress, std::move(work),
                   [this, name, target, noted](Attempted<core_services::ArchiveManifest> written) {
                     // The note is withdrawn whether the export succeeded or failed, before either
                     // ending is chosen. A file kept under its partial name is then not removed by
                     // the next export.
                     export_scratch::done(noted);
                     if (written.value) {
                       ArchiveNotice done = titled(phrases::filled("archive.exported", {{"name", name}}));
                       done.show_file = target.string();
                       return end(std::move(done));
                     }
                     // For a destination of "/out/films" this passes "films.partial" and "/out",
                     // from which the notice of a failed rename builds the path to show.
                     end_export(written.failure, target.filename().string() + ".partial",
                                target.parent_path().string());
                   });
}

std::optional<std::string> ArchiveFlow::note_scratch(const std::string& scratch) {
  // What a killed export left is gone before this one writes beside it.
  const std::string folder = model_.context().library->exporting_folder();
  // The clearing comes before the new note, so it meets only what earlier exports noted.
  export_scratch::clear(folder);
  return export_scratch::note(folder, scratch);
}

// The common ending of failed exports of both kinds. The order runs from the particular to the
// general: a stop ends quietly, a finished file that kept its partial name is shown to the user,
// other archive problems have their own text, and any other failure is described by its cause.
void ArchiveFlow::end_export(const std::exception_ptr& failure, const std::string& partial_name,
                             const std::string& folder) {
  const auto problem = archive_problem_of(failure);
  if (problem && problem->kind == Kind::cancelled) return end(std::nullopt);
  if (problem && problem->kind == Kind::not_renamed) {
    ArchiveNotice kept = titled(phrases::filled("archive.problem.notRenamed", {{"name", partial_name}}));
    kept.show_file = (fs::path(folder) / partial_name).string();
    return end(std::move(kept));
  }
  if (problem) return end(titled(problem_text(*problem)));
  end(titled(
      phrases::filled("archive.problem.exportFailed", {{"error", described(failure, Road::export_)}})));
}

void ArchiveFlow::ask_csv_export(const std::string& decimal_separator) {
  const auto collection = open_collection();
  if (!collection) return;
  // The default follows the decimal separator of the user's region. A remembered word replaces it
  // only if it is in the table, so an unknown word leaves the default in place.
  bridge::CsvSeparator separator = core_services::CsvBridge::default_separator(decimal_separator);
  if (const auto remembered = kept_ ? kept_->text(separator_key) : std::nullopt)
    for (const auto& [offered, word] : separator_words)
      if (*remembered == word) separator = offered;
  csv_export_ = CsvExportAsk{collection->first, collection->second, separator};
  notices_.note(ArchiveFlowChange::CsvExport);
}

void ArchiveFlow::keep_csv_separator(bridge::CsvSeparator separator) {
  if (!kept_) return;
  // Written as the table's word rather than the enum's number, so the stored choice does not
  // depend on the order of the enum.
  for (const auto& [offered, word] : separator_words)
    if (offered == separator) kept_->set_text(separator_key, word);
}

void ArchiveFlow::dismiss_csv_export() {
  // Nothing is announced when no question is open, so a repeated dismissal has no effect.
  if (!csv_export_) return;
  csv_export_.reset();
  notices_.note(ArchiveFlowChange::CsvExport);
}

void ArchiveFlow::start_csv_export(const std::string& id, const std::string& name, const std::string& folder,
                                   bridge::CsvSeparator separator) {
  auto progress =
      begin(phrases::filled("csv.exporting", {{"name", name}}), phrases::text("archive.fetchingImages"));
  // The same path as the archive export up to the write: the question about lacking images may
  // pause it, and the chosen folder and separator wait in the function.
  export_lacking(id, name, progress, [this, id, name, folder, separator, progress] {
    write_csv(id, name, folder, separator, progress);
  });
}

void ArchiveFlow::write_csv(const std::string& id, const std::string& name, const std::string& folder,
                            bridge::CsvSeparator separator, std::shared_ptr<ArchiveProgress> progress) {
  // Takes away the text about fetching images; the first count reported by the work fills the line
  // again.
  progress->detail.clear();
  notices_.note(ArchiveFlowChange::Progress);
  // Worked out before the work starts, because the name is needed twice: to note the folder, and
  // to point to it if the final rename fails.
  const std::string scratch = core_services::CsvBridge::scratch_folder(folder, name);
  const auto noted = note_scratch(scratch);
  // The language is read here and carried along, so a change of language during the export does
  // not mix two in one result.
  auto work =
      [base = model_.context().collection_file(id),
       images = (fs::path(model_.context().library->collections_folder()) / (id + ".images")).string(), name,
       folder, separator, language = AppLanguage::current(), stop = progress->stop](const Counts& counts) {
        return core_services::CsvBridge::write(
            core_services::CollectionStore(base, true), core_services::ImageFolder(images), name, folder,
            separator, language, counting(counts, "csv.progress"), [stop] { return stop->is_stopped(); });
      };
  hand_off_counted(progress, std::move(work),
                   [this, name, scratch, noted](Attempted<bridge::CsvWritten> written) {
                     export_scratch::done(noted);
                     if (written.value) {
                       ArchiveNotice done = titled(phrases::filled("csv.exported", {{"name", name}}));
                       // The folder to show is the one the writer reports, not the one chosen,
                       // which is only where it was asked to write.
                       done.show_file = written.value->folder;
                       return end(std::move(done));
                     }
                     end_export(written.failure, fs::path(scratch).filename().string(),
                                fs::path(scratch).parent_path().string());
                   });
}

// Reads the file in the background and ends with either a preview or a notice. Nothing is imported
// yet: that begins with `import_preview`, which is given the preview.
void ArchiveFlow::open(const std::string& path, std::optional<std::string> chosen) {
  auto work = [path, chosen, resources = model_.context().library->resources(),
               language = AppLanguage::current()] { return make_preview(path, chosen, resources, language); };
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [work]() mutable { return attempted(work); },
      [this, path](Attempted<ArchivePreview> made) {
        if (made.value) {
          preview_ = std::move(made.value);
          return notices_.note(ArchiveFlowChange::Preview);
        }
        // Tested before the archive problems, as a file that cannot be read would otherwise end in
        // the general import message.
        if (unreadable(made.failure))
          return set_notice(titled(
              phrases::filled("archive.problem.unreadable", {{"name", fs::path(path).filename().string()}})));
        const auto problem = archive_problem_of(made.failure);
        set_notice(titled(problem ? problem_text(*problem)
                                  : phrases::filled("archive.problem.importFailed",
                                                    {{"error", described(made.failure, Road::import)}})));
      });
}

void ArchiveFlow::dismiss_preview() {
  if (!preview_) return;
  preview_.reset();
  notices_.note(ArchiveFlowChange::Preview);
}

void ArchiveFlow::import_preview(ArchivePreview preview, bool accepting_loss) {
  // Only the app's own archives are handled below; every other format goes through its reader in
  // `import_source`, where `accepting_loss` plays no part.
  if (preview.format != core_services::ImportFormats::quillex5) return import_source(std::move(preview));
  const std::string name = preview.manifest.name();
  auto progress = begin(import_title(name), "");
  // Each attempt works in a new folder with a unique name, so a second try does not meet the files
  // of the first. The library learns of it only through `adopt_and_open`.
  const std::string staging =
      (fs::path(model_.context().library->importing_folder()) / uuid::new_()).string();
  auto work = [staging, path = preview.path, accepting_loss, stop = progress->stop,
               codec = codec_](const Counts& counts) {
    // Creates the staging folder as well as the images folder inside it, so the base below has a
    // place to be written.
    fs::create_directories(fs::path(staging) / "images");
    auto store = new_store((fs::path(staging) / "base.sqlite").string());
    auto imported = core_services::ArchiveCore::import_into(
        path, store, core_services::ImageFolder((fs::path(staging) / "images").string()), accepting_loss,
        counting(counts, "archive.progress"), [stop] { return stop->is_stopped(); }, codec);
    // Must come before the work returns: the handler adopts the file as it is on disk, so the base
    // has to be complete by then.
    store.finish();
    return imported;
  };
  hand_off_counted(
      progress, std::move(work),
      [this, preview, staging, name](Attempted<bridge::ArchiveImportReport> imported) {
        const auto problem = archive_problem_of(imported.failure);
        // Lost cards are a question, not yet a failure. The half-made import is thrown away and
        // the user is asked whether to bring in the others.
        if (problem && problem->kind == Kind::damaged_cards) {
          std::error_code ignored;
          fs::remove_all(staging, ignored);
          ArchiveNotice ask = titled(problem_text(*problem));
          ask.text = phrases::text("archive.problem.damagedCardsAsk");
          // Saying yes starts the whole import again, in a new staging folder and with the loss
          // accepted. The callback holds its own copy of the preview, since the shown one may be
          // dismissed by then.
          ask.go_on = std::pair(phrases::text("archive.problem.importOthers"),
                                [this, preview] { import_preview(preview, true); });
          return end(std::move(ask));
        }
        if (!imported.value) return fail_import(imported.failure, staging);
        core_services::JSONObject line = preview.manifest.collection;
        // An archive without a name takes that of its file: "/out/films.zip" gives "films".
        if (name.empty()) line.set("name", fs::path(preview.path).stem().string());
        // On false the notice of the refusal is already up, and a report here would replace it.
        if (!adopt_and_open(staging, std::move(line), std::nullopt)) return;
        std::vector<std::string> lines;
        const auto& report = *imported.value;
        // Damaged and missing images are told as one number: two damaged and three missing give 5.
        if (const auto images =
                static_cast<std::int64_t>(report.damagedImages.size() + report.imagesMissing.size()))
          lines.push_back(phrases::filled("archive.reportImages", {{"count", phrases::number(images)}}));
        if (report.lostCards > 0)
          lines.push_back(
              phrases::filled("archive.reportCards", {{"count", phrases::number(report.lostCards)}}));
        // An import without losses shows no notice; the collection that opens is answer enough.
        if (lines.empty()) return;
        ArchiveNotice told = titled(phrases::filled("archive.report", {{"name", name}}));
        for (const std::string& line_text : lines) told.text += (told.text.empty() ? "" : "\n") + line_text;
        set_notice(std::move(told));
      });
}

// Made at the first import that needs it and then shared by later ones. `import_source` calls it
// while building its work, so the creation happens on the calling thread and not in the
// background.
std::shared_ptr<boundary::WebTransport> ArchiveFlow::web_transport() {
  if (!web_)
    web_ = std::make_shared<core_services::CurlWebTransport>(core_services::CurlWebTransport::kLargestImage);
  return web_;
}

void ArchiveFlow::import_source(ArchivePreview preview) {
  const std::string name = preview.manifest.name();
  auto progress = begin(import_title(name), "");
  const std::string staging =
      (fs::path(model_.context().library->importing_folder()) / uuid::new_()).string();
  // The work and its end take only what they use of the preview, not copies of the CSV details it shows.
  auto work = [staging, path = preview.path, format = preview.format, read = preview.read,
               resources = model_.context().library->resources(), language = AppLanguage::current(),
               at = model_.context().scheduling.clock->now_text(), by = model_.context().device_id,
               stop = progress->stop, runner = model_.context().scheduling.background,
               web = web_transport()](const Counts& counts) {
    // Two reports feed the same progress. The step being run picks one of them, so the line speaks
    // of images during the image step and of files during the others.
    const auto images = counting(counts, "archive.progress");
    const auto files = counting(counts, "archive.progressFiles");
    const auto reader = core_services::ImportReader::of(format);
    // Checked before any folder is made, so this refusal leaves nothing on disk.
    if (!reader || !resources) throw ArchiveProblem(Kind::not_an_archive);
    fs::create_directories(fs::path(staging) / "images");
    auto store = new_store((fs::path(staging) / "base.sqlite").string());
    // Uses the source the preview left open when there is one; otherwise the file is opened a
    // second time, in the language read when the import began.
    const auto source = read ? read : reader->open(path, *resources, language);
    const auto folder = core_services::ImageFolder::staged((fs::path(staging) / "images").string());
    auto imported = core_services::CollectionImport::run(
        *source, store, folder, staging, at, by,
        [images, files](core_services::ImportStep step, std::int64_t done, std::int64_t total) {
          (step == core_services::ImportStep::images ? images : files)(done, total);
        },
        [stop] { return stop->is_stopped(); },
        {[runner](std::size_t count, std::size_t width, const std::function<void(std::size_t)>& each) {
           run_in_parallel(*runner, count, width, each);
         },
         web});
    return imported;
  };
  hand_off_counted(
      progress, std::move(work),
      [this, collection = std::move(preview.manifest.collection), staging,
       name](Attempted<core_services::ImportReport> imported) {
        if (!imported.value) return fail_import(imported.failure, staging);
        const auto& report = *imported.value;
        std::optional<std::string> kept;
        // A place outside the library is looked for only when the source brought files that are
        // neither cards nor images of the collection.
        if (report.other_files > 0) {
          try {
            const char* home = std::getenv("HOME");
            // Without a HOME variable the path starts from the current folder, as constructing it
            // from a null pointer would be undefined.
            const fs::path documents = fs::path(home ? home : ".") / "Documents";
            kept = core_services::CollectionImport::other_files_place(
                documents.string(), phrases::filled("archive.otherFilesFolder", {{"name", name}}));
          } catch (...) {
            // No place for the other files fails the whole import. This comes before the adoption,
            // so the library has not changed and removing the staging folder is enough.
            return fail_import(std::current_exception(), staging);
          }
        }
        // The place is handed over with the collection, so that both are settled by the one call.
        if (!adopt_and_open(staging, collection, kept)) return;
        std::error_code unknown;
        // The notice offers the folder only if it is really there after the adoption. An error
        // while looking counts as absent, and the notice then comes without a file to show.
        if (kept && !fs::exists(*kept, unknown)) kept.reset();
        std::vector<std::string> lines;
        if (report.other_files > 0)
          lines.push_back(
              phrases::filled("archive.reportOtherFiles", {{"count", phrases::number(report.other_files)}}));
        if (!report.unread.empty())
          lines.push_back(
              phrases::filled("archive.reportUnread",
                              {{"count", phrases::number(static_cast<std::int64_t>(report.unread.size()))}}));
        if (lines.empty()) return;
        // When other files are all there is to tell, the title speaks of a plain import; the
        // report title is kept for an import that left something unread.
        ArchiveNotice told = titled(phrases::filled(
            report.unread.empty() ? "archive.reportImported" : "archive.report", {{"name", name}}));
        for (const std::string& line_text : lines) told.text += (told.text.empty() ? "" : "\n") + line_text;
        told.show_file = kept;
        set_notice(std::move(told));
      });
}

// The new collection joins the library and opens in this window; false when adopting it failed the import.
bool ArchiveFlow::adopt_and_open(const std::string& staging, core_services::JSONObject line,
                                 const std::optional<std::string>& other_place) {
  const fs::path folder(staging);
  // The other files are passed on only when a place was chosen for them; otherwise both their
  // source and their place are empty strings.
  const auto adopted = model_.context().library->adopt(
      (folder / "base.sqlite").string(), (folder / "images").string(), std::move(line),
      other_place ? core_services::CollectionImport::other_files(staging) : std::string(),
      other_place.value_or(std::string()));
  if (!adopted) {
    // The library's refusal is already a phrase.
    std::error_code ignored;
    // A refused collection leaves nothing behind. The form with an error code is used, so a folder
    // that cannot be removed does not hide the refusal itself.
    fs::remove_all(folder, ignored);
    end(titled(phrases::filled("archive.problem.importFailed", {{"error", adopted.error()}})));
    return false;
  }
  std::error_code ignored;
  // Clears whatever the adoption left in the staging folder; a failure here does not undo a
  // collection that has already joined.
  fs::remove_all(folder, ignored);
  // The job is closed before the selection changes, so the progress is gone when the new
  // collection opens.
  end(std::nullopt);
  model_.set_sidebar_selection(SidebarItem{SidebarKind::Collection, *adopted});
  return true;
}

// The staging folder is removed first, whatever the cause, including a stop by the user. The base
// written there belonged to the work and was closed when the work ended, so its files are no
// longer in use.
void ArchiveFlow::fail_import(const std::exception_ptr& failure, const std::string& staging) {
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  const auto problem = archive_problem_of(failure);
  // A stop is the user's own wish and gets no notice, as in `end_export`.
  if (problem && problem->kind == Kind::cancelled) return end(std::nullopt);
  if (problem) return end(titled(problem_text(*problem)));
  end(titled(phrases::filled("archive.problem.importFailed", {{"error", described(failure, Road::import)}})));
}

}  // namespace quillex::app

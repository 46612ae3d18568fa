#pragma once

// The import sheet of a collection window: the formats of the catalogue that the application reads from
// other programs, filtered by a search text, and for a format the disk knows where to search, the
// collections of that format found on this computer. The sheet never imports: it ends by asking for the
// open panel of a format, or by handing a found collection to the window's import flow, once it has closed.
//
//   choices.show();                      // the formats page, the first format chosen
//   choices.search(*choices.selected_format());
//   ... choices.choose_found(path);      // closes; `dismissed()` then opens its preview
//
// Main thread only; the disk search runs on the background runner.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/window_part.hpp"
#include "QuillexCore/store/collection_import.hpp"

namespace quillex::app {

class AppModel;

struct FoundCollection {
  std::string path;
  std::string name;
  std::optional<std::int64_t> modified;
  bool operator==(const FoundCollection&) const = default;
};

enum class ImportChoicesChange { Shown, Formats, Page };
using ImportChoicesChanges = Changes<ImportChoicesChange>;

class ImportChoices final : public NoticedPart<ImportChoicesChange> {
 public:
  enum class Page { formats, searching, found };

  explicit ImportChoices(AppModel& model) : model_(model) {}
  void collection_closed() override {}

  // A format's name and description in the interface language; none for a format the sheet does not name.
  static std::optional<std::string> format_name(const std::string& id);
  static std::optional<std::string> format_text(const std::string& id);
  // Whether every word of the folded query lies in the folded texts joined, in any order.
  static bool matches(const std::string& query, const std::vector<std::string>& texts);

  bool shown() const { return shown_; }
  // Shows the formats page on the catalogue's named formats other than the application's own.
  void show();
  // The sheet's Cancel, or any other closing.
  void close();
  // Once the sheet has gone: the format whose open panel the user asked for, if any. A found collection
  // chosen goes to the import flow's preview here.
  std::optional<core_services::ImportFormat> dismissed();

  const std::vector<core_services::ImportFormat>& formats() const { return formats_; }
  const std::string& query() const { return query_; }
  std::vector<core_services::ImportFormat> matching_formats() const;
  void set_query(std::string query);
  const std::optional<std::string>& selected() const { return selected_; }
  void select(std::optional<std::string> id);
  std::optional<core_services::ImportFormat> selected_format() const;
  static bool searchable(const core_services::ImportFormat& format);

  Page page() const { return page_; }
  const std::optional<core_services::ImportFormat>& page_format() const { return page_format_; }
  const std::vector<FoundCollection>& found() const { return found_; }
  std::vector<FoundCollection> matching_found() const;
  const std::string& found_query() const { return found_query_; }
  // Chooses the first matching collection when the chosen one no longer matches; none when none does.
  void set_found_query(std::string query);
  const std::optional<std::string>& chosen_found() const { return chosen_found_; }
  void choose_found_row(std::optional<std::string> path);

  // The list's primary action: a search where the disk can be searched, else the open panel.
  void open_format(const std::string& id);
  void search(const core_services::ImportFormat& format);
  void back();
  void choose_file(const core_services::ImportFormat& format);
  void import_found(const std::string& path);

 private:
  void set_page(Page page);

  AppModel& model_;
  bool shown_ = false;
  std::vector<core_services::ImportFormat> formats_;
  std::string query_;
  std::optional<std::string> selected_;
  Page page_ = Page::formats;
  std::optional<core_services::ImportFormat> page_format_;
  std::vector<FoundCollection> found_;
  std::string found_query_;
  std::optional<std::string> chosen_found_;
  // What runs once the sheet has closed.
  std::optional<core_services::ImportFormat> panel_;
  std::optional<std::pair<std::string, std::string>> open_;
  std::uint64_t searches_ = 0;
};

}  // namespace quillex::app

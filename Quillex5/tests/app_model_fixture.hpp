#pragma once

// A window model over real collection bases in a temporary data folder, with a real drafts base, driven on
// virtual time.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/window/card_display.hpp"

namespace quillex::app::testing {

// The lines of a small collection written as they are: families, fields, cards and their values.
struct Shelf {
  core_services::LineState lines;
  std::string at = "2026-02-01T10:00:00.000Z";

  core_services::JSONValue line(
      std::initializer_list<std::pair<std::string, core_services::JSONValue>> members) const {
    core_services::JSONValue::Object out;
    for (const auto& [key, value] : members) out.set(key, value);
    out.set("updatedAt", at);
    out.set("updatedBy", "mac-shelf");
    return out;
  }
  Shelf& family(const std::string& id, const std::string& name, int rank) {
    lines.tables["families"][id] = line({{"name", name}, {"rank", rank}});
    return *this;
  }
  Shelf& field(const std::string& id, const std::string& family, const std::string& label,
               const std::string& type, int rank) {
    lines.tables["fields"][id] =
        line({{"familyId", family}, {"label", label}, {"type", type}, {"rank", rank}});
    return *this;
  }
  Shelf& card(const std::string& id, const std::string& family, const std::string& created,
              std::initializer_list<std::pair<std::string, core_services::JSONValue>> values) {
    lines.tables["cards"][id] = line({{"familyId", family}, {"createdAt", created}});
    for (const auto& [field, value] : values)
      lines.tables["values"][id + "." + field] = line({{"cardId", id}, {"fieldId", field}, {"value", value}});
    return *this;
  }
};

// The notices a part of a window told while it was kept, in order.
template <class Kind>
struct Told {
  template <class Part>
  explicit Told(const Part& part)
      : token(part.observe([this](Changes<Kind> told) { notices.push_back(told); })) {}
  // How many notices carried any of those changes.
  std::size_t count(Changes<Kind> kinds) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(notices, [&](Changes<Kind> told) { return told.any(kinds); }));
  }

  std::vector<Changes<Kind>> notices;
  Observers::Token token;
};

// A data folder of its own per test, removed after it; collections are made in it on demand.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest()
      : folder_(std::filesystem::temp_directory_path() /
                ("quillex-window-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))),
        library(std::make_shared<TestLibrary>(folder_)),
        scheduler(std::make_shared<ManualScheduler>()),
        model(AppModel::make(library, scheduler->scheduling())) {
    phrases::use_locale({});
    card_display::use_locale("en_US");
  }
  ~WindowTest() override {
    model.reset();
    std::filesystem::remove_all(folder_);
  }

  // The drafts the drafts base holds: all of them, or those kept under `key`.
  std::int64_t drafts(const std::optional<std::string>& key = std::nullopt) {
    sqlite3* db = nullptr;
    sqlite3_open(library->drafts_path().c_str(), &db);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, key ? "SELECT count(*) FROM draft WHERE key = ?" : "SELECT count(*) FROM draft",
                       -1, &count, nullptr);
    if (key) sqlite3_bind_text(count, 1, key->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(count);
    const std::int64_t n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
  }

  // A collection of the demo's book family with that many cards; its id.
  std::string demo(const std::string& id, std::uint64_t cards) {
    const std::string path = model->context().collection_file(id);
    bridge::CollectionBase::open(path, false);
    if (cards > 0)
      core_services::DemoCollection::write(core_services::CollectionStore(path, false), cards, "mac-demo", 7,
                                           {});
    return id;
  }

  // A collection holding the shelf's lines; its id.
  std::string shelf(const std::string& id, const Shelf& lines) {
    const std::string path = model->context().collection_file(id);
    bridge::CollectionBase::open(path, false);
    core_services::CollectionStore(path, false).put_lines(lines.lines);
    return id;
  }

  // Gives the window an undo manager, as its window does, kept in `manager`.
  void keep_undo() {
    manager = std::make_shared<core_services::UndoManager>();
    model->writing().set_undo_manager(manager);
  }

  // Opens the collection in the window and lets its reading finish.
  void open(const std::string& id) {
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
    scheduler->run_until_idle();
  }

  std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& row : model->rows().shown()) ids.push_back(row.id);
    return ids;
  }

  inline static int made_ = 0;
  std::filesystem::path folder_;
  std::shared_ptr<TestLibrary> library;
  std::shared_ptr<ManualScheduler> scheduler;
  std::shared_ptr<AppModel> model;
  std::shared_ptr<core_services::UndoManager> manager;
};

// Another connection holding the base's write lock until it goes.
class WriteHold {
 public:
  explicit WriteHold(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  ~WriteHold() { release(); }
  void release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace quillex::app::testing

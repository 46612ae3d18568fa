#pragma once

// The model of one collection window: the collection it shows and its store, the source shown (a family, a
// list, all cards or the trash) with its rows searched, sorted and grouped, the chosen cards and the card
// being edited, the road by which every change is written, queued and retried, and the status line.
//
// Views read its `Observed` state and call its operations, on the main thread only. Work off the main
// thread (reading a source, filtering rows, writing queued changes) gets copies or a store of its own and
// hands its result back through the main queue; a newer request of a kind cancels the older, whose result
// is then dropped. The operations live in one file per concern: app_model_read.cpp (opening and reading),
// app_model_rows.cpp, app_model_choice.cpp, app_model_write.cpp, app_model_status.cpp,
// app_model_life.cpp (closing, creating and trashing collections), app_model_source_content.cpp.
//
//   auto model = AppModel::make(library, scheduling);
//   model->set_sidebar_selection(AppModel::SidebarItem{AppModel::SidebarKind::Collection, id});
//   model->set_search("dune");   // the rows are filtered 0.25 s later

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/table/row_list.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "Quillex5/model/window/app_model_work.hpp"
#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/store/undo_keeper.hpp"
#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app {

using core_services::CardLayout;
using core_services::CardList;
using core_services::CardRow;
using core_services::CollectionStore;
using core_services::Family;
using core_services::Field;
using core_services::JSONValue;
using core_services::LinePatch;
using core_services::LineState;
using core_services::ListFolder;
using core_services::MultiEdit;
using core_services::SearchText;
using core_services::UndoRecord;
using core_services::ViewSettings;
using Pane = model::views::Pane;
namespace Grouping = core_services::Grouping;
namespace Ordering = core_services::Ordering;

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  enum class SidebarKind { Collection, Family, List, Trash, ErasedFields };
  // What the sidebar has chosen; the id is empty for the trash and the erased fields.
  struct SidebarItem {
    SidebarKind kind = SidebarKind::Collection;
    std::string id;
    bool operator==(const SidebarItem&) const = default;
  };

  enum class SourceKind { Family, List, All, Trash };
  // What the rows come from; the id is empty for all cards and the trash.
  struct Source {
    SourceKind kind = SourceKind::All;
    std::string id;
    bool operator==(const Source&) const = default;
  };

  // One column of the card table; `index` is the position of its cell in a row.
  struct Column {
    std::string id;
    std::int64_t index = 0;
    std::string label;
    // The stars drawn when every field shown in the column is a stars field.
    std::optional<std::int64_t> stars;
    bool operator==(const Column&) const = default;
  };

  // How the cells of the rows are made.
  struct RowColumns {
    std::vector<std::string> labels;
    // Family id → per column, that family's field or none.
    std::map<std::string, std::vector<std::optional<Field>>> fields;
    // The source covers several families, which may add the family column.
    bool several_families = false;
    std::map<std::string, std::string> family_names;
    std::optional<std::int64_t> created;
    // Family id → its thumbnail field.
    std::map<std::string, Field> images;
    std::string currency;

    // The largest star count of the column's fields when all of them are stars fields; none otherwise.
    std::optional<std::int64_t> stars(std::int64_t column) const;
    bool operator==(const RowColumns&) const = default;
  };

  // One comparator of the table's sort: the id of the column it compares, forward or reverse. Only the
  // first of `sort_order` counts.
  struct SortComparator {
    std::string column;
    bool forward = true;
    bool operator==(const SortComparator&) const = default;
  };

  // The stars a cell of a star column draws: `value` of `scale` filled.
  struct StarRating {
    std::int64_t value = 0;
    std::int64_t scale = 0;
    bool operator==(const StarRating&) const = default;
    // The rating of a cell's text: the whole text a number (no space around it), truncated and held within
    // 0 and the scale; none for any other text or a scale below 1.
    static std::optional<StarRating> of(std::string_view text, std::int64_t scale);
  };

  // One entry of the table header's column menu: a field label and whether a column shows it.
  struct ColumnChoice {
    std::string label;
    bool shown = false;
    bool operator==(const ColumnChoice&) const = default;
  };

  // One row of a level of the sidebar's list tree: a folder or a list.
  struct SidebarEntry {
    std::variant<ListFolder, CardList> value;
    const ListFolder* folder() const { return std::get_if<ListFolder>(&value); }
    const CardList* list() const { return std::get_if<CardList>(&value); }
    // "folder:" or "list:" followed by the folder's or the list's id.
    std::string id() const;
    const std::string& name() const;
    double rank() const;
  };

  // What one source shows, read in one pass off the main thread (app_model_source_content.cpp).
  struct SourceContent {
    struct Schema {
      Family family;
      std::vector<Field> fields;
      std::optional<CardLayout> layout;
      std::optional<CardLayout> compact;
    };
    struct StoredSort {
      std::int64_t column = 0;
      bool ascending = true;
      bool operator==(const StoredSort&) const = default;
    };

    Source source;
    std::string title;
    std::optional<Schema> schema;
    RowColumns columns;
    RowList rows;
    std::map<std::string, SearchText> search_keys;
    std::map<std::string, std::string> images;
    std::map<std::string, std::string> created_instants;
    std::optional<StoredSort> sort;
    // With a stored sort, the rows in its order: what the window shows first, so that the rows as read never
    // flash before their sorted order.
    std::optional<RowList> sorted_rows;
    std::optional<ViewSettings> settings;
    std::vector<Field> fields;

    // The content of the source through the store, titles and labels in the interface language, prices in
    // `currency`; throws the store's first failure. A list that `lists` lacks gives an empty content.
    static SourceContent read(CollectionStore& store, const Source& source,
                              const std::vector<Family>& families, const std::vector<CardList>& lists,
                              const std::string& today, const std::string& currency);
  };

  // The result of one background reading; reading a source fills only `content`.
  struct Reading {
    std::shared_ptr<CollectionStore> store;
    std::optional<std::vector<Family>> families;
    std::optional<std::vector<CardList>> lists;
    std::optional<std::vector<ListFolder>> folders;
    std::optional<SourceContent> content;
  };

  // One change waiting in the unsaved-change queue; it carries its own collection and base file.
  struct Unsaved {
    std::string collection;
    std::string path;
    LineState change;
    LinePatch patch;
    std::string at;
    std::string draft;
    bool kept = false;
    std::shared_ptr<UndoRecord> undo;
  };

  // The snapshot of the single chosen card taken when its edition began.
  struct CardEdition {
    std::string card;
    std::map<std::string, JSONValue> values;
    std::map<std::string, std::vector<std::string>> items;
    bool is_new = false;
    bool operator==(const CardEdition&) const = default;
  };

  // The tab chosen on a card's page: a tab index of the card's layout, for that card only.
  struct CardTabChoice {
    std::string card;
    std::int64_t tab = 0;
    bool operator==(const CardTabChoice&) const = default;
  };

  using Handler = std::function<void(AppModel&)>;

  static std::shared_ptr<AppModel> make(std::shared_ptr<AppLibrary> library, Scheduling scheduling);
  AppModel(std::shared_ptr<AppLibrary> library, Scheduling scheduling);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // Window, library and undo.
  AppLibrary& library() const { return *library_; }
  const std::string& device_id() const { return device_id_; }
  const Scheduling& scheduling() const { return scheduling_; }
  std::weak_ptr<core_services::UndoManager> undo_manager;
  const std::shared_ptr<core_services::UndoKeeper>& undo_keeper() const { return undo_keeper_; }
  std::function<void()> bring_to_front;
  Observed<bool> busy{false};

  // Open collection and schema.
  Observed<std::optional<std::string>> open_collection_id;
  Observed<std::shared_ptr<CollectionStore>> store;
  Observed<std::vector<Family>> families;
  Observed<std::optional<Family>> family;
  Observed<std::vector<Field>> fields;
  Observed<std::optional<CardLayout>> layout;
  Observed<std::optional<CardLayout>> compact_layout;
  Observed<std::vector<Field>> trashed_fields;
  Observed<bool> shows_erased_fields{false};
  Observed<std::vector<CardList>> lists;
  Observed<std::vector<ListFolder>> folders;
  Observed<std::int64_t> card_generation{0};
  Observed<std::int64_t> image_generation{0};

  // Source shown, rows and columns.
  const Observed<std::optional<SidebarItem>>& sidebar_selection() const { return sidebar_selection_; }
  void set_sidebar_selection(std::optional<SidebarItem> item);
  Observed<std::optional<Source>> source;
  Observed<std::string> read_title;
  Observed<std::vector<Field>> source_fields;
  const Observed<ViewSettings>& view_settings() const { return view_settings_; }
  void set_view_settings(ViewSettings settings);
  const Observed<std::vector<Pane>>& panes() const { return panes_; }
  void set_panes(std::vector<Pane> panes);
  const Observed<RowColumns>& row_columns() const { return row_columns_; }
  void set_row_columns(RowColumns columns);
  Observed<std::vector<Column>> table_columns;
  // The rows as read, and the rows shown: the same storage, the rows shown in their own order.
  Observed<RowList> all_rows;
  const Observed<RowList>& rows() const { return rows_; }
  void set_rows(RowList rows);
  Observed<std::map<std::string, SearchText>> search_keys;
  Observed<std::map<std::string, std::string>> row_images;
  Observed<std::map<std::string, std::string>> created_instants;
  const Observed<std::string>& search() const { return search_; }
  void set_search(std::string text);
  Observed<std::int64_t> search_requests{0};
  const Observed<std::vector<SortComparator>>& sort_order() const { return sort_order_; }
  void set_sort_order(std::vector<SortComparator> order);
  Observed<std::int64_t> rows_version{0};
  Observed<std::int64_t> rows_generation{0};
  Observed<std::int64_t> last_rows_compute{0};
  Observed<bool> loading{false};

  // Groups, computed by the browsing operations; per pane.
  Observed<std::map<std::string, std::map<std::string, std::vector<Grouping::Text>>>> group_texts;
  const Observed<std::vector<std::vector<Grouping::Group>>>& groups() const { return groups_; }
  void set_groups(std::vector<std::vector<Grouping::Group>> groups);
  const Observed<std::vector<std::map<std::string, std::vector<std::int64_t>>>>& card_groups() const {
    return card_groups_;
  }
  void set_card_groups(std::vector<std::map<std::string, std::vector<std::int64_t>>> groups);
  Observed<std::set<std::int64_t>> holding_groups;
  Observed<std::int64_t> groups_generation{0};
  Observed<std::optional<std::string>> open_group;

  // Chosen cards and the card being edited.
  const Observed<std::set<std::string>>& selected_cards() const { return selected_cards_; }
  void set_selected_cards(std::set<std::string> cards);
  Observed<std::optional<std::string>> lead_card;
  Observed<std::map<std::string, JSONValue>> card_values;
  Observed<std::map<std::string, std::vector<std::string>>> card_items;
  const Observed<bool>& editing_card() const { return editing_card_; }
  void set_editing_card(bool editing);
  Observed<std::optional<CardEdition>> edition_entry;
  Observed<std::optional<std::string>> edit_focus;
  Observed<std::optional<CardTabChoice>> chosen_tab;
  Observed<std::optional<std::vector<Family>>> chosen_families;
  const Observed<bool>& multi_editing() const { return multi_editing_; }
  void set_multi_editing(bool editing);
  Observed<MultiEdit> multi_edit;
  Observed<std::optional<std::string>> multi_edit_failure;
  Observed<bool> building{false};
  Observed<bool> shows_statistics{false};

  // Writing changes and messages.
  const std::vector<Unsaved>& unsaved() const { return unsaved_; }
  Observed<std::optional<std::string>> save_trouble;
  Observed<std::string> status;
  Observed<std::optional<std::string>> filtered_status;
  Observed<std::optional<std::string>> toast;
  Observed<std::set<std::string>> fresh_cards;

  // Sheets and dialogs.
  const Observed<bool>& creating_collection() const { return creating_collection_; }
  void set_creating_collection(bool shown);
  Observed<bool> managing_collections{false};
  Observed<bool> creating_family{false};
  Observed<bool> adding_from_web{false};
  Observed<bool> editing_site{false};
  Observed<bool> choosing_new_card_family{false};

  // Opening and reading (app_model_read.cpp).
  void open_collection(const std::string& id);
  void read_source(const Source& source);
  void apply_content(SourceContent content, std::int64_t started);
  void refresh_content(bool take_stored_sort);
  void reread();
  void read_families();
  void read_lists();
  void report_card_count();
  void show_family(const std::string& id);
  void reread_family();
  CardLayout shown_layout(bool compact) const;
  // Off the main thread: the store, families, lists and folders of a collection, with the content of all its
  // cards when it has a family.
  static Reading read_collection(const std::string& path, const std::string& today,
                                 const std::string& currency);
  // Moves each row's thumbnail cell, and its creation instant cell at `created` (unless `skip_created`), into
  // the two maps; the rows come out with the cells left.
  static std::vector<CardRow> split_rows(std::vector<CardRow> rows, std::int64_t created, bool skip_created,
                                         std::map<std::string, std::string>& images,
                                         std::map<std::string, std::string>& created_instants);

  // Rows (app_model_rows.cpp).
  void show_rows(Milliseconds after);
  struct RowsRequest {
    RowList rows;
    std::map<std::string, SearchText> search_keys;
    std::string search;
    std::optional<SourceContent::StoredSort> sort;
    // The sort is on the creation column, whose key is each card's creation instant.
    bool by_creation = false;
    std::map<std::string, std::string> created_instants;
    std::optional<std::map<std::string, std::vector<Grouping::Text>>> group_texts;
  };
  // Off the main thread: the rows kept by the search, in the order of the sort and then of the groups.
  static RowList filter_and_sort(RowsRequest request);
  // The rows in the order of one column, or of their cards' creation instants, over the same storage.
  static RowList sorted_by(const RowList& rows, const SourceContent::StoredSort& sort, bool by_creation,
                           const std::map<std::string, std::string>& created_instants);
  void update_holding_groups();

  // View settings of the source shown (app_model_views.cpp). Each applies one change to a copy of the
  // settings held and, when the copy differs, adopts it and writes it as the source's "views" line for the
  // desktop, never as an undo step; the answer is true only when a change was recorded.
  bool save_view_settings(const std::function<void(ViewSettings&)>& change);
  bool save_view_settings(std::vector<std::vector<std::string>> columns, const std::string& sort,
                          bool ascending);
  // The columns of `fields` taken in `order`, a list of positions in it.
  bool save_column_order(const std::vector<std::int64_t>& order,
                         const std::vector<std::vector<std::string>>& fields);
  bool save_panes(std::vector<Pane> panes);
  // No field ids stores no sort, ascending.
  bool save_sort(const std::optional<std::vector<std::string>>& fields, bool ascending);
  bool save_card_shown(bool shown);
  bool toggle_family_column();
  bool reset_columns();
  // No field ids removes the measure's entry.
  bool save_statistics_fields(const std::string& measure,
                              const std::optional<std::vector<std::string>>& fields);
  // "all" is kept as no period.
  bool save_period(const std::string& period);

  // Columns and sorting (app_model_columns.cpp).
  // Per field column, the ids of the fields it shows; the creation column holds the creation pseudo-field.
  std::vector<std::vector<std::string>> column_field_ids() const;
  std::optional<std::int64_t> sorted_column() const;
  std::optional<bool> sort_ascending() const;
  std::pair<std::vector<std::string>, bool> list_sort(std::int64_t column) const;
  void sort(std::int64_t column, bool ascending);
  void sort_by_creation(bool ascending);
  std::vector<ColumnChoice> column_choices() const;
  void toggle_column(const std::string& label);
  void toggle_created_column();
  // `order` lists the position each column had, in the new order.
  void reorder_columns(const std::vector<std::int64_t>& order);
  bool shows_family(const std::string& family) const;
  bool always_shows_family = false;

  // What an empty pane says, by the kind of source shown (app_model_lists.cpp).
  std::string empty_title() const;
  std::string empty_hint() const;

  // Lists and folders (app_model_lists.cpp).
  CardList new_list(model::lists::ListKind kind) const;
  // Writes a new list whole, or a known one as the patch of what differs from `previous` (else from the list
  // held) as one undo step; a new list saved with `is_new` becomes the sidebar's choice.
  void save_list(const CardList& list, const std::optional<CardList>& previous, bool is_new);
  void set_list_appearance(const CardList& list, const std::optional<std::string>& icon,
                           const std::optional<std::string>& color);
  void erase_list(const std::string& id);
  ListFolder new_folder() const;
  void save_folder(const ListFolder& folder, const std::optional<ListFolder>& previous);
  // Erases the folder, the folders nested in it and their lists; their cards stay.
  void erase_folder(const std::string& id);
  // One level of the list tree, ordered by rank, then name, folders first on a full tie; a folder or list
  // whose folder is unknown stands at the top level.
  std::vector<SidebarEntry> sidebar_entries(const std::optional<std::string>& folder) const;
  // The lists in the folder and in the folders nested in it at any depth.
  std::int64_t list_count(const std::string& folder) const;
  std::vector<CardList> simple_lists() const;
  std::optional<CardList> current_list() const;
  void set_family_appearance(const Family& family, const std::optional<std::string>& icon,
                             const std::optional<std::string>& color);
  void rename_family(const Family& family, const std::string& name);

  // Chosen cards (app_model_choice.cpp).
  std::optional<std::string> shown_card() const;
  void read_chosen_card();
  void start_multi_edit();
  void toggle_editing();
  void start_editing(const std::optional<std::string>& focus);
  std::string edit_title() const;
  bool can_toggle_editing() const;
  void edit_command();
  std::string chosen_cards_phrase() const;
  bool can_edit() const;
  // The position of the row chosen, or none when the lead card is not among the rows.
  std::optional<std::size_t> choose_row(std::int64_t offset);

  // Writing (app_model_write.cpp).
  void write_undoable(const LineState& change, const LinePatch& patch, const std::string& at,
                      const std::string& name);
  void write(const LineState& change, const LinePatch& patch, const std::string& at,
             std::shared_ptr<UndoRecord> undo);
  void register_undo(const std::string& name, Handler handler);
  // Runs the undo of a written change; kept by the undo relay while changes wait to be written.
  void undo(const std::shared_ptr<UndoRecord>& record, const std::string& name);
  bool holds_unkept_changes() const;
  void forget_unsaved(const std::string& collection);
  void reopen_store();

  // Status, toasts and fresh marks (app_model_status.cpp).
  void set_status(std::string text);
  void show_toast(std::string text);
  void mark_fresh(std::set<std::string> cards);
  // Told of each toast, for the platform's announcement to assistive technologies.
  std::function<void(const std::string&)> announce;

  // Life and collections (app_model_life.cpp).
  std::optional<AppLibrary::Entry> collection_entry() const;
  void close_collection();
  // Asks the library for a new collection; it answers later, on the main queue, with its id or why not.
  using CreationWork = std::function<void(AppLibrary&, AppLibrary::Created)>;
  // Creates a collection by `work`, then opens it in the window; `cards` is how many cards the work makes,
  // 0 when unknown. A window gone before the answer opens nothing.
  void create_collection(const std::string& name, std::int64_t cards, CreationWork work);
  // The work of the new-collection sheet: the model's lines (none without a model), with its sample cards
  // and their images when asked.
  static CreationWork create_from_model(const std::optional<AppLibrary::ModelEntry>& model,
                                        const std::string& name, bool samples);
  // The work that makes the demo collection of that many cards.
  static CreationWork demo_work(std::int64_t cards);
  void trash_collection(const std::string& id);
  void restore_collection(const std::string& id);
  std::string collection_file(const std::string& id) const;

  // Helpers (app_model_work.cpp).
  // The day of the instant (milliseconds since 1970) in the device's time zone, "yyyy-MM-dd".
  static std::string today_key(std::int64_t now);
  static std::string elapsed_text(std::int64_t since, std::int64_t now);
  std::string elapsed_text(std::int64_t since) const;

 private:
  void after_sidebar_change(const std::optional<SidebarItem>& old);
  void start_reading(const std::string& status_text, std::function<Reading()> work,
                     std::function<void(AppModel&, Reading&)> then);
  void apply_reading(Reading& reading, const std::string& id);
  void after_sort_change();
  // The sort of the source shown, kept in its view settings; a sort still waiting to be kept is kept at once
  // before the window shows another source or closes its collection.
  void save_sort_now();
  void save_pending_sort();
  // Steps the view settings' entry points share: no source or store answers false.
  bool adopt_view_settings(ViewSettings settings);
  // The sidebar moves to the whole collection when the list it shows is gone.
  void leave_missing_list();
  // Writes the erasure of lists or folders as one undo step, then reads the lists again; a failure goes to
  // the status line.
  void write_erasure(const std::function<LineState(CollectionStore&, const std::string&)>& erasure);
  // Nothing for `rows` publishes every row as read.
  void publish_rows(std::optional<RowList> rows, std::int64_t started, bool filtered);
  void update_lead_card(const std::set<std::string>& old);
  void read_chosen_families();
  void save(const LineState& change, const LinePatch& patch, const std::string& at,
            std::shared_ptr<UndoRecord> undo);
  void queue(const LineState& change, const LinePatch& patch, const std::string& at,
             std::shared_ptr<UndoRecord> undo);
  void start_retrying();
  void retry_first();
  void written_from_queue(const Unsaved& entry, const std::shared_ptr<UndoRecord>& written);
  void failed_from_queue(const Unsaved& entry, const Failure& failure);
  void queue_emptied();
  void say_save_trouble(const std::string& text);
  void forget_draft(const std::string& collection, const std::string& key);
  // Runs `work` off the main thread and `then` with its outcome on the main thread, unless the model has
  // gone or `task` was cancelled meanwhile.
  template <class Result>
  void in_background(Delayed task, std::function<Result()> work,
                     std::function<void(AppModel&, Outcome<Result>)> then);
  template <class Result>
  void in_background(std::function<Result()> work, std::function<void(AppModel&, Outcome<Result>)> then);

  std::shared_ptr<AppLibrary> library_;
  std::string device_id_;
  Scheduling scheduling_;
  std::shared_ptr<core_services::UndoKeeper> undo_keeper_;

  Observed<std::optional<SidebarItem>> sidebar_selection_;
  Observed<ViewSettings> view_settings_;
  Observed<std::vector<Pane>> panes_;
  Observed<RowColumns> row_columns_;
  Observed<RowList> rows_;
  Observed<std::string> search_;
  Observed<std::vector<SortComparator>> sort_order_;
  Observed<std::vector<std::vector<Grouping::Group>>> groups_;
  Observed<std::vector<std::map<std::string, std::vector<std::int64_t>>>> card_groups_;
  Observed<std::set<std::string>> selected_cards_;
  Observed<bool> editing_card_{false};
  Observed<bool> multi_editing_{false};
  Observed<bool> creating_collection_{false};

  Delayed reading_;
  Delayed showing_;
  Delayed saving_sort_;
  bool sort_unsaved_ = false;
  Delayed choosing_;
  Delayed toast_end_;
  Delayed fresh_end_;

  std::vector<Unsaved> unsaved_;
  bool retrying_ = false;
  // Failures met in a row by the queue's first entry; sets the pause before the next attempt.
  int failures_in_row_ = 0;
  bool save_trouble_said_ = false;
  // A change the base refused was dropped during the current run of the queue: its report stays.
  bool dropped_in_run_ = false;
};

}  // namespace quillex::app

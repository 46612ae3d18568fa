#pragma once

// The writing of a collection window: the road of every change (written at once through the window's
// impatient store, or queued, kept in the drafts base across a quit and written in order by one retry task),
// the undo steps of written changes, and the window's messages: the status line, the trouble of saving, a
// passing toast and the marks of cards just arrived from another device.
//
//   model.writing().write_undoable(change, {}, at, "typing in “Title”");
//   // a writer off the main thread, then back on it:
//   auto attempt = Writing::write_once(store, change, {}, at, device, true);
//   auto built = Writing::write_once([&] { return store.edit_cards(edit, cards, at, device); }, at);
//   auto written = model.writing().take_attempt(collection, std::move(attempt), record);
//   auto token = model.writing().observe([&](WritingChanges changed) {
//     if (changed.has(WritingChange::Status)) show(model.writing().status());
//   });
//
// Main thread only, but `write_once`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/window_context.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/window_values.hpp"
#include "QuillexCore/store/undo_keeper.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app {

enum class WritingChange { Queue, Trouble, Status, Toast, Fresh };
using WritingChanges = Changes<WritingChange>;

class Writing final : public NoticedPart<WritingChange> {
 public:
  // One change waiting in the queue; it carries its own collection and base file.
  struct Unsaved {
    std::string collection;
    std::string path;
    LineState change;
    LinePatch patch;
    std::string at;
    std::string draft;
    bool kept = false;
    std::shared_ptr<UndoRecord> undo;
    // Read just before an attempt that failed so that the change may have landed: the undo of the change
    // once it is written, since a retry would find the change already there.
    std::shared_ptr<UndoRecord> before;
  };
  // What one write of a change gave, and the undo of the change read just before it: kept when the write
  // failed so that the change may have landed, since a retry would find the change already there.
  struct Tried {
    Outcome<std::shared_ptr<UndoRecord>> written;
    std::shared_ptr<UndoRecord> before;
  };
  // A change written once by a writer off the main thread, through a store of its own, with what came of it.
  struct Attempt {
    LineState change;
    LinePatch patch;
    std::string at;
    Tried tried;
  };
  // Where the window's changes go now: its open collection and that collection's store.
  struct Target {
    std::optional<std::string> collection;
    std::shared_ptr<CollectionStore> store;
  };

  // `target` is asked at each write and undo; `written` runs when what the window shows may have changed
  // under it: the queue emptied, or an undo ran.
  Writing(const WindowContext& context, std::function<Target()> target, std::function<void()> written);
  ~Writing() override;

  // Forgets the undo steps of the collection let go of; queued changes go on being written.
  void collection_closed() override;

  const std::vector<Unsaved>& unsaved() const { return unsaved_; }
  // Whether a change is kept neither in its base nor in the drafts base.
  bool holds_unkept_changes() const;
  const std::optional<std::string>& save_trouble() const { return save_trouble_; }
  const std::string& status() const { return status_; }
  // What was said of the last write, while the status line still says it; and how many times a write has
  // been said of, so that what was said before a moment is not told again after it.
  const std::optional<std::string>& said_of_write() const { return write_status_; }
  std::uint64_t writes_said() const { return writes_said_; }
  const std::optional<std::string>& toast() const { return toast_; }
  const std::set<std::string>& fresh_cards() const { return fresh_cards_; }

  // The undo stack of the window, its own unless the platform gives another; its keeper of steps that could
  // not run; and the announcer to assistive technologies of what the user must notice (the toasts, the
  // statuses told aloud), given by the platform.
  std::shared_ptr<core_services::UndoManager> undo_manager() const { return undo_manager_.lock(); }
  void set_undo_manager(std::weak_ptr<core_services::UndoManager> manager) {
    undo_manager_ = std::move(manager);
  }
  const std::shared_ptr<core_services::UndoKeeper>& undo_keeper() const { return undo_keeper_; }
  void set_announce(std::function<void(const std::string&)> announce) { announce_ = std::move(announce); }

  // Writing (writing.cpp). Nothing is written without an open collection and its store. Both answer whether
  // the change needs nothing else to keep it: written, queued with its own draft, or refused for good; a
  // draft of the text it came from may go only then.
  bool write_undoable(const LineState& change, const LinePatch& patch, const std::string& at,
                      const std::string& name);
  bool write(const LineState& change, const LinePatch& patch, const std::string& at,
             std::shared_ptr<UndoRecord> undo);
  // Lines that put back what was decided from the base as the window read it (a Cancel, the builder's
  // discard or step undo), written at once, as an undoable step when named: `back` goes in, in one
  // transaction, only where the base still holds what `held` holds for its keys (what the window read; none
  // where it read no line), one member at a time when `by_member`; a key changed since stays as it now is.
  // A failure that could pass later is not queued: written later, the change would go over what arrived
  // meanwhile; it is said, and nothing is written. A commit that may have landed is written again, as any
  // change is. While changes wait, nothing is written and the status asks to try again. How many keys were
  // left as changed since, once written or queued as a change that may have landed; nothing when refused.
  std::optional<std::uint64_t> put_back_at_once(const LineState& back, const LineState& held, bool by_member,
                                                const std::string& at,
                                                const std::optional<std::string>& name);
  // Off the main thread: the change written once through the store, undoable when asked.
  static Attempt write_once(CollectionStore& store, LineState change, LinePatch patch, std::string at,
                            const std::string& device, bool undoable);
  // Off the main thread: an undoable change that the store builds and writes in one call. The attempt holds
  // the change only when its commit failed so that it may have landed, as the store handed it back.
  static Attempt write_once(const std::function<core_services::Written()>& write, std::string at);
  // Back on the main thread, the attempt of a change of the collection: written, or failed so that it may
  // have landed, and then queued to be written again; either way the record given receives the change's
  // undo step once it is written. Any other failure is the writer's to report: nothing was written. No
  // attempt is a writer that found nothing to change.
  Outcome<void> take_attempt(const std::string& collection, std::optional<Attempt> attempt,
                             std::shared_ptr<UndoRecord> undo);
  // Registers the undo of a written change as a step of that name; a step put back is marked by its
  // `kept` holder, so that it alone can later leave the stacks.
  void register_undo(const std::shared_ptr<UndoRecord>& record, const std::string& name,
                     const void* kept = nullptr);
  // Registers a step of that name whose undo runs `step`, which registers its own redo. While changes wait
  // in the queue the step waits too, kept by the undo keeper: what it reads of the base is not there yet.
  void register_step(const std::string& name, std::function<void()> step, const void* target = nullptr);
  // Runs the undo of a written change; kept by the undo keeper while changes wait to be written. A change
  // that would name an image whose large size the folder lacks writes nothing: the images are asked for,
  // the status tells what came, and the user undoes again.
  void undo(const std::shared_ptr<UndoRecord>& record, const std::string& name);
  // The images known to exist only in small size, which an undo may name without their large size.
  const std::set<std::string>& undo_only_small() const { return undo_only_small_; }
  // Drops the queued changes of that collection with their drafts.
  void forget_unsaved(const std::string& collection);

  // Messages (writing_messages.cpp): a toast goes after 4 seconds, fresh marks after 6; a later call
  // restarts the count.
  //
  // The status line says something of the collection shown and goes when the window lets go of it. The
  // line of the rows shown follows them; other statuses keep their word until replaced, but what is said
  // of the chosen cards goes once others are chosen, and what was said of a change once a step is undone
  // or redone: the line of the rows shown comes back.
  void set_status(std::string text);
  // A status the user must notice though nothing takes the focus (cards gone to the trash, or kept from it):
  // set, and announced.
  void tell_status(std::string text);
  // A status of the chosen cards, which gives way when the window chooses others.
  void say_of_chosen(std::string text);
  // A status of a write just made, which the rows read again after it leave in place; another status, or
  // another source shown, replaces it.
  void say_of_write(std::string text);
  // The window chose other cards.
  void choice_changed();
  // A status that holds only while changes wait to be written: once the queue has emptied, the status it
  // replaced comes back.
  void say_while_changes_wait(std::string text);
  // The line of the rows just read: "{title}: {count}, in {duration}", shown.
  void show_read_status(const std::string& title, std::int64_t count, const std::string& duration);
  // The status of rows shown: a filtered line becomes the status and the filtered line; without one, a
  // status still showing the rows' line becomes the line of the rows as read, counted again when the
  // filter ended or what it counts changed.
  void show_rows_status(const std::optional<std::string>& filtered, const std::string& title,
                        std::int64_t count, const std::string& duration);
  // The line of the rows shown now; empty without a reading.
  std::string rows_line() const;
  void set_save_trouble(std::string text);
  // The user has read the trouble: later failures of the same run of the queue do not raise it again.
  void dismiss_save_trouble();
  void show_toast(std::string text);
  void mark_fresh(std::set<std::string> cards);

 private:
  bool save(const LineState& change, const LinePatch& patch, const std::string& at,
            std::shared_ptr<UndoRecord> undo);
  Outcome<void> settle(const std::string& collection, const LineState& change, const LinePatch& patch,
                       const std::string& at, Tried tried, std::shared_ptr<UndoRecord> undo,
                       bool queue_what_can_pass);
  void run_step(const std::string& name, const std::function<void()>& step, const void* target);
  // Whether the drafts base took the change.
  bool queue(const std::string& collection, const LineState& change, const LinePatch& patch,
             const std::string& at, std::shared_ptr<UndoRecord> undo, std::shared_ptr<UndoRecord> before);
  void bring_back_images(std::vector<std::string> names, std::string collection,
                         std::shared_ptr<const int> kept);
  void start_retrying();
  void retry_first();
  void written_from_queue(const Unsaved& entry, const std::shared_ptr<UndoRecord>& written);
  void failed_from_queue(const Unsaved& entry, const Failure& failure, std::shared_ptr<UndoRecord> before);
  void queue_emptied();
  void say_save_trouble(const std::string& text);
  // A change met the erasure of its card: said, and the window reads again so that it lets go of the card.
  void card_erased();
  void forget_draft(const std::string& collection, const std::string& key);
  void drop_from_queue(const Unsaved& entry);

  const WindowContext& context_;
  std::function<Target()> target_;
  std::function<void()> written_;
  std::shared_ptr<core_services::UndoManager> own_undo_ = std::make_shared<core_services::UndoManager>();
  std::weak_ptr<core_services::UndoManager> undo_manager_ = own_undo_;
  std::shared_ptr<core_services::UndoKeeper> undo_keeper_;
  std::function<void(const std::string&)> announce_;

  std::vector<Unsaved> unsaved_;
  std::set<std::string> undo_only_small_;
  bool retrying_ = false;
  // Failures met in a row by the queue's first entry; sets the pause before the next attempt.
  int failures_in_row_ = 0;
  bool save_trouble_said_ = false;
  // A change the base refused was dropped during the current run of the queue: its report stays.
  bool dropped_in_run_ = false;
  std::optional<std::string> save_trouble_;
  std::string status_;
  // What the last line of the rows as read counted, with its text; whether a search or a sort filters the
  // rows shown, their line being then the filtered one; a status said of the chosen cards.
  struct ReadLine {
    std::string title;
    std::int64_t count = 0;
    std::string text;
  };
  std::optional<ReadLine> read_line_;
  bool rows_filtered_ = false;
  std::optional<std::string> chosen_status_;
  std::optional<std::string> write_status_;
  std::uint64_t writes_said_ = 0;
  // What the queue last said of a change it could not write yet: no longer so once the queue is written.
  std::optional<std::string> queue_failure_status_;
  // The status a message of waiting changes replaced, with that message.
  std::optional<std::pair<std::string, std::string>> waiting_status_;
  std::optional<std::string> filtered_status_;
  std::optional<std::string> toast_;
  std::set<std::string> fresh_cards_;
  Delayed toast_end_;
  Delayed fresh_end_;
};

}  // namespace quillex::app

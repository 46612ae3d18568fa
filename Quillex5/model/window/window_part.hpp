#pragma once

// What the window model asks of each of its parts: to hold its notices while an operation of the window
// spans it, to forget what it held of a collection the window lets go of, and to follow the window's life:
// a collection read, a source left, read and shown, the rows shown worked out again, the collection read
// again after it changed under the window, the window's store opened again, and the local day turned.
//
// A part has private state, read accessors, its own operations and one notice list. The parts every window
// has are members of the window model; a part of a concern (statistics, the builder, images, the account,
// web adding, the site) derives from `WindowPart`, is made from the window model on first asking
// (`model.part<Statistics>()`), reads what it needs of the window when made, and takes part in the window's
// life with no change to the window model, which tells every part made, in the order they were made.

#include <functional>
#include <utility>

#include "Quillex5/model/observation.hpp"

namespace quillex::app {

class WindowPart {
 public:
  virtual ~WindowPart() = default;
  [[nodiscard]] virtual NoticeHold hold() = 0;
  virtual void collection_closed() = 0;
  // The window's collection was read: its schema, families and lists are taken.
  virtual void collection_read() {}
  // The window is about to read another source than the one it shows.
  virtual void source_leaving() {}
  // A reading of a source is being applied; `same` when it is the source shown, read again.
  virtual void source_read(bool same) { (void)same; }
  // The reading was applied to every part: the schema, the columns and the rows are the source's.
  virtual void source_shown() {}
  // The rows shown were worked out again.
  virtual void rows_shown() {}
  // The collection changed under the window, and the window read again what it shows.
  virtual void collection_reread() {}
  // The window's store is about to be opened again, and was: what the store read must be read again.
  virtual void store_reopening() {}
  virtual void store_reopened() {}
  // The local day turned since the window read what it shows: what a part works out from today is due again.
  virtual void day_turned() {}
};

// A part whose views follow its one notice list of `Kind` changes.
template <class Kind>
class NoticedPart : public WindowPart, public Noticed<Kind> {
 public:
  [[nodiscard]] NoticeHold hold() override { return Noticed<Kind>::hold(); }

 protected:
  using Noticed<Kind>::notices_;
};

}  // namespace quillex::app

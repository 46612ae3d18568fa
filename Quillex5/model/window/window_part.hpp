#pragma once

// What the window model asks of each of its parts: to hold its notices while an operation of the window
// spans it, and to forget what it held of a collection the window lets go of.
//
// A part has private state, read accessors, its own operations and one notice list. The parts every window
// has are members of the window model; a part of a concern to come (statistics, the builder, images, the
// account, web adding, the site) derives from `WindowPart`, is made from the window model on first asking
// (`model.part<Statistics>()`) and takes part in the window's life with no change to the window model.

#include <functional>
#include <utility>

#include "Quillex5/model/observation.hpp"

namespace quillex::app {

class WindowPart {
 public:
  virtual ~WindowPart() = default;
  [[nodiscard]] virtual NoticeHold hold() = 0;
  virtual void collection_closed() = 0;
};

// A part whose views follow its one notice list of `Kind` changes.
template <class Kind>
class NoticedPart : public WindowPart {
 public:
  [[nodiscard]] Observers::Token observe(std::function<void(Changes<Kind>)> notice) const {
    return notices_.observe(std::move(notice));
  }
  [[nodiscard]] NoticeHold hold() override { return NoticeHold(notices_); }

 protected:
  Notices<Kind> notices_;
};

}  // namespace quillex::app

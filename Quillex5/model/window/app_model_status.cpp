// The window's short-lived feedback: the status line, a toast that goes after 4 seconds, and the marks of
// cards just arrived from another device, which go after 6 seconds. A later call restarts the count.

#include <utility>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

void AppModel::set_status(std::string text) { status.set(std::move(text)); }

void AppModel::show_toast(std::string text) {
  toast.set(text);
  if (announce) announce(text);
  toast_end_.cancel();
  toast_end_ = scheduling_.main->after(Milliseconds(4'000), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->toast.set(std::nullopt);
  });
}

void AppModel::mark_fresh(std::set<std::string> cards) {
  fresh_cards.set(std::move(cards));
  fresh_end_.cancel();
  fresh_end_ = scheduling_.main->after(Milliseconds(6'000), [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->fresh_cards.set({});
  });
}

}  // namespace quillex::app

#pragma once

// How the window model hands work to the background runner and takes its outcome back on the main queue.

#include <memory>
#include <utility>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

// A handle for a task that nothing has cancelled yet.
inline Delayed new_task() { return Delayed(fresh_cancel_flag()); }

template <class Result>
void AppModel::in_background(Delayed task, std::function<Result()> work,
                             std::function<void(AppModel&, Outcome<Result>)> then) {
  std::weak_ptr<AppModel> weak = weak_from_this();
  auto main = scheduling_.main;
  scheduling_.background->run([weak, main, task, work = std::move(work), then = std::move(then)] {
    // A task superseded while it waited for a thread is not done at all.
    if (task.is_cancelled()) return;
    auto outcome = std::make_shared<Outcome<Result>>(attempt(work));
    main->post([weak, task, outcome, then] {
      if (task.is_cancelled()) return;
      if (const auto self = weak.lock()) then(*self, std::move(*outcome));
    });
  });
}

template <class Result>
void AppModel::in_background(std::function<Result()> work,
                             std::function<void(AppModel&, Outcome<Result>)> then) {
  in_background(new_task(), std::move(work), std::move(then));
}

}  // namespace quillex::app

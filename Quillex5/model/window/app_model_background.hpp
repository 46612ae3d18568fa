#pragma once

// How the window model hands work to the background runner and takes its outcome back on the main queue.

#include <memory>
#include <utility>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

template <class Result>
void AppModel::in_background(Delayed task, std::function<Result()> work,
                             std::function<void(AppModel&, Outcome<Result>)> then) {
  hand_off(scheduling_, weak_from_this(), std::move(task), [work = std::move(work)] { return attempt(work); },
           [this, then = std::move(then)](Outcome<Result> outcome) { then(*this, std::move(outcome)); });
}

template <class Result>
void AppModel::in_background(std::function<Result()> work,
                             std::function<void(AppModel&, Outcome<Result>)> then) {
  in_background(new_task(), std::move(work), std::move(then));
}

}  // namespace quillex::app

#pragma once

// What every part of a collection window runs on: the library, the injected services, the device id that
// marks the window's changes, and the window model itself as the owner of the work its parts hand to the
// background, whose results are dropped once the window has gone.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "Quillex5/model/window/window_work.hpp"

namespace quillex::app {

struct WindowContext {
  std::shared_ptr<AppLibrary> library;
  Scheduling scheduling;
  std::string device_id;
  // Set by the window model once it is shared; held while a background result lands.
  std::weak_ptr<const void> owner;

  // The base file of a collection of the library.
  std::string collection_file(const std::string& id) const {
    return (std::filesystem::path(library->collections_folder()) / (id + ".sqlite")).string();
  }
  // The image folder of a collection of the library.
  std::string images_folder(const std::string& id) const {
    return (std::filesystem::path(library->collections_folder()) / (id + ".images")).string();
  }
  std::string elapsed_text(std::int64_t since) const {
    return app::elapsed_text(since, scheduling.clock->now());
  }

  // `hand_off` with the window as owner, `work`'s failure caught as the outcome's.
  template <class Result>
  void in_background(Delayed task, std::function<Result()> work,
                     std::function<void(Outcome<Result>)> then) const {
    hand_off(
        scheduling, owner, std::move(task), [work = std::move(work)] { return attempt(work); },
        std::move(then));
  }
  template <class Result>
  void in_background(std::function<Result()> work, std::function<void(Outcome<Result>)> then) const {
    in_background(new_task(), std::move(work), std::move(then));
  }
  // Runs `task` on the main queue after `delay`, unless the window has gone first.
  Delayed after(Milliseconds delay, std::function<void()> task) const {
    return scheduling.main->after(delay, [owner = owner, task = std::move(task)] {
      if (const auto held = owner.lock()) task();
    });
  }
};

}  // namespace quillex::app

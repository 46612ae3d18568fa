#pragma once

// What every part of the account runs on: the device, the injected services and the user defaults, the
// library whose collections the passes carry, and the account object itself as the owner of the work its
// parts hand to the background or plan for later, whose results are dropped once it has gone. The parts share
// one context, which the account object makes and keeps; no part's state lives here. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Quillex5/model/account/service_clock.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/services/account_client.hpp"

namespace quillex::app {

using core_services::CloudError;

struct AccountSetup {
  std::string device_id;
  Scheduling scheduling;
  std::shared_ptr<core_services::Preferences> defaults;
  // The computer's name as the system gives it; empty when it gives none.
  std::string computer_name;
  // Where the core's pass runs, one call after another; none: the background runner.
  std::shared_ptr<BackgroundRunner> core_calls = nullptr;
  // The clock that the service's answers set right, the scheduling's clock where one is given.
  std::shared_ptr<ServiceClock> service_clock = nullptr;
};

struct AccountContext {
  // The code of the error every request answers while no account service is configured.
  static constexpr std::string_view no_service = "no_service";

  AccountSetup setup;
  // The library, set once it exists, and whether this device has collections of its own, as it answers.
  std::weak_ptr<Library> library;
  std::function<bool()> has_collections;
  // The account object, once it is shared.
  std::function<std::weak_ptr<const void>()> owner;

  std::int64_t now() const { return setup.scheduling.clock->now(); }
  // The user default of this device's account under `suffix` ("cloudEmail.<device>.lastSync" …).
  std::string key(std::string_view suffix = {}) const {
    return "cloudEmail." + setup.device_id + std::string(suffix);
  }
  // Writes the default, or removes it without a value.
  void save_text(std::string_view suffix, const std::optional<std::string>& value) const {
    if (value) {
      setup.defaults->set_text(key(suffix), *value);
    } else {
      setup.defaults->remove(key(suffix));
    }
  }

  // Runs `task` on the main queue after the current turn.
  void post(std::function<void()> task) const { setup.scheduling.main->post(std::move(task)); }
  // Runs `task` on the main queue after `delay`, while the account object lives.
  Delayed after(Milliseconds delay, std::function<void()> task) const {
    return setup.scheduling.main->after(delay, [owner = owner(), task = std::move(task)] {
      if (const auto held = owner.lock()) task();
    });
  }
  // `hand_off` on the background runner with the account object as owner; `task` cancels it.
  template <class Work, class Then>
  void in_background(Work work, Then then, Delayed task = new_task()) const {
    hand_off(setup.scheduling, owner(), std::move(task), std::move(work), std::move(then));
  }
  // The same on the thread of the core's calls.
  template <class Result>
  void core_call(std::function<Result()> work, std::function<void(Result)> then) const {
    hand_off(on_core(), owner(), new_task(), std::move(work), std::move(then));
  }
  // The same for work that reports its progress: what `work` tells through it reaches `shown` on the main
  // queue, in order and before `then`.
  template <class Report, class Result>
  void core_call(std::function<Result(const Progress<Report>&)> work, std::function<void(Report)> shown,
                 std::function<void(Result)> then) const {
    hand_off<Report>(on_core(), owner(), new_task(), std::move(work), std::move(shown), std::move(then));
  }
  // The services of the core's calls: their own runner where one is given.
  Scheduling on_core() const {
    Scheduling scheduling = setup.scheduling;
    if (setup.core_calls) scheduling.background = setup.core_calls;
    return scheduling;
  }

  // The account service's address and the transport of its requests; none without a configured service or
  // when the transport's authority cannot be read.
  struct Service {
    std::string address;
    std::shared_ptr<boundary::WebTransport> transport;
  };
  std::optional<Service> service() const;
  // Runs `work` with a client holding `token` off the main thread, then `then` with its result on the main
  // queue; without a configured service, `then` gets that error.
  template <class Result>
  void send(const std::optional<std::string>& token,
            std::function<Result(const core_services::AccountClient&)> work,
            std::function<void(Result)> then) const {
    const std::optional<Service> reached = service();
    if (!reached) {
      in_background([error = unreachable()] { return Result(std::unexpect, error); }, std::move(then));
      return;
    }
    in_background(
        [service = *reached, token, work = std::move(work)] {
          const core_services::AccountClient client(service.address, token, *service.transport);
          return work(client);
        },
        std::move(then));
  }
  // The error of a request that could not leave: no service, or a transport that cannot be made.
  CloudError unreachable() const;
  // The failure of a request that answers nothing else.
  static std::optional<CloudError> failure_of(const core_services::CloudResult<void>& result) {
    return result ? std::nullopt : std::optional<CloudError>(result.error());
  }
};

}  // namespace quillex::app

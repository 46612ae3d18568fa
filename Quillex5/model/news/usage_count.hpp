#pragma once

// The application's side of the daily anonymous usage count. Each run (at start, each time the application
// becomes active, each time the user changes the switch) reads the count's memory from the user defaults,
// asks the core what to do with the switch "usageCounting", stores the memory that comes back before
// anything is sent, and, when the core gives an address, sends one GET to it on the background runner and
// forgets it: the answer, a failure or a time-out is never read, logged or retried (a failed count waits for
// the next local day). The count's address is the "usageURL" setting: without one that may be called, the
// count runs as if refused (nothing is sent and no id is kept). Runs happen on the main thread and never
// overlap.
//
//   UsageCount usage({scheduling, defaults, [] { return context_now(); },
//   UsageCount::https_send(transport)}); usage.count();

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/scheduling.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "services/services.hpp"

namespace quillex::app {

class UsageCount {
 public:
  static constexpr std::string_view id_key = "usageId";
  static constexpr std::string_view since_key = "usageSince";
  static constexpr std::string_view sent_day_key = "usageSentDay";

  // What the application tells of itself now; nothing once what it tells of is gone (the run stops).
  using Context = std::function<std::optional<bridge::UsageContext>()>;
  // Sends the count's request; runs off the main thread.
  using Send = std::function<void(const std::string& url)>;
  struct Setup {
    Scheduling scheduling;
    std::shared_ptr<core_services::Preferences> defaults;
    Context context;
    Send send;
  };

  explicit UsageCount(Setup setup) : setup_(std::move(setup)) {}

  // One run of the count.
  void count() const;

  // The memory kept under the three keys; a missing key, or one that is no text, is absent.
  static bridge::UsageMemory memory(const core_services::Preferences& defaults);
  // Sets a present field, removes the key of an absent one.
  static void keep(core_services::Preferences& defaults, const bridge::UsageMemory& memory);
  // What the settings say of the count when there is no usage service to send it to: that there is none, or
  // why its setting is refused; none while one is set.
  static std::optional<std::string> unavailable(const core_services::Preferences& defaults);
  // A GET through the transport, 10 seconds at most, its answer dropped.
  static Send https_send(std::shared_ptr<boundary::WebTransport> transport);

 private:
  Setup setup_;
};

}  // namespace quillex::app

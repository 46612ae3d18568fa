// One run of the usage count.
#include "Quillex5/model/news/usage_count.hpp"

#include "Quillex5/model/maker/maker_services.hpp"

namespace quillex::app {

void UsageCount::count() const {
  const std::optional<bridge::UsageContext> context = setup_.context();
  // Leaves before the memory is read or written, so a run without context changes nothing in the
  // defaults.
  if (!context) return;
  const std::expected<std::string, std::string> service =
      maker_services::address(*setup_.defaults, maker_services::usage);
  const bool enabled = service && core_services::AppSettings(setup_.defaults).usage_counting();
  // The core is asked even when counting is off, because the memory it returns must still be
  // stored: that is how the kept id gets removed.
  const bridge::UsageNext next =
      bridge::usageNext(memory(*setup_.defaults), *context, enabled, service.value_or(std::string()));
  keep(*setup_.defaults, next.memory);
  // The task takes its own copies of the sender and the address, so it needs nothing from this
  // object once it is queued.
  if (next.url) setup_.scheduling.background->run([send = setup_.send, url = *next.url] { send(url); });
}

std::optional<std::string> UsageCount::unavailable(const core_services::Preferences& defaults) {
  const std::expected<std::string, std::string> service =
      maker_services::address(defaults, maker_services::usage);
  if (service) return std::nullopt;
  return service.error();
}

bridge::UsageMemory UsageCount::memory(const core_services::Preferences& defaults) {
  return {defaults.text(id_key), defaults.text(since_key), defaults.text(sent_day_key)};
}

void UsageCount::keep(core_services::Preferences& defaults, const bridge::UsageMemory& memory) {
  // An absent field has to remove its key; if it were merely skipped, the next run's `memory`
  // would read the old value back.
  const auto put = [&](std::string_view key, const std::optional<std::string>& value) {
    if (value)
      defaults.set_text(key, *value);
    else
      defaults.remove(key);
  };
  put(id_key, memory.id);
  put(since_key, memory.since);
  put(sent_day_key, memory.sentDay);
}

UsageCount::Send UsageCount::https_send(std::shared_ptr<boundary::WebTransport> transport) {
  // The returned function shares ownership of the transport, which therefore lives as long as any
  // copy of the function.
  return [transport = std::move(transport)](const std::string& url) {
    (void)transport->send({"GET", url, {}, {}, 10});
  };
}

}  // namespace quillex::app

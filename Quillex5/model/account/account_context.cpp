/*
 * Turns the user defaults into what a request needs, an address and a transport, both asked of
 * cloud_config again at each call, and names the error for when one is lacking.
 */
#include "Quillex5/model/account/account_context.hpp"

#include "Quillex5/model/account/cloud_config.hpp"

namespace quillex::app {

std::optional<AccountContext::Service> AccountContext::service() const {
  std::optional<std::string> address = cloud_config::service_address(*setup.defaults);
  std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup.defaults);
  if (!address || !transport) return std::nullopt;
  return Service{std::move(*address), std::move(transport)};
}

// For use after `service` gave none: if an address is there, the transport is what failed, hence
// the network code with its own message.
CloudError AccountContext::unreachable() const {
  const bool configured = cloud_config::service_address(*setup.defaults).has_value();
  CloudError error = CloudError::of(configured ? CloudError::network : no_service, 0);
  if (configured) error.message = "the certificate authority of the account service cannot be read";
  return error;
}

}  // namespace quillex::app

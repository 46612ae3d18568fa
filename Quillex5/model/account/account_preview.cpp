// Reads of the account outside a pass: the preview of what it holds before a first pass, and a quiet refresh
// of its record.
#include <filesystem>

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

// Works in two steps: the account's record is fetched and applied first, then the core's preview
// runs with a database path of its own under "importing", apart from the library's data.
void CloudSync::preview_account(std::function<void(std::expected<AccountListing, CloudError>)> done) {
  using Listing = std::expected<AccountListing, CloudError>;
  if (!token_) {
    // Posted rather than called, so `done` does not run inside the caller, just as with a real
    // request.
    setup_.scheduling.main->post(
        [done = std::move(done)] { done(std::unexpected(CloudError::of("unauthenticated", 401))); });
    return;
  }
  send<core_services::CloudResult<Account>>(
      true, [](const core_services::AccountClient& client) { return client.get_account(); },
      [this, done = std::move(done)](core_services::CloudResult<Account> account) {
        if (!account) return done(std::unexpected(account.error()));
        // Applied before the checks below, so the fresh record is kept even when the preview
        // itself cannot run.
        apply(*account);
        // Looked up only now: the library is held weakly and may have gone while the request was
        // out. Its absence gives the same code as a missing service.
        const std::shared_ptr<Library> library = library_.lock();
        const std::optional<std::string> address = cloud_config::service_address(*setup_.defaults);
        std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup_.defaults);
        if (!library || !address || !transport) return done(std::unexpected(CloudError::of(no_service, 0)));
        const std::filesystem::path folder = std::filesystem::path(library->data_folder()) / "importing";
        std::error_code refused;
        // A folder that already exists is no error here, so `refused` is set only when it could
        // not be made.
        std::filesystem::create_directories(folder, refused);
        if (refused) {
          CloudError error = CloudError::of(CloudError::unexpected, 0);
          error.message = refused.message();
          return done(std::unexpected(error));
        }
        // A new identifier for each preview keeps two of them from sharing a file.
        const std::string apart =
            (folder / ("account-" + platform_text::uppercased(uuid::new_()) + ".sqlite")).string();
        // The address stands in for an account whose record carries no token of this kind.
        const std::string key = account->app_account_token.value_or(account->email);
        core_call<Listing>(
            [api = *address, token = token_, transport, apart, device = setup_.device_id, key] {
              return core_services::core_sync::preview(api, token, transport, apart, device, key);
            },
            [done](CloudSync&, Listing listing) { done(std::move(listing)); });
      });
}

// Quiet in both directions: without a session nothing is sent, and a failed request changes
// nothing and tells nobody. Observers are notified only after a record has been applied.
void CloudSync::refresh_account() {
  if (!token_) return;
  send<core_services::CloudResult<Account>>(
      true, [](const core_services::AccountClient& client) { return client.get_account(); },
      [this](core_services::CloudResult<Account> account) {
        if (!account) return;
        apply(*account);
        changed.notify();
      });
}

}  // namespace quillex::app

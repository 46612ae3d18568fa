#pragma once

// The connect dialog's steps without their widgets: sign in (with the question before joining this
// device's collections to another account), the devices of a full account, sign up and the account ready,
// the forgotten password (its own part, `forgotten()`), and the moves to the change of address and to the
// review of the first pass. All steps share the typed address and password; one account request runs at a
// time (`busy`), a failed one keeps what was typed and gives its sentence. Every request goes through the
// account object's parts. Main thread only.
//
//   auto flow = ConnectFlow::make(cloud);
//   flow->dismiss = [&] { sheet.close(); };
//   flow->set_address("ann@example.org"); flow->set_password(typed); flow->submit_sign_in();

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/account/forgotten_password.hpp"
#include "Quillex5/model/observation.hpp"

namespace quillex::app {

// `Step`: the step shown, or what it says; `Typed`: what is typed; `Request`: a request runs or failed.
enum class ConnectChange { Step, Typed, Request };
using ConnectChanges = Changes<ConnectChange>;

class ConnectFlow final : public Noticed<ConnectChange>, public std::enable_shared_from_this<ConnectFlow> {
 public:
  enum class Step { sign_in, full, sign_up, ready, forgot_address, forgot_code, change_address, review };

  static std::shared_ptr<ConnectFlow> make(std::shared_ptr<CloudSync> cloud);
  explicit ConnectFlow(std::shared_ptr<CloudSync> cloud);
  ~ConnectFlow() { disappeared(); }
  ConnectFlow(const ConnectFlow&) = delete;
  ConnectFlow& operator=(const ConnectFlow&) = delete;

  // Closes the sheet.
  std::function<void()> dismiss;
  // Asked before a sign-in would join this device's collections to another account: true to go on.
  std::function<bool(const std::string& address)> confirm_switch;

  Step step() const { return step_; }
  const std::string& address() const { return address_; }
  const std::string& password() const { return password_; }
  bool shows() const { return shows_; }
  const std::optional<std::string>& failure() const { return failure_; }
  bool existing() const { return existing_; }
  bool busy() const { return busy_; }
  const std::shared_ptr<CloudSync>& cloud() const { return cloud_; }
  ForgottenPassword& forgotten() { return forgotten_; }
  const ForgottenPassword& forgotten() const { return forgotten_; }

  void set_address(std::string typed);
  void set_password(std::string typed);
  void set_shows(bool shows);

  // Once, when the dialog comes on screen: the last address after a session ended, the pending review.
  void appeared();
  // The dialog has left the screen; the flow's end does it too.
  void disappeared();
  void go(Step step);
  void go_keeping_password(Step step);
  void back_to_sign_in();
  // One account request: refused while another runs; its error, when it ends with one, becomes `failure`.
  using Finish = std::function<void(std::optional<CloudError>)>;
  void request(std::function<void(Finish)> send);
  // A new session is kept: the review when it waits, else the dialog closes.
  void connected();

  // The sign-in step.
  bool signed_in() const { return cloud_->session().email().has_value(); }
  std::string sign_in_title() const;
  std::optional<std::string> sign_in_lead() const;
  bool can_sign_in() const;
  void submit_sign_in();
  // Signs in, replacing a device of a full account when given.
  void sign_in(std::optional<std::string> replacing);

  // Sign-up and the account ready.
  bool can_create() const;
  void create_account();
  std::optional<std::string> ready_address() const;

  // The review's ends: syncing started here; its Cancel, or its end in another dialog, which closes the
  // dialog without signing out.
  void review_finished();
  void review_cancelled();

 private:
  void finish();

  std::shared_ptr<CloudSync> cloud_;
  ForgottenPassword forgotten_;
  Step step_ = Step::sign_in;
  std::string address_;
  std::string password_;
  bool shows_ = false;
  std::optional<std::string> failure_;
  bool existing_ = false;
  bool busy_ = false;
  std::optional<Step> review_then_;
  // Counted among the connect dialogs on screen.
  bool shown_ = false;
};

}  // namespace quillex::app

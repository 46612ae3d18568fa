#pragma once

// The rules every account dialog applies to what is typed: which dialog is open, whether an address is
// plausible, how an address and a password are sent (trimmed; the address lower-cased), whether a chosen
// password fits the account's limits, and how a mailed code is kept as it is typed or pasted. The limits are
// the contract's (cloud_config::account_limits); no dialog keeps its own.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillex::app {

// Which account dialog a sheet shows; `edit_account` opens the connect dialog exactly as `connect` does.
enum class AccountDialog { connect, edit_account, change_password, devices };

namespace account_forms {

// Trimmed of white space and line ends; exactly one at sign with something before it and a dot after it,
// and no inner space.
bool looks_like_address(std::string_view typed);
// The address as sent and compared: trimmed and lower-cased.
std::string clean_address(std::string_view typed);
// A password as sent: trimmed of white space and line ends, nothing else changed.
std::string clean_password(std::string_view typed);
// Whether the trimmed password's characters number from the minimum to the maximum length, both included.
bool password_fits(std::string_view typed);
// What a code field keeps of a change: the decimal digits of any script, in order, cut to the code's length.
std::string code_kept(std::string_view typed);
// Whether a kept code is complete.
bool code_complete(std::string_view code);
// The sample code the sentences about codes show: the first digits of "1234567890".
const std::string& sample_code();

// "At least {min} characters", and the help under a new password.
std::string password_rule_text();
std::string new_password_help();

}  // namespace account_forms
}  // namespace quillex::app

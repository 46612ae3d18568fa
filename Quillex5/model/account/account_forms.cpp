// The rules of what is typed into the account dialogs.
#include "Quillex5/model/account/account_forms.hpp"

#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::app::account_forms {

bool looks_like_address(std::string_view typed) {
  const std::string_view trimmed = platform_text::trim_whitespace(typed);
  const std::vector<std::string_view> pieces = platform_text::ns_components(trimmed, "@");
  return pieces.size() == 2 && !pieces[0].empty() && pieces[1].find('.') != std::string_view::npos &&
         trimmed.find(' ') == std::string_view::npos;
}

std::string clean_address(std::string_view typed) {
  return platform_text::lowercased(platform_text::trim_whitespace(typed));
}

std::string clean_password(std::string_view typed) {
  return std::string(platform_text::trim_whitespace(typed));
}

bool password_fits(std::string_view typed) {
  const auto& limits = cloud_config::account_limits();
  // Counted in characters, not bytes, so an accented letter does not use up more of the limit than
  // a plain one.
  const auto length = static_cast<std::int64_t>(platform_text::count(platform_text::trim_whitespace(typed)));
  return length >= limits.password_min_length && length <= limits.password_max_length;
}

std::string code_kept(std::string_view typed) {
  const auto digits = static_cast<std::size_t>(cloud_config::account_limits().code_digits);
  std::string kept;
  std::size_t count = 0;
  // Goes scalar by scalar, as a digit of another script takes several bytes; the bytes are copied
  // as typed, not turned into ASCII. With a code length of six, "12-34 56 78" gives "123456" and
  // the rest is not looked at.
  for (std::size_t at = 0; at < typed.size() && count < digits;) {
    const platform_text::utf8::Decoded scalar = platform_text::utf8::decode(typed, at);
    if (platform_text::is_decimal_digit(scalar.scalar)) {
      kept += typed.substr(at, scalar.length);
      ++count;
    }
    at += scalar.length;
  }
  return kept;
}

// Counts characters for the same reason: a digit of several bytes is still one digit of the code.
bool code_complete(std::string_view code) {
  return static_cast<std::int64_t>(platform_text::count(code)) == cloud_config::account_limits().code_digits;
}

const std::string& sample_code() {
  // Built at the first call and kept from then on. A code length of six gives "123456"; a length
  // above ten would still give ten digits.
  static const std::string sample =
      std::string("1234567890")
          .substr(0, static_cast<std::size_t>(cloud_config::account_limits().code_digits));
  return sample;
}

std::string password_rule_text() {
  return phrases::filled("signup.passwordRule",
                         {{"min", std::to_string(cloud_config::account_limits().password_min_length)}});
}

std::string new_password_help() {
  return phrases::filled("connect.newPasswordHelp",
                         {{"min", std::to_string(cloud_config::account_limits().password_min_length)}});
}

}  // namespace quillex::app::account_forms

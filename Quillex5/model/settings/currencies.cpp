// The currencies of the price settings.

#include "Quillex5/model/settings/currencies.hpp"

#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/model/library/new_items.hpp"

namespace quillex::app {
namespace {

// The locale's name of a currency; none when it has only the code.
std::optional<std::string> currency_name(const std::string& code) {
  // Each char becomes one UTF-16 unit, which is right for the ASCII letters of ISO codes.
  std::u16string wide(code.begin(), code.end());
  UErrorCode status = U_ZERO_ERROR;
  UBool choice = false;
  int32_t length = 0;
  const UChar* name =
      ucurr_getName(wide.c_str(), card_display::locale().c_str(), UCURR_LONG_NAME, &choice, &length, &status);
  // ICU gives this warning, not a failure, when it has no name in its locale data and hands back
  // the code itself.
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || !name) return std::nullopt;
  std::string text;
  icu::UnicodeString(name, length).toUTF8String(text);
  if (text == code) return std::nullopt;
  return text;
}

}  // namespace

const std::vector<std::string>& common_currencies() {
  static const std::vector<std::string> codes = {"EUR", "USD", "GBP", "CHF", "CAD", "JPY"};
  return codes;
}

std::string currency_label(const std::string& code) {
  const auto name = currency_name(code);
  if (!name) return code;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(*name);
  // One UTF-16 unit is raised and the rest is left as ICU gives it, so "euro" becomes "Euro
  // (EUR)". The locale matters for the raising: Turkish turns i into a dotted capital.
  const icu::UnicodeString first = text.tempSubString(0, 1);
  icu::UnicodeString raised(first);
  raised.toUpper(icu::Locale(card_display::locale().c_str()));
  std::string label;
  (raised + text.tempSubString(1)).toUTF8String(label);
  return label + " (" + code + ")";
}

// The list is filled by the first call, under the locale of that moment, and later calls return
// the same vector. Callers on several threads wait for that one filling.
const std::vector<std::string>& other_currencies() {
  static std::once_flag once;
  static std::vector<std::string> codes;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
    // A plain return still counts as done for `call_once`, so after a failure here the list stays
    // empty for the process.
    if (U_FAILURE(status)) return;
    while (const char* code = uenum_next(all, nullptr, &status)) {
      if (U_FAILURE(status)) break;
      const std::string text(code);
      if (std::ranges::find(common_currencies(), text) != common_currencies().end()) continue;
      // Currencies without a name are left out, as their label would be the bare code.
      if (currency_name(text)) codes.push_back(text);
    }
    uenum_close(all);
    // Labels are worked out once a currency before sorting, not in each comparison. The pairs hold
    // copies of the codes, so `codes` can be cleared and refilled in label order.
    std::vector<std::pair<std::string, std::string>> labelled;
    for (const std::string& code : codes) labelled.emplace_back(currency_label(code), code);
    std::ranges::stable_sort(labelled,
                             [](const auto& a, const auto& b) { return natural_less(a.first, b.first); });
    codes.clear();
    for (auto& [label, code] : labelled) codes.push_back(std::move(code));
  });
  return codes;
}

}  // namespace quillex::app

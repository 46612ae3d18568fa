#pragma once

// The application's own preferences, which belong to no collection and stay on this device: the currency
// prices are shown in and the switch of the daily anonymous usage count. They are read once from the
// user defaults and written back at each assignment.
//
//   AppSettings settings(std::make_shared<MemoryPreferences>());
//   settings.set_currency_choice("USD");
//   std::string code = settings.currency();   // "USD"; the locale's currency again once the choice is ""

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillex::core_services {

// The user defaults: the platform's settings store in the application, memory in tests.
class Preferences {
 public:
  virtual ~Preferences() = default;
  // The text under the key; nothing when absent or not a text.
  virtual std::optional<std::string> text(std::string_view key) const = 0;
  // Whatever is stored under the key read as a Boolean; nothing when the key is absent.
  virtual std::optional<bool> boolean(std::string_view key) const = 0;
  virtual void set_text(std::string_view key, std::string value) = 0;
  virtual void set_boolean(std::string_view key, bool value) = 0;
  // Takes the key out, so that its reader falls back to its default.
  virtual void remove(std::string_view key) = 0;
};

// The user defaults' reading of a stored text as a Boolean: true for "true", "yes", "YES" or a number
// that is not zero.
bool boolean_reading(const std::string& text);

class MemoryPreferences final : public Preferences {
 public:
  std::optional<std::string> text(std::string_view key) const override;
  std::optional<bool> boolean(std::string_view key) const override;
  void set_text(std::string_view key, std::string value) override;
  void set_boolean(std::string_view key, bool value) override;
  void remove(std::string_view key) override;
  // How many values were written, for callers that check that every assignment is stored.
  int writes() const { return writes_; }

 private:
  std::map<std::string, std::variant<std::string, bool>, std::less<>> values_;
  int writes_ = 0;
};

class AppSettings {
 public:
  enum class Property { CurrencyChoice, UsageCounting };
  using Observer = std::function<void(Property)>;

  static constexpr std::string_view currency_key = "priceCurrency";
  static constexpr std::string_view usage_key = "usageCounting";

  explicit AppSettings(std::shared_ptr<Preferences> defaults);

  const std::string& currency_choice() const { return currency_choice_; }
  bool usage_counting() const { return usage_counting_; }
  // Each assignment is stored at once; observers hear only of a change.
  void set_currency_choice(std::string code);
  void set_usage_counting(bool allowed);
  // The currency in force: the choice when there is one, else the default currency.
  std::string currency() const;
  void observe(Observer observer) { observers_.push_back(std::move(observer)); }

  // The locale's currency code, "EUR" when the locale has none; worked out once per process.
  static const std::string& default_currency();

 private:
  void tell(Property property) const;

  std::shared_ptr<Preferences> defaults_;
  std::string currency_choice_;
  bool usage_counting_;
  std::vector<Observer> observers_;
};

}  // namespace quillex::core_services

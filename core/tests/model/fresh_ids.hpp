#pragma once

#include <map>
#include <regex>
#include <string>

namespace quillex::testing {

// Names fresh ids (version-4 UUID texts) by a stable name: one given beforehand, else "#n" in the order
// the ids are first met, so that texts made with different fresh ids can be compared.
class FreshIdNames {
 public:
  void name(const std::string& id, const std::string& as) { names_.emplace(id, as); }

  std::string replaced(const std::string& text) {
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), uuid), end; it != end; ++it) {
      out.append(last, (*it)[0].first);
      auto [entry, added] = names_.emplace(it->str(), "#" + std::to_string(names_.size()));
      out += entry->second;
      last = (*it)[0].second;
    }
    out.append(last, text.cend());
    return out;
  }

 private:
  std::map<std::string, std::string> names_;
};

}  // namespace quillex::testing

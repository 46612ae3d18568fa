#include "csv/distinct.hpp"

#include <algorithm>

namespace quillex::csv {

DistinctTexts::DistinctTexts(std::size_t count) {
  if (count > compared) index_.emplace();
}

bool DistinctTexts::insert(std::string_view text) {
  if (index_) return index_->insert(text);
  if (taken_ == compared) {
    // More texts than announced: from here on they are indexed, those taken so far first.
    index_.emplace();
    for (const std::string& form : forms_) index_->insert(form);
    return index_->insert(text);
  }
  const platform_text::FormText form = platform_text::canonical_form(text);
  const auto end = forms_.begin() + static_cast<std::ptrdiff_t>(taken_);
  if (std::find(forms_.begin(), end, form.view()) != end) return false;
  forms_[taken_++].assign(form.view());
  return true;
}

}  // namespace quillex::csv

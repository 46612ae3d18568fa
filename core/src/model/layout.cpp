#include "model/layout.hpp"

namespace quillex::model::layout {

std::optional<Kind> Kind::from_raw(std::string_view name) {
  if (name == "wide") return Kind::Wide;
  if (name == "compact") return Kind::Compact;
  return std::nullopt;
}

std::string_view Kind::name() const { return value_ == Wide ? "wide" : "compact"; }

std::string Kind::id(std::string_view family_id) const {
  std::string id(family_id);
  if (value_ == Compact) id += ".compact";
  return id;
}

}  // namespace quillex::model::layout

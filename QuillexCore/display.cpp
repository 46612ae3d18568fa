#include "display.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "model/schema.hpp"

namespace quillex::core_services::Display {

namespace {

std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  if (std::round(x) == x && std::fabs(x) < 1e15) return std::to_string(static_cast<long long>(x));
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, written.ptr);
}

}  // namespace

std::string text(const JSONValue& value) {
  if (const double* number = value.as_number()) return number_text(*number);
  if (const JSONValue::Array* items = value.as_array()) {
    std::string out;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) out += ", ";
      out += text((*items)[i]);
    }
    return out;
  }
  // An object is written by the application's writer, which takes a number computed on screen that is not
  // finite; a loan shows its borrower.
  if (value.as_object()) {
    const JSONValue* borrower = value.find("borrower");
    return borrower && borrower->as_string() ? *borrower->as_string() : value.canonical();
  }
  return model::schema::display_text(*value.to_core());
}

}  // namespace quillex::core_services::Display

#include "QuillexCore/values/display.hpp"

#include <algorithm>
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
  // The platform's text of a double: its shortest digits, written out for decimal exponents from -4 to 14
  // and in scientific form beyond, so 0.0001 stays "0.0001" and 10^15 becomes "1e+15".
  char buffer[400];
  const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const char* exponent_text = std::find(buffer, scientific.ptr, 'e') + 1;
  if (*exponent_text == '+') ++exponent_text;
  int exponent = 0;
  std::from_chars(exponent_text, scientific.ptr, exponent);
  if (exponent < -4 || exponent > 14) return std::string(buffer, scientific.ptr);
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  return std::string(buffer, fixed.ptr);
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

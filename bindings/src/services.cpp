/*
 * Puts failures of the application's services into words: as text naming a BindingError, as a
 * message printed before the process aborts, or as a failed CallStatus handed back to the core.
 */
#include "quillex/bridge/services.hpp"

#include <cstdlib>

namespace quillex::bridge {

std::string described(const BindingError& error) {
  switch (error.kind()) {
    case BindingError::Case::corePanic:
      // A panic keeps its own message; the other cases give just their name.
      return error.what();
    case BindingError::Case::bufferOverflow:
      return "bufferOverflow";
    case BindingError::Case::incompleteData:
      return "incompleteData";
    case BindingError::Case::unexpectedOptionalTag:
      return "unexpectedOptionalTag";
    case BindingError::Case::unexpectedBooleanByte:
      return "unexpectedBooleanByte";
    case BindingError::Case::unexpectedEnumCase:
      return "unexpectedEnumCase";
    case BindingError::Case::invalidText:
      return "invalidText";
    case BindingError::Case::countTooLarge:
      return "countTooLarge";
    case BindingError::Case::unexpectedNullPointer:
      return "unexpectedNullPointer";
    case BindingError::Case::unexpectedCallStatusCode:
      return "unexpectedCallStatusCode";
    case BindingError::Case::unexpectedCallError:
      return "unexpectedCallError";
    case BindingError::Case::unexpectedStaleHandle:
      return "unexpectedStaleHandle";
  }
  return error.what();
}

void stop_service(std::string_view service, std::string_view what) {
  std::fprintf(stderr, "Fatal error: %.*s: %.*s\n", static_cast<int>(service.size()), service.data(),
               static_cast<int>(what.size()), what.data());
  // abort need not flush open streams, so the message is flushed first.
  std::fflush(stderr);
  std::abort();
}

void fail_status(CallStatus* status, const std::string& text) noexcept {
  // Code 2 is the one checkCallStatus turns into a corePanic carrying the text of the error
  // buffer. As the function is noexcept, an exception while lowering the text would end the
  // process.
  status->code = 2;
  status->error = lower_text(text);
}

}  // namespace quillex::bridge

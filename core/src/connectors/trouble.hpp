#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quillex::connectors::web {

// What went wrong with a source, for the application to say it. Failures of the connectors travel as
// values of this kind inside their results, never as errors of the call.
struct WebTrouble {
  // No network, or the source out of reach: what the transport said.
  struct Unreachable {
    std::string message;
    bool operator==(const Unreachable&) const = default;
  };
  // The source needs the user's key and has none.
  struct KeyMissing {
    bool operator==(const KeyMissing&) const = default;
  };
  // The source refused the key.
  struct KeyRefused {
    bool operator==(const KeyRefused&) const = default;
  };
  // The source asked to wait, again and again.
  struct Busy {
    bool operator==(const Busy&) const = default;
  };
  // The source answered otherwise than with what was asked.
  struct Failed {
    std::uint16_t status = 0;
    bool operator==(const Failed&) const = default;
  };
  // An answer that is not what the source is said to give.
  struct Unreadable {
    std::string message;
    bool operator==(const Unreadable&) const = default;
  };
  // An address that is not of the web, or not of HTTPS.
  struct NotHttps {
    std::string url;
    bool operator==(const NotHttps&) const = default;
  };

  std::variant<Unreachable, KeyMissing, KeyRefused, Busy, Failed, Unreadable, NotHttps> kind;
  bool operator==(const WebTrouble&) const = default;

  static WebTrouble unreadable(std::string message) { return {Unreadable{std::move(message)}}; }
};

}  // namespace quillex::connectors::web

#pragma once

// Why the pass of a journal stops: the account service refused or did not answer, a base refused, a file of
// the images could not be written, or the pass was stopped.

#include <string>
#include <string_view>
#include <variant>

#include "services/cloud_error.hpp"
#include "store/sqlite.hpp"

namespace quillex::journal {

// A refusal of the account service, or the lack of an answer: the one error of both clients of the service.
using boundary::CloudError;

// Why the pass of one journal stopped.
struct Disk {
  std::string message;
  bool operator==(const Disk&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};

class PassError {
 public:
  using Variant = std::variant<store::sqlite::StoreError, CloudError, Disk, Cancelled>;

  PassError(store::sqlite::StoreError error) : error_(std::move(error)) {}
  PassError(CloudError error) : error_(std::move(error)) {}
  PassError(Disk error) : error_(std::move(error)) {}
  PassError(Cancelled error) : error_(error) {}

  const Variant& variant() const { return error_; }
  const CloudError* cloud() const { return std::get_if<CloudError>(&error_); }
  // Whether the service refused with this code.
  bool is_cloud(std::string_view code) const { return cloud() && cloud()->code == code; }

  // The store error's message, the cloud error's detail, "disk: " and the system's text, or "cancelled".
  std::string display() const;

 private:
  Variant error_;
};

}  // namespace quillex::journal

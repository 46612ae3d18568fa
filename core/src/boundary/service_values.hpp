/*
 * Converts values in pairs, `to_wire` towards the interface's form and `from_wire` back to the
 * core's. Both names are overloaded for each type, so the sequence templates at the end can
 * convert an element without knowing what it is. No state is kept: a conversion reads its argument
 * and returns a new value.
 */
#pragma once

// The values that the services carry, between the core's own types and their form on the interface.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "boundary/generated/wire_types.hpp"
#include "boundary/service_classes.hpp"

namespace quillex::boundary::service_values {

// Enums of the core count from 0 in the order of the interface's tags, which count from 1.
template <class To, class From>
To shifted_up(From value) {
  // The core's first enumerator, 0, becomes tag 1. This holds only while both enums list their
  // variants in the same order.
  return static_cast<To>(static_cast<std::int32_t>(value) + 1);
}
template <class To, class From>
To shifted_down(From value) {
  // Tag 1 becomes 0 again. The range is not checked here, so the value must already be a valid
  // tag: 0 would give -1.
  return static_cast<To>(static_cast<std::int32_t>(value) - 1);
}

wire::Bytes to_wire(std::string_view bytes);
std::string from_wire(const wire::Bytes& bytes);

wire::CloudRequest to_wire(const CloudRequest& request);
CloudRequest from_wire(const wire::CloudRequest& request);
wire::CloudResponse to_wire(const CloudResponse& response);
CloudResponse from_wire(const wire::CloudResponse& response);
wire::CloudUnreachable to_wire(const CloudUnreachable& problem);
CloudUnreachable from_wire(const wire::CloudUnreachable& problem);

wire::WebRequest to_wire(const WebRequest& request);
WebRequest from_wire(const wire::WebRequest& request);
wire::WebResponse to_wire(const WebResponse& response);
WebResponse from_wire(const wire::WebResponse& response);
wire::WebUnreachable to_wire(const WebUnreachable& problem);
WebUnreachable from_wire(const wire::WebUnreachable& problem);

wire::ArchiveImage to_wire(const archive::ArchiveImage& image);
archive::ArchiveImage from_wire(const wire::ArchiveImage& image);
wire::ArchiveImagesWritten to_wire(const archive::ArchiveImagesWritten& written);
archive::ArchiveImagesWritten from_wire(const wire::ArchiveImagesWritten& written);
wire::ArchiveVolume to_wire(const archive::ArchiveVolume& volume);
archive::ArchiveVolume from_wire(const wire::ArchiveVolume& volume);
wire::ArchiveProblem to_wire(const archive::ArchiveProblem& problem);
archive::ArchiveProblem from_wire(const wire::ArchiveProblem& problem);
// The unordered map loses the key order of the core's map, and `from_wire` restores it by filling
// a sorted map again.
std::unordered_map<std::string, std::int64_t> to_wire(const std::map<std::string, std::int64_t>& counts);
std::map<std::string, std::int64_t> from_wire(const std::unordered_map<std::string, std::int64_t>& counts);

wire::PublishProgress to_wire(const PublishProgress& progress);
PublishProgress from_wire(const wire::PublishProgress& progress);
wire::CertificateQuestion to_wire(const CertificateQuestion& question);
CertificateQuestion from_wire(const wire::CertificateQuestion& question);
wire::HostKeyQuestion to_wire(const HostKeyQuestion& question);
HostKeyQuestion from_wire(const wire::HostKeyQuestion& question);

wire::SyncEvent to_wire(const base::pass::SyncEvent& event);
base::pass::SyncEvent from_wire(const wire::SyncEvent& event);

// Each element of a sequence.
template <class T>
auto to_wire(const std::vector<T>& values) {
  // `values.front()` stands inside `decltype` and is never run, so an empty sequence is fine and
  // gives an empty result.
  std::vector<decltype(to_wire(values.front()))> out;
  out.reserve(values.size());
  for (const T& value : values) out.push_back(to_wire(value));
  return out;
}

template <class T>
auto from_wire(const std::vector<T>& values) {
  // A byte sequence does not come here: the plain overload for `wire::Bytes` wins over the
  // template and gives a string.
  std::vector<decltype(from_wire(values.front()))> out;
  out.reserve(values.size());
  for (const T& value : values) out.push_back(from_wire(value));
  return out;
}

}  // namespace quillex::boundary::service_values

/*
 * Converts the values exchanged with services between the core's types and the wire's, as pairs of
 * to_wire and from_wire. Most pairs copy field by field, with headers and bodies going through
 * shared helpers; problems, stages and events are variants or kinds and are mapped case by case.
 * The results own copies of their data, so nothing refers back to the source value. Most structs
 * are filled by position, so the order of fields on both sides is part of the contract, and a
 * change to one direction usually needs the same change in the other.
 */
#include "boundary/service_values.hpp"

#include <type_traits>
#include <utility>

namespace quillex::boundary::service_values {

namespace {

// The target type is named by the caller and the source type deduced, so one body serves cloud and
// web headers in both directions. Order and repeated names are kept, since the list is copied
// entry by entry and not gathered by name.
template <class To, class From>
std::vector<To> headers(const std::vector<From>& from) {
  std::vector<To> out;
  out.reserve(from.size());
  for (const From& header : from) out.push_back({header.name, header.value});
  return out;
}

}  // namespace

// Copies by range, not as a terminated string, so zero bytes inside a body survive and an empty
// body stays empty.
wire::Bytes to_wire(std::string_view bytes) { return {bytes.begin(), bytes.end()}; }
std::string from_wire(const wire::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

wire::CloudRequest to_wire(const CloudRequest& r) {
  return {r.method, r.path, headers<wire::CloudHeader>(r.headers), to_wire(r.body)};
}
CloudRequest from_wire(const wire::CloudRequest& r) {
  return {r.method, r.path, headers<CloudHeader>(r.headers), from_wire(r.body)};
}
wire::CloudResponse to_wire(const CloudResponse& r) {
  return {r.status, headers<wire::CloudHeader>(r.headers), to_wire(r.body)};
}
CloudResponse from_wire(const wire::CloudResponse& r) {
  return {r.status, headers<CloudHeader>(r.headers), from_wire(r.body)};
}
wire::CloudUnreachable to_wire(const CloudUnreachable& p) {
  return {wire::CloudUnreachable::Unreachable{p.message}};
}
CloudUnreachable from_wire(const wire::CloudUnreachable& p) {
  // Picks the alternative by type; std::get throws std::bad_variant_access if the wire value holds
  // something else.
  return {std::get<wire::CloudUnreachable::Unreachable>(p.value).message};
}

wire::WebRequest to_wire(const WebRequest& r) {
  return {r.method, r.url, headers<wire::WebHeader>(r.headers), to_wire(r.body), r.timeout_seconds};
}
WebRequest from_wire(const wire::WebRequest& r) {
  return {r.method, r.url, headers<WebHeader>(r.headers), from_wire(r.body), r.timeout_seconds};
}
wire::WebResponse to_wire(const WebResponse& r) {
  return {r.status, headers<wire::WebHeader>(r.headers), to_wire(r.body)};
}
WebResponse from_wire(const wire::WebResponse& r) {
  return {r.status, headers<WebHeader>(r.headers), from_wire(r.body)};
}
wire::WebUnreachable to_wire(const WebUnreachable& p) {
  return {wire::WebUnreachable::Unreachable{p.message}};
}
WebUnreachable from_wire(const wire::WebUnreachable& p) {
  return {std::get<wire::WebUnreachable::Unreachable>(p.value).message};
}

wire::ArchiveImage to_wire(const archive::ArchiveImage& i) { return {i.name, to_wire(i.data)}; }
archive::ArchiveImage from_wire(const wire::ArchiveImage& i) { return {i.name, from_wire(i.data)}; }
wire::ArchiveImagesWritten to_wire(const archive::ArchiveImagesWritten& w) {
  // Both members are given by position, so swapping them in either struct could still compile and
  // exchange the two values.
  return {w.undecodable, w.written};
}
archive::ArchiveImagesWritten from_wire(const wire::ArchiveImagesWritten& w) {
  return {w.undecodable, w.written};
}
wire::ArchiveVolume to_wire(const archive::ArchiveVolume& v) { return {v.file_system, v.available}; }
archive::ArchiveVolume from_wire(const wire::ArchiveVolume& v) { return {v.file_system, v.available}; }

wire::ArchiveProblem to_wire(const archive::ArchiveProblem& p) {
  using Kind = archive::ArchiveProblem::Kind;
  using W = wire::ArchiveProblem;
  // There is no default label, which lets a compiler warn about a kind the switch misses. Only
  // DamagedCards and Io take data along; for the other kinds the message in p does not cross.
  switch (p.kind) {
    case Kind::NotAnArchive:
      return {W::NotAnArchive{}};
    case Kind::Incomplete:
      return {W::Incomplete{}};
    case Kind::NewerVersion:
      return {W::NewerVersion{}};
    case Kind::DamagedStructure:
      return {W::DamagedStructure{}};
    case Kind::DamagedCards:
      return {W::DamagedCards{p.lost, p.total}};
    case Kind::WrongCounts:
      return {W::WrongCounts{}};
    case Kind::TooLargeForFileSystem:
      return {W::TooLargeForFileSystem{}};
    case Kind::NoRoom:
      return {W::NoRoom{}};
    case Kind::NotRenamed:
      return {W::NotRenamed{}};
    case Kind::Cancelled:
      return {W::Cancelled{}};
    case Kind::Damaged:
      return {W::Damaged{}};
    case Kind::TooLarge:
      return {W::TooLarge{}};
    case Kind::Io:
      // Leaves the switch for the return below it, which also catches a value that matches no
      // label.
      break;
  }
  return {W::Io{p.message}};
}

archive::ArchiveProblem from_wire(const wire::ArchiveProblem& p) {
  using Kind = archive::ArchiveProblem::Kind;
  // The variants stand in the order of the core's kinds.
  auto problem = archive::ArchiveProblem::of(static_cast<Kind>(p.value.index()));
  // The call to of was given the kind alone, so the two variants with data are built again from
  // their fields: DamagedCards with 3 lost of 120 becomes damaged_cards(3, 120).
  if (auto* cards = std::get_if<wire::ArchiveProblem::DamagedCards>(&p.value)) {
    problem = archive::ArchiveProblem::damaged_cards(cards->lost, cards->total);
  } else if (auto* io = std::get_if<wire::ArchiveProblem::Io>(&p.value)) {
    problem = archive::ArchiveProblem::io(io->message);
  }
  return problem;
}

// The wire's map has no order, so the sorting by key is lost here and comes back when from_wire
// fills a std::map. Keys are unique on both sides, so no entry is dropped either way.
std::unordered_map<std::string, std::int64_t> to_wire(const std::map<std::string, std::int64_t>& counts) {
  return {counts.begin(), counts.end()};
}
std::map<std::string, std::int64_t> from_wire(const std::unordered_map<std::string, std::int64_t>& counts) {
  return {counts.begin(), counts.end()};
}

wire::PublishProgress to_wire(const PublishProgress& p) {
  // The step is an enum with a separate type on each side, so it goes through shifted_up here and
  // shifted_down on the way back, while the four counts are copied by position.
  return {shifted_up<wire::PublishStep>(p.step), p.files_done, p.files_total, p.bytes_done, p.bytes_total};
}
PublishProgress from_wire(const wire::PublishProgress& p) {
  return {shifted_down<PublishStep>(p.step), p.files_done, p.files_total, p.bytes_done, p.bytes_total};
}
wire::CertificateQuestion to_wire(const CertificateQuestion& q) {
  return {q.host, q.port, q.names, q.fingerprint, shifted_up<wire::CertificateReason>(q.reason)};
}
CertificateQuestion from_wire(const wire::CertificateQuestion& q) {
  return {q.host, q.port, q.names, q.fingerprint, shifted_down<CertificateReason>(q.reason)};
}
wire::HostKeyQuestion to_wire(const HostKeyQuestion& q) {
  return {q.host, q.port, q.algorithm, q.fingerprint};
}
HostKeyQuestion from_wire(const wire::HostKeyQuestion& q) {
  return {q.host, q.port, q.algorithm, q.fingerprint};
}

namespace {

namespace pass = base::pass;
namespace stages = journal::pass;

// The stage conversions must stand above those of the events: the generic lambdas there find them
// by ordinary lookup at the point of definition, as the stage types belong to other namespaces.
wire::SyncStage to_wire(const stages::SyncStage& stage) {
  using W = wire::SyncStage;
  return std::visit(
      [](const auto& s) -> W {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, stages::Sending>) return {W::Sending{s.done, s.total}};
        if constexpr (std::is_same_v<S, stages::ReceivingCards>)
          return {W::ReceivingCards{s.cards, s.done, s.total}};
        if constexpr (std::is_same_v<S, stages::CardsHere>) return {W::CardsHere{}};
        if constexpr (std::is_same_v<S, stages::ReceivingImages>)
          return {W::ReceivingImages{s.done, s.total}};
      },
      stage);
}

stages::SyncStage from_wire(const wire::SyncStage& stage) {
  using W = wire::SyncStage;
  // A wire value wraps its variant in the member value, while the core's type is itself the
  // variant; hence stage.value here and plain stage in the opposite direction.
  return std::visit(
      [](const auto& s) -> stages::SyncStage {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, W::Sending>) return stages::Sending{s.done, s.total};
        if constexpr (std::is_same_v<S, W::ReceivingCards>)
          return stages::ReceivingCards{s.cards, s.done, s.total};
        if constexpr (std::is_same_v<S, W::CardsHere>) return stages::CardsHere{};
        if constexpr (std::is_same_v<S, W::ReceivingImages>) return stages::ReceivingImages{s.done, s.total};
      },
      stage.value);
}

}  // namespace

wire::SyncEvent to_wire(const pass::SyncEvent& event) {
  using W = wire::SyncEvent;
  // Each alternative needs a branch of its own, because the lambda returns nothing after the last
  // test. A Step holds a second variant, its stage, which is converted by the overload above:
  // Sending with 3 done of 10 arrives as W::Sending with the same numbers, beside the collection.
  return std::visit(
      [](const auto& e) -> W {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, pass::Planned>) return {W::Planned{e.collections}};
        if constexpr (std::is_same_v<E, pass::Step>) return {W::Step{e.collection, to_wire(e.stage)}};
        if constexpr (std::is_same_v<E, pass::Finished>) return {W::Finished{e.collection}};
      },
      event);
}

pass::SyncEvent from_wire(const wire::SyncEvent& event) {
  using W = wire::SyncEvent;
  return std::visit(
      [](const auto& e) -> pass::SyncEvent {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, W::Planned>) return pass::Planned{e.collections};
        // The nested stage is unwrapped by the matching from_wire, so a stage added to the wire
        // must be handled there before events can carry it.
        if constexpr (std::is_same_v<E, W::Step>) return pass::Step{e.collection, from_wire(e.stage)};
        if constexpr (std::is_same_v<E, W::Finished>) return pass::Finished{e.collection};
      },
      event.value);
}

}  // namespace quillex::boundary::service_values

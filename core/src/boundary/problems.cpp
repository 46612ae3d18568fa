/*
 * Turns failures of the core into the wire's problem types, and wire problems into text. The
 * lowered overloads map the core's kinds by table, by cast or by visiting a variant, while the
 * small builders wrap a system error or a message in the one variant that carries it. The text
 * overloads work on wire types only, so a core failure is lowered before it is rendered. Several
 * tables are indexed by an enum's value or a variant's index, which ties the order of their
 * entries to the declarations of those types.
 */
#include "boundary/problems.hpp"

#include <array>
#include <type_traits>
#include <variant>

#include "json/json.hpp"

namespace quillex::boundary::problems {

namespace {

using wire::ArchiveProblem;
using wire::PublishProblem;
using wire::SyncProblem;

// Diagnostic rendering of the fields of a `PublishProblem`: texts quoted with escapes, lists in brackets.
std::string shown(const std::string& text) {
  std::string out;
  json::write_canonical_text(text, out);
  return out;
}
std::string shown(std::int64_t number) { return std::to_string(number); }
// The two integer overloads match their types exactly; a number of another integer type would fit
// both equally well and not compile.
std::string shown(std::uint16_t number) { return std::to_string(number); }

std::string shown(wire::SiteSettingsProblem problem) {
  static constexpr std::array names{"NoList", "NoFolder", "NoHost", "NoUser", "NoKeyFile", "BadAddress"};
  // The wire's values count from 1 and the array from 0: value 3 reads names[2], NoHost. A new
  // value needs its name at the same place in the list.
  return names[static_cast<std::size_t>(problem) - 1];
}

std::string shown(wire::CertificateReason reason) {
  static constexpr std::array names{"OtherName", "UnknownIssuer", "Expired", "Other"};
  return names[static_cast<std::size_t>(reason) - 1];
}

// An element type's own overload of shown must stand above this template: the ones in this
// namespace are found where the template is defined, not where it is used. Two problems give
// [NoHost, NoUser], an empty list gives [].
template <class T>
std::string shown(const std::vector<T>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + shown(values[i]);
  return out + "]";
}

std::string shown(const wire::CertificateQuestion& q) {
  return "CertificateQuestion { host: " + shown(q.host) + ", port: " + shown(q.port) +
         ", names: " + shown(q.names) + ", fingerprint: " + shown(q.fingerprint) +
         ", reason: " + shown(q.reason) + " }";
}

// Joins fields in the order given: Unreachable with host a.example and message refused becomes
// Unreachable { host: "a.example", message: "refused" }. Values arrive already rendered, so
// quoting is left to shown. Variants without fields don't come through here; their bare name is
// returned instead.
std::string fields(const char* name, std::initializer_list<std::pair<const char*, std::string>> values) {
  std::string out = std::string(name) + " { ";
  bool first = true;
  for (const auto& [field, value] : values) {
    out += (first ? "" : ", ") + std::string(field) + ": " + value;
    first = false;
  }
  return out + " }";
}

}  // namespace

wire::BaseProblem lowered(const base::BaseProblem& problem) {
  using Kind = wire::BaseProblem::Kind;
  // Indexed directly by the core's kind, without the shift by one used for wire enums, so the
  // entries must follow the order of the core's enum: kind 0 becomes Busy, kind 2 Refused.
  static constexpr std::array kinds{Kind::Busy,     Kind::Full,         Kind::Refused, Kind::Closed,
                                    Kind::ReadOnly, Kind::MaybeWritten, Kind::Erased};
  return {kinds[static_cast<std::size_t>(problem.kind)], problem.display()};
}

wire::ImagesProblem lowered(const base::images::ImagesProblem& problem) {
  return {wire::ImagesProblem::Disk{problem.message}};
}

// Only Refused is tested for; whatever other kind the core reports crosses as NotAScript, with its
// display text kept.
wire::StoreProblem lowered(const store::script::StoreProblem& problem) {
  using Kind = wire::StoreProblem::Kind;
  return {problem.kind == store::script::StoreProblem::Kind::Refused ? Kind::Refused : Kind::NotAScript,
          problem.display()};
}

wire::SyncProblem lowered(const base::pass::SyncProblem& problem) {
  return std::visit(
      [](const auto& p) -> SyncProblem {
        using V = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<V, base::pass::CloudProblem>) {
          return {SyncProblem::Cloud{p.code, p.status, p.retry_after, p.message}};
        } else if constexpr (std::is_same_v<V, base::pass::BaseProblem>) {
          return {SyncProblem::Base{p.message}};
        } else if constexpr (std::is_same_v<V, base::pass::DiskProblem>) {
          return {SyncProblem::Disk{p.message}};
        } else {
          // This branch takes every alternative not named above, so one added to the core's
          // variant would cross as a cancellation until it gets a branch of its own.
          return {SyncProblem::Cancelled{}};
        }
      },
      problem.variant());
}

// The core's kinds count from 0 and the wire's from 1, so core kind 2 becomes wire kind 3, whose
// text is "damaged structure". Both enums must keep the same order for the cast to hold. The
// message is passed for each kind, but import_problem uses it for two of them only.
wire::ImportProblem lowered(const import::ImportProblem& problem) {
  return import_problem(static_cast<wire::ImportProblem::Kind>(static_cast<int>(problem.kind) + 1),
                        problem.message);
}

wire::ImportProblem import_problem(wire::ImportProblem::Kind kind, std::string io_text) {
  static constexpr std::array texts{"not a collection of this format",
                                    "incomplete",
                                    "damaged structure",
                                    "in use by its app",
                                    "damaged file",
                                    "file too large"};
  // These two kinds carry the caller's text and have no entry in the table, so they must return
  // before it is indexed. For the other kinds io_text is dropped.
  if (kind == wire::ImportProblem::Kind::Io || kind == wire::ImportProblem::Kind::TooManyColumns)
    return {kind, std::move(io_text)};
  return {kind, texts[static_cast<std::size_t>(kind) - 1]};
}

std::string system_text(const std::error_code& error) { return error.message(); }

wire::ImportProblem import_io(const std::error_code& error) {
  return import_problem(wire::ImportProblem::Kind::Io, system_text(error));
}

wire::ArchiveProblem archive_io(const std::error_code& error) {
  return {ArchiveProblem::Io{system_text(error)}};
}

wire::ImagesProblem images_disk(const std::error_code& error) {
  return {wire::ImagesProblem::Disk{system_text(error)}};
}

wire::CloudUnreachable cloud_unreachable(std::string message) {
  return {wire::CloudUnreachable::Unreachable{std::move(message)}};
}

wire::WebUnreachable web_unreachable(std::string message) {
  return {wire::WebUnreachable::Unreachable{std::move(message)}};
}

// The message lands in the same variant that archive_io fills from an error code, so text returns
// both alike, as the bare message.
wire::ArchiveProblem archive_target_failed(std::string message) {
  return {ArchiveProblem::Io{std::move(message)}};
}

std::string text(const wire::ArchiveProblem& problem) {
  static constexpr std::array texts{"not a collection of Quillex",
                                    "incomplete",
                                    "from a newer version",
                                    "damaged structure",
                                    "",
                                    "wrong counts",
                                    "too large for its file system",
                                    "no room",
                                    "not renamed",
                                    "cancelled",
                                    "damaged entry",
                                    "entry too large"};
  // The two variants with data are answered before the table is reached, so their places in it are
  // never read. With 3 lost of 120 the text is "3 cards of 120 unreadable".
  if (auto* cards = std::get_if<ArchiveProblem::DamagedCards>(&problem.value)) {
    return std::to_string(cards->lost) + " cards of " + std::to_string(cards->total) + " unreadable";
  }
  if (auto* io = std::get_if<ArchiveProblem::Io>(&problem.value)) return io->message;
  // The index is the variant's position in the wire type; inserting or moving a variant there
  // shifts the texts unless this table moves with it.
  return texts[problem.value.index()];
}

std::string text(const wire::BaseProblem& problem) { return problem.text; }
// Reads the first alternative, the one cloud_unreachable builds; std::get would throw
// std::bad_variant_access if the value held another.
std::string text(const wire::CloudUnreachable& problem) { return std::get<0>(problem.value).message; }
std::string text(const wire::ImagesProblem& problem) { return std::get<0>(problem.value).message; }
std::string text(const wire::ImportProblem& problem) { return problem.text; }
std::string text(const wire::SiteProblem& problem) { return problem.text; }
std::string text(const wire::StoreProblem& problem) { return problem.text; }
std::string text(const wire::WebUnreachable& problem) { return std::get<0>(problem.value).message; }

std::string text(const wire::SyncProblem& problem) {
  return std::visit(
      [](const auto& variant) -> std::string {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, SyncProblem::Cloud>) {
          std::string out = variant.code + " (" + std::to_string(variant.status) + ")";
          // The message is optional: code busy with status 503 reads "busy (503)", and with the
          // message later "busy (503): later".
          if (variant.message) out += ": " + *variant.message;
          return out;
        } else if constexpr (std::is_same_v<V, SyncProblem::Cancelled>) {
          return "cancelled";
        } else {
          // Reached by the remaining variants, which must each have a message that converts to a
          // string, or the visit does not compile.
          return variant.message;
        }
      },
      problem.value);
}

std::string text(const wire::PublishProblem& problem) {
  using P = PublishProblem;
  // The tests are separate and have no final else, so each variant needs a branch here: one
  // without it would run off the end of the lambda with no value returned.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, P::Settings>)
          return fields("Settings", {{"problems", shown(v.problems)}});
        if constexpr (std::is_same_v<V, P::Folder>) return fields("Folder", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::Base>) return fields("Base", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::Cancelled>) return "Cancelled";
        if constexpr (std::is_same_v<V, P::HostNotFound>)
          return fields("HostNotFound", {{"host", shown(v.host)}});
        if constexpr (std::is_same_v<V, P::Unreachable>) {
          return fields("Unreachable", {{"host", shown(v.host)}, {"message", shown(v.message)}});
        }
        if constexpr (std::is_same_v<V, P::NotOffered>)
          return fields("NotOffered", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::LoginRefused>) return "LoginRefused";
        if constexpr (std::is_same_v<V, P::KeyUnreadable>) {
          return fields("KeyUnreadable", {{"message", shown(v.message)}});
        }
        if constexpr (std::is_same_v<V, P::FolderMissing>)
          return fields("FolderMissing", {{"folder", shown(v.folder)}});
        if constexpr (std::is_same_v<V, P::CertificateRefused>) {
          return fields("CertificateRefused", {{"question", shown(v.question)}});
        }
        if constexpr (std::is_same_v<V, P::Tls>) return fields("Tls", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::HostKeyChanged>) {
          return fields("HostKeyChanged", {{"known", shown(v.known)}, {"presented", shown(v.presented)}});
        }
        if constexpr (std::is_same_v<V, P::HostKeyRefused>) return "HostKeyRefused";
        if constexpr (std::is_same_v<V, P::Full>) return "Full";
        if constexpr (std::is_same_v<V, P::Refused>) {
          return fields("Refused", {{"path", shown(v.path)}, {"message", shown(v.message)}});
        }
        if constexpr (std::is_same_v<V, P::RenameRefused>) {
          return fields("RenameRefused", {{"path", shown(v.path)}, {"message", shown(v.message)}});
        }
        if constexpr (std::is_same_v<V, P::TimedOut>) return "TimedOut";
        if constexpr (std::is_same_v<V, P::Lost>) return fields("Lost", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::ManifestUnreadable>) return "ManifestUnreadable";
        if constexpr (std::is_same_v<V, P::ManifestNewer>)
          return fields("ManifestNewer", {{"format", shown(v.format)}});
        if constexpr (std::is_same_v<V, P::Io>) return fields("Io", {{"message", shown(v.message)}});
        if constexpr (std::is_same_v<V, P::Unsupported>) return "Unsupported";
      },
      problem.value);
}

}  // namespace quillex::boundary::problems

#pragma once

// What a publication, a connection trial and a preview take and give, and why they stop. The trust
// questions and the progress are the application's services' own records (services/services.hpp).

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "services/services.hpp"
#include "site/files.hpp"
#include "site/settings.hpp"

namespace quillex::publish {

using boundary::CertificateQuestion;
using boundary::CertificateReason;
using boundary::HostKeyQuestion;
using boundary::PublicCheck;
using boundary::PublishObserver;
using boundary::PublishProgress;
using boundary::PublishStep;

// The collection as its site names it.
struct SiteCollection {
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> currency;
  // A PNG.
  std::optional<std::string> illustration;
  bool operator==(const SiteCollection&) const = default;
};

site::files::Collection collection_from(const SiteCollection& collection);

struct PublishRequest {
  // The site's folder on this device: its settings, "trusted.json" and "sent.json".
  std::string folder;
  std::string base;
  std::string images;
  SiteCollection collection;
  std::string strings;
  std::string language;
  // "YYYY-MM-DD".
  std::string today;
  // The instant of the publication.
  std::string now;
  std::string generator;
  // Used for the sign-in only; never written, never printed.
  std::optional<std::string> secret;
  bool resend_all = false;
};

// The debugging form: says whether a secret is there, never what it is.
std::ostream& operator<<(std::ostream& out, const PublishRequest& request);

struct SiteCheck {
  struct Unchecked {
    bool operator==(const Unchecked&) const = default;
  };
  struct Online {
    std::string address;
    bool operator==(const Online&) const = default;
  };
  struct NotShown {
    std::string address;
    bool operator==(const NotShown&) const = default;
  };
  std::variant<Unchecked, Online, NotShown> value;
  bool operator==(const SiteCheck&) const = default;
};

struct PublishReport {
  std::uint64_t lists = 0;
  std::uint64_t cards = 0;
  std::uint64_t images = 0;
  std::vector<std::string> missing_images;
  std::uint64_t cut = 0;
  std::uint64_t sent_files = 0;
  std::uint64_t sent_bytes = 0;
  std::uint64_t resumed_files = 0;
  std::uint64_t erased_files = 0;
  std::uint64_t left_to_erase = 0;
  SiteCheck check;
};

struct ConnectionTrial {
  std::optional<std::string> site_generator;
  std::optional<std::string> site_written_at;
  std::vector<std::string> site_folders;
};

// What a preview takes: the settings as the sheet holds them, saved or not.
struct SitePreviewRequest {
  // Replaced whole.
  std::string folder;
  std::string base;
  std::string images;
  SiteCollection collection;
  std::string strings;
  std::string today;
  site::settings::SiteSettings settings;
};

struct SitePreview {
  // The path of its page.
  std::string index;
  std::uint64_t cards = 0;
  std::uint64_t missing_images = 0;
  bool operator==(const SitePreview&) const = default;
};

// Why a publication or a connection trial stopped.
struct PublishProblem {
  struct Settings {
    std::vector<site::settings::SiteSettingsProblem> problems;
    bool operator==(const Settings&) const = default;
  };
  struct Folder {
    std::string message;
    bool operator==(const Folder&) const = default;
  };
  struct Base {
    std::string message;
    bool operator==(const Base&) const = default;
  };
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  struct HostNotFound {
    std::string host;
    bool operator==(const HostNotFound&) const = default;
  };
  struct Unreachable {
    std::string host;
    std::string message;
    bool operator==(const Unreachable&) const = default;
  };
  struct NotOffered {
    std::string message;
    bool operator==(const NotOffered&) const = default;
  };
  struct LoginRefused {
    bool operator==(const LoginRefused&) const = default;
  };
  struct KeyUnreadable {
    std::string message;
    bool operator==(const KeyUnreadable&) const = default;
  };
  struct FolderMissing {
    std::string folder;
    bool operator==(const FolderMissing&) const = default;
  };
  struct CertificateRefused {
    CertificateQuestion question;
    bool operator==(const CertificateRefused&) const = default;
  };
  struct Tls {
    std::string message;
    bool operator==(const Tls&) const = default;
  };
  struct HostKeyChanged {
    std::string known;
    std::string presented;
    bool operator==(const HostKeyChanged&) const = default;
  };
  struct HostKeyRefused {
    bool operator==(const HostKeyRefused&) const = default;
  };
  struct Full {
    bool operator==(const Full&) const = default;
  };
  struct Refused {
    std::string path;
    std::string message;
    bool operator==(const Refused&) const = default;
  };
  struct RenameRefused {
    std::string path;
    std::string message;
    bool operator==(const RenameRefused&) const = default;
  };
  struct TimedOut {
    bool operator==(const TimedOut&) const = default;
  };
  struct Lost {
    std::string message;
    bool operator==(const Lost&) const = default;
  };
  struct ManifestUnreadable {
    bool operator==(const ManifestUnreadable&) const = default;
  };
  struct ManifestNewer {
    std::int64_t format = 0;
    bool operator==(const ManifestNewer&) const = default;
  };
  struct Io {
    std::string message;
    bool operator==(const Io&) const = default;
  };
  struct Unsupported {
    bool operator==(const Unsupported&) const = default;
  };
  std::variant<Settings, Folder, Base, Cancelled, HostNotFound, Unreachable, NotOffered, LoginRefused,
               KeyUnreadable, FolderMissing, CertificateRefused, Tls, HostKeyChanged, HostKeyRefused, Full,
               Refused, RenameRefused, TimedOut, Lost, ManifestUnreadable, ManifestNewer, Io, Unsupported>
      value;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  bool operator==(const PublishProblem&) const = default;
};

// The image codec of a publication and a preview: it reduces nothing, so every image goes out as it lies.
class NoCodec final : public boundary::ImageCodec {
 public:
  std::optional<std::string> reduced(std::string_view, std::uint32_t, double) override {
    return std::nullopt;
  }
};

}  // namespace quillex::publish

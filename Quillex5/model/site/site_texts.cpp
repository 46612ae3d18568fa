// The texts of a site publication and of its alerts.
#include "Quillex5/model/site/site_texts.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::site_texts {
namespace {

using bridge::PublishProblem;

// Plain digits without grouping: 1200 becomes "1200".
std::string plain_number(std::uint64_t count) { return std::to_string(count); }

// A cause in the interface's language; the core's and the system's words stay out of the sentence.
std::string other_problem(std::string_view cause_key) {
  return phrases::filled("publish.problemOther", {{"error", phrases::text(cause_key)}});
}

// The server's or the encryption's own words, useful to the host's support, on a line of their own after the
// sentence, as the sync line shows a detail.
std::string with_detail(std::string sentence, std::string_view detail) {
  // Without a detail the sentence stands alone, with no empty second line.
  if (detail.empty()) return sentence;
  return sentence + "\n" + phrases::filled("settings.errorDetail", {{"detail", detail}});
}

// The separator goes in only once something has been written, so there is none before the first
// part or after the last; no parts give an empty text.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

bool to_folder(const bridge::SiteSettings& settings) {
  return settings.destination == bridge::SiteDestination::folder;
}

}  // namespace

// The parameter `to_folder` hides the helper of the same name here: the caller has already
// decided, and no settings are at hand. Without a report yet, the text is that of the writing
// step.
std::string step_text(const std::optional<bridge::PublishProgress>& progress, bool to_folder) {
  if (!progress) return phrases::text("publish.stepWriting");
  switch (progress->step) {
    case bridge::PublishStep::writing:
      return phrases::text("publish.stepWriting");
    case bridge::PublishStep::connecting:
      return phrases::text(to_folder ? "publish.stepOpening" : "publish.stepConnecting");
    // The sending step is the one that shows numbers, for example 3 of 12 files, with a wording
    // for copying to a folder and another for sending to a server.
    case bridge::PublishStep::sending:
      return to_folder ? phrases::publish_step_copying(plain_number(progress->filesDone),
                                                       plain_number(progress->filesTotal))
                       : phrases::publish_step_sending(plain_number(progress->filesDone),
                                                       plain_number(progress->filesTotal));
    case bridge::PublishStep::replacing:
      return phrases::text("publish.stepReplacing");
    case bridge::PublishStep::erasing:
      return phrases::text("publish.stepErasing");
    case bridge::PublishStep::checking:
      return phrases::text("publish.stepChecking");
  }
  // Reached only by a step value outside the enumerators; it falls back to the text used before
  // the first report.
  return phrases::text("publish.stepWriting");
}

// Serves both the sheet's hint and a publication refused for its settings, so the two read alike.
// A value outside the enumerators gives an empty text.
std::string settings_problem_text(bridge::SiteSettingsProblem problem) {
  switch (problem) {
    case bridge::SiteSettingsProblem::noList:
      return phrases::text("publish.noList");
    case bridge::SiteSettingsProblem::noFolder:
      return phrases::text("publish.noFolderChosen");
    case bridge::SiteSettingsProblem::noHost:
      return phrases::text("publish.noHost");
    case bridge::SiteSettingsProblem::noUser:
      return phrases::text("publish.noUser");
    case bridge::SiteSettingsProblem::noKeyFile:
      return phrases::text("publish.noKeyFile");
    case bridge::SiteSettingsProblem::badAddress:
      return phrases::text("publish.badAddress");
  }
  return {};
}

// `std::visit` picks the overload for the kind of problem held. A kind added to `PublishProblem`
// needs an overload here, or the visit does not compile. The settings must be those of the
// publication or trial that failed, because a missing folder is worded by its destination.
std::string problem_text(const PublishProblem& problem, const bridge::SiteSettings& settings) {
  struct Texts {
    // A reference is enough, as the visitor lives only for the `std::visit` call below.
    const bridge::SiteSettings& settings;
    std::string operator()(const PublishProblem::Settings& p) const {
      // `front` on an empty list is undefined, so a refusal that names no problem gets the general
      // cause. Of several problems only the first is told.
      return p.problems.empty() ? other_problem("save.cause.other")
                                : settings_problem_text(p.problems.front());
    }
    // The problem's own content is not shown; folder and input/output failures share one general
    // cause.
    std::string operator()(const PublishProblem::Folder&) const {
      return other_problem("system.cause.failed");
    }
    std::string operator()(const PublishProblem::Base&) const { return other_problem("publish.cause.base"); }
    std::string operator()(const PublishProblem::Io&) const { return other_problem("system.cause.failed"); }
    // Has the same sentence as `NotOffered` below, so the user does not see the two kinds apart.
    std::string operator()(const PublishProblem::Unsupported&) const {
      return phrases::text("publish.problemNotOffered");
    }
    std::string operator()(const PublishProblem::Cancelled&) const {
      return phrases::text("publish.problemCancelled");
    }
    std::string operator()(const PublishProblem::HostNotFound& p) const {
      return phrases::filled("publish.problemHostNotFound", {{"host", p.host}});
    }
    std::string operator()(const PublishProblem::Unreachable& p) const {
      return phrases::filled("publish.problemUnreachable", {{"host", p.host}});
    }
    std::string operator()(const PublishProblem::NotOffered&) const {
      return phrases::text("publish.problemNotOffered");
    }
    std::string operator()(const PublishProblem::LoginRefused&) const {
      return phrases::text("publish.problemLogin");
    }
    std::string operator()(const PublishProblem::KeyUnreadable&) const {
      return phrases::text("publish.problemKey");
    }
    std::string operator()(const PublishProblem::FolderMissing& p) const {
      // For a local destination the chosen folder is gone, and the sentence does not name it; for
      // a server, the sentence names the folder the core reported.
      if (to_folder(settings)) return phrases::text("publish.problemFolderGone");
      return phrases::filled("publish.problemServerFolder", {{"folder", p.folder}});
    }
    std::string operator()(const PublishProblem::CertificateRefused&) const {
      return phrases::text("publish.problemCertificate");
    }
    std::string operator()(const PublishProblem::Tls& p) const {
      // Along with `Refused`, this kind adds the message it carries as a second line; the other
      // kinds leave such words out.
      return with_detail(phrases::text("publish.problemTls"), p.message);
    }
    std::string operator()(const PublishProblem::HostKeyChanged&) const {
      return phrases::text("publish.problemHostKeyChanged");
    }
    std::string operator()(const PublishProblem::HostKeyRefused&) const {
      return phrases::text("publish.problemHostKey");
    }
    std::string operator()(const PublishProblem::Full&) const { return phrases::text("publish.problemFull"); }
    std::string operator()(const PublishProblem::Refused& p) const {
      return with_detail(phrases::publish_problem_refused(p.path), p.message);
    }
    std::string operator()(const PublishProblem::RenameRefused&) const {
      return phrases::text("publish.problemRename");
    }
    std::string operator()(const PublishProblem::TimedOut&) const {
      return phrases::text("publish.problemTimedOut");
    }
    std::string operator()(const PublishProblem::Lost&) const { return phrases::text("publish.problemLost"); }
    std::string operator()(const PublishProblem::ManifestUnreadable&) const {
      return phrases::text("publish.problemManifest");
    }
    std::string operator()(const PublishProblem::ManifestNewer&) const {
      return phrases::text("publish.problemNewer");
    }
  };
  return std::visit(Texts{settings}, problem.value);
}

// Only `Unreadable` has a cause of its own; every other kind, such as one raised while saving, is
// told as a general system failure.
std::string settings_cause(const bridge::SiteProblem& problem) {
  return phrases::text(problem.kind == bridge::SiteProblem::Case::Unreadable ? "publish.cause.settings"
                                                                             : "system.cause.failed");
}

// Builds one paragraph from up to three sentences: where the site is, whether anything was sent,
// and how many images were missing. A folder publication with no file sent and 2 missing images
// gives all three, parted by spaces.
Report report_text(const bridge::PublishReport& report, const bridge::SiteSettings& settings) {
  Report out;
  std::vector<std::string> lines;
  if (std::holds_alternative<bridge::SiteCheck::Online>(report.check.value)) {
    lines.push_back(phrases::text("publish.isOnline"));
  } else if (const auto* missing = std::get_if<bridge::SiteCheck::NotShown>(&report.check.value)) {
    // An empty server folder is written as "/", so the sentence does not show a blank where the
    // folder belongs.
    const std::string folder = settings.server.folder.empty() ? "/" : settings.server.folder;
    lines.push_back(phrases::publish_not_shown(missing->address, folder));
    // The site was sent but did not show at its address, so the report is no longer marked as mere
    // information. Missing images or an unchanged site do not alter the mark.
    out.informational = false;
  } else {
    // Neither shown nor missing at an address: the sentence states only that the files are in the
    // folder or were sent.
    lines.push_back(phrases::text(to_folder(settings) ? "publish.inFolder" : "publish.sent"));
  }
  if (report.sentFiles == 0) lines.push_back(phrases::text("publish.unchanged"));
  if (!report.missingImages.empty())
    lines.push_back(phrases::publish_missing_images(std::int64_t(report.missingImages.size())));
  out.text = joined(lines, " ");
  return out;
}

// An address from the check comes first, even when the site was not seen there, so the user can
// look for themselves. Otherwise a folder publication gives its folder, and a server publication
// gives nothing to open.
std::optional<std::string> place(const bridge::PublishReport& report, const bridge::SiteSettings& settings) {
  if (const auto* online = std::get_if<bridge::SiteCheck::Online>(&report.check.value))
    return online->address;
  if (const auto* missing = std::get_if<bridge::SiteCheck::NotShown>(&report.check.value))
    return missing->address;
  if (to_folder(settings) && settings.folder) return settings.folder;
  return std::nullopt;
}

// Chosen by destination alone, whereas `place` looks at the check first and may return nothing.
std::string place_button(const bridge::SiteSettings& settings) {
  return phrases::text(to_folder(settings) ? "publish.showFolder" : "publish.openSite");
}

// Names a language in that language: "fr" gives "français", returned as "Français".
std::string language_name(const std::string& code) {
  const icu::Locale locale(code.c_str());
  icu::UnicodeString name;
  locale.getDisplayLanguage(locale, name);
  // ICU falls back to the code when it knows no name. The code is then returned untouched, not
  // capitalised as if it were a word.
  if (name.isEmpty() || name == icu::UnicodeString::fromUTF8(code)) return code;
  // Moves by one code point, not one UTF-16 unit, so a first letter stored as a surrogate pair is
  // not cut in half.
  const std::int32_t first = name.moveIndex32(0, 1);
  icu::UnicodeString initial(name, 0, first);
  // The capital follows the language's own rules, as with the dotted capital of a Turkish "i".
  // `toUpper` may change the length, which `replace` allows for.
  name.replace(0, first, initial.toUpper(locale));
  std::string out;
  return name.toUTF8String(out);
}

// No count and a count of zero both leave the note alone; a count of 2 adds the sentence on
// missing images after a space.
std::string preview_note(std::optional<std::uint64_t> missing_images) {
  std::string note = phrases::text("publish.previewNote");
  if (missing_images && *missing_images > 0)
    note += " " + phrases::publish_missing_images(static_cast<std::int64_t>(*missing_images));
  return note;
}

// Gives the title, the text and the label of the accepting button, in that order. Both kinds of
// question include the fingerprint, so the user can compare it with the one the host gives out.
Alert trust_alert(const Question& question) {
  const std::string paragraph = "\n\n";
  if (const auto* key = std::get_if<bridge::HostKeyQuestion>(&question))
    return {phrases::text("publish.hostKeyTitle"),
            phrases::filled("publish.hostKeyText", {{"host", key->host}}) + paragraph +
                phrases::filled("publish.fingerprint", {{"fingerprint", key->fingerprint}}),
            phrases::text("publish.continue")};
  // Takes for granted that a question which is not about a host key is about a certificate;
  // `std::get` throws if a third kind is ever added without a branch.
  const auto& certificate = std::get<bridge::CertificateQuestion>(question);
  // The reason decides only the first paragraph; the question and the fingerprint that follow are
  // the same for every certificate.
  std::string why;
  switch (certificate.reason) {
    case bridge::CertificateReason::otherName:
      // Lists the names the certificate does carry, parted by commas, beside the host that was
      // asked for, so the mismatch can be seen.
      why = phrases::publish_certificate_other_name(certificate.host, joined(certificate.names, ", "));
      break;
    case bridge::CertificateReason::unknownIssuer:
      why = phrases::filled("publish.certificateUnknown", {{"host", certificate.host}});
      break;
    case bridge::CertificateReason::expired:
      why = phrases::filled("publish.certificateExpired", {{"host", certificate.host}});
      break;
    case bridge::CertificateReason::other:
      why = phrases::filled("publish.certificateOther", {{"host", certificate.host}});
      break;
  }
  return {phrases::text("publish.certificateTitle"),
          why + paragraph + phrases::text("publish.certificateAsk") + paragraph +
              phrases::filled("publish.fingerprint", {{"fingerprint", certificate.fingerprint}}),
          phrases::text("publish.trust")};
}

}  // namespace quillex::app::site_texts

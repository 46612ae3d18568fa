/*
 * Runs a site's publication, a trial of its connection and its preview for callers that speak the
 * interface's types. Each entry point moves its arguments into a core request, calls the core
 * once, then turns either the problem or the result back into wire form. The helpers named lifted
 * go from wire to core and those named lowered go from core to wire. Nothing is kept between
 * calls. Site settings and settings problems cross through site_crossing, which the settings entry
 * points also use.
 */
#include "boundary/bodies/site_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "boundary/service_values.hpp"
#include "publish/preview.hpp"
#include "publish/run.hpp"
#include "publish/trial.hpp"

namespace quillex::boundary::bodies {

namespace {

// No bytes and zero bytes stay distinct: a missing value gives nullopt, an empty one gives an
// engaged empty string. The bytes are copied one for one with no text decoding, so a zero byte in
// the middle does not end the string.
std::optional<std::string> lifted_bytes(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Filled by position, so the order here must follow the fields of publish::SiteCollection. The
// three texts are moved, while the illustration is copied into a string.
publish::SiteCollection lifted(SiteCollection given) {
  return {std::move(given.name), std::move(given.color), std::move(given.currency),
          lifted_bytes(given.illustration)};
}

wire::PublishProblem lowered(publish::PublishProblem problem) {
  using P = publish::PublishProblem;
  using W = wire::PublishProblem;
  // One overload for each alternative and no catch-all: an alternative added to the core's problem
  // does not compile here until it has a wire counterpart. The overloads take mutable references
  // so that texts can be moved out of the by-value argument.
  struct Lower {
    W operator()(P::Settings& p) const {
      // The kinds keep their order and any repeats, and an empty list crosses as an empty list.
      std::vector<wire::SiteSettingsProblem> kinds;
      for (auto problem : p.problems)
        kinds.push_back(service_values::shifted_up<wire::SiteSettingsProblem>(problem));
      return {W::Settings{std::move(kinds)}};
    }
    W operator()(P::Folder& p) const { return {W::Folder{std::move(p.message)}}; }
    W operator()(P::Base& p) const { return {W::Base{std::move(p.message)}}; }
    W operator()(P::Cancelled&) const { return {W::Cancelled{}}; }
    W operator()(P::HostNotFound& p) const { return {W::HostNotFound{std::move(p.host)}}; }
    W operator()(P::Unreachable& p) const {
      return {W::Unreachable{std::move(p.host), std::move(p.message)}};
    }
    W operator()(P::NotOffered& p) const { return {W::NotOffered{std::move(p.message)}}; }
    W operator()(P::LoginRefused&) const { return {W::LoginRefused{}}; }
    W operator()(P::KeyUnreadable& p) const { return {W::KeyUnreadable{std::move(p.message)}}; }
    W operator()(P::FolderMissing& p) const { return {W::FolderMissing{std::move(p.folder)}}; }
    // The question inside is a structure of its own, so it goes through the service converters
    // instead of being moved field by field.
    W operator()(P::CertificateRefused& p) const {
      return {W::CertificateRefused{service_values::to_wire(p.question)}};
    }
    W operator()(P::Tls& p) const { return {W::Tls{std::move(p.message)}}; }
    W operator()(P::HostKeyChanged& p) const {
      return {W::HostKeyChanged{std::move(p.known), std::move(p.presented)}};
    }
    W operator()(P::HostKeyRefused&) const { return {W::HostKeyRefused{}}; }
    W operator()(P::Full&) const { return {W::Full{}}; }
    W operator()(P::Refused& p) const { return {W::Refused{std::move(p.path), std::move(p.message)}}; }
    W operator()(P::RenameRefused& p) const {
      return {W::RenameRefused{std::move(p.path), std::move(p.message)}};
    }
    W operator()(P::TimedOut&) const { return {W::TimedOut{}}; }
    W operator()(P::Lost& p) const { return {W::Lost{std::move(p.message)}}; }
    W operator()(P::ManifestUnreadable&) const { return {W::ManifestUnreadable{}}; }
    W operator()(P::ManifestNewer& p) const { return {W::ManifestNewer{p.format}}; }
    W operator()(P::Io& p) const { return {W::Io{std::move(p.message)}}; }
    W operator()(P::Unsupported&) const { return {W::Unsupported{}}; }
  };
  return std::visit(Lower{}, problem.value);
}

// Tests the two alternatives that carry an address, then treats whatever is left as Unchecked. An
// alternative added to the core's check needs its own test before that last return, since the
// compiler will not ask for it.
wire::SiteCheck lowered(publish::SiteCheck check) {
  using C = publish::SiteCheck;
  if (auto* online = std::get_if<C::Online>(&check.value))
    return {SiteCheck::Online{std::move(online->address)}};
  if (auto* shown = std::get_if<C::NotShown>(&check.value))
    return {SiteCheck::NotShown{std::move(shown->address)}};
  return {SiteCheck::Unchecked{}};
}

}  // namespace

std::expected<PublishReport, wire::PublishProblem> publish_site(
    PublishRequest request, std::shared_ptr<services::PublishObserver> observer,
    std::optional<std::shared_ptr<services::PublicCheck>> check) {
  // Filled by position: where neighbouring fields share a type, swapping two lines would still
  // compile and send the wrong value. The request is a local, so it lives until the publication
  // returns.
  const publish::PublishRequest lifted_request{std::move(request.folder),
                                               std::move(request.base),
                                               std::move(request.images),
                                               lifted(std::move(request.collection)),
                                               std::move(request.strings),
                                               std::move(request.language),
                                               std::move(request.today),
                                               std::move(request.now),
                                               std::move(request.generator),
                                               std::move(request.secret),
                                               request.resend_all};
  // A missing check and a present but null one both reach the core as a null pointer.
  auto report =
      publish::publish_site(lifted_request, std::move(observer), check ? std::move(*check) : nullptr);
  // The error side must be handled first, because reading through report when it holds a problem
  // is undefined.
  if (!report) return std::unexpected(lowered(std::move(report.error())));
  return PublishReport{report->lists,
                       report->cards,
                       report->images,
                       std::move(report->missing_images),
                       report->cut,
                       report->sent_files,
                       report->sent_bytes,
                       report->resumed_files,
                       report->erased_files,
                       report->left_to_erase,
                       lowered(std::move(report->check))};
}

// The settings come as an argument and are not read from the folder here, so values not yet saved
// can be tried. The secret travels beside them and stays optional all the way.
std::expected<ConnectionTrial, wire::PublishProblem> try_site_connection(
    std::string folder, SiteSettings settings, std::optional<std::string> secret,
    std::shared_ptr<services::PublishObserver> observer) {
  auto trial = publish::try_site_connection(folder, site_crossing::lifted(std::move(settings)), secret,
                                            std::move(observer));
  if (!trial) return std::unexpected(lowered(std::move(trial.error())));
  return ConnectionTrial{std::move(trial->site_generator), std::move(trial->site_written_at),
                         std::move(trial->site_folders)};
}

// Fails with a SiteProblem, not a PublishProblem, so the error goes through the overload in
// site_crossing. It takes no observer: this call offers no way to report progress or to cancel.
std::expected<SitePreview, wire::SiteProblem> site_preview(SitePreviewRequest request) {
  const publish::SitePreviewRequest lifted_request{std::move(request.folder),
                                                   std::move(request.base),
                                                   std::move(request.images),
                                                   lifted(std::move(request.collection)),
                                                   std::move(request.strings),
                                                   std::move(request.today),
                                                   site_crossing::lifted(std::move(request.settings))};
  auto preview = publish::preview::site_preview(lifted_request);
  if (!preview) return std::unexpected(site_crossing::lowered(std::move(preview.error())));
  return SitePreview{std::move(preview->index), preview->cards, preview->missing_images};
}

}  // namespace quillex::boundary::bodies

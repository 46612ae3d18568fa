/*
 * Lets the application run and preview account synchronisation, run scripted passes, and manage
 * the account's images and the cache of large ones. Arguments are turned into core types, the core
 * is called, and sync_crossed turns the outcome into a wire value or a wire problem. Passes hold
 * no state here, while an AccountImages object is created once with its transport and then used by
 * the calls that take it. Collection images and observers are only borrowed for the length of a
 * call.
 */
#include <functional>

#include "base/account_images.hpp"
#include "base/meta.hpp"
#include "base/pass.hpp"
#include "boundary/bodies/base_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "journal/script.hpp"

namespace quillex::boundary::bodies {

using crossing::each;
using crossing::unordered;

namespace {

namespace images_of_account = base::account_images;

// The answer of an account operation with its value converted, or its problem lowered.
template <class T, class Convert = std::identity>
auto sync_crossed(std::expected<T, base::pass::SyncProblem>&& result, Convert convert = {}) {
  using Out = std::decay_t<decltype(convert(std::move(*result)))>;
  // The problem is returned before the converter can run, so converters only ever see a real
  // value. With the default identity the value type stays the same: an expected of std::int64_t
  // from the core comes out as an expected of std::int64_t, because decay removes the reference
  // that identity returns.
  if (!result) return std::expected<Out, wire::SyncProblem>(std::unexpect, problems::lowered(result.error()));
  return std::expected<Out, wire::SyncProblem>(convert(std::move(*result)));
}

// Filled by position. The two empty braces hold the places of failed and mass_deletions, which are
// set afterwards because their elements need more than a move, and needs_update must stay after
// them.
wire::SyncReport sync_report(base::pass::SyncReport report) {
  wire::SyncReport out{report.meta_passed,
                       std::move(report.passed),
                       std::move(report.deleted),
                       std::move(report.changed),
                       std::move(report.images_arrived),
                       unordered(std::move(report.changed_cards)),
                       unordered(std::move(report.images_sent)),
                       unordered(std::move(report.images_waiting)),
                       unordered(std::move(report.images_busy)),
                       unordered(std::move(report.images_compared)),
                       unordered(std::move(report.too_heavy)),
                       {},
                       {},
                       report.needs_update};
  // each takes the function for one element and returns a callable, which is then applied to the
  // whole list.
  out.failed = each([](base::pass::SyncFailure failure) {
    return wire::SyncFailure{std::move(failure.collection), problems::lowered(failure.problem)};
  })(std::move(report.failed));
  for (auto& [journal, held] : report.mass_deletions) {
    // The held deletions are moved into a handle, so they leave the report and can outlive this
    // call. The journal name is copied as the key.
    out.mass_deletions.emplace(journal, handles::Carried<objects::HeldDeletions>(std::move(held)));
  }
  return out;
}

// The inner lambda takes each collection by value so that its fields can be moved into the wire
// structure, which is filled by position.
wire::AccountPreview preview(base::pass::AccountPreview preview) {
  return {each([](base::pass::AccountCollection c) {
            return wire::AccountCollection{std::move(c.id),           std::move(c.name),
                                           std::move(c.illustration), std::move(c.frame),
                                           std::move(c.trashed_at),   std::move(c.changed_at)};
          })(std::move(preview.collections)),
          std::move(preview.deleted)};
}

// The folders inside the records stay the application's: each record's reference is given back when the
// argument goes.
std::vector<images_of_account::CachedCollection> cached(
    const std::vector<wire::CachedCollection>& collections) {
  std::vector<images_of_account::CachedCollection> out;
  out.reserve(collections.size());
  // The list is const, so the base is copied and the images reference is read through its handle
  // without being taken away. The result must not be used after the argument is gone.
  for (const wire::CachedCollection& c : collections) out.push_back({c.base, c.images.get("collections")});
  return out;
}

std::vector<images_of_account::CacheCandidate> candidates_of(std::vector<wire::CacheCandidate> candidates) {
  return each([](wire::CacheCandidate c) {
    return images_of_account::CacheCandidate{c.collection, std::move(c.name)};
  })(std::move(candidates));
}

// Nowhere leaves the switch and shares the final return, so a value that matches no case is also
// reported as Nowhere.
wire::BroughtBack brought(images_of_account::BroughtBack back) {
  switch (back) {
    case images_of_account::BroughtBack::Large:
      return wire::BroughtBack::Large;
    case images_of_account::BroughtBack::OnlySmall:
      return wire::BroughtBack::OnlySmall;
    case images_of_account::BroughtBack::Nowhere:
      break;
  }
  return wire::BroughtBack::Nowhere;
}

}  // namespace

// A pass of the account, its preview and the scripted passes.

std::expected<wire::SyncReport, wire::SyncProblem> sync_account(
    wire::SyncPass pass, std::shared_ptr<services::CloudTransport> transport,
    std::shared_ptr<services::SyncPlaces> places, std::shared_ptr<services::ImageCodec> codec,
    std::shared_ptr<services::SyncObserver> observer) {
  // The pass is moved into a const local that lives until the synchronisation returns.
  const base::pass::SyncPass asked{std::move(pass.meta),
                                   std::move(pass.device),
                                   std::move(pass.account),
                                   std::move(pass.now),
                                   std::move(pass.send_mass_deletion),
                                   std::move(pass.compared_recently)};
  // The transport, the places and the observer are dereferenced and so must not be null. The codec
  // is handed over as a shared pointer instead, which lets the core keep its own hold on it.
  return sync_crossed(base::pass::sync_account(asked, *transport, *places, std::move(codec), *observer),
                      sync_report);
}

// Needs neither places, codec nor observer, only the transport and three texts. Like sync_account
// it requires a transport that is not null.
std::expected<wire::AccountPreview, wire::SyncProblem> preview_account(
    std::shared_ptr<services::CloudTransport> transport, std::string meta, std::string device,
    std::string account) {
  return sync_crossed(base::pass::preview_account(*transport, meta, device, account), preview);
}

std::string meta_journal() { return base::meta::meta_journal(); }

// Fails with a StoreProblem, so it cannot go through sync_crossed, which is tied to the account's
// SyncProblem.
std::expected<std::string, wire::StoreProblem> pass_script(std::string folder, std::string steps) {
  auto results = journal::script::pass_script(folder, steps);
  if (!results) return std::unexpected(problems::lowered(results.error()));
  return std::move(*results);
}

// The account's images and the cache of their large sizes.

std::shared_ptr<objects::AccountImages> account_images_new(
    std::shared_ptr<services::CloudTransport> transport) {
  // The object receives the shared transport when it is built, which is why the image calls below
  // take no transport of their own.
  return std::make_shared<objects::AccountImages>(std::move(transport));
}

std::expected<wire::BroughtBack, wire::SyncProblem> account_images_bring_back(
    objects::AccountImages& self, std::string name, objects::CollectionImages& images) {
  // A problem and a picture that was found nowhere are different answers: the first is the error
  // side, the second a value of BroughtBack.
  return sync_crossed(self.bring_back(name, images), brought);
}

std::expected<std::vector<std::string>, wire::SyncProblem> account_images_confirmed_on_account(
    objects::AccountImages& self, std::vector<std::string> names) {
  return sync_crossed(self.confirmed_on_account(names));
}

std::expected<std::int64_t, wire::SyncProblem> account_images_fetch_all_large(
    objects::AccountImages& self, std::string base, objects::CollectionImages& images,
    std::shared_ptr<services::LargeImagesObserver> observer) {
  return sync_crossed(self.fetch_all_large(base, images, *observer));
}

// Three outcomes: a problem on the error side, a string, or success with no string. A caller has
// to test both the expected and the optional inside it.
std::expected<std::optional<std::string>, wire::SyncProblem> account_images_fetch_large(
    objects::AccountImages& self, std::string name, objects::CollectionImages& images) {
  return sync_crossed(self.fetch_large(name, images));
}

std::expected<std::vector<wire::CacheCandidate>, wire::SyncProblem> large_cache_candidates(
    std::vector<wire::CachedCollection> collections, std::int64_t limit) {
  // The temporary list from cached lasts until the whole statement ends, so it outlives the core
  // call. The limit is passed on without a check.
  return sync_crossed(images_of_account::large_cache_candidates(cached(collections), limit),
                      each([](images_of_account::CacheCandidate c) {
                        return wire::CacheCandidate{c.collection, std::move(c.name)};
                      }));
}

// The caller supplies the confirmed names; the account is not asked here. The list has the type
// that account_images_confirmed_on_account returns, and the candidates have the type that
// large_cache_candidates returns.
std::expected<std::uint64_t, wire::SyncProblem> large_cache_remove(
    std::vector<wire::CacheCandidate> candidates, std::vector<std::string> confirmed,
    std::vector<wire::CachedCollection> collections) {
  return sync_crossed(images_of_account::large_cache_remove(candidates_of(std::move(candidates)), confirmed,
                                                            cached(collections)));
}

}  // namespace quillex::boundary::bodies

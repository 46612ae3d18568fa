// The publication's entry points through the application's wrappers and the core's shared library.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "quillex/bridge/generated/bridge.hpp"
#include "support/temp_dir.hpp"

namespace quillex::bridge {
namespace {

using quillex::testing::TempDir;

// Never cancels and refuses each certificate and host key it is asked about, so no call can go on
// by its consent.
class Watching : public PublishObserver {
 public:
  // Atomic, so that the count holds even if progress is told from another thread than the test's.
  std::atomic<int> told{0};
  void progress(const PublishProgress&) override { ++told; }
  bool isCancelled() override { return false; }
  bool trustCertificate(const CertificateQuestion&) override { return false; }
  bool trustHostKey(const HostKeyQuestion&) override { return false; }
};

// The server part is filled in whatever the destination, with a host and no password, so that the
// user is the one server field a test varies.
SiteSettings settings_to(SiteDestination destination, std::optional<std::string> folder, std::string user) {
  return {destination,
          std::move(folder),
          {SiteTransfer::ftps, "example.org", std::nullopt, std::move(user), SiteAuthentication::password,
           std::nullopt, ""},
          std::nullopt,
          true,
          {},
          {},
          {},
          "en",
          false};
}

// The value returned after the failure merely satisfies the return type; ADD_FAILURE has already
// failed the test. Exceptions of other types pass through.
template <class Call>
PublishProblem::Value problem_of(Call call) {
  try {
    call();
  } catch (const PublishProblem& problem) {
    return problem.value;
  }
  ADD_FAILURE() << "no problem";
  return PublishProblem::Unsupported{};
}

TEST(PublishCalls, TheTrialTellsWhatIsThereOrWhatTheSettingsLack) {
  TempDir site, destination;
  auto observer = std::make_shared<Watching>();
  // The user is empty here too, but the destination is a folder, so the server's fields are not
  // held against the settings.
  const ConnectionTrial trial = trySiteConnection(
      site.path().string(), settings_to(SiteDestination::folder, destination.path().string(), ""),
      std::nullopt, observer);
  EXPECT_EQ(trial, (ConnectionTrial{std::nullopt, std::nullopt, {}}));
  // A user of one space counts as none. The host is given, so noUser is the sole problem listed.
  EXPECT_EQ(problem_of([&] {
              trySiteConnection(site.path().string(), settings_to(SiteDestination::server, std::nullopt, " "),
                                "pw", observer);
            }),
            PublishProblem::Value(PublishProblem::Settings{{SiteSettingsProblem::noUser}}));
  // Both calls have let go of the observer, the one that threw included, leaving the test's own
  // reference.
  EXPECT_EQ(observer.use_count(), 1);
}

TEST(PublishCalls, APublicationOfUnusableSettingsSendsNothing) {
  TempDir site;
  auto observer = std::make_shared<Watching>();
  // The base named here does not exist and the site folder is empty, so there is more than one
  // reason to refuse.
  const PublishRequest request{site.path().string(),
                               (site / "none.quillex").string(),
                               "",
                               {"Books", {}, {}, {}},
                               "",
                               "en",
                               "2026-05-03",
                               "2026-05-03T10:00:00.000Z",
                               "test",
                               "pw",
                               false};
  // The settings are what is reported, not the absent base, and their problems come together in
  // one list, host before user, not one at each attempt.
  EXPECT_EQ(problem_of([&] { publishSite(request, observer, std::nullopt); }),
            PublishProblem::Value(
                PublishProblem::Settings{{SiteSettingsProblem::noHost, SiteSettingsProblem::noUser}}));
  // The refusal comes before any progress is told.
  EXPECT_EQ(observer->told.load(), 0);
}

}  // namespace
}  // namespace quillex::bridge

// The application's preferences over the user defaults, and the roles proposed from field labels.
#include "QuillexCore/platform/app_settings.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "QuillexCore/values/role_proposal.hpp"
#include "foundation/embedded.hpp"

namespace quillex::core_services {
namespace {

// With no stored choice, currency() falls back to default_currency(). The test fixes only that
// code's length, three characters, not which currency it is.
TEST(AppSettings, FirstLaunchFollowsTheSystem) {
  AppSettings settings(std::make_shared<MemoryPreferences>());
  EXPECT_EQ(settings.currency_choice(), "");
  EXPECT_TRUE(settings.usage_counting());
  EXPECT_EQ(settings.currency(), AppSettings::default_currency());
  EXPECT_EQ(AppSettings::default_currency().size(), 3u);
}

// Storing and telling are counted apart: the second "USD" raises writes() to 2 while the observer
// stays at 1, so a setter that skipped equal values before storing would fail here.
TEST(AppSettings, EveryAssignmentIsStoredAndOnlyChangesAreTold) {
  auto defaults = std::make_shared<MemoryPreferences>();
  AppSettings settings(defaults);
  int told = 0;
  settings.observe([&](AppSettings::Property) { ++told; });
  settings.set_currency_choice("USD");
  settings.set_currency_choice("USD");
  EXPECT_EQ(defaults->writes(), 2);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(settings.currency(), "USD");

  settings.set_currency_choice("");
  EXPECT_EQ(defaults->text(AppSettings::currency_key), "");
  EXPECT_EQ(settings.currency(), AppSettings::default_currency());
  // The chosen code comes back as given, with no fallback to the default for an unusual one.
  settings.set_currency_choice("XYZ");
  EXPECT_EQ(settings.currency(), "XYZ");

  settings.set_usage_counting(false);
  // A second AppSettings over the same preferences reads the value, which proves it went to the
  // store and not just into the first object.
  EXPECT_FALSE(AppSettings(defaults).usage_counting());
  EXPECT_EQ(AppSettings(defaults).currency_choice(), "XYZ");
}

model::schema::Field field(std::string id, std::string label, std::string type) {
  model::schema::Field out;
  out.id = std::move(id);
  out.label = std::move(label);
  out.type_name = std::move(type);
  return out;
}

TEST(RoleProposal, LabelsGiveRolesOncePerFieldAndRole) {
  // Roles are decoded for "fr", which is why the labels below are French.
  const auto roles = *model::roles::Role::decode(*embedded::document("app/roles.json"), std::nullopt, "fr");
  const auto proposals = RoleProposal::by_labels(
      {field("a", "Titre", "text"), field("b", "Titre", "text"), field("c", "Sous-titre", "text"),
       field("d", "Date de sortie", "date"), field("e", "Titre", "nope")},
      {}, roles);
  // Field a takes title, so b, with the same label, gets nothing; c's longer label does not count
  // as "Titre"; d gives year.
  ASSERT_EQ(proposals.size(), 2u);
  EXPECT_EQ(proposals[0], (RoleProposal::Proposal{"a", "title", false}));
  EXPECT_EQ(proposals[1], (RoleProposal::Proposal{"d", "year", false}));

  // A role passed as already held is not proposed again, even to a matching field.
  EXPECT_TRUE(RoleProposal::by_labels({field("a", "Titre", "text")}, {"title"}, roles).empty());
  // In the list above, a had already taken title before e; here no role is held, so the type
  // "nope" alone rules the field out.
  EXPECT_TRUE(RoleProposal::free(field("e", "Titre", "nope"), {}, roles).empty());
}

}  // namespace
}  // namespace quillex::core_services

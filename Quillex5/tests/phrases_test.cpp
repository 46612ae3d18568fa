// The phrase helpers, the shared texts, the interface language and the trash delays.
#include "Quillex5/model/language/phrases.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "foundation/embedded.hpp"
#include "json/reader.hpp"

namespace quillex::app {
namespace {

// Each test starts in English with English separators and leaves the locale as it found it.
class PhrasesTest : public ::testing::Test {
 protected:
  void SetUp() override { phrases::use_locale({}); }
  // The locale belongs to the process, and several tests end in French. TearDown also runs after a
  // failed assertion, so the next test is not affected.
  void TearDown() override { phrases::use_locale({}); }
};

// The number stands after a colon, so one text serves 0, 1 and many. Digits are grouped by three,
// also behind a minus sign.
TEST_F(PhrasesTest, CountsAreWrittenInTheLocaleWithoutPluralForms) {
  EXPECT_EQ(phrases::common_cards(0), "Cards: 0");
  EXPECT_EQ(phrases::common_cards(1), "Cards: 1");
  EXPECT_EQ(phrases::common_cards(999), "Cards: 999");
  EXPECT_EQ(phrases::common_cards(12345), "Cards: 12,345");
  EXPECT_EQ(phrases::common_cards(-1234567), "Cards: -1,234,567");
  // The smallest 64-bit value has no positive counterpart in its own type, so code that negates it
  // before writing the digits would overflow.
  EXPECT_EQ(phrases::number(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");

  // The members are the language, the group separator and the minus sign: here a narrow no-break
  // space and the true minus character.
  phrases::use_locale({"fr", "\u202f", "\u2212"});
  EXPECT_EQ(phrases::common_cards(12345), "Fiches : 12\u202f345");
  EXPECT_EQ(phrases::trash_erase(-5), "Effacer (\u22125)");
}

// Values are matched to places by name, and a value that looks like a place or a format mark is
// not filled in again.
TEST_F(PhrasesTest, EachValueLandsInItsNamedPlaceAndIsInsertedUnchanged) {
  // The count comes first among the values but fills the second place.
  EXPECT_EQ(phrases::status_read(12, "Books", "3 ms"), "Books: 12, in 3 ms");
  // The name holds both {count} and %s. The 3 goes to the text's own place at the end, and the
  // name comes out as it was given.
  EXPECT_EQ(phrases::status_cards_added(3, "50% {count} %s"), "Cards added to “50% {count} %s”: 3");
  EXPECT_EQ(phrases::build_compact_caption("2", "480", "{state}"),
            "Compact layout: 2 columns, below 480 pixels wide; {state}");
  EXPECT_EQ(phrases::web_adding("3", "12"), "Adding: 3 of 12");
  EXPECT_EQ(phrases::web_source_plus("Books", "Covers"), "Books + Covers");
  EXPECT_EQ(phrases::publish_certificate_other_name("example.org", "*.host.net"),
            "The server “example.org” shows a certificate made for “*.host.net”. This is common with shared "
            "hosts.");
  EXPECT_EQ(phrases::web_basket(1234), "To add: 1,234");
  EXPECT_EQ(phrases::web_complement_choose_several(1234, "{count}"),
            "1,234 possible films in {count}: choose the poster…");
  EXPECT_EQ(phrases::roles_model_found(2), "The on-device model suggests fields, to be checked: 2.");
  phrases::use_locale({"fr", " ", "-"});
  // The count is an integer and takes the French separator. The duration arrives as finished text,
  // so it keeps its point.
  EXPECT_EQ(phrases::status_read(1200, "Livres", "2.0 s"), "Livres : 1 200, en 2.0 s");
  EXPECT_EQ(phrases::web_basket(1200), "À ajouter : 1 200");
  // The ampersand is the access key mark, which this phrase hands on with its text.
  EXPECT_EQ(phrases::web_remove_selected(1200), "&Retirer la sélection (1 200)");
}

// The unit is chosen after rounding, not before, so that no text says 1,000 KB where 1 MB would
// do.
TEST_F(PhrasesTest, ByteCountsTakeTheUnitThatKeepsTheRoundedNumberUnderAThousand) {
  // 999,499 bytes round to 999 KB, but 999,500 would round to 1,000 KB and so become 1 MB.
  // Kilobytes have no decimals, megabytes up to one and gigabytes up to two, with closing zeros
  // dropped: 1.04 MB is written 1 MB. Petabytes are the last unit, so there the number may pass a
  // thousand.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {999, "999 bytes"},
      {1'000, "1 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},
      {1'500'000, "1.5 MB"},
      {1'040'000, "1 MB"},
      {2'250'000'000, "2.25 GB"},
      {5'000'000'000, "5 GB"},
      {999'999'999'999, "1 TB"},
      {1'000'000'000'000'000'000, "1,000 PB"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446.74 PB"},
  };
  for (const auto& [bytes, written] : cases) EXPECT_EQ(phrases::byte_count(bytes), written) << bytes;
  // The fourth member is the decimal mark.
  phrases::use_locale({"fr", "\u202f", "\u2212", ","});
  // French uses the singular for zero, while English writes 0 bytes.
  EXPECT_EQ(phrases::byte_count(0), "0 octet");
  EXPECT_EQ(phrases::byte_count(1'500'000), "1,5 Mo");
  EXPECT_EQ(phrases::settings_images_use(phrases::byte_count(12'345), phrases::byte_count(1'000'000'000)),
            "Images en ligne : 12 ko sur 1 Go");
}

TEST_F(PhrasesTest, AMissingKeyGivesTheKeyItself) {
  EXPECT_EQ(phrases::text("status.nowhere"), "status.nowhere");
  // The values given are ignored when the key is missing: the result is still the bare key.
  EXPECT_EQ(phrases::filled("status.nowhere", {{"count", "4"}}), "status.nowhere");
}

// A text of the tables whose places differ between the languages would put a value in the wrong place.
TEST_F(PhrasesTest, BothTablesHaveTheSameKeysAndTheSamePlacesInTheSameOrder) {
  // Collects the names between braces from left to right: "{a} of {b}" gives a, then b. An opening
  // brace that is never closed adds nothing.
  const auto places = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
      const std::size_t close = text.find('}', open);
      if (close != std::string::npos) found.push_back(text.substr(open + 1, close - open - 1));
    }
    return found;
  };
  // Reads the embedded JSON directly and not through phrases, so the places are seen as they are
  // written in the table, before anything is filled in.
  const auto table = [](std::string_view name) {
    std::map<std::string, std::string> texts;
    const auto read = json::parse(*embedded::document(name));
    for (const auto& [key, value] : *read->as_object()) texts.emplace(key, *value.as_string());
    return texts;
  };
  const auto english = table("strings/en.json");
  const auto french = table("strings/fr.json");
  // Equal sizes, together with each English key being found in French, prove that the two sets of
  // keys are the same. Without this check a key that exists in French alone would go unnoticed.
  ASSERT_EQ(english.size(), french.size());
  for (const auto& [key, text] : english) {
    // Stops before at(), which would throw for a key that is not there.
    ASSERT_TRUE(french.contains(key)) << key;
    const std::vector<std::string> in_english = places(text);
    // The lists are compared with their order, so a translation that swaps two places fails even
    // if both names are present.
    EXPECT_EQ(in_english, places(french.at(key))) << key;
    // The device word is written in when the table is read, so it may stand in a text more than once.
    const auto device_word = [](const std::string& place) {
      return place == "thisDevice" || place == "ThisDevice";
    };
    // Compares each pair of places in a text once. Any name other than the device word may stand
    // there a single time.
    for (std::size_t i = 0; i < in_english.size(); ++i)
      for (std::size_t j = i + 1; j < in_english.size(); ++j)
        if (!device_word(in_english[i])) {
          EXPECT_NE(in_english[i], in_english[j]) << key;
        }
  }
}

// Checks a few constants in English, then the same functions after a change of locale.
TEST_F(PhrasesTest, ConstantsAreTheirKeysTextsAndKeptLimitsAreRoundedToThousands) {
  EXPECT_EQ(shared_texts::cancel(), "Cancel");
  EXPECT_EQ(shared_texts::all_cards(), "All cards");
  EXPECT_EQ(shared_texts::trash(), "Trash");
  EXPECT_EQ(shared_texts::text_limit(), "16,000");
  EXPECT_EQ(shared_texts::read_limit(), "100,000");
  // The menu text carries an access key mark, taken off here so that the test does not depend on
  // which letter has it.
  EXPECT_EQ(phrases::without_access_key(shared_texts::import_archive()), "Import a Collection (.quillex)…");
  EXPECT_EQ(shared_texts::app_name(), "Quillex");
  // Kept for each locale: a window made after a change of locale has its texts in the new one.
  phrases::use_locale({"fr", " ", "-"});
  EXPECT_EQ(shared_texts::cancel(), "Annuler");
  EXPECT_EQ(shared_texts::text_limit(), "16 000");
}

// Each family of the New card menu gets a key of its own where one is left; a "&" of a name stays a
// character.
TEST_F(PhrasesTest, MenuItemsMadeOfValuesTakeDistinctAccessKeys) {
  // Keys are given in order and without regard to case. Books takes B; Bande dessinée finds B
  // taken and uses a; Arts & Crafts finds A taken and uses r. BB has no free letter left and gets
  // none. Marks such as « are passed over, so the fifth item uses its digit, and the last has
  // nothing to use.
  EXPECT_EQ(phrases::with_access_keys({"Books", "Bande dessinée", "Arts & Crafts", "BB", "«» 2", "…"}),
            (std::vector<std::string>{"&Books", "B&ande dessinée", "A&rts && Crafts", "BB", "«» &2", "…"}));
  // Taking the key off also turns the doubled ampersand back into one, so the name comes back as
  // it was.
  EXPECT_EQ(phrases::without_access_key(phrases::with_access_keys({"Arts & Crafts"}).front()),
            "Arts & Crafts");
}

// Covers the functions that choose between several texts by a count, a flag or an optional family.
TEST_F(PhrasesTest, ChoosingFunctionsPickTheirKeys) {
  // The singular is used for exactly 1; zero takes the plural like 2.
  EXPECT_EQ(shared_texts::trash_message(0), "You can put them back until the trash is emptied.");
  EXPECT_EQ(shared_texts::trash_message(1), "You can put it back until the trash is emptied.");
  EXPECT_EQ(shared_texts::trash_message(2), "You can put them back until the trash is emptied.");
  EXPECT_EQ(shared_texts::new_list(model::lists::ListKind::Smart), "New smart list");
  EXPECT_EQ(phrases::without_access_key(shared_texts::split(true)), "Close the lower part");
  EXPECT_EQ(shared_texts::edit_help(false), "Edit the card (Ctrl+L)");
  EXPECT_EQ(shared_texts::selection_hint(),
            "Ctrl-click or Shift-click adds or removes an item; Backspace removes them from the layout, "
            "Ctrl+Backspace erases their fields.");
  EXPECT_THAT(phrases::text("group.mergeHint"), ::testing::HasSubstr("; Ctrl+Z separates them again."));
  core_services::Family books;
  books.name = "Books & Comics";
  // The family's ampersand is doubled, so that it shows as itself and the item keeps its one access key.
  EXPECT_EQ(shared_texts::customize_item(books), "&Customise “Books && Comics” cards…");
  // Without a family the item has a general wording instead of an empty pair of quotes.
  EXPECT_EQ(shared_texts::customize_item(std::nullopt), "&Customise cards…");
  books.name = "Books";
  // The help text has no access key mark, unlike the menu item above.
  EXPECT_EQ(shared_texts::customize_help(books), "Customise “Books” cards: their layout and their fields");
}

// The message depends on three numbers: the fields choose between It and They, the filled cards
// decide whether a count opens the text, and the seconds become days.
TEST_F(PhrasesTest, EraseFieldsMessageByFieldsFilledCardsAndDays) {
  // The last member is the expected beginning of the message; the text after it is not compared.
  struct Case {
    std::int64_t fields, filled, seconds;
    std::string starts;
  };
  // A single field gives It, while 0, 2 and 5 give They. A filled count of 0 or below leaves out
  // the opening sentence. Days are whole and rounded down: 2,592,000 / 86,400 is 30, and 86,399
  // seconds are 0 days. The number of days is not grouped, so it reads 1000, while the cards read
  // 1,234.
  const std::vector<Case> cases = {
      {0, 3, 2'592'000, "Cards filled in: 3. They will disappear"},
      {1, 0, 2'592'000, "It will disappear from the cards, on all your devices. For 30 days"},
      {1, -2, 2'592'000, "It will disappear from the cards, on all your devices. For 30 days"},
      {1, 1234, 2'592'000, "Cards filled in: 1,234. It will disappear from these cards"},
      {2, 0, 86'399, "They will disappear from the cards, on all your devices. For 0 days"},
      {5, 0, 86'400'000, "They will disappear from the cards, on all your devices. For 1000 days"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(shared_texts::erase_fields_message(c.fields, c.filled, c.seconds).starts_with(c.starts))
        << shared_texts::erase_fields_message(c.fields, c.filled, c.seconds);
  // Left out, the third argument counts as 30 days.
  EXPECT_EQ(shared_texts::erase_fields_message(1, 0), shared_texts::erase_fields_message(1, 0, 2'592'000));
}

TEST_F(PhrasesTest, OperatorNamesAreLookedUpOnlyForTheKnownNamesWithTheirCase) {
  EXPECT_EQ(shared_texts::operator_name("contains"), "contains");
  EXPECT_EQ(shared_texts::operator_name("ge"), "greater than or equal to");
  // The capital makes it a different name from the known one, so it comes back unchanged, just
  // like the unknown name on the next line.
  EXPECT_EQ(shared_texts::operator_name("Contains"), "Contains");
  EXPECT_EQ(shared_texts::operator_name("sounds"), "sounds");
  phrases::use_locale({"fr", " ", "-"});
  EXPECT_EQ(shared_texts::operator_name("late"), "prêté et en retard");
}

// The platform's side of the language choice, as a test gives it.
class Languages final : public LanguagePlatform {
 public:
  std::vector<std::string> preferred;
  // The transparent comparison lets find take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> names = {{"fr", "français"}, {"en", "English"}};
  int relaunches = 0;
  std::vector<std::string> preferred_languages() const override { return preferred; }
  // A code without an entry gives an empty string, which is the case that makes AppLanguage::name
  // fall back to the code.
  std::string native_name(std::string_view code) const override {
    const auto found = names.find(code);
    return found == names.end() ? std::string() : found->second;
  }
  // Counts the calls, so that asking for a relaunch does not touch the test process.
  void relaunch() override { ++relaunches; }
};

// Inherits the reset to English, which matters here because the language in use decides whether a
// relaunch is needed.
class AppLanguageTest : public PhrasesTest {
 protected:
  // Held by the test as well as by the language object, so that stored values can be read and
  // spoiled directly.
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<Languages> platform = std::make_shared<Languages>();
  // Declared last because members are built in order of declaration and this one is built from the
  // two above.
  AppLanguage language{defaults, platform};
};

TEST_F(AppLanguageTest, AChoiceIsStoredAndTakenBackWhileTheInterfaceKeepsItsLanguage) {
  // The regional code fr-FR has to be matched to the table fr.
  platform->preferred = {"fr-FR", "en"};
  EXPECT_EQ(AppLanguage::available(), (std::vector<std::string>{"en", "fr"}));
  EXPECT_EQ(language.chosen(), std::nullopt);
  EXPECT_EQ(language.system(), "fr");
  // Nothing is chosen, so the system's French applies, while the interface is running in English.
  EXPECT_TRUE(language.relaunch_needed());

  language.choose("en");
  EXPECT_EQ(language.chosen(), "en");
  EXPECT_EQ(language.at_launch(), "en");
  // The choice is stored for the next launch. It equals the language in use, so the relaunch is no
  // longer needed.
  EXPECT_EQ(AppLanguage::current(), "en");
  EXPECT_FALSE(language.relaunch_needed());

  // Taking the choice back removes the stored entry instead of storing an empty one, and the next
  // launch follows the system again.
  language.choose(std::nullopt);
  EXPECT_EQ(language.chosen(), std::nullopt);
  EXPECT_FALSE(defaults->text(AppLanguage::languages_key));
  EXPECT_EQ(language.at_launch(), "fr");
}

TEST_F(AppLanguageTest, MalformedChoicesCountAsNoneAndUnmatchedSystemsGiveTheCurrentLanguage) {
  // A choice counts when it is a JSON array with at least one element and nothing but strings.
  // These are a bare word, an empty array, a number, a mixed array, an object and an array that is
  // not closed.
  for (const char* stored : {"en", "[]", "[1]", R"(["en", 2])", "{}", "[\"fr\""}) {
    defaults->set_text(AppLanguage::languages_key, stored);
    EXPECT_EQ(language.chosen(), std::nullopt) << stored;
  }
  // Neither entry leads to a table, so the result is the language in use, which SetUp made
  // English.
  platform->preferred = {"de_DE.UTF-8", "C"};
  EXPECT_EQ(language.system(), "en");
  // A chosen language that no table carries falls back to the system's at launch.
  language.choose("de");
  // The form with an underscore and an encoding is understood too: fr_CA.UTF-8 leads to fr.
  platform->preferred = {"fr_CA.UTF-8"};
  EXPECT_EQ(language.at_launch(), "fr");
}

TEST_F(AppLanguageTest, NamesAreTheLanguagesOwnWithACapitalOrTheCode) {
  // The platform gives the name in lower case, and the first letter is raised here, including one
  // with a capital of its own alphabet position such as f to F.
  EXPECT_EQ(language.name("fr"), "Français");
  EXPECT_EQ(language.name("en"), "English");
  // The platform has no name for this code, so the code itself is shown, with its capital.
  EXPECT_EQ(language.name("xx"), "Xx");
  language.relaunch();
  EXPECT_EQ(platform->relaunches, 1);
}

}  // namespace
}  // namespace quillex::app

// A BnF film completed by the TMDB film of its title, against scripted TMDB answers.
#include "connectors/complement.hpp"

#include <gtest/gtest.h>

#include "connectors/scripted_transport.hpp"
#include "json/json.hpp"

namespace quillex::connectors::complement {
namespace {

using testing::RecordedPause;
using testing::ScriptedTransport;
using web::WebTrouble;

// The text in `more` is spliced in just before the closing brace, so it must open with a comma;
// left empty, it gives a film with a title but no date, credits or image.
std::string bnf_film(std::string more = "") {
  return R"({"source":"bnf","id":"ark:/1","category":"video","title":"Alien")" + more + "}";
}

// The key is wrapped in blanks on purpose: the search address expected further down ends in
// "api_key=key", so these tests also cover its trimming. `hit.id` is left unset, so an id seen on
// a completed hit was read from the record.
WebComplementAsk ask_of(std::string record) {
  WebComplementAsk ask;
  ask.hit.source = "bnf";
  ask.hit.record = std::move(record);
  ask.hit.detailed = true;
  ask.hit.thumbnail = "https://bnf/thumb";
  ask.sources = {"bnf", "tmdb"};
  ask.keys = {{"tmdb", " key "}};
  ask.language = "fr";
  return ask;
}

// One entry of a search answer. The title goes in unescaped, so it must hold no quote or
// backslash, and `poster_path` is left out altogether when no poster is given.
std::string film(int id, std::string title, std::string poster = "") {
  return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title + R"(")" +
         (poster.empty() ? "" : R"(,"poster_path":")" + poster + R"(")") + "}";
}

std::string results(std::vector<std::string> films) {
  std::string body = R"({"page":1,"total_pages":1,"results":[)";
  for (std::size_t at = 0; at < films.size(); ++at) body += (at ? "," : "") + films[at];
  return body + "]}";
}

// The answer to reading one film, with its director among the crew. It carries no poster unless
// `more` adds one.
std::string whole(int id, std::string title, std::string director, std::string more = "") {
  return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title +
         R"(","credits":{"crew":[{"job":"Director","name":")" + director + R"("}]})" + more + "}";
}

// Both optionals are dereferenced unchecked, so the hit must hold a record that parses.
record::Record record_of(const search::WebHit& hit) {
  return *record::Record::from_json(*json::parse(hit.record));
}

// Each row spoils a single condition of an ask that could otherwise be completed.
// `web_complement_by` has to agree with `complement_with` on these rows, as both decide whether
// there is anything to do.
TEST(Complement, SkipsWhatItDoesNotComplete) {
  const struct {
    WebComplementAsk ask;
    const char* why;
  } cases[] = {
      {ask_of(bnf_film(R"(,"images":[{"kind":"cover","url":"https://x"}])")), "an image already"},
      {ask_of(R"({"source":"bnf","id":"1","category":"book","title":"Alien"})"), "a book"},
      {ask_of(R"({"source":"tmdb","id":"1","category":"video","title":"Alien"})"), "a TMDB result"},
      {ask_of(bnf_film(R"(,"complements":[{"source":"tmdb","id":"1"}])")), "completed before"},
      {[] {
         WebComplementAsk ask = ask_of(bnf_film());
         // The first key listed for TMDB decides. A blank one is not passed over in favour of the
         // second.
         ask.keys = {{"tmdb", "  "}, {"tmdb", "second"}};
         return ask;
       }(),
       "the first key is blank"},
      {[] {
         WebComplementAsk ask = ask_of(bnf_film());
         ask.sources = {"bnf"};
         return ask;
       }(),
       "TMDB unticked"},
  };
  for (const auto& [ask, why] : cases) {
    // A new transport per row keeps the check on `sent` to that row. An unscripted transport still
    // answers 200 with an empty body, so this check is what shows that no request left.
    ScriptedTransport transport;
    RecordedPause pause;
    EXPECT_EQ(complement_with(ask, transport, pause), WebComplement{WebComplement::Skipped{}}) << why;
    EXPECT_EQ(web_complement_by(ask), std::nullopt) << why;
    EXPECT_TRUE(transport.sent.empty()) << why;
  }
}

TEST(Complement, TakesTheFilmOfADirectorInCommonAmongTheFirstThreeRead) {
  ScriptedTransport transport;
  RecordedPause pause;
  // Answers are used in the order scripted: the search, then the reads of films 1, 2 and 3. Film 5
  // gets no read because "Aliens" is another title, while "ALIEN" matches whatever its case; film
  // 4 is a fourth match, beyond the three read.
  transport.then(200, results({film(1, "Alien", "/1.jpg"), film(5, "Aliens"), film(2, "ALIEN", "/2.jpg"),
                               film(3, "Alien"), film(4, "Alien")}));
  transport.then(200, whole(1, "Alien", "Someone Else"));
  transport.then(200, whole(2, "ALIEN", "Ridley Scott", R"(,"runtime":117,"release_date":"1979-05-25")"));
  transport.then(200, whole(3, "Alien", "Nobody"));
  const WebComplement answer = complement_with(
      ask_of(bnf_film(R"(,"date":{"year":1979},"credits":[{"name":"Ridley SCOTT","role":"director"}])")),
      transport, pause);
  const auto* done = std::get_if<WebComplement::Completed>(&answer.kind);
  ASSERT_NE(done, nullptr);
  // Film 2 already shares the director at the second read, yet the third is still made: 1 search +
  // 3 reads = 4 requests.
  ASSERT_EQ(transport.sent.size(), 4u) << "one search, three films read";
  EXPECT_EQ(transport.sent[0].url,
            "https://api.themoviedb.org/3/search/movie?query=Alien&page=1&language=fr&api_key=key");
  EXPECT_EQ(done->film.id, "2");
  EXPECT_TRUE(done->film.detailed);
  EXPECT_EQ(done->hit.id, "ark:/1");
  // The read of film 2 has no `poster_path`, so "/2.jpg" can only come from its entry in the
  // search answer.
  EXPECT_EQ(done->hit.thumbnail, "https://image.tmdb.org/t/p/w185/2.jpg");
  const record::Record merged = record_of(done->hit);
  EXPECT_EQ(merged.duration, 117);
  EXPECT_EQ(merged.date, (record::PartialDate{1979, 5, 25}));
  ASSERT_EQ(merged.complements.size(), 1u);
  EXPECT_EQ(merged.complements[0].id, "2");
  // The record knew just the year 1979 and the film gives 1979-05-25. The finer date counts as
  // filled, and the former one is kept in `replaced` so that it is not lost.
  EXPECT_EQ(merged.complements[0].filled, (std::vector<std::string>{"duration", "date"}));
  EXPECT_EQ(merged.complements[0].replaced, (record::PartialDate{1979, std::nullopt, std::nullopt}));
  // The chosen film is not offered again among the others, which start with film 1 and end with
  // film 4, matches that were not retained.
  ASSERT_EQ(done->others.size(), 3u);
  EXPECT_EQ(done->others[0].id, "1");
  EXPECT_TRUE(done->others[0].detailed);
  EXPECT_EQ(done->others[2].id, "4");
  EXPECT_FALSE(done->others[2].detailed) << "the fourth match was never read";
}

// The record names no director, so the one the film gives plays no part. "Amélie !" meets "Amelie"
// because accents and punctuation do not count when titles are compared.
TEST(Complement, WithoutDirectorTakesTheFirstMatchOfTheFirstTitleThatHasOne) {
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200, results({film(7, "Amelie")}));
  transport.then(200, whole(7, "Amelie", "Jean-Pierre Jeunet"));
  const WebComplement answer =
      complement_with(ask_of(R"({"source":"bnf","id":"1","category":"video","title":"Amélie !",)"
                             R"("originalTitle":"Le fabuleux destin d'Amélie Poulain"})"),
                      transport, pause);
  const auto* done = std::get_if<WebComplement::Completed>(&answer.kind);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(transport.sent.size(), 2u) << "the second title is not searched";
  EXPECT_EQ(done->hit.thumbnail, "https://bnf/thumb") << "a film without poster keeps the result's thumbnail";
  EXPECT_TRUE(done->others.empty());
}

// Doubt means films were found but none has a title of the record. Twelve are found and ten
// offered, not yet read, after one search for each of the two titles.
TEST(Complement, OffersTheFilmsFoundWhenNoneBearsTheTitle) {
  ScriptedTransport transport;
  RecordedPause pause;
  std::vector<std::string> films;
  for (int id = 1; id <= 12; ++id) films.push_back(film(id, "Other " + std::to_string(id)));
  transport.then(200, results(films));
  transport.then(200, results({}));
  const WebComplement answer = complement_with(
      ask_of(bnf_film(R"(,"originalTitle":"Alien, le huitième passager")")), transport, pause);
  const auto* doubt = std::get_if<WebComplement::Doubt>(&answer.kind);
  ASSERT_NE(doubt, nullptr);
  EXPECT_EQ(doubt->candidates.size(), 10u);
  EXPECT_FALSE(doubt->candidates[0].detailed);
  EXPECT_EQ(transport.sent.size(), 2u);

  // With no film found at all the answer is NotFound, not a Doubt with an empty list.
  ScriptedTransport none;
  none.then(200, results({}));
  EXPECT_EQ(complement_with(ask_of(bnf_film()), none, pause), WebComplement{WebComplement::NotFound{}});
  // A title made of punctuation alone leaves nothing to search for, so NotFound comes back without
  // a request.
  ScriptedTransport untitled;
  EXPECT_EQ(complement_with(ask_of(R"({"source":"bnf","id":"1","category":"video","title":"?!"})"), untitled,
                            pause),
            WebComplement{WebComplement::NotFound{}});
  EXPECT_TRUE(untitled.sent.empty());
}

// The first search succeeds with a film of another title, and the key is refused on the second.
// The trouble wins: the film already found is not offered as a Doubt.
TEST(Complement, FailsOnAnyTroubleOfTmdb) {
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200, results({film(1, "Other")}));
  transport.then(401);
  EXPECT_EQ(complement_with(ask_of(bnf_film(R"(,"originalTitle":"Alien 2")")), transport, pause),
            WebComplement{WebComplement::Failed{WebTrouble{WebTrouble::KeyRefused{}}}});
  // A 200 whose body is not JSON is a failure too. Just the kind of answer is checked here, not
  // its message.
  ScriptedTransport garbage;
  garbage.then(200, "<html>");
  const WebComplement unreadable = complement_with(ask_of(bnf_film()), garbage, pause);
  ASSERT_TRUE(std::holds_alternative<WebComplement::Failed>(unreadable.kind));
}

// A chosen film that is already detailed is merged as it stands, without a request, and its own
// thumbnail replaces that of the result.
TEST(Complement, CompletesWithTheFilmChosen) {
  RecordedPause pause;
  search::WebHit chosen;
  chosen.record =
      R"({"source":"tmdb","id":"9","title":"Alien","images":[{"kind":"cover","url":"https://p"}]})";
  chosen.detailed = true;
  chosen.thumbnail = "https://thumb/9";
  ScriptedTransport silent;
  const WebComplement answer = choose_with(ask_of(bnf_film()), chosen, silent, pause);
  const auto* done = std::get_if<WebComplement::Completed>(&answer.kind);
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(silent.sent.empty());
  EXPECT_EQ(done->hit.thumbnail, "https://thumb/9");

  ScriptedTransport reading;
  reading.then(200, whole(9, "Alien", "Ridley Scott"));
  // The same film marked as not detailed must first be read in whole, which costs exactly one
  // request.
  chosen.detailed = false;
  ASSERT_TRUE(std::holds_alternative<WebComplement::Completed>(
      choose_with(ask_of(bnf_film()), chosen, reading, pause).kind));
  EXPECT_EQ(reading.sent.size(), 1u);

  // The record of the choice now comes from BnF. It is refused for its source, whatever the user
  // picked.
  chosen.record = bnf_film();
  EXPECT_EQ(choose_with(ask_of(bnf_film()), chosen, silent, pause),
            WebComplement{WebComplement::Failed{WebTrouble::unreadable("not a film of TMDB")}});
}

// The film's actors come in the film's order and spelling, so "Sigourney WEAVER" becomes
// "Sigourney Weaver". "Extra", whom the film does not know, follows them, and the director keeps
// the first place. Both sources share the list, hence `joined` rather than `filled`.
TEST(Complement, MergesActorsAndDates) {
  record::Record bnf{.source = "bnf", .id = "1"};
  bnf.credits = {{"Ridley Scott", "director"}, {"Sigourney WEAVER", "actor"}, {"Extra", "actor"}};
  bnf.date = record::PartialDate{2001, std::nullopt, std::nullopt};
  record::Record film{.source = "tmdb", .id = "9"};
  film.date = record::PartialDate{2001, 4, 25};
  for (const char* name : {"Sigourney Weaver", "B", "C", "D", "E"}) film.credits.push_back({name, "actor"});
  const record::Record merged = merge(bnf, film);
  std::vector<std::string> names;
  for (const record::Credit& credit : merged.credits) names.push_back(credit.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Ridley Scott", "Sigourney Weaver", "B", "C", "D", "E", "Extra"}));
  EXPECT_EQ(merged.complements[0].joined, std::vector<std::string>{"credits.actor"});
  EXPECT_EQ(merged.complements[0].filled, std::vector<std::string>{"date"});
  EXPECT_EQ(merged.complements[0].replaced, bnf.date);

  // An equal date fills nothing. The film now has two actors, as many as the record, and the
  // credits stay untouched although B is missing from them; above, five against two were merged.
  film.date = bnf.date;
  film.credits.resize(2);
  const record::Record same = merge(bnf, film);
  EXPECT_EQ(same.credits, bnf.credits);
  EXPECT_TRUE(same.complements[0].filled.empty());
  // The key ignores case, accents, punctuation and the spacing around it, but not a letter more or
  // less. Text without letters or digits gives an empty key.
  EXPECT_EQ(title_key("Star Wars : épisode IV"), title_key("Star Wars - Episode IV"));
  EXPECT_NE(title_key("Alien"), title_key("Aliens"));
  EXPECT_EQ(title_key(" -- ! "), "");
}

}  // namespace
}  // namespace quillex::connectors::complement

#include <gtest/gtest.h>

#include <cstdint>

#include "store/collection_store.hpp"
#include "store/store_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using quillex::testing::TempDir;
using sqlite::Result;
using testing::open_store;

std::int64_t count(CollectionStore& store, std::string_view sql) {
  auto row = store.db().first(sql);
  EXPECT_TRUE(row && *row);
  return sqlite::as_integer((**row)[0]).value_or(-1);
}

TEST(Numbers, NumberingTwiceGivesOneRow) {
  TempDir dir;
  auto store = open_store((dir / "b.quillex").string());
  auto numbered =
      store.in_one_transaction([](CollectionStore& s) -> Result<std::pair<std::int64_t, std::int64_t>> {
        auto a = s.number("card-1");
        if (!a) return std::unexpected(a.error());
        auto b = s.number("card-1");
        if (!b) return std::unexpected(b.error());
        return std::pair{*a, *b};
      });
  ASSERT_TRUE(numbered) << numbered.error().message;
  EXPECT_EQ(numbered->first, numbered->second);
  EXPECT_EQ(count(store, "SELECT count(*) FROM uuid"), 1);
  EXPECT_EQ(store.uuid(numbered->first), "card-1");
  EXPECT_FALSE(store.uuid(numbered->first + 1));
  EXPECT_FALSE(store.known_number(""));
  EXPECT_FALSE(store.known_number("card-2"));
}

TEST(Numbers, DevicesHaveTheirOwnNumbering) {
  TempDir dir;
  auto store = open_store((dir / "b.quillex").string());
  auto numbered = store.in_one_transaction([](CollectionStore& s) -> Result<std::int64_t> {
    if (auto card = s.number("mac-1"); !card) return std::unexpected(card.error());
    if (auto first = s.device_number("mac-0"); !first) return std::unexpected(first.error());
    return s.device_number("mac-1");
  });
  ASSERT_TRUE(numbered) << numbered.error().message;
  EXPECT_EQ(*numbered, 2);
  EXPECT_EQ(store.device_id(2), "mac-1");
  EXPECT_EQ(store.known_number("mac-1"), 1);
  EXPECT_FALSE(store.device_id(3));
}

TEST(Numbers, AnotherConnectionsNumbersArriveAtTheNextRefresh) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto reader = open_store(path);
  auto writer = open_store(path);
  auto given = writer.in_one_transaction([](CollectionStore& s) -> Result<std::int64_t> {
    if (auto device = s.device_number("mac-w"); !device) return std::unexpected(device.error());
    return s.number("family-1");
  });
  ASSERT_TRUE(given);
  EXPECT_FALSE(reader.known_number("family-1"));
  ASSERT_TRUE(reader.read_numbers());
  EXPECT_EQ(reader.known_number("family-1"), *given);
  EXPECT_EQ(reader.uuid(*given), "family-1");
  EXPECT_EQ(reader.device_id(1), "mac-w");

  // Only rows above those already read are read again; the earlier ones stay.
  ASSERT_TRUE(writer.in_one_transaction([](CollectionStore& s) { return s.number("family-2"); }));
  ASSERT_TRUE(reader.read_numbers());
  EXPECT_TRUE(reader.known_number("family-1"));
  EXPECT_TRUE(reader.known_number("family-2"));
}

TEST(Numbers, NoCommitElsewhereMeansNoReload) {
  TempDir dir;
  auto store = open_store((dir / "b.quillex").string());
  ASSERT_TRUE(store.read_numbers());
  auto version = store.data_version();
  ASSERT_TRUE(version);
  // A row this connection writes behind the maps' back is not seen: the refresh ran only its pragma.
  ASSERT_TRUE(store.db().run("INSERT INTO uuid (uuid) VALUES ('behind')"));
  ASSERT_TRUE(store.read_numbers());
  EXPECT_EQ(store.data_version(), version);
  EXPECT_FALSE(store.known_number("behind"));
  store.forget_numbers();
  EXPECT_EQ(store.known_number("behind"), 1);
}

// A store opened with its maps read on demand answers every lookup as a store whose maps are whole, numbers
// given by another connection after it opened included, until it reads them all; rows of other types and
// texts that are not UTF-8 are passed over the same way.
TEST(Numbers, MapsReadOnDemandAnswerAsWholeOnes) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  ASSERT_TRUE(writer.db().execute(
      "INSERT INTO uuid (uuid) VALUES ('card-1'), ('card-2'), (x'00ff'), (CAST(x'c3' AS TEXT)), ('field-1');"
      "INSERT INTO device (id) VALUES ('mac-1')"));
  auto db = sqlite::Database::open(path);
  ASSERT_TRUE(db);
  auto opened = CollectionStore::open_at(std::move(*db), false, CollectionStore::Numbers::on_demand);
  ASSERT_TRUE(opened) << opened.error().message;
  CollectionStore& on_demand = *opened;
  ASSERT_TRUE(
      writer.db().execute("INSERT INTO uuid (uuid) VALUES ('card-3'); INSERT INTO device (id) VALUES "
                          "('mac-2')"));
  auto whole = open_store(path);

  const std::vector<std::string> ids{"card-1", "card-2",        "card-3", "field-1",
                                     "\xc3",   {"\x00\xff", 2}, "",       "card-9"};
  const auto same_answers = [&] {
    for (std::int64_t n = 0; n <= 8; ++n) {
      EXPECT_EQ(on_demand.uuid(n), whole.uuid(n)) << n;
      EXPECT_EQ(on_demand.device_id(n), whole.device_id(n)) << n;
    }
    for (const std::string& id : ids) EXPECT_EQ(on_demand.known_number(id), whole.known_number(id)) << id;
  };
  EXPECT_FALSE(on_demand.numbers_whole());
  EXPECT_EQ(on_demand.known_number("card-3"), 6);
  EXPECT_EQ(on_demand.uuid(6), "card-3");
  EXPECT_EQ(on_demand.device_id(2), "mac-2");
  same_answers();
  EXPECT_FALSE(on_demand.numbers_whole());
  EXPECT_TRUE(on_demand.take_lookup_failure());

  ASSERT_TRUE(on_demand.read_numbers());
  EXPECT_TRUE(on_demand.numbers_whole());
  EXPECT_EQ(on_demand.known_numbers(), whole.known_numbers());
  same_answers();
}

// A map read whole enters many rows a few rows after reading each, the last ones once the read ends: every
// number and text answers as its own lookup does.
TEST(Numbers, AMapReadWholeAnswersAsLookups) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  std::string insert = "INSERT INTO uuid (uuid) VALUES ('card-0')";
  for (int k = 1; k < 1000; ++k) insert += ", ('card-" + std::to_string(k) + "')";
  ASSERT_TRUE(writer.db().execute(insert));
  auto db = sqlite::Database::open(path);
  ASSERT_TRUE(db);
  auto opened = CollectionStore::open_at(std::move(*db), false, CollectionStore::Numbers::on_demand);
  ASSERT_TRUE(opened);
  auto whole = open_store(path);
  EXPECT_EQ(whole.known_numbers(), 1000u);
  for (std::int64_t n = 0; n <= 1001; ++n) EXPECT_EQ(whole.uuid(n), opened->uuid(n)) << n;
  for (int k = 0; k < 1000; ++k) {
    const std::string id = "card-" + std::to_string(k);
    EXPECT_EQ(whole.known_number(id), opened->known_number(id)) << id;
  }
}

// A read about to ask for a quarter of the numbers or more has the maps read whole; fewer are looked up.
TEST(Numbers, ManyNumbersAskedAreReadWhole) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  ASSERT_TRUE(
      writer.db().execute("INSERT INTO uuid (uuid) VALUES ('a'), ('b'), ('c'), ('d'), ('e'), ('f'), "
                          "('g'), ('h')"));
  auto db = sqlite::Database::open(path);
  ASSERT_TRUE(db);
  auto store = CollectionStore::open_at(std::move(*db), false, CollectionStore::Numbers::on_demand);
  ASSERT_TRUE(store);
  store->expect_numbers(1);
  EXPECT_FALSE(store->numbers_whole());
  store->expect_numbers(2);
  EXPECT_TRUE(store->numbers_whole());
  EXPECT_EQ(store->known_numbers(), 8u);
}

TEST(Numbers, RowsOfOtherTypesArePassedOver) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto store = open_store(path);
  auto other = open_store(path);
  ASSERT_TRUE(
      other.db().execute("INSERT INTO uuid (uuid) VALUES (x'00ff'); INSERT INTO uuid (uuid) VALUES ('ok');"
                         "INSERT INTO device (id) VALUES (x'01')"));
  ASSERT_TRUE(store.read_numbers());
  EXPECT_FALSE(store.uuid(1));
  EXPECT_EQ(store.known_number("ok"), 2);
  EXPECT_FALSE(store.device_id(1));
}

// Maps that take pairs a read already has, reading only the ids between them, answer as maps read whole:
// pairs at the start, in the middle, with holes, none, one below 1 (which the whole reading never takes),
// out of order or spread among many other ids (both left to the whole reading), and an id numbered on
// another connection after the pairs were read.
TEST(Numbers, MapsGivenPairsReadTheRestAndAnswerAsWholeOnes) {
  TempDir dir;
  auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  std::string insert =
      "INSERT INTO uuid (n, uuid) VALUES (-3, 'below'), (0, 'zero');"
      "INSERT INTO uuid (uuid) VALUES ('id-1')";
  for (int k = 2; k <= 300; ++k) insert += ", ('id-" + std::to_string(k) + "')";
  insert +=
      "; INSERT INTO uuid (uuid) VALUES (x'00ff'), (CAST(x'c3' AS TEXT));"
      "INSERT INTO uuid (n, uuid) VALUES (5000, 'far'); INSERT INTO device (id) VALUES ('mac-1')";
  ASSERT_TRUE(writer.db().execute(insert));
  auto first = open_store(path);

  struct Case {
    const char* name;
    std::vector<std::int64_t> numbers;
  };
  const auto range = [](std::int64_t from, std::int64_t to, std::int64_t step = 1) {
    std::vector<std::int64_t> out;
    for (std::int64_t n = from; n <= to; n += step) out.push_back(n);
    return out;
  };
  std::vector<std::int64_t> holes = range(10, 200);
  std::erase_if(holes, [](std::int64_t n) { return n % 7 == 0 || n == 55; });
  std::vector<std::int64_t> with_below = range(1, 100);
  with_below.insert(with_below.begin(), {-3, 0});
  std::vector<std::int64_t> unordered = range(1, 50);
  std::swap(unordered[3], unordered[40]);
  const std::vector<Case> cases{
      {"first ones", range(1, 300)},
      {"middle", range(100, 250)},
      {"with holes", holes},
      {"none", {}},
      {"below one", with_below},
      {"out of order", unordered},
      {"spread thinly", range(1, 300, 3)},
      {"the far one", {5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = sqlite::Database::open(path);
    ASSERT_TRUE(db);
    auto opened = CollectionStore::open_at(std::move(*db), false, CollectionStore::Numbers::on_demand);
    ASSERT_TRUE(opened) << opened.error().message;
    CollectionStore::KnownNumbers known;
    std::string texts;
    std::vector<std::uint64_t> ends;
    for (const std::int64_t n : c.numbers) {
      // As the read took it from the base, the numbers the maps never take included.
      auto row = first.db().first("SELECT uuid FROM uuid WHERE n = ?", {sqlite::Value(n)});
      ASSERT_TRUE(row && *row) << n;
      const auto* id = sqlite::as_text((**row)[0]);
      ASSERT_TRUE(id) << n;
      texts += *id;
      ends.push_back(texts.size());
      known.numbers.push_back(n);
    }
    known.texts = texts;
    known.ends = ends;
    // Numbered after the pairs were read: the maps must take it from the base.
    ASSERT_TRUE(writer.in_one_transaction(
        [&](CollectionStore& s) { return s.number(std::string("late-") + c.name); }));
    auto whole = open_store(path);
    ASSERT_TRUE(opened->read_numbers_knowing(known));
    EXPECT_TRUE(opened->numbers_whole());
    EXPECT_EQ(opened->known_numbers(), whole.known_numbers());
    for (std::int64_t n = -4; n <= 5020; ++n) EXPECT_EQ(opened->uuid(n), whole.uuid(n)) << n;
    for (const std::string id : {"below", "zero", "id-1", "id-77", "id-300", "\xc3", "far", "mac-1"})
      EXPECT_EQ(opened->known_number(id), whole.known_number(id)) << id;
    EXPECT_EQ(opened->known_number(std::string("late-") + c.name),
              whole.known_number(std::string("late-") + c.name));
    EXPECT_EQ(opened->device_id(1), "mac-1");
    // Brought up to date as the whole reading is: the next id numbered elsewhere arrives.
    ASSERT_TRUE(writer.in_one_transaction(
        [&](CollectionStore& s) { return s.number(std::string("next-") + c.name); }));
    ASSERT_TRUE(opened->read_numbers());
    EXPECT_EQ(opened->known_number(std::string("next-") + c.name),
              writer.known_number(std::string("next-") + c.name));
  }
}

// A store opened without its maps reads them as its read beside others begins, split over two of those
// connections for a large numbering: every number of that moment both ways, none committed after it.
TEST(Numbers, MapsReadBesideHoldEveryNumberOfTheMoment) {
  TempDir dir;
  const auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  constexpr std::int64_t ids = 30'000;
  ASSERT_TRUE(writer.in_one_transaction([&](CollectionStore& s) -> Result<void> {
    if (auto device = s.device_number("mac-w"); !device) return std::unexpected(device.error());
    for (std::int64_t k = 1; k <= ids; ++k) {
      if (auto n = s.number("id-" + std::to_string(k)); !n) return std::unexpected(n.error());
    }
    return {};
  }));
  auto reader = CollectionStore::open_reading(path, CollectionStore::Numbers::on_demand);
  ASSERT_TRUE(reader) << reader.error().message;
  ASSERT_FALSE(reader->numbers_whole());
  auto beside = reader->begin_read_beside(2);
  ASSERT_TRUE(beside) << beside.error().message;
  ASSERT_TRUE(writer.in_one_transaction([](CollectionStore& s) { return s.number("id-later"); }));
  EXPECT_TRUE(reader->numbers_whole());
  for (std::int64_t k = 1; k <= ids; ++k) {
    const std::string id = "id-" + std::to_string(k);
    const auto n = writer.known_number(id);
    ASSERT_TRUE(n);
    ASSERT_EQ(reader->uuid(*n), id) << k;
    ASSERT_EQ(reader->known_number(id), n) << k;
  }
  EXPECT_EQ(reader->device_id(1), "mac-w");
  EXPECT_FALSE(reader->known_number("id-later"));
  reader->end_read_beside();
  ASSERT_TRUE(reader->read_numbers());
  EXPECT_EQ(reader->known_number("id-later"), writer.known_number("id-later"));
}

// A read beside that walks each page once holds the small cache of walks on every connection, the store's
// own among them, and gives each its usual cache back at its end: a later read of the store is not slowed.
TEST(Numbers, ReadBesideThatWalksGivesTheCachesBack) {
  TempDir dir;
  const auto path = (dir / "b.quillex").string();
  auto writer = open_store(path);
  ASSERT_TRUE(writer.in_one_transaction([](CollectionStore& s) { return s.number("id-1"); }));
  auto reader = CollectionStore::open_reading(path, CollectionStore::Numbers::on_demand);
  ASSERT_TRUE(reader) << reader.error().message;
  const auto cache_kib = [](sqlite::Database& db) -> std::int64_t {
    auto row = db.first("PRAGMA cache_size");
    if (!row || !*row || (*row)->empty()) return 0;
    return -sqlite::as_integer((**row)[0]).value_or(0);
  };
  auto beside = reader->begin_read_beside(2, true);
  ASSERT_TRUE(beside) << beside.error().message;
  ASSERT_EQ(beside->size(), 2U);
  const std::int64_t usual = sqlite::Database::reading_cache_kib;
  const std::int64_t walking = cache_kib(reader->db());
  EXPECT_LT(walking, usual);
  for (auto& other : *beside) EXPECT_EQ(cache_kib(other), walking);
  reader->end_read_beside();
  EXPECT_EQ(cache_kib(reader->db()), usual);
  for (auto& other : *beside) EXPECT_EQ(cache_kib(other), usual);
}

}  // namespace
}  // namespace quillex::store

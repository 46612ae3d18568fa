/*
 * Runs journal passes of simulated devices against an in-memory service and checks that their
 * bases end with the same lines as the service's own reference. A test writes changes into a
 * device's base, runs a pass that sends and reads batches, then looks at the report, the canonical
 * text of the lines and the number of copy rows, which stand for lines not yet settled with the
 * journal. Devices share only the service, so a change travels when its writer passes before its
 * reader. A wrapper session adds lost answers and altered pages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "instant/instant.hpp"
#include "journal/memory.hpp"
#include "journal/pass.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"
#include "sync/batch.hpp"
#include "sync/line_texts.hpp"

namespace quillex::journal::pass {
namespace {

using memory::MemoryJournal;
using memory::MemorySession;
using model::lines::LineState;
using quillex::testing::state;
using store::mass_deletion::JournalSettings;

constexpr std::string_view kJournal = "0b5e3c2a-6f1d-4c8e-9a7b-2d4f6e8a0c1e";
// The first two values bound a mass deletion: it is held from 50 deleted lines on, and only if
// they make up at least half of the lines, as the threshold cases below show. Tests that need
// small batches or early snapshots change their device's own copy.
const JournalSettings kSettings{50, 0.5, 65536, 0.1, 4194304};

// Mark instants one millisecond apart.
std::string mark(int n) { return instant::text(1772359200000 + n); }

// One simulated device: its own base in a folder of its own and its session of the shared service.
struct Device {
  std::string id;
  // Must stand before base: members are built in this order and destroyed in reverse, so the
  // folder exists when the base file is opened in it, and the base closes before the folder goes.
  quillex::testing::TempDir dir;
  store::CollectionStore base;
  std::unique_ptr<JournalStorage> storage;
  JournalSettings settings = kSettings;
  JournalLimits limits;

  Device(std::string name, std::unique_ptr<JournalStorage> session)
      : id(std::move(name)),
        base(*store::CollectionStore::open((dir / "b.quillex").string(), false)),
        storage(std::move(session)) {}

  // A local change through the store's write point, which settles its marks past what the base holds and
  // drops what a deletion for good forbids.
  void write(std::string_view change, int at) {
    // The mark given here and the one inside the change text must agree in instant and device,
    // because settling moves only lines that carry the write's own mark.
    auto written =
        base.transact(store::WriteMode::settled(mark(at), id),
                      [&](store::CollectionStore&) -> store::sqlite::Result<std::optional<LineState>> {
                        return state(change);
                      });
    ASSERT_TRUE(written) << written.error().message;
  }
  // Builds a new JournalPass for each call, so a changed setting or limit counts from the next
  // pass on. The error is returned as it is, for tests that expect one.
  PassResult<JournalReport> pass(bool let_go = false, const OnStage& on_stage = nullptr) {
    return JournalPass(*storage, id, settings, limits)
        .run(kJournal, base, "account", "2026-03-01T10:00:00.000Z", let_go, nullptr, on_stage);
  }
  JournalReport passed(bool let_go = false) {
    auto report = pass(let_go);
    EXPECT_TRUE(report) << report.error().display();
    return report ? std::move(*report) : JournalReport();
  }
  std::string lines() {
    auto all = base.all_lines();
    EXPECT_TRUE(all) << all.error().message;
    return all ? all->canonical() : std::string();
  }
};

std::unique_ptr<Device> device(const std::shared_ptr<MemoryJournal>& service, std::string id) {
  return std::make_unique<Device>(id, std::make_unique<MemorySession>(service->session(id)));
}

// Puts id and name into the JSON unescaped, so they must hold no quotes or backslashes.
// list_line("l1", 1, "d-a") gives l1 the name x, marked with mark(1) and d-a.
std::string list_line(std::string_view id, int at, std::string_view by, std::string_view name = "x") {
  return R"({"lists":{")" + std::string(id) + R"(":{"name":")" + std::string(name) + R"(","updatedAt":")" +
         mark(at) + R"(","updatedBy":")" + std::string(by) + R"("}}})";
}

std::string deletion(std::string_view id, int at, std::string_view by) {
  return R"({"tombstones":{"lists/)" + std::string(id) + R"(":{"deletedAt":")" + mark(at) +
         R"(","deletedBy":")" + std::string(by) + R"("}}})";
}

TEST(JournalPassTest, DevicesSendAndReceive) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  auto b = device(service, "d-b");
  a->write(list_line("l1", 1, "d-a"), 1);
  a->write(list_line("l2", 2, "d-a"), 2);

  // A first pass on a base never attached: everything goes, then comes back through the base.
  std::vector<SyncStage> stages;
  auto first = a->pass(false, [&](const SyncStage& stage) { stages.push_back(stage); });
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(first->batches_sent, 1);
  EXPECT_EQ(first->lines_sent, 2);
  EXPECT_EQ(first->memory->epoch, 1);
  EXPECT_EQ(first->memory->cursor, 1);
  // Copy rows remain for lines the journal has not taken yet, so zero means that both lines were
  // read back, not just sent.
  EXPECT_EQ(*a->base.copy_row_count(), 0);
  EXPECT_EQ(stages.front(), SyncStage(Sending{0, 2}));

  stages.clear();
  auto receiving = b->pass(false, [&](const SyncStage& stage) { stages.push_back(stage); });
  ASSERT_TRUE(receiving) << receiving.error().display();
  const JournalReport& received = *receiving;
  // No Sending stage appears, because b has nothing of its own to send.
  EXPECT_EQ(stages, (std::vector<SyncStage>{ReceivingCards{0, 0, 1}, ReceivingCards{0, 1, 1}, CardsHere{}}));
  EXPECT_EQ(received.batches_read, 1);
  EXPECT_TRUE(received.changed);
  EXPECT_TRUE(received.changed_cards.empty());
  EXPECT_EQ(received.batches_sent, 0);
  EXPECT_EQ(b->lines(), a->lines());

  // Nothing new: one read, no append, no snapshot.
  const std::int64_t clock = service->now();
  const JournalReport quiet = a->passed();
  EXPECT_EQ(quiet.batches_read + quiet.batches_sent, 0);
  EXPECT_FALSE(quiet.wrote_snapshot);
  EXPECT_EQ(service->now(), clock);

  // A reading alone takes the journal into a base apart and asks the service for nothing else.
  auto apart = device(service, "d-c");
  apart->write(list_line("l3", 9, "d-c"), 9);
  // Folds the batch in but does not send l3: its copy row is still there afterwards and waits for
  // a full pass.
  auto read = JournalPass(*apart->storage, "d-c", kSettings, {}).read_only(kJournal, apart->base, "account");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->batches_read, 1);
  EXPECT_EQ(service->now(), clock);
  EXPECT_EQ(*apart->base.copy_row_count(), 1);

  b->write(list_line("l1", 3, "d-b", "renamed"), 3);
  b->passed();
  a->passed();
  EXPECT_EQ(a->lines(), b->lines());
  EXPECT_EQ(a->lines(), service->reference(kJournal).canonical());
}

TEST(JournalPassTest, SendsInWindowsWithinTheBatchBudget) {
  auto service = MemoryJournal::create();
  service->set_limits({8192, 1000});
  auto a = device(service, "d-a");
  auto b = device(service, "d-b");
  for (Device* d : {a.get(), b.get()}) {
    d->settings.batch_text_bytes = 20000;
    d->settings.snapshot_after_bytes = 20000;
    d->limits = {8192, 1000};
  }
  // A fixed seed repeats the same names on each run. Random letters carry about 4.7 bits apiece,
  // so the 60,000 of them cannot shrink much below 35,000 bytes: more than four batches of 8192,
  // and more than the snapshot threshold of 20000.
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::string name;
    for (int c = 0; c < 200; ++c) name.push_back(static_cast<char>('a' + random() % 26));
    a->write(list_line("l" + std::to_string(i), 1, "d-a", name), 1);
  }
  const JournalReport sent = a->passed();
  EXPECT_GT(sent.batches_sent, 5);
  EXPECT_EQ(sent.lines_sent, 300);
  EXPECT_EQ(*a->base.copy_row_count(), 0);
  for (const JournalBatch& batch : service->read(kJournal, 0).batches) EXPECT_LE(batch.data.size(), 8192u);

  // The journal outgrew the snapshot threshold: the sender, at the head, wrote one, and a new device starts
  // from it, part by part.
  EXPECT_TRUE(sent.wrote_snapshot);
  // The snapshot covers the whole journal, so b reads no batch, and its base and its cursor name
  // the same place. The limits force the snapshot into several parts.
  const JournalReport received = b->passed();
  EXPECT_TRUE(received.loaded_snapshot);
  EXPECT_EQ(received.batches_read, 0);
  EXPECT_GT(service->parts_read(), 1);
  EXPECT_EQ(received.memory->base, received.memory->cursor);
  EXPECT_EQ(b->lines(), a->lines());
}

TEST(JournalPassTest, MassDeletionIsHeldUntilLetGo) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  auto b = device(service, "d-b");
  for (int i = 0; i < 100; ++i) a->write(list_line("l" + std::to_string(i), 1, "d-a"), 1);
  a->passed();
  b->passed();
  for (int i = 0; i < 60; ++i) a->write(deletion("l" + std::to_string(i), 2, "d-a"), 2);

  const std::int64_t clock = service->now();
  // 60 deletions among 100 lines pass both bounds. The pass then neither sends nor reads a batch,
  // but it still succeeds and reports the memory and the 60 keys it counted.
  const JournalReport held = a->passed();
  ASSERT_TRUE(held.held);
  EXPECT_EQ(held.held->counted_keys.size(), 60u);
  EXPECT_EQ(held.batches_sent + held.batches_read, 0);
  EXPECT_TRUE(held.memory);
  EXPECT_EQ(service->now(), clock);

  // The flag lifts the hold for this pass, and the same deletions, still waiting in the base, go
  // out.
  const JournalReport let_go = a->passed(true);
  EXPECT_FALSE(let_go.held);
  EXPECT_GT(let_go.batches_sent, 0);
  b->passed();
  EXPECT_EQ(b->lines(), a->lines());
  EXPECT_EQ(a->lines(), service->reference(kJournal).canonical());
}

TEST(JournalPassTest, MassDeletionThresholds) {
  struct Case {
    int lines;
    int deleted;
    bool held;
  };
  // 50 of 100 meets both bounds exactly and is held, so both are inclusive. 49 of 60 is over four
  // fifths of the lines but one short of 50; 60 of 200 has the number but is only 0.3 of the
  // lines.
  for (const Case c : {Case{100, 50, true}, Case{60, 49, false}, Case{200, 60, false}}) {
    auto service = MemoryJournal::create();
    auto a = device(service, "d-a");
    for (int i = 0; i < c.lines; ++i) a->write(list_line("l" + std::to_string(i), 1, "d-a"), 1);
    a->passed();
    for (int i = 0; i < c.deleted; ++i) a->write(deletion("l" + std::to_string(i), 2, "d-a"), 2);
    EXPECT_EQ(a->passed().held.has_value(), c.held) << c.lines << " " << c.deleted;
  }
}

TEST(JournalPassTest, SnapshotWrittenFromItsThreshold) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  a->settings.snapshot_after_bytes = std::int64_t{1} << 40;
  a->write(list_line("l1", 1, "d-a"), 1);
  EXPECT_FALSE(a->passed().wrote_snapshot);
  const std::int64_t weight = service->read(kJournal, 0).bytes_since_snapshot;

  auto b = device(service, "d-b");
  // A weight one byte under the threshold gives no snapshot and the exact weight gives one, so the
  // bound is inclusive. The second pass has no batch to send or read: the journal's weight alone
  // decides.
  b->settings.snapshot_after_bytes = weight + 1;
  EXPECT_FALSE(b->passed().wrote_snapshot);
  b->settings.snapshot_after_bytes = weight;
  EXPECT_TRUE(b->passed().wrote_snapshot);
  EXPECT_EQ(*b->storage->snapshot(kJournal), (Snapshot{1, 1, 1}));
  // Nothing after the snapshot: no other one, even when the service asks for it.
  service->want_snapshot(kJournal);
  EXPECT_FALSE(b->passed().wrote_snapshot);

  // A new device starts from the snapshot, and the service may then drop what it covers.
  service->trim(kJournal);
  auto c = device(service, "d-c");
  EXPECT_TRUE(c->passed().loaded_snapshot);
  EXPECT_EQ(c->lines(), a->lines());
}

TEST(JournalPassTest, VoidedBatches) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  auto b = device(service, "d-b");
  auto c = device(service, "d-c");
  a->write(list_line("l1", 1, "d-a"), 1);
  a->passed();
  // d-x writes straight to the service and has no base of its own here. Once the batch is damaged,
  // the one copy of l2 left is in b, which reads it just below; a never passes again.
  ASSERT_TRUE(service->append(
      kJournal,
      sync::batch::pack(state(list_line("l2", 2, "d-x")), sync::batch::kCollectionFormat, "d-x", "now", 1),
      "d-x"));
  b->passed();
  service->damage(kJournal, 2);

  // A reader after the damage passes over the void batch and records it.
  const JournalReport skipping = c->passed();
  EXPECT_EQ(skipping.memory->skipped, (std::set<std::int64_t>{2}));
  EXPECT_EQ(c->lines().find("l2"), std::string::npos);
  // A base that had folded it in starts over and sends what the account lost.
  const JournalReport rebuilt = b->passed();
  EXPECT_TRUE(rebuilt.rebuilt);
  EXPECT_GT(rebuilt.batches_sent, 0);
  // c gets l2 from the new batch that b sent. Having batch 2 on its skipped list does not matter,
  // since the line comes back under another number.
  c->passed();
  EXPECT_EQ(c->lines(), b->lines());
  EXPECT_EQ(c->lines(), service->reference(kJournal).canonical());
}

TEST(JournalPassTest, AClosedJournalTakesNothing) {
  auto service = MemoryJournal::create();
  service->close(kJournal);
  auto a = device(service, "d-a");
  a->write(list_line("l1", 1, "d-a"), 1);
  const JournalReport report = a->passed();
  EXPECT_TRUE(report.closed);
  EXPECT_EQ(report.batches_sent, 0);
  // The row stays, so the line still counts as unsent although the pass itself succeeded.
  EXPECT_EQ(*a->base.copy_row_count(), 1);
}

TEST(JournalPassTest, AnEpochChangeStartsOver) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  auto b = device(service, "d-b");
  a->write(list_line("l1", 1, "d-a"), 1);
  a->passed();
  b->write(list_line("l2", 2, "d-b"), 2);
  b->passed();
  // a must read the second batch before the restore, because l2 will be sent again from its base.
  a->passed();
  // The service goes back to a backup taken after the first batch: the second is lost.
  service->restore(kJournal, 1);

  // a remembers epoch 1 and meets epoch 2, so it reads the journal anew and sends what the account
  // now lacks: l2, though b wrote it.
  const JournalReport rebuilt = a->passed();
  EXPECT_TRUE(rebuilt.rebuilt);
  EXPECT_EQ(rebuilt.memory->epoch, 2);
  EXPECT_GT(rebuilt.batches_sent, 0);
  b->passed();
  a->passed();
  EXPECT_EQ(a->lines(), b->lines());
  EXPECT_EQ(a->lines(), service->reference(kJournal).canonical());
  // Equal texts alone would also hold if both devices had lost l2.
  EXPECT_NE(a->lines().find("l2"), std::string::npos);
}

TEST(JournalPassTest, BatchesThatCannotBeRead) {
  auto service = MemoryJournal::create();
  auto a = device(service, "d-a");
  ASSERT_TRUE(service->append(kJournal, "not deflate", "d-x"));
  // Bytes that do not unpack stop the pass with an error. A batch that the service has voided, as
  // in VoidedBatches, is passed over instead.
  EXPECT_EQ(a->pass().error().cloud()->code, "journal_unreadable");

  auto fresh = MemoryJournal::create();
  auto b = device(fresh, "d-b");
  b->write(list_line("l1", 1, "d-b"), 1);
  LineState newer = state(list_line("l9", 1, "d-x"));
  // Packed with 2 as the last argument, where VoidedBatches gives 1. b does not fail on it: it
  // reports needs_update, leaves the cursor before the batch so that it can still be read later,
  // and holds back its own l1.
  ASSERT_TRUE(fresh->append(
      kJournal, sync::batch::pack(newer, sync::batch::kCollectionFormat, "d-x", "now", 2), "d-x"));
  const JournalReport report = b->passed();
  EXPECT_TRUE(report.needs_update);
  EXPECT_EQ(report.batches_sent, 0);
  EXPECT_EQ(report.memory->cursor, 0);
}

// A session that loses answers: a request refused before the service sees it, or done and its answer lost.
class Lossy final : public JournalStorage {
 public:
  // The generator is shared with the test by reference: it must outlive the session, and one seed
  // replays both the steps and the faults.
  Lossy(MemorySession session, std::mt19937& random) : session_(std::move(session)), random_(random) {}
  bool lossy = true;
  // Changes every page the service answers.
  std::function<void(JournalListing&)> twist;

  CloudResult<std::vector<JournalState>> journals() override { return session_.journals(); }
  CloudResult<JournalListing> read(std::string_view j, std::int64_t after) override {
    auto page = faulty([&] { return session_.read(j, after); });
    // Applied after the faults and only to a page that arrives, so a lost answer never reaches
    // twist.
    if (page && twist) twist(*page);
    return page;
  }
  CloudResult<std::int64_t> append(std::string_view j, std::string_view batch) override {
    return faulty([&] { return session_.append(j, batch); });
  }
  CloudResult<void> close(std::string_view j) override { return session_.close(j); }
  CloudResult<std::optional<Snapshot>> snapshot(std::string_view j) override {
    return faulty([&] { return session_.snapshot(j); });
  }
  CloudResult<std::string> snapshot_part(std::string_view j, std::int64_t seq, std::int64_t index) override {
    return faulty([&] { return session_.snapshot_part(j, seq, index); });
  }
  CloudResult<void> put_snapshot_part(std::string_view j, std::int64_t seq, std::int64_t index,
                                      std::string_view part) override {
    return faulty([&] { return session_.put_snapshot_part(j, seq, index, part); });
  }
  CloudResult<void> put_snapshot_images(std::string_view j, std::int64_t seq,
                                        const std::set<std::string>& names) override {
    return faulty([&] { return session_.put_snapshot_images(j, seq, names); });
  }
  CloudResult<void> commit_snapshot(std::string_view j, std::int64_t seq, std::int64_t epoch,
                                    const std::set<std::int64_t>& skipped, std::int64_t parts,
                                    std::string_view digest) override {
    return faulty([&] { return session_.commit_snapshot(j, seq, epoch, skipped, parts, digest); });
  }
  CloudResult<JournalDay> day(std::string_view j, std::string_view d) override { return session_.day(j, d); }

 private:
  template <class Call>
  auto faulty(Call&& call) -> decltype(call()) {
    // Of ten rolls, 0 refuses the call, 1 does it and loses the answer, and 2 to 9 let it through,
    // so about one call in five fails. With lossy off the roll is fixed at 9 and no number is
    // drawn.
    const unsigned roll = lossy ? random_() % 10 : 9;
    if (roll == 0) return std::unexpected(CloudError::of("unavailable", 503));
    // Must run before the check for 1: an appended batch is then in the journal although the
    // sender sees a failure.
    auto answer = call();
    if (roll == 1) return std::unexpected(CloudError{"network", 0, std::nullopt, "lost"});
    return answer;
  }

  MemorySession session_;
  std::mt19937& random_;
};

TEST(JournalPassTest, DevicesConvergeWhateverTheOrderAndTheLostAnswers) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    auto service = MemoryJournal::create();
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<Lossy*> sessions;
    for (const std::string id : {"d-a", "d-b", "d-c"}) {
      auto lossy = std::make_unique<Lossy>(service->session(id), random);
      // Taken before the session moves into its device, which owns it from then on; the object
      // stays where it is, so the pointer remains good.
      sessions.push_back(lossy.get());
      devices.push_back(std::make_unique<Device>(id, std::move(lossy)));
      devices.back()->settings.snapshot_after_bytes = 2000;
    }
    int at = 1;
    for (int step = 0; step < 40; ++step, ++at) {
      Device& d = *devices[random() % devices.size()];
      // Twelve ids for 40 steps make the devices meet on the same lines, with deletions and
      // rewrites in between.
      const std::string id = "l" + std::to_string(random() % 12);
      const unsigned what = random() % 3;
      if (what == 0) {
        d.write(deletion(id, at, d.id), at);
      } else if (what == 1) {
        d.write(list_line(id, at, d.id, "n" + std::to_string(random() % 100)), at);
      } else {
        (void)d.pass(true);  // a pass that fails half-way leaves the base to the next one
      }
    }
    for (Lossy* session : sessions) session->lossy = false;
    // One round is not enough: d-a passes before d-c has sent its last lines, and reads them in
    // the second round.
    for (int round = 0; round < 2; ++round) {
      for (auto& d : devices) d->passed(true);
    }
    const std::string reference = service->reference(kJournal).canonical();
    for (auto& d : devices) {
      EXPECT_EQ(d->lines(), reference) << "seed " << seed << " " << d->id;
      EXPECT_EQ(*d->base.copy_row_count(), 0) << "seed " << seed << " " << d->id;
    }
  }
}

TEST(JournalPassTest, AServiceThatKeepsChangingItsEpochIsNotReadForEver) {
  auto service = MemoryJournal::create();
  std::mt19937 random(1);
  auto lossy = std::make_unique<Lossy>(service->session("d-a"), random);
  lossy->lossy = false;
  std::int64_t epoch = 1;
  // The first page says epoch 2, the next 3, and so on, so starting over meets yet another epoch.
  // The pass has to give up with an error instead of looping.
  lossy->twist = [&](JournalListing& page) { page.epoch = ++epoch; };
  Device a("d-a", std::move(lossy));
  a.write(list_line("l1", 1, "d-a"), 1);
  EXPECT_EQ(a.pass().error().cloud()->code, "journal_unreadable");
}

TEST(JournalPassTest, ALineChangedElsewhereWhileItsBatchIsSentStaysUnsent) {
  auto service = MemoryJournal::create();
  std::mt19937 random(1);
  auto lossy = std::make_unique<Lossy>(service->session("d-a"), random);
  lossy->lossy = false;
  Lossy& session = *lossy;
  Device a("d-a", std::move(lossy));
  a.write(list_line("l1", 1, "d-a"), 1);
  a.write(list_line("l2", 2, "d-a"), 2);
  // Between sending the batch and reading it back, the window renames l1 on its own connection.
  session.twist = [&](JournalListing& page) {
    // The journal is empty when the pass begins, so the first page with a batch is the one that
    // reads back what was just sent.
    if (page.batches.empty()) return;
    session.twist = nullptr;
    auto window = store::CollectionStore::open((a.dir / "b.quillex").string(), false);
    ASSERT_TRUE(window);
    auto written =
        window->transact(store::WriteMode::settled(mark(3), "d-a"),
                         [&](store::CollectionStore&) -> store::sqlite::Result<std::optional<LineState>> {
                           return state(list_line("l1", 3, "d-a", "renamed"));
                         });
    ASSERT_TRUE(written) << written.error().message;
  };
  // This pass sends l1 and l2 as they were at marks 1 and 2. Reading them back clears the row of
  // l2 but keeps that of l1, whose line in the base now has mark 3; clearing both would keep the
  // new name from the other devices.
  EXPECT_EQ(a.passed().lines_sent, 2);
  EXPECT_EQ(*a.base.copy_row_count(), 1);
  EXPECT_EQ(a.passed().lines_sent, 1);
  EXPECT_EQ(*a.base.copy_row_count(), 0);
  EXPECT_EQ(a.lines(), service->reference(kJournal).canonical());
}

TEST(JournalPassTest, ReportsMerge) {
  JournalReport first;
  first.batches_read = 1;
  first.too_heavy.insert("lists/a");
  first.date = 5;
  JournalReport second;
  second.batches_read = 2;
  second.too_heavy.insert("lists/b");
  second.too_heavy.insert("lists/a");
  second.closed = true;
  second.date = 9;
  second.memory = store::copy::JournalMemory("j", "acc");
  // Counts add up, 1 + 2 = 3, and closed carries over from the second report. lists/a, named by
  // both, appears once. The date remains 5, not the later 9, and the memory comes from the second
  // report, as the first has none.
  const JournalReport merged = JournalReport::merge(first, second);
  EXPECT_EQ(merged.batches_read, 3);
  EXPECT_EQ(merged.too_heavy.members(), (std::vector<std::string>{"lists/a", "lists/b"}));
  EXPECT_TRUE(merged.closed);
  EXPECT_EQ(merged.date, 5);
  EXPECT_EQ(merged.memory, second.memory);
}

}  // namespace
}  // namespace quillex::journal::pass

// Passes of the account through the application's classes: two data folders synchronised by syncAccount
// over the in-memory account service, which a transport of the application's kind carries each request to;
// the deletions a pass holds back, crossing as objects; the preview of the account; the account's large
// images and their cache; and a scripted pass of two devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "journal/memory.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "keeping_codec.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "store/collection_store.hpp"
#include "support/memory_transport.hpp"

namespace quillex::bridge {
namespace {

using journal::memory::MemoryJournal;

// Fixed times keep the runs repeatable. The content is written at the first one and the passes run
// at the second, so edits lie before the pass that sends them.
const std::string at = "2026-03-01T10:00:00.000Z";
const std::string later = "2026-03-01T11:00:00.000Z";

// The application's transport: each request goes to the in-memory service as the platform's HTTP client
// would carry it to the real one, and no answer at all once the network is cut.
class ServiceTransport final : public CloudTransport {
 public:
  // Transports built on the same service share one journal, yet each has a session under its own
  // device name. That is how two data folders in one process act as two devices.
  ServiceTransport(const std::shared_ptr<MemoryJournal>& service, const std::string& device)
      : service_(service->session(device)) {}

  // Copies the request into the core's own type and the answer back, headers one by one. With the
  // network cut it throws before the service is reached, so nothing is recorded there; an error
  // from the service becomes the same kind of exception, with its message kept.
  CloudResponse send(const CloudRequest& request) override {
    if (offline) throw CloudUnreachable{CloudUnreachable::Unreachable{"offline"}};
    boundary::CloudRequest carried{
        request.method, request.path, {}, {request.body.begin(), request.body.end()}};
    for (const CloudHeader& header : request.headers) carried.headers.push_back({header.name, header.value});
    auto answer = service_.send(carried);
    if (!answer) throw CloudUnreachable{CloudUnreachable::Unreachable{answer.error().message}};
    CloudResponse out{answer->status, {}, Bytes(answer->body.begin(), answer->body.end())};
    for (const auto& header : answer->headers) out.headers.push_back({header.name, header.value});
    return out;
  }

  // Atomic, so that a test can change it while a request runs on another thread.
  std::atomic<bool> offline = false;

 private:
  quillex::testing::MemoryTransport service_;
};

// Keeps the events of a pass in the order they arrive. The mutex lets them come from a thread
// other than the test's.
class Told final : public SyncObserver {
 public:
  void event(const SyncEvent& event) override {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  // Returns a copy made under the lock, so the caller can go through it while further events are
  // added.
  std::vector<SyncEvent> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<SyncEvent> events_;
};

// Lets the fetching of large images run to its end: progress is ignored and cancelling is never
// asked for.
class Quiet final : public LargeImagesObserver {
 public:
  void progress(std::int64_t, std::int64_t) override {}
  bool cancelled() override { return false; }
};

// A device's data folder, in the places the application keeps it.
class DataFolder final : public SyncPlaces {
 public:
  // The parameter is moved from in the first initialiser, hence "this->device" afterwards: the
  // plain name would mean the parameter, whose text is no longer there to rely on. For "mac" the
  // folder name starts with "quillex-sync-mac-", followed by the process id.
  DataFolder(const std::shared_ptr<MemoryJournal>& service, std::string device)
      : device(std::move(device)),
        dir(std::filesystem::temp_directory_path() /
            ("quillex-sync-" + this->device + "-" + std::to_string(::getpid()))),
        transport(std::make_shared<ServiceTransport>(service, this->device)) {
    // A folder left by a run that was interrupted would bring old lines into the first pass.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~DataFolder() override { std::filesystem::remove_all(dir); }

  // Collection "c1" has its base at "c1.sqlite" and its images in "c1.images", side by side in the
  // device's folder.
  std::string base(const std::string& collection) override {
    return (dir / (collection + ".sqlite")).string();
  }
  std::string images(const std::string& collection) override {
    return (dir / (collection + ".images")).string();
  }
  std::string meta() const { return (dir / "meta.sqlite").string(); }
  std::shared_ptr<CollectionImages> folder(const std::string& collection) {
    return CollectionImages::open(images(collection), codec);
  }

  // Runs one pass of this device, dated at the later time. The list names the journals whose held
  // deletions may go out; it is empty unless a test lets them go. The observer belongs to the
  // caller, so its shared pointer gets a deleter that does nothing, and it must outlive the pass.
  SyncReport pass(Told& told, std::vector<std::string> send_mass_deletion = {}) {
    return syncAccount(SyncPass{meta(), device, "account", later, std::move(send_mass_deletion), {}},
                       transport, shared_from_places(), codec,
                       std::shared_ptr<SyncObserver>(&told, [](SyncObserver*) {}));
  }
  // Gives a base's lines as canonical text, so two devices can be compared with a plain string
  // comparison. A base that cannot be read fails the test here; without that, two unreadable bases
  // would compare equal as empty strings.
  std::string lines(const std::string& path) {
    auto store = store::CollectionStore::open(path, false);
    auto all = store ? store->all_lines() : std::unexpected(store.error());
    EXPECT_TRUE(all);
    return all ? all->canonical() : std::string();
  }
  // Paths are relative to the images folder, so they match between devices, and sorted because a
  // directory is walked in no fixed order.
  std::vector<std::string> files(const std::string& collection) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(images(collection))) {
      if (entry.is_regular_file())
        names.push_back(entry.path().lexically_relative(images(collection)).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The declaration order matters: members are initialised in it, and both the folder and the
  // transport are built from the device name.
  const std::string device;
  const std::filesystem::path dir;
  const std::shared_ptr<ServiceTransport> transport;
  const std::shared_ptr<ImageCodec> codec = std::make_shared<KeepingCodec>();

 private:
  // The folder itself serves as the places; the test outlives every pass.
  std::shared_ptr<SyncPlaces> shared_from_places() {
    // The deleter does nothing because the object lives on the test's stack; an ordinary shared
    // pointer would destroy it a second time.
    return std::shared_ptr<SyncPlaces>(this, [](SyncPlaces*) {});
  }
};

// A fragment without braces, to be placed inside a JSON object after its other members. It gives
// the time and the device of the last change.
std::string marks(const std::string& device) {
  return R"("updatedAt":")" + at + R"(","updatedBy":")" + device + R"(")";
}

// Two collections of the list, each with a card whose image field cites a photo of its folder.
void fill(DataFolder& folder) {
  const std::string m = marks(folder.device);
  CollectionBase::open(folder.meta(), false)
      ->write(R"({"collections":{"c1":{"name":"Books",)" + m + R"(},"c2":{"name":"Films",)" + m + "}}}", at,
              folder.device);
  // The list in the meta base must name the same ids as the bases created here, since a pass takes
  // its collections from that list.
  for (const std::string id : {"c1", "c2"}) {
    // The last byte is the second character of the id, '1' or '2', so the two collections hold
    // different photos.
    const auto name =
        folder.folder(id)->add(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'p', static_cast<std::uint8_t>(id[1])});
    // A failed assertion leaves this function alone, not the test that called it, which goes on
    // with a half-filled folder.
    ASSERT_TRUE(name);
    // The parts refer to one another: field "img" and card "k" belong to family "F", and the value
    // keyed "k.img" ties card and field together and cites the photo by the name the folder gave
    // it.
    CollectionBase::open(folder.base(id), false)
        ->write(R"({"families":{"F":{"name":"Things","rank":1,)" + m +
                    R"(}},"fields":{"img":{"familyId":"F","label":"Cover","type":"image","rank":1,)" + m +
                    R"(}},"cards":{"k":{"familyId":"F",)" + m +
                    R"(}},"values":{"k.img":{"cardId":"k","fieldId":"img","value":")" + *name + R"(",)" + m +
                    "}}}",
                at, folder.device);
  }
}

// Collections in the order their passes ended, whatever their outcome; events of other kinds are
// skipped.
std::vector<std::string> finished(const std::vector<SyncEvent>& events) {
  std::vector<std::string> ids;
  for (const SyncEvent& event : events) {
    if (const auto* done = std::get_if<SyncEvent::Finished>(&event.value)) ids.push_back(done->collection);
  }
  return ids;
}

const std::vector<std::string> both{"c1", "c2"};

TEST(SyncThroughBindings, ASecondDataFolderEndsWithTheSameLinesAndImageFiles) {
  const auto service = MemoryJournal::create();
  DataFolder mac(service, "mac"), pc(service, "pc");
  fill(mac);

  Told mac_told;
  const SyncReport sent = mac.pass(mac_told);
  EXPECT_TRUE(sent.metaPassed);
  EXPECT_EQ(sent.passed, both);
  // One photo counts as two images sent, its thumbnail and its large size, hence 2 for each
  // collection.
  EXPECT_EQ(sent.imagesSent, (std::unordered_map<std::string, std::int64_t>{{"c1", 2}, {"c2", 2}}));
  EXPECT_TRUE(sent.failed.empty());
  EXPECT_TRUE(sent.massDeletions.empty());
  const std::vector<SyncEvent> events = mac_told.events();
  ASSERT_FALSE(events.empty());
  // The plan comes before anything else and names the collections in the order they are then
  // finished.
  EXPECT_EQ(events.front(), SyncEvent{SyncEvent::Planned{both}});
  EXPECT_EQ(finished(events), both);

  Told pc_told;
  const SyncReport received = pc.pass(pc_told);
  EXPECT_EQ(received.changed, both);
  EXPECT_EQ(received.imagesArrived, both);
  EXPECT_FALSE(received.needsUpdate);

  // The thumbnails came with the pass; the large sizes come when the device wants them all.
  AccountImages account(pc.transport);
  for (const std::string& id : both) {
    // One large image is missing per collection. The fetch has to come before the file lists are
    // compared, because until then this device holds just the thumbnails.
    EXPECT_EQ(account.fetchAllLarge(pc.base(id), *pc.folder(id), std::make_shared<Quiet>()), 1) << id;
    EXPECT_EQ(pc.lines(pc.base(id)), mac.lines(mac.base(id)));
    EXPECT_EQ(pc.files(id), mac.files(id));
    EXPECT_EQ(pc.files(id).size(), 2u);
  }
  EXPECT_EQ(pc.lines(pc.meta()), mac.lines(mac.meta()));

  // A third device sees the account's list before its first pass, in a base apart.
  DataFolder fresh(service, "new");
  // No pass has run for this device, so the names below can have come from the account alone.
  const AccountPreview preview = previewAccount(fresh.transport, fresh.meta(), "new", "account");
  ASSERT_EQ(preview.collections.size(), 2u);
  EXPECT_EQ(preview.collections[0].id, "c1");
  EXPECT_EQ(preview.collections[0].name, "Books");
  EXPECT_EQ(preview.collections[1].name, "Films");
  EXPECT_TRUE(preview.collections[0].changedAt);
  EXPECT_FALSE(preview.collections[0].trashedAt);
  EXPECT_TRUE(preview.deleted.empty());
}

TEST(SyncThroughBindings, HeldDeletionsCrossAsObjectsThatOutliveTheReport) {
  const auto service = MemoryJournal::create();
  DataFolder mac(service, "mac");
  fill(mac);
  const std::string m = marks(mac.device);
  std::string lists, tombstones;
  // A hundred lists "l0" to "l99" are written, and tombstones are prepared for the first sixty,
  // keyed by table and id as in "lists/l7".
  for (int i = 0; i < 100; ++i) {
    lists += (i ? "," : "") + (R"("l)" + std::to_string(i) + R"(":{"name":"x",)" + m + "}");
    if (i < 60) {
      tombstones += (i ? "," : "") + (R"("lists/l)" + std::to_string(i) + R"(":{"deletedAt":")" + later +
                                      R"(","deletedBy":"mac"})");
    }
  }
  const auto base = CollectionBase::open(mac.base("c1"), false);
  base->write(R"({"lists":{)" + lists + "}}", at, mac.device);
  Told told;
  // The account must hold all hundred lists before the deletions are written, or there would be
  // nothing there to delete.
  mac.pass(told);
  base->write(R"({"tombstones":{)" + tombstones + "}}", later, mac.device);

  // Declared outside the block so that the report is destroyed first; the counts are then read
  // from an object that has to live by itself.
  std::shared_ptr<HeldDeletions> held;
  {
    const SyncReport report = mac.pass(told);
    ASSERT_EQ(report.massDeletions.size(), 1u);
    held = report.massDeletions.at("c1");
  }
  // The sixty deletions are counted but not sent: the account still has its hundred lists.
  EXPECT_EQ(held->countsByTable().at("lists"), 60);
  EXPECT_EQ(service->reference("c1").table("lists")->size(), 100u);

  // Let go: the next pass names the journal and sends the deletions.
  const SyncReport let_go = mac.pass(told, {"c1"});
  EXPECT_TRUE(let_go.massDeletions.empty());
  // 100 lists less the 60 deletions let go leaves 40.
  EXPECT_EQ(service->reference("c1").table("lists")->size(), 40u);
  EXPECT_EQ(metaJournal(), "meta");
}

TEST(SyncThroughBindings, NoAnswerFromTheTransportIsTheNetworkProblem) {
  const auto service = MemoryJournal::create();
  DataFolder mac(service, "mac");
  mac.transport->offline = true;
  Told told;
  // The last text is the one the transport threw, so the cause must come through the core and back
  // unchanged.
  const SyncProblem network{SyncProblem::Cloud{"network", 0, std::nullopt, "offline"}};
  try {
    mac.pass(told);
    ADD_FAILURE() << "a pass without network succeeded";
  } catch (const SyncProblem& problem) {
    EXPECT_EQ(problem, network);
  }
  // The pass fails before it has a plan to announce.
  EXPECT_TRUE(told.events().empty());
  try {
    previewAccount(mac.transport, mac.meta(), "mac", "account");
    ADD_FAILURE() << "a preview without network succeeded";
  } catch (const SyncProblem& problem) {
    EXPECT_EQ(problem, network);
  }
}

TEST(SyncThroughBindings, ACollectionThatFailsIsInTheReportWithItsProblem) {
  const auto service = MemoryJournal::create();
  DataFolder mac(service, "mac");
  fill(mac);
  // The second collection's base cannot be opened: its path is a folder.
  std::filesystem::remove(mac.base("c2"));
  // The file has to go first, as a folder cannot be created at a path a file holds.
  std::filesystem::create_directories(mac.base("c2"));
  Told told;
  const SyncReport report = mac.pass(told);
  // A failure in one collection does not stop the other: "c1" passes as usual and the call returns
  // a report instead of throwing.
  EXPECT_EQ(report.passed, std::vector<std::string>{"c1"});
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].collection, "c2");
  EXPECT_TRUE(std::holds_alternative<SyncProblem::Base>(report.failed[0].problem.value));
  // The collection that failed is announced as finished too, so an observer cannot take that event
  // for success.
  EXPECT_EQ(finished(told.events()), both);
}

TEST(SyncThroughBindings, LargeSizesTheAccountConfirmedLeaveTheCacheAndComeBack) {
  const auto service = MemoryJournal::create();
  DataFolder mac(service, "mac");
  fill(mac);
  Told told;
  mac.pass(told);
  // Candidates name their collection by its index here, so the same list in the same order must go
  // to the removal calls.
  const std::vector<CachedCollection> collections{{mac.base("c1"), mac.folder("c1")},
                                                  {mac.base("c2"), mac.folder("c2")}};

  // With a limit of 2 to the power 40 nothing needs to leave; with 0 both large images are
  // candidates. The cast comes before the shift because a plain int is too narrow for it.
  EXPECT_TRUE(largeCacheCandidates(collections, std::int64_t{1} << 40).empty());
  const std::vector<CacheCandidate> candidates = largeCacheCandidates(collections, 0);
  ASSERT_EQ(candidates.size(), 2u);
  std::vector<std::string> names;
  for (const CacheCandidate& candidate : candidates) names.push_back(candidate.name);
  // Sorted because the order of the candidates is not what is tested; the confirmed names are then
  // compared with this same list.
  std::sort(names.begin(), names.end());
  AccountImages account(mac.transport);
  EXPECT_EQ(account.confirmedOnAccount(names), names);

  // Only what the account confirmed leaves, from the folder of the collection the candidate names.
  EXPECT_EQ(largeCacheRemove(candidates, {}, collections), 0u);
  const std::string gone = candidates[0].name;
  // Both candidates are passed but one name is confirmed, so one image leaves and the other stays.
  EXPECT_EQ(largeCacheRemove(candidates, {gone}, collections), 1u);
  // Guards the index used on the next line.
  ASSERT_LT(candidates[0].collection, collections.size());
  CollectionImages& emptied = *collections[candidates[0].collection].images;
  EXPECT_FALSE(emptied.hasLarge(gone));
  // The thumbnail stays, so the card can still show its picture while the large size is away.
  EXPECT_TRUE(emptied.hasThumbnail(gone));

  EXPECT_EQ(account.bringBack(gone, emptied), BroughtBack::large);
  EXPECT_TRUE(emptied.hasLarge(gone));
  EXPECT_EQ(account.fetchLarge(gone, emptied), emptied.largePath(gone));
  // A name of the usual shape that the account does not hold is an ordinary answer, not an
  // exception.
  EXPECT_EQ(account.fetchLarge(std::string(64, 'a'), emptied), std::nullopt);
  EXPECT_EQ(account.bringBack(std::string(64, 'a'), emptied), BroughtBack::nowhere);
}

TEST(SyncThroughBindings, AScriptOfTwoDevicesConverges) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillex-pass-script-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Builds one step in which a device writes a single list. The two devices use different ids, so
  // their writes do not compete.
  const auto write = [](const std::string& device, const std::string& id) {
    return R"({"device":")" + device + R"(","do":"write","at":")" + at + R"(","by":")" + device +
           R"(","state":{"lists":{")" + id + R"(":{"name":"x","updatedAt":")" + at + R"(","updatedBy":")" +
           device + R"("}}}})";
  };
  // Three passes are needed: A sends "l1", B receives it and sends "l2", and A's second pass
  // fetches "l2". Without that last one A would have one list and B two.
  const auto results = json::decode(
      passScript(dir.string(), "[" + write("A", "l1") + R"(,{"device":"A","do":"pass"},)" + write("B", "l2") +
                                   R"(,{"device":"B","do":"pass"},{"device":"A","do":"pass"},)"
                                   R"({"device":"A","do":"state"},{"device":"B","do":"state"}])"));
  // One result per step, seven in all; the two states are the last, at indexes 5 and 6. The check
  // must stop the test before those are read.
  ASSERT_TRUE(results && results->as_array() && results->as_array()->size() == 7u);
  const json::Value* on_a = (*results->as_array())[5].find("lines");
  const json::Value* on_b = (*results->as_array())[6].find("lines");
  ASSERT_TRUE(on_a && on_b);
  EXPECT_EQ(json::canonical(*on_a), json::canonical(*on_b));
  // Equal lines alone could also mean that both are empty, so the two lists are counted as well.
  EXPECT_EQ(on_a->find("lists")->as_object()->size(), 2u);
  try {
    passScript(dir.string(), "not json");
    ADD_FAILURE() << "a script that is none was played";
  } catch (const StoreProblem& problem) {
    EXPECT_EQ(problem.kind, StoreProblem::Case::NotAScript);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillex::bridge

// Passes of the account from the application: the timing read from the synchronisation settings; two data
// folders (two libraries, two devices) that sync through the local account service over HTTPS; the plan
// after local changes and one pass at a time, on virtual time; failed passes retried after the service's
// Retry-After or the timing's next delay; a removed device signed out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/browsing/list_members.hpp"
#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/testing/set_clock.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/platform/app_settings.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/services/account_client.hpp"
#include "QuillexCore/services/core_sync.hpp"
#include "QuillexCore/store/image_folder.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::MemoryPreferences;
using core_services::testing::AccountServicePeer;
using core_services::testing::SecretServicePeer;

TEST(SyncTiming, ShippedSettingsAndRefusedOnes) {
  const SyncTiming& shipped = sync_timing();
  EXPECT_EQ(shipped,
            (SyncTiming{5, 30, 60, 120, 900, {30, 60, 120, 240, 480, 900}, 86400, 604800, 2592000, 2592000}));
  const std::string good =
      R"({"timing":{"fieldTrashSeconds":9,"collectionTrashSeconds":10,)"
      R"("afterChange":{"quietSeconds":1,"maxSeconds":2},"foregroundAfterSeconds":3,)"
      R"("foregroundEverySeconds":4,"backgroundEverySeconds":5,"retrySeconds":[6],"stalledAfterSeconds":7,)"
      R"("imagesFullWarnEverySeconds":8}})";
  EXPECT_EQ(timing_of_settings(good), (SyncTiming{1, 2, 3, 4, 5, {6}, 7, 8, 9, 10}));
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  for (const std::string& refused :
       {with("[6]", "[]"), with("[6]", "[6.5]"), with("[6]", "[-1]"), with("[6]", "6"),
        with(R"("maxSeconds":2)", R"("maxSeconds":"2")"), with(R"(,"stalledAfterSeconds":7)", ""),
        with(R"("fieldTrashSeconds":9)", R"("fieldTrashSeconds":-9)"),
        with(R"("quietSeconds":1)", R"("quietSeconds":1.5)"), with(R"("collectionTrashSeconds":10,)", ""),
        std::string("{}"), std::string("[")})
    EXPECT_EQ(timing_of_settings(refused), std::nullopt) << refused;
}

const std::string kCollection = "0b7c3a52-1f4e-4d6a-9c1b-2e3f4a5b6c7d";
// A collection passed after the first: ids pass in their order.
const std::string kLaterCollection = "f3a1c2d4-5b6e-4f70-8a9b-0c1d2e3f4a5b";

// One device, and the lines a window writes there.
struct Device : testing::CloudDevice {
  using CloudDevice::CloudDevice;

  // A card of a collection (the first unless told), written as the window writes it, and the collection's
  // line in the list.
  void write_card(const std::string& card, const std::string& title,
                  const std::string& at = "2025-01-01T00:00:00.000Z",
                  const std::string& collection = kCollection) {
    const std::string marks = R"("updatedAt":")" + at + R"(","updatedBy":")" + library->device_id() + R"(")";
    bridge::CollectionBase::open((folder / "meta.sqlite").string(), false)
        ->write(R"({"collections":{")" + collection + R"(":{"name":"Books",)" + marks + "}}}", at,
                library->device_id());
    bridge::CollectionBase::open(library->collection_path(collection), false)
        ->write(R"({"families":{"F":{"name":"Things","rank":1,)" + marks +
                    R"(}},"fields":{"t":{"familyId":"F","label":"Title","type":"text","rank":1,)" + marks +
                    R"(}},"cards":{")" + card + R"(":{"familyId":"F",)" + marks + R"(}},"values":{")" + card +
                    R"(.t":{"cardId":")" + card + R"(","fieldId":"t","value":")" + title + R"(",)" + marks +
                    "}}}",
                at, library->device_id());
  }
};

class CloudPassesTest : public ::testing::Test {
 protected:
  CloudPassesTest() = default;
  // A service whose certificates were made `age` ago and kept since.
  explicit CloudPassesTest(std::chrono::days age)
      : service({"--device-limit", "5"}, {.certificates_made = std::chrono::system_clock::now() - age}) {}

  void SetUp() override {
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  std::unique_ptr<Device> device(const std::string& name, std::shared_ptr<const Clock> own_clock = nullptr) {
    return std::make_unique<Device>(root / name, service.base_url(), service.authority_file().string(),
                                    scheduler, nullptr, std::move(own_clock));
  }

  // Signs the device in (the first one makes the account) and answers its review.
  void connect(Device& device, bool first) {
    std::optional<CloudError> failure;
    if (first) {
      device.cloud->access().sign_up("ann@example.org", "tangerine tree",
                                     [&](auto error) { failure = error; });
    } else {
      device.cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
    }
    scheduler->run_until_idle();
    ASSERT_FALSE(failure) << failure->detail();
    ASSERT_TRUE(device.cloud->session().has_session()) << device.cloud->access().sign_in_error().value_or("");
    device.cloud->session().set_awaiting_review(false);
  }

  // One pass of each device in turn, each to succeed; a forced one does not wait for an open edition.
  void pass_each(std::initializer_list<Device*> devices, bool forced = false) {
    for (Device* each : devices) {
      each->cloud->passes().sync_now(forced);
      scheduler->run_until_idle();
      ASSERT_EQ(each->cloud->passes().state().status, SyncPasses::Status::idle)
          << each->cloud->passes().state().failure;
    }
  }

  std::string title(Device& device, const std::string& card) {
    const auto base = bridge::CollectionBase::open(device.library->collection_path(kCollection), false);
    const std::optional<std::string> line = base->line("values", card + ".t");
    const std::size_t at = line ? line->find(R"("value":")") : std::string::npos;
    return at == std::string::npos ? std::string() : line->substr(at + 9, line->find('"', at + 9) - at - 9);
  }

  // A card "k1" whose cover is a new image of the device; the image's name.
  std::optional<std::string> covered_card(Device& device) {
    device.write_card("k1", "Dune");
    const std::optional<std::string> name =
        core_services::ImageFolder(device.library->images_path(kCollection))
            .add(core_services::testing::photo_jpeg(1600, 1200));
    if (!name) return std::nullopt;
    const std::string by = device.library->device_id(), at = scheduler->now_text();
    bridge::CollectionBase::open(device.library->collection_path(kCollection), false)
        ->write(R"({"fields":{"img":{"familyId":"F","label":"Cover","type":"image","rank":2,"updatedAt":")" +
                    at + R"(","updatedBy":")" + by +
                    R"("}},"values":{"k1.img":{"cardId":"k1","fieldId":"img","value":")" + *name +
                    R"(","updatedAt":")" + at + R"(","updatedBy":")" + by + R"("}}})",
                at, by);
    return name;
  }

  SecretServicePeer keyring;
  AccountServicePeer service{{"--device-limit", "5"}};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  fs::path root = fs::temp_directory_path() / ("quillex-passes-" + std::to_string(::getpid()));
};

TEST_F(CloudPassesTest, ACardWrittenOnOneDeviceReachesTheOtherAfterItsPass) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");

  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  EXPECT_EQ(desk->cloud->passes().last_sync(), scheduler->now_text());
  EXPECT_EQ(desk->defaults->text("cloudEmail." + desk->library->device_id() + ".lastSync"),
            desk->cloud->passes().last_sync());

  // The collection arriving is shown under the name the account's list gave it, though the library has not
  // listed it yet.
  std::set<std::string> shown_names;
  const auto watching = laptop->cloud->progress().observe([&](ProgressChanges) {
    if (const auto& progress = laptop->cloud->progress().current())
      for (const SyncProgress::Item& item : progress->items) shown_names.insert(item.name);
  });
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->cloud->passes().state().status, SyncPasses::Status::idle)
      << laptop->cloud->passes().state().failure;
  EXPECT_EQ(shown_names, std::set<std::string>{"Books"});
  ASSERT_TRUE(laptop->cloud->reports().last_report());
  EXPECT_EQ(laptop->cloud->reports().last_report()->changed, std::vector<std::string>{kCollection});
  ASSERT_EQ(laptop->library->collections.get().size(), 1u);
  EXPECT_EQ(laptop->library->collections.get()[0].name, "Books");
  EXPECT_EQ(title(*laptop, "k1"), "Dune");

  // Back the other way, through the plan a local change makes.
  laptop->write_card("k2", "Emma");
  laptop->cloud->note_change();
  EXPECT_TRUE(laptop->cloud->has_pending_changes());
  scheduler->advance(Milliseconds(5'000));
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  EXPECT_EQ(title(*desk, "k2"), "Emma");

  // One field edited on both: the later edit wins on both devices, whichever passes first.
  scheduler->advance(Milliseconds(1'000));
  desk->write_card("k1", "Dune Messiah", scheduler->now_text());
  scheduler->advance(Milliseconds(1'000));
  laptop->write_card("k1", "Children of Dune", scheduler->now_text());
  for (Device* each : {laptop.get(), desk.get(), laptop.get()}) {
    each->cloud->passes().sync_now(false);
    scheduler->run_until_idle();
  }
  EXPECT_EQ(title(*desk, "k1"), "Children of Dune");
  EXPECT_EQ(title(*laptop, "k1"), "Children of Dune");
}

TEST_F(CloudPassesTest, OfTwoRenamesTheLaterWinsWhateverTheDevicesClocksSay) {
  // The virtual time starts at the service's, and both go on together.
  scheduler = std::make_shared<ManualScheduler>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
  const auto minutes_pass = [&](std::int64_t minutes) {
    scheduler->advance(Milliseconds(minutes * 60'000));
    ASSERT_TRUE(service.advance(minutes * 60));
  };
  const auto desk_clock = std::make_shared<testing::SetClock>(scheduler),
             laptop_clock = std::make_shared<testing::SetClock>(scheduler);
  auto desk = device("desk", desk_clock), laptop = device("laptop", laptop_clock);
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune", scheduler->now_text());
  pass_each({desk.get(), laptop.get()});
  const auto name_on = [&](Device& device) {
    const auto& listed = device.library->collections.get();
    return listed.size() == 1 ? listed[0].name : std::string("(") + std::to_string(listed.size()) + ")";
  };

  constexpr std::int64_t hour = 3'600'000, day = 24 * hour, year = 365 * day;
  int round = 0;
  for (const std::int64_t wrong_by : {hour, day, year, -hour, -day, -year, std::int64_t{90'000}}) {
    for (const bool wrong_first : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "laptop's clock off by " << wrong_by << " ms, renamed "
                                        << (wrong_first ? "first" : "second"));
      laptop_clock->wrong_by = wrong_by;
      // The passes before the renames hear the service's clock.
      pass_each({laptop.get(), desk.get()});
      Device& first = wrong_first ? *laptop : *desk;
      Device& second = wrong_first ? *desk : *laptop;
      const std::string earlier = "Earlier " + std::to_string(round),
                        later = "Later " + std::to_string(round);
      ++round;
      ASSERT_TRUE(first.library->list().rename(kCollection, earlier));
      minutes_pass(5);
      ASSERT_TRUE(second.library->list().rename(kCollection, later));
      pass_each({&first, &second, &first});
      EXPECT_EQ(name_on(*desk), later);
      EXPECT_EQ(name_on(*laptop), later);
    }
  }

  // The laptop's clock put right while the program runs, an hour back: its next rename, before any pass,
  // still comes after the desk's of a minute before.
  laptop_clock->wrong_by = hour;
  pass_each({laptop.get(), desk.get()});
  laptop_clock->wrong_by = 0;
  ASSERT_TRUE(desk->library->list().rename(kCollection, "Desk's"));
  minutes_pass(5);
  ASSERT_TRUE(laptop->library->list().rename(kCollection, "Laptop's"));
  pass_each({desk.get(), laptop.get(), desk.get()});
  EXPECT_EQ(name_on(*desk), "Laptop's");
  EXPECT_EQ(name_on(*laptop), "Laptop's");
}

TEST_F(CloudPassesTest, ACollectionWithoutImagesIsSnapshottedWhenTheServiceAsksForIt) {
  auto desk = device("desk");
  connect(*desk, true);
  desk->write_card("k1", "Dune");
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;

  // A week on, the service asks for a snapshot of the collection's journal; no card cites an image, so the
  // snapshot's one list of images goes empty.
  ASSERT_TRUE(service.advance(8 * 86'400));
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  ASSERT_TRUE(desk->cloud->reports().last_report());
  EXPECT_TRUE(desk->cloud->reports().last_report()->failed.empty())
      << desk->cloud->reports().last_report()->failed.begin()->second.detail();
  const std::optional<std::string> token = core_services::Keychain::read(
      AccountSession::keychain_service, "session." + desk->library->device_id());
  ASSERT_TRUE(token);
  const auto snapshot = service.send("GET", "journals/" + kCollection + "/snapshot", "",
                                     {{"Authorization", "Bearer " + *token}});
  EXPECT_EQ(snapshot.status, 200) << "the service holds the committed snapshot";
  EXPECT_NE(snapshot.body.find(R"("seq":1)"), std::string::npos) << snapshot.body;
}

// The service's certificates made 100 days ago: its server's ended 10 days since.
class CloudPassesOnAgedCertificatesTest : public CloudPassesTest {
 protected:
  CloudPassesOnAgedCertificatesTest() : CloudPassesTest(std::chrono::days(100)) {}
};

TEST_F(CloudPassesOnAgedCertificatesTest, DevicesSyncOnceTheServiceRenewedItsEndedCertificateAtItsStart) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  pass_each({desk.get(), laptop.get()});
  EXPECT_EQ(title(*laptop, "k1"), "Dune");
}

// A window of the device showing the family of the collection its cards went to.
std::shared_ptr<AppModel> window_on_family(Device& device, ManualScheduler& scheduler) {
  auto window =
      AppModel::make(std::make_shared<LibraryLink>(
                         device.library, std::make_shared<core_services::AppSettings>(device.defaults)),
                     scheduler.scheduling());
  window->set_sidebar_selection(SidebarItem{SidebarKind::Collection, kCollection});
  scheduler.run_until_idle();
  window->set_sidebar_selection(SidebarItem{SidebarKind::Family, "F"});
  scheduler.run_until_idle();
  return window;
}

TEST_F(CloudPassesTest, ALayoutBuiltOnOneDeviceReachesTheOtherAfterBothPasses) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  CardLayout built;
  {
    auto window = window_on_family(*desk, *scheduler);
    Builder& builder = window->part<Builder>();
    builder.start_building(std::nullopt);
    ASSERT_TRUE(builder.building());
    builder.edits().resize_item(0, 0, 6, 2);
    builder.fields().new_field(FieldType::Number, 6, 0);
    builder.fields().set_fields_label({"t"}, "Name");
    ASSERT_TRUE(builder.edits().add_tab());
    builder.reset_building();
    scheduler->run_until_idle();
    ASSERT_TRUE(window->collection().layout());
    built = *window->collection().layout();
  }
  ASSERT_EQ(built.tabs.size(), 2U);

  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->cloud->passes().state().status, SyncPasses::Status::idle)
      << laptop->cloud->passes().state().failure;

  auto window = window_on_family(*laptop, *scheduler);
  ASSERT_TRUE(window->collection().layout());
  EXPECT_EQ(*window->collection().layout(), built);
  const auto& fields = window->collection().fields();
  ASSERT_EQ(fields.size(), 2U);
  EXPECT_EQ(fields[0].label, "Name");
  EXPECT_EQ(fields[1].type_name, "number");
  EXPECT_EQ(window->part<Builder>().build_layout(), built);
}

// The window known to the library as the application's windows are: the library reaches it after a pass.
std::shared_ptr<WindowLink> linked(Device& device, const std::shared_ptr<AppModel>& window) {
  auto link = std::make_shared<WindowLink>(window);
  device.library->windows().register_window(link);
  return link;
}

// The card put in the trash and the trash emptied, through a window of the device.
void erase_through_window(Device& device, ManualScheduler& scheduler, const std::string& card) {
  auto erasing = window_on_family(device, scheduler);
  card_changes::trash(*erasing, {card});
  scheduler.run_until_idle();
  list_members::empty_trash(*erasing);
  scheduler.run_until_idle();
  ASSERT_TRUE(erasing->collection().store()->trashed_cards().empty());
}

std::vector<std::string> shown_ids(const AppModel& window) {
  std::vector<std::string> ids;
  for (const auto& row : window.rows().shown()) ids.push_back(row.id);
  return ids;
}

TEST_F(CloudPassesTest, EditionsFollowTheirCardsThroughAPassErasedOnesEndAndChangedOnesTakeTheChange) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  desk->write_card("k2", "Emma");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));

  // The laptop edits the card in its pane, and in a floating card.
  auto shown = window_on_family(*laptop, *scheduler);
  const auto link = linked(*laptop, shown);
  shown->set_selected_cards({"k1"});
  shown->chosen().start_editing("t");
  ASSERT_TRUE(shown->chosen().edition());
  FloatingCard& floating = shown->part<CardCommands>().make_floating_card();
  floating.show("k1");
  floating.toggle_editing();
  ASSERT_TRUE(floating.editing_card());
  const Field title_field = shown->collection().fields().at(0);

  // The desk puts it in the trash and empties the trash, through its own window.
  ASSERT_NO_FATAL_FAILURE(erase_through_window(*desk, *scheduler, "k1"));
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get()}));
  // An open edition holds the passes that are not asked for.
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}, true));
  const auto base = bridge::CollectionBase::open(laptop->library->collection_path(kCollection), false);
  ASSERT_FALSE(base->line("cards", "k1"));

  EXPECT_EQ(shown_ids(*shown), std::vector<std::string>{"k2"});
  EXPECT_TRUE(shown->chosen().selected().empty());
  EXPECT_FALSE(shown->chosen().editing());
  EXPECT_EQ(shown->chosen().edition(), std::nullopt);
  EXPECT_FALSE(shown->part<CardCommands>().can_toggle_editing());
  EXPECT_FALSE(floating.editing_card());
  EXPECT_EQ(floating.title(), "");

  // What the pane would write has no card to go to.
  card_changes::set_value(*shown, JSONValue("Dune Messiah"), title_field, std::nullopt);
  shown->part<CardCommands>().edit_command();
  scheduler->run_until_idle();
  EXPECT_FALSE(base->line("values", "k1.t"));
  EXPECT_FALSE(base->holdsUnsent());

  // A card retitled on the desk while the laptop edits it: the edition takes the new title, and Cancel
  // leaves it as the desk wrote it.
  shown->set_selected_cards({"k2"});
  shown->chosen().start_editing("t");
  scheduler->advance(Milliseconds(1'000));
  desk->write_card("k2", "Emma Woodhouse", scheduler->now_text());
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get()}));
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}, true));
  ASSERT_EQ(title(*laptop, "k2"), "Emma Woodhouse");
  WindowCardSource pane(*shown);
  EXPECT_FALSE(edition_changed(pane));
  cancel_edition(pane);
  scheduler->run_until_idle();
  EXPECT_FALSE(shown->chosen().editing());
  EXPECT_EQ(title(*laptop, "k2"), "Emma Woodhouse");
  EXPECT_FALSE(base->holdsUnsent());
}

// Text typed into a field of the card, committed as its field editor commits it when the edition ends: one
// undoable write, then the draft forgotten.
void type_into(AppModel& window, const std::string& card, const Field& field, const std::string& text) {
  typed_text::keep(text, field, card, window);
  typed_text::Fields::shared().enrol("editor." + card, card, true, [&window, card, field, text] {
    typed_text::Fields::shared().forget("editor." + card);
    std::optional<typed_text::Refusal> refusal;
    typed_text::commit(text, field, card, window, refusal);
    typed_text::forget(field, card, window);
  });
}

// A card erased on another device while it is edited here: its edition ends when the window finds it gone, at
// Done or at the pass that brings the erasure, with one word of it in the interface's language, and what was
// typed into it is queued nowhere.
TEST_F(CloudPassesTest, AnEditionWhoseCardWasErasedElsewhereEndsWithOneWordAndQueuesNothing) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  desk->write_card("k2", "Emma");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  phrases::use_locale({"fr", " ", "-"});
  const std::string erased_word =
      "Cette fiche a été effacée sur un autre appareil : ce qui y a été modifié depuis n'est pas gardé.";

  auto shown = window_on_family(*laptop, *scheduler);
  const Field title_field = shown->collection().fields().at(0);
  int said = 0;
  const auto counting = shown->writing().observe([&](WritingChanges changed) {
    if (changed.has(WritingChange::Status) && shown->writing().status() == erased_word) ++said;
  });
  const auto base = bridge::CollectionBase::open(laptop->library->collection_path(kCollection), false);
  const auto nothing_kept = [&](const std::string& card) {
    EXPECT_FALSE(shown->writing().save_trouble()) << *shown->writing().save_trouble();
    EXPECT_TRUE(shown->writing().unsaved().empty());
    EXPECT_FALSE(base->line("values", card + ".t"));
    EXPECT_FALSE(shown->chosen().editing());
    EXPECT_TRUE(shown->chosen().selected().empty());
  };

  // The pass that brings the erasure ends the edition and says so; the field editor going with the edition
  // commits what was typed, which has no card to go to and is said no more.
  const auto link = linked(*laptop, shown);
  shown->set_selected_cards({"k1"});
  shown->chosen().start_editing("t");
  type_into(*shown, "k1", title_field, "Dune Messiah");
  ASSERT_NO_FATAL_FAILURE(erase_through_window(*desk, *scheduler, "k1"));
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get()}));
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}, true));
  ASSERT_FALSE(base->line("cards", "k1"));
  EXPECT_FALSE(shown->chosen().editing());
  EXPECT_EQ(shown->writing().status(), erased_word);
  typed_text::Fields::shared().commit("k1");
  scheduler->run_until_idle();
  EXPECT_EQ(shown->writing().status(), erased_word);
  EXPECT_EQ(said, 1);
  nothing_kept("k1");
  EXPECT_FALSE(base->holdsUnsent());

  // Done on a card whose erasure has landed in the base before the window read it again: the write that Done
  // commits meets the erasure, and the window then lets go of the card.
  shown->set_selected_cards({"k2"});
  shown->writing().set_status("");
  shown->chosen().start_editing("t");
  type_into(*shown, "k2", title_field, "Emma Woodhouse");
  base->putLines(base->erasureOfCards({"k2"}, scheduler->now_text(), desk->library->device_id()));
  WindowCardSource pane(*shown);
  pane.toggle_editing();
  typed_text::Fields::shared().commit("k2");
  scheduler->run_until_idle();
  EXPECT_EQ(shown->writing().status(), erased_word);
  EXPECT_EQ(said, 2);
  nothing_kept("k2");
  phrases::use_locale({});
}

TEST_F(CloudPassesTest, LinesMergedByAPassThatThenFailedAreShownAndFoundInTheOpenTable) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  desk->write_card("l1", "Later", "2025-01-01T00:00:00.000Z", kLaterCollection);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto shown = window_on_family(*laptop, *scheduler);
  const auto link = linked(*laptop, shown);
  ASSERT_EQ(shown_ids(*shown), std::vector<std::string>{"k1"});

  scheduler->advance(Milliseconds(1'000));
  desk->write_card("k2", "Emma", scheduler->now_text());
  desk->write_card("l2", "Later still", scheduler->now_text(), kLaterCollection);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get()}));
  // The laptop's pass merges the first collection, then its connection is cut on the second.
  ASSERT_TRUE(service.cut_next(1, "journals/" + kLaterCollection));
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->cloud->passes().state().status, SyncPasses::Status::failed);
  ASSERT_EQ(title(*laptop, "k2"), "Emma");

  EXPECT_EQ(shown_ids(*shown), (std::vector<std::string>{"k1", "k2"}));
  shown->showing().set_search("emma");
  scheduler->advance(Milliseconds(250));
  EXPECT_EQ(shown_ids(*shown), std::vector<std::string>{"k2"});
}

// The transport of a pass whose process is killed right after the service took its first journal write,
// before the pass could note that it was sent.
class KilledAfterFirstWrite final : public boundary::WebTransport {
 public:
  explicit KilledAfterFirstWrite(std::shared_ptr<boundary::WebTransport> inner) : inner_(std::move(inner)) {}
  std::expected<boundary::WebResponse, boundary::WebUnreachable> send(
      const boundary::WebRequest& request) override {
    auto answer = inner_->send(request);
    if (request.method != "GET" && request.url.find("/journals/") != std::string::npos) ::_exit(0);
    return answer;
  }

 private:
  std::shared_ptr<boundary::WebTransport> inner_;
};

TEST_F(CloudPassesTest, APassKilledMidWayResumesWithNothingLostNorSentTwice) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  const std::optional<std::string> token = core_services::Keychain::read(
      AccountSession::keychain_service, "session." + desk->library->device_id());
  ASSERT_TRUE(token);

  // The pass runs in a process of its own, killed mid-way.
  core_services::core_sync::PassRequest request;
  request.api = service.base_url();
  request.token = token;
  request.meta_path = (desk->folder / "meta.sqlite").string();
  request.base = [&](const std::string& id) { return desk->library->collection_path(id); };
  request.images = [&](const std::string& id) { return desk->library->images_path(id); };
  request.device_id = desk->library->device_id();
  request.account = desk->cloud->session().app_account_token().value_or("");
  request.now = scheduler->now_text();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A transport of its own: the process's shared one holds connections the parent goes on using.
    const auto inner = std::make_shared<core_services::AuthorityTransport>(
        service.authority(), core_services::CurlWebTransport::kLargestImage);
    (void)core_services::core_sync::pass(request, std::make_shared<KilledAfterFirstWrite>(inner));
    ::_exit(1);  // the pass never got as far as its first write
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The next launch's pass finishes the work; the other device then has each line once, as written.
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  EXPECT_FALSE(desk->cloud->has_pending_changes());
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(laptop->cloud->passes().state().status, SyncPasses::Status::idle)
      << laptop->cloud->passes().state().failure;
  EXPECT_EQ(title(*laptop, "k1"), "Dune");
  const auto lines = [](Device& device) {
    return bridge::CollectionBase::open(device.library->collection_path(kCollection), false)
        ->line("cards", "k1");
  };
  EXPECT_EQ(lines(*laptop), lines(*desk));
}

TEST_F(CloudPassesTest, TooManyDeletionsAreHeldAskedAboutThenPutBackOrLetGo) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  desk->write_card("k1", "Dune");
  const auto base = bridge::CollectionBase::open(desk->library->collection_path(kCollection), false);
  const std::string by = desk->library->device_id();
  std::string lists, tombstones;
  for (int i = 0; i < 100; ++i) {
    lists += (i ? "," : "") + (R"("l)" + std::to_string(i) + R"(":{"name":"x","updatedAt":")" +
                               scheduler->now_text() + R"(","updatedBy":")" + by + R"("})");
    if (i < 60)
      tombstones += (i ? "," : "") + (R"("lists/l)" + std::to_string(i) + R"(":{"deletedAt":")" +
                                      scheduler->now_text() + R"(","deletedBy":")" + by + R"("})");
  }
  base->write(R"({"lists":{)" + lists + "}}", scheduler->now_text(), by);
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();

  std::vector<HeldDeletions::Question> asked;
  std::function<void(bool)> answer;
  desk->cloud->held().set_asker([&](const HeldDeletions::Question& question, std::function<void(bool)> then) {
    asked.push_back(question);
    answer = std::move(then);
  });
  const auto delete_sixty = [&] {
    scheduler->advance(Milliseconds(1'000));
    base->write(R"({"tombstones":{)" + tombstones + "}}", scheduler->now_text(), by);
    desk->cloud->passes().sync_now(false);
    scheduler->run_until_idle();
  };
  delete_sixty();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].journal, kCollection);
  EXPECT_EQ(asked[0].message, "Delete everywhere what was deleted in “Books”?");
  EXPECT_NE(asked[0].explanation.find("lists: 60"), std::string::npos) << asked[0].explanation;

  // Put back into a base another connection holds for longer than an impatient writer waits: the put-back
  // waits for it; the lines are here again, and the pass that follows holds nothing.
  {
    auto hold = std::make_shared<testing::WriteHold>(desk->library->collection_path(kCollection));
    std::thread releasing([hold] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2'500));
      hold->release();
    });
    answer(false);
    scheduler->run_until_idle();
    releasing.join();
  }
  EXPECT_EQ(desk->cloud->held().not_put_back(), (std::map<std::string, std::string>{}));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(base->line("lists", "l0"));
  EXPECT_TRUE(desk->cloud->held().let_go().empty());

  // Let go: the next pass sends them, and the other device loses them too.
  delete_sixty();
  ASSERT_EQ(asked.size(), 2u);
  answer(true);
  EXPECT_EQ(desk->cloud->held().let_go(), std::set<std::string>{kCollection});
  scheduler->run_until_idle();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(desk->cloud->held().let_go().empty());
  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  const auto other = bridge::CollectionBase::open(laptop->library->collection_path(kCollection), false);
  EXPECT_FALSE(other->line("lists", "l0"));
  EXPECT_TRUE(other->line("lists", "l99"));
}

TEST_F(CloudPassesTest, ALargeImageIsFetchedOnDemandOnceAtATime) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  const std::optional<std::string> name = covered_card(*desk);
  ASSERT_TRUE(name);
  for (Device* each : {desk.get(), laptop.get()}) {
    each->cloud->passes().sync_now(false);
    scheduler->run_until_idle();
    ASSERT_EQ(each->cloud->passes().state().status, SyncPasses::Status::idle)
        << each->cloud->passes().state().failure;
  }

  // Two asks before the first ends make one fetch; the image is then in the laptop's folder.
  laptop->cloud->start_fetching_large(*name, kCollection);
  laptop->cloud->start_fetching_large(*name, kCollection);
  EXPECT_EQ(laptop->cloud->images().fetching(), std::set<std::string>{*name});
  EXPECT_EQ(scheduler->background_count(), 1u);
  scheduler->run_until_idle();
  EXPECT_TRUE(laptop->cloud->images().fetching().empty());
  std::optional<std::optional<std::string>> path;
  laptop->cloud->large_image(*name, kCollection, [&](std::optional<std::string> at) { path = at; });
  scheduler->run_until_idle();
  ASSERT_TRUE(path && *path);
  EXPECT_TRUE(fs::exists(**path));

  // An image the account does not have, and no session at all, give nothing.
  const std::string unknown(64, 'a');
  path.reset();
  laptop->cloud->large_image(unknown, kCollection, [&](std::optional<std::string> at) { path = at; });
  scheduler->run_until_idle();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::nullopt);
  std::optional<std::optional<bridge::BroughtBack>> brought;
  laptop->cloud->bring_back(unknown, kCollection,
                            [&](std::optional<bridge::BroughtBack> what) { brought = what; });
  scheduler->run_until_idle();
  ASSERT_TRUE(brought);
  EXPECT_EQ(*brought, bridge::BroughtBack::nowhere);
  bool fetched_all = false;
  laptop->cloud->fetch_all_large(kCollection, {}, {}, [&] { fetched_all = true; });
  scheduler->run_until_idle();
  EXPECT_TRUE(fetched_all);
  laptop->cloud->sign_out();
  laptop->cloud->start_fetching_large(*name, kCollection);
  EXPECT_TRUE(laptop->cloud->images().fetching().empty());
}

TEST_F(CloudPassesTest, LargeSizesTheAccountHoldsLeaveAFullCacheAfterAPassAndComeBackBeforeAnExport) {
  auto desk = device("desk");
  connect(*desk, true);
  const std::optional<std::string> name = covered_card(*desk);
  ASSERT_TRUE(name);
  const core_services::ImageFolder folder(desk->library->images_path(kCollection));
  // Sent, then kept: the cache is far under its limit.
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  EXPECT_TRUE(folder.has(*name, core_services::ImageFolder::Size::large));

  // A limit of nothing: after the next pass the large size leaves, its thumbnail stays.
  desk->defaults->set_text("largeImagesKeptBytes", "0");
  EXPECT_EQ(desk->cloud->images().kept(), 0);
  desk->cloud->passes().sync_now(true);
  scheduler->run_until_idle();
  EXPECT_FALSE(folder.has(*name, core_services::ImageFolder::Size::large));
  EXPECT_TRUE(folder.has(*name, core_services::ImageFolder::Size::thumbnail));

  // Fetched back whole before an export, its progress told as (here, cited).
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  std::mutex lock;
  bool fetched = false;
  desk->cloud->fetch_all_large(
      kCollection,
      [&](std::int64_t here, std::int64_t cited) {
        const std::lock_guard held(lock);
        told.emplace_back(here, cited);
      },
      [] { return false; }, [&] { fetched = true; });
  scheduler->run_until_idle();
  EXPECT_TRUE(fetched);
  EXPECT_TRUE(folder.has(*name, core_services::ImageFolder::Size::large));
  ASSERT_FALSE(told.empty());
  using Counts = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(told.front(), Counts(0, 1));
  EXPECT_EQ(told.back(), Counts(1, 1));

  // A limit that is no whole number counts as the default.
  for (const char* odd : {"-1", "lots", "", "99999999999999999999"}) {
    desk->defaults->set_text("largeImagesKeptBytes", odd);
    EXPECT_EQ(desk->cloud->images().kept(), LargeImages::large_images_kept_bytes) << odd;
  }
}

TEST(HeldDeletionsText, CountsLargestFirstWithTheTablesPhrases) {
  phrases::use_locale({});
  EXPECT_EQ(HeldDeletions::summary({{"cards", 3}, {"values", 12}}), "values: 12 and cards: 3");
  EXPECT_EQ(HeldDeletions::summary({{"cards", 3}, {"values", 12}, {"oddities", 1}}),
            "values: 12, cards: 3 and lines: 1");
  auto scheduler = std::make_shared<ManualScheduler>();
  const CloudSync cloud(
      CloudSync::Setup{"d", scheduler->scheduling(), std::make_shared<MemoryPreferences>(), ""});
  const HeldDeletions::Question meta =
      cloud.held().question({{"collections", 2}}, bridge::metaJournal(), std::string("Could not."));
  EXPECT_EQ(meta.message, "Delete everywhere what was deleted in the list of collections?");
  EXPECT_TRUE(meta.explanation.starts_with("Could not.\n\n")) << meta.explanation;
}

TEST_F(CloudPassesTest, APreviewListsTheAccountsCollectionsAndLeavesNoBaseBehind) {
  auto desk = device("desk"), laptop = device("laptop");
  using Listing = std::expected<AccountListing, CloudError>;
  std::optional<Listing> listing;
  laptop->cloud->session().preview_account([&](Listing answer) { listing = std::move(answer); });
  scheduler->run_until_idle();
  ASSERT_TRUE(listing && !*listing);
  EXPECT_EQ(listing->error(), CloudError::of("unauthenticated", 401));

  connect(*desk, true);
  desk->write_card("k1", "Dune");
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  // The newly connected device waits for its review: the preview reads, and nothing is exchanged.
  laptop->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
  scheduler->run_until_idle();
  ASSERT_TRUE(laptop->cloud->session().awaiting_review());
  listing.reset();
  laptop->cloud->session().preview_account([&](Listing answer) { listing = std::move(answer); });
  scheduler->run_until_idle();
  ASSERT_TRUE(listing && *listing) << listing->error().detail();
  ASSERT_EQ((*listing)->collections.size(), 1u);
  EXPECT_EQ((*listing)->collections[0].id, kCollection);
  EXPECT_EQ((*listing)->collections[0].name, "Books");
  EXPECT_TRUE(fs::is_empty(laptop->folder / "importing"));
  EXPECT_TRUE(laptop->library->collections.get().empty());
}

TEST_F(CloudPassesTest, ChangesArePlannedQuietlyButNeverLaterThanTheBound) {
  auto desk = device("desk");
  connect(*desk, true);
  const std::int64_t before = desk->cloud->passes().passes_run();
  // A change every 3 seconds: each plans the pass 5 seconds later, but no later than 30 after the first.
  for (int second = 0; second < 27; second += 3) {
    desk->cloud->note_change();
    scheduler->advance(Milliseconds(3'000));
    ASSERT_EQ(desk->cloud->passes().passes_run(), before) << second;
  }
  desk->cloud->note_change();  // at 27 seconds: planned for 30, the bound, not 32
  scheduler->advance(Milliseconds(2'999));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);

  // Three requests during a pass give one more pass after it.
  scheduler->run_until_idle();
  desk->cloud->passes().sync_now(false);
  ASSERT_TRUE(desk->cloud->passes().running());
  desk->cloud->passes().sync_now(false);
  desk->cloud->passes().sync_now(false);
  desk->cloud->passes().sync_now(true);
  scheduler->run_until_idle();
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 3);
  EXPECT_FALSE(desk->cloud->passes().running());
}

TEST_F(CloudPassesTest, ProgressFollowsTheCoresEventsAndShowsLateOnAFilledLibrary) {
  auto desk = device("desk");
  desk->cloud->handle_event({PassEvent::Planned{{}}});
  ASSERT_TRUE(desk->cloud->progress().current());
  EXPECT_TRUE(desk->cloud->progress().current()->items.empty());
  EXPECT_FALSE(desk->cloud->progress().shows());
  EXPECT_EQ(scheduler->delayed_count(), 0u);

  // An empty library shows its first collections coming at once, under their ids until they are named.
  desk->cloud->handle_event({PassEvent::Planned{{kCollection}}});
  EXPECT_TRUE(desk->cloud->progress().shows());
  desk->cloud->handle_event({PassEvent::Step{kCollection, {PassStage::ReceivingCards{5, 1, 2}}}});
  const SyncProgress::Item& item = desk->cloud->progress().current()->items.at(0);
  EXPECT_EQ(item.name, kCollection);
  EXPECT_EQ(item.cards, 5);
  EXPECT_TRUE(desk->cloud->progress().current()->receiving);
  desk->cloud->handle_event({PassEvent::Step{kCollection, {PassStage::Sending{1, 2}}}});
  EXPECT_FALSE(desk->cloud->progress().current()->receiving);
  desk->cloud->handle_event({PassEvent::Finished{kCollection}});
  EXPECT_TRUE(desk->cloud->progress().current()->items.at(0).finished);

  // With collections, a second later.
  desk->write_card("k1", "Dune");
  desk->library->list().refresh();
  scheduler->run_until_idle();
  desk->cloud->handle_event({PassEvent::Planned{{kCollection}}});
  EXPECT_EQ(desk->cloud->progress().current()->items.at(0).name, "Books");
  EXPECT_FALSE(desk->cloud->progress().shows());
  scheduler->advance(Milliseconds(999));
  EXPECT_FALSE(desk->cloud->progress().shows());
  scheduler->advance(Milliseconds(1));
  EXPECT_TRUE(desk->cloud->progress().shows());
}

TEST_F(CloudPassesTest, AnOpenEditHoldsPassesWhileTheApplicationIsActive) {
  auto desk = device("desk");
  connect(*desk, true);
  const std::int64_t before = desk->cloud->passes().passes_run();
  const int editor = 0;
  desk->cloud->note_editing(true, &editor);
  desk->cloud->passes().sync_now(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before);
  // Closing the edit plans the pass 5 seconds later.
  scheduler->advance(Milliseconds(10'000));
  desk->cloud->note_editing(false, &editor);
  scheduler->advance(Milliseconds(4'999));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);

  // Held again: a forced request never waits.
  scheduler->run_until_idle();
  desk->cloud->note_editing(true, &editor);
  desk->cloud->passes().sync_now(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);
  desk->cloud->passes().sync_now(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 2);
  scheduler->run_until_idle();

  // An edit opened 120 seconds ago with nothing noted since holds nothing back.
  scheduler->advance(Milliseconds(119'999));
  desk->cloud->passes().sync_now(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 2);
  scheduler->advance(Milliseconds(1));
  desk->cloud->passes().sync_now(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 3);
  scheduler->run_until_idle();
}

TEST_F(CloudPassesTest, TriggersOfAMonitoredSession) {
  auto desk = device("desk");
  connect(*desk, true);
  desk->cloud->passes().start_monitoring();
  const std::int64_t before = desk->cloud->passes().passes_run();
  // Coming to the front before any attempt starts nothing; the network coming back does.
  desk->cloud->passes().application_active(false);
  desk->cloud->passes().application_active(true);
  desk->cloud->passes().network_usable(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before);
  desk->cloud->passes().network_usable(false);
  desk->cloud->passes().network_usable(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);
  scheduler->run_until_idle();

  // Active 59 seconds after the last attempt: nothing; 60: a pass.
  scheduler->advance(Milliseconds(59'000));
  desk->cloud->passes().application_active(false);
  desk->cloud->passes().application_active(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);
  scheduler->advance(Milliseconds(1'000));
  desk->cloud->passes().application_active(false);
  desk->cloud->passes().application_active(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 2);
  scheduler->run_until_idle();

  // The front timer acts only while active; the heartbeat whatever the state.
  desk->cloud->passes().application_active(false);
  scheduler->advance(Milliseconds(839'999));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 2);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 3);
  desk->cloud->passes().did_wake();
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 4);
  scheduler->run_until_idle();

  // A pass held by an open edit starts when the application goes to the background.
  desk->cloud->passes().application_active(true);
  const int editor = 0;
  desk->cloud->note_editing(true, &editor);
  desk->cloud->passes().sync_now(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 4);
  desk->cloud->passes().application_active(false);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 5);
  scheduler->run_until_idle();

  // Sign-out stops the timers.
  desk->cloud->sign_out();
  EXPECT_FALSE(desk->cloud->passes().monitoring());
  scheduler->advance(Milliseconds(2'000'000));
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 5);
}

TEST_F(CloudPassesTest, ADeviceAYearAheadStillPassesOnActivationOnceTheServiceSetItsClockBack) {
  scheduler = std::make_shared<ManualScheduler>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
  const auto ahead = std::make_shared<testing::SetClock>(scheduler);
  ahead->wrong_by = 365LL * 86'400'000;
  auto desk = device("desk", ahead);
  connect(*desk, true);
  desk->cloud->passes().start_monitoring();
  const std::int64_t before = desk->cloud->passes().passes_run();
  // The first attempt is marked by the device's clock; its pass hears the service's, a year earlier.
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().passes_run(), before + 1);
  ASSERT_LT(desk->clock->now(), ahead->now() - 300LL * 86'400'000);

  scheduler->advance(Milliseconds(60'000));
  desk->cloud->passes().application_active(false);
  desk->cloud->passes().application_active(true);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 2);
}

TEST_F(CloudPassesTest, TheQuitWaitsForALastPushOnlyWithChangesAndANetwork) {
  auto desk = device("desk");
  connect(*desk, true);
  bool done = false;
  desk->cloud->push_before_quit(Milliseconds(5'000), [&] { done = true; });
  scheduler->run_until_idle();
  EXPECT_TRUE(done);  // nothing pending

  desk->write_card("k1", "Dune");
  desk->cloud->note_change();
  const std::int64_t before = desk->cloud->passes().passes_run();
  done = false;
  desk->cloud->push_before_quit(Milliseconds(5'000), [&] { done = true; });
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);
  EXPECT_FALSE(done);
  scheduler->run_until_idle();
  scheduler->advance(Milliseconds(100));
  EXPECT_TRUE(done);

  desk->cloud->note_change();
  desk->cloud->passes().network_usable(false);
  done = false;
  desk->cloud->push_before_quit(Milliseconds(5'000), [&] { done = true; });
  scheduler->run_until_idle();
  EXPECT_TRUE(done);
  EXPECT_EQ(desk->cloud->passes().passes_run(), before + 1);
}

TEST_F(CloudPassesTest, FailedPassesWaitForRetryAfterThenTheTimingsDelays) {
  auto desk = device("desk");
  connect(*desk, true);
  desk->write_card("k1", "Dune");
  // A busy service with its Retry-After, then a connection cut in the middle of the pass's first answer.
  ASSERT_TRUE(service.fail_next(1, 503, 17));
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  EXPECT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::failed);
  EXPECT_EQ(desk->cloud->passes().failures(), 1);
  EXPECT_EQ(desk->cloud->passes().retry_at(), scheduler->now() + 17'000);
  ASSERT_TRUE(desk->cloud->passes().trouble());
  EXPECT_TRUE(std::holds_alternative<SyncTrouble::Waiting>(desk->cloud->passes().trouble()->value));
  const std::optional<std::string> since = desk->cloud->passes().trouble_since();
  EXPECT_TRUE(since);

  ASSERT_TRUE(service.cut_next(1, "journals/"));
  scheduler->advance(Milliseconds(17'000));
  EXPECT_EQ(desk->cloud->passes().failures(), 2);
  EXPECT_EQ(desk->cloud->passes().state().failure,
            AccountSession::server_error_text(CloudError::of("network", 0)));
  // The second failure without Retry-After waits the timing's second delay; the trouble keeps its start.
  EXPECT_EQ(desk->cloud->passes().retry_at(), scheduler->now() + 60'000);
  EXPECT_EQ(desk->cloud->passes().trouble_since(), since);

  scheduler->advance(Milliseconds(59'999));
  EXPECT_EQ(desk->cloud->passes().failures(), 2);
  scheduler->advance(Milliseconds(1));
  EXPECT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::idle)
      << desk->cloud->passes().state().failure;
  EXPECT_FALSE(desk->cloud->has_pending_changes());
  EXPECT_EQ(desk->cloud->passes().failures(), 0);
  EXPECT_EQ(desk->cloud->passes().trouble_since(), std::nullopt);
  EXPECT_EQ(desk->cloud->passes().trouble(), std::nullopt);
  EXPECT_EQ(desk->cloud->passes().retry_at(), std::nullopt);
}

// A Retry-After beyond a day, a service's mistake or a hostile one, waits a day: never a wait that overflows
// into a retry at once, again and again.
TEST_F(CloudPassesTest, ARetryAfterBeyondADayWaitsADay) {
  auto desk = device("desk");
  connect(*desk, true);
  desk->write_card("k1", "Dune");
  ASSERT_TRUE(service.fail_next(1, 503, 9'000'000'000'000'000'000));
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  EXPECT_EQ(desk->cloud->passes().failures(), 1);
  EXPECT_EQ(desk->cloud->passes().retry_at(), scheduler->now() + 86'400'000);
}

TEST_F(CloudPassesTest, BackAfterMonthsAwayTheEndedSessionIsSaidOnceAndNothingRetries) {
  auto desk = device("desk");
  connect(*desk, true);
  desk->cloud->passes().start_monitoring();
  pass_each({desk.get()});
  ASSERT_TRUE(service.advance(91 * 86'400));

  scheduler->advance(Milliseconds(15 * 60'000));
  EXPECT_FALSE(desk->cloud->session().has_session());
  EXPECT_EQ(desk->cloud->session().sign_out_cause(), AccountSession::SignOutCause::ended);
  EXPECT_EQ(desk->cloud->passes().state().status, SyncPasses::Status::failed);
  EXPECT_EQ(desk->cloud->passes().state().failure, "The session on this computer has ended: sign in again.");
  EXPECT_FALSE(desk->cloud->passes().monitoring());
  const std::int64_t passes = desk->cloud->passes().passes_run();
  scheduler->advance(Milliseconds(86'400'000));
  EXPECT_EQ(desk->cloud->passes().passes_run(), passes);
  EXPECT_EQ(scheduler->delayed_count(), 0u);
}

TEST_F(CloudPassesTest, ARemovedDeviceIsSignedOutWithItsCauseAndRetriesNothing) {
  auto desk = device("desk"), laptop = device("laptop");
  connect(*desk, true);
  connect(*laptop, false);
  bool removed = false;
  desk->cloud->session().remove_device(laptop->library->device_id(), [&] { removed = true; });
  scheduler->run_until_idle();
  ASSERT_TRUE(removed);

  laptop->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  EXPECT_FALSE(laptop->cloud->session().has_session());
  EXPECT_EQ(laptop->cloud->session().sign_out_cause(), AccountSession::SignOutCause::removed);
  EXPECT_EQ(laptop->defaults->text("cloudEmail." + laptop->library->device_id() + ".reason"), "removed");
  EXPECT_EQ(laptop->cloud->passes().state().status, SyncPasses::Status::failed);
  EXPECT_EQ(laptop->cloud->passes().retry_at(), std::nullopt);
  EXPECT_EQ(scheduler->delayed_count(), 0u);
}

}  // namespace
}  // namespace quillex::app

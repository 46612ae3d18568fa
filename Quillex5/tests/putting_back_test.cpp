// Writes that put an older state back (Undo and Redo, the several-cards Undo, an edition's Cancel, the
// builder's discard and its steps' Undo), with devices that sync through the local account service over HTTPS
// on virtual time: what another device changed since stays as it now is on every device, and the status says
// so; what the base still holds as this device wrote it goes back. Cancel and the discard also from their
// buttons in a collection window, offscreen, with three devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillex5/model/builder/builder.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/card/card_edition.hpp"
#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/testing/cloud_device.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/browsing/sidebar_frame.hpp"
#include "Quillex5/ui/builder/build_view.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/table/rows_table.hpp"
#include "Quillex5/ui/window/collection_window.hpp"
#include "QuillexCore/testing/account_service_peer.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using testing::CloudDevice;

const std::string kCollection = "6d2f1a3b-4c5d-4e6f-8a7b-9c0d1e2f3a4b";

class PuttingBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phrases::use_locale({});
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    ASSERT_TRUE(service.ready()) << service.failure();
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // A device signed in to the account (the first one makes it), its review answered.
  std::unique_ptr<CloudDevice> device(const std::string& name) {
    auto made = std::make_unique<CloudDevice>(root / name, service.base_url(),
                                              service.authority_file().string(), scheduler);
    std::optional<CloudError> failure;
    if (!signed_up) {
      made->cloud->access().sign_up("ann@example.org", "tangerine tree",
                                    [&](auto error) { failure = error; });
      signed_up = true;
    } else {
      made->cloud->access().sign_in("ann@example.org", "tangerine tree", std::nullopt);
    }
    scheduler->run_until_idle();
    EXPECT_FALSE(failure) << failure->detail();
    EXPECT_TRUE(made->cloud->session().has_session());
    made->cloud->session().set_awaiting_review(false);
    return made;
  }

  // The collection of two cards of one family with a title and a note, written on the device.
  void write_collection(CloudDevice& device) {
    const std::string by = device.library->device_id();
    const std::string at = scheduler->now_text();
    const std::string marks = R"("updatedAt":")" + at + R"(","updatedBy":")" + by + R"(")";
    bridge::CollectionBase::open((device.folder / "meta.sqlite").string(), false)
        ->write(R"({"collections":{")" + kCollection + R"(":{"name":"Books",)" + marks + "}}}", at, by);
    std::string lines = R"({"families":{"F":{"name":"Things","rank":1,)" + marks + R"(}},"fields":{)" +
                        R"("t":{"familyId":"F","label":"Title","type":"text","rank":1,)" + marks + "}," +
                        R"("n":{"familyId":"F","label":"Note","type":"text","rank":2,)" + marks + "}}," +
                        R"("cards":{"k1":{"familyId":"F",)" + marks + R"(},"k2":{"familyId":"F",)" + marks +
                        R"(}},"values":{)";
    bool first = true;
    for (const auto& [card, field, text] :
         {std::tuple{"k1", "t", "Dune"}, {"k1", "n", "Sand"}, {"k2", "t", "Emma"}, {"k2", "n", "Bath"}}) {
      lines += std::string(first ? "" : ",") + "\"" + card + "." + field + R"(":{"cardId":")" + card +
               R"(","fieldId":")" + field + R"(","value":")" + text + R"(",)" + marks + "}";
      first = false;
    }
    bridge::CollectionBase::open(device.library->collection_path(kCollection), false)
        ->write(lines + "}}", at, by);
  }

  // One pass of each device in turn, each to succeed; a forced one does not wait for an open edition.
  void pass_each(std::initializer_list<CloudDevice*> devices, bool forced = false) {
    for (CloudDevice* each : devices) {
      each->cloud->passes().sync_now(forced);
      scheduler->run_until_idle();
      ASSERT_EQ(each->cloud->passes().state().status, SyncPasses::Status::idle)
          << each->cloud->passes().state().failure;
    }
  }

  // A window of the device showing the family, its undo stack its own.
  std::shared_ptr<AppModel> window(CloudDevice& device) {
    auto made =
        AppModel::make(std::make_shared<LibraryLink>(
                           device.library, std::make_shared<core_services::AppSettings>(device.defaults)),
                       scheduler->scheduling());
    made->set_sidebar_selection(SidebarItem{SidebarKind::Collection, kCollection});
    scheduler->run_until_idle();
    made->set_sidebar_selection(SidebarItem{SidebarKind::Family, "F"});
    scheduler->run_until_idle();
    return made;
  }

  static const Field& field(const AppModel& window, const std::string& id) {
    return *std::ranges::find_if(window.collection().fields(), [&](const Field& f) { return f.id == id; });
  }

  // The value of the field on the card as the device's base holds it; empty for none.
  std::string value(CloudDevice& device, const std::string& card, const std::string& field) {
    const auto content = core_services::CollectionStore(device.library->collection_path(kCollection), false)
                             .content(card)
                             .values;
    const auto found = content.find(field);
    return found == content.end() || !found->second.as_string() ? std::string() : *found->second.as_string();
  }
  // The stored line of the field.
  std::string field_line(CloudDevice& device, const std::string& id) {
    return bridge::CollectionBase::open(device.library->collection_path(kCollection), false)
        ->line("fields", id)
        .value_or("");
  }
  bool holds_unsent(CloudDevice& device) {
    return bridge::CollectionBase::open(device.library->collection_path(kCollection), false)->holdsUnsent();
  }

  // Every device holds the same values of the two cards, and the same title field.
  void devices_agree(std::initializer_list<CloudDevice*> devices) {
    CloudDevice& first = **devices.begin();
    for (CloudDevice* each : devices)
      for (const char* card : {"k1", "k2"})
        for (const char* id : {"t", "n"})
          EXPECT_EQ(value(*each, card, id), value(first, card, id)) << card << "." << id;
  }

  const std::string kept = "What was changed on another device since is kept as it now is.";
  core_services::testing::SecretServicePeer keyring;
  core_services::testing::AccountServicePeer service{{"--device-limit", "5"}};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  fs::path root = fs::temp_directory_path() / ("quillex-putting-back-" + std::to_string(::getpid()));
  bool signed_up = false;
};

// Text typed into a field of the card and not yet left, committed as its field editor commits it when the
// edition ends.
void type_into(AppModel& window, const std::string& card, const Field& field, const std::string& text) {
  typed_text::keep(text, field, card, window);
  typed_text::Fields::shared().enrol("editor." + card, card, true, [&window, card, field, text] {
    typed_text::Fields::shared().forget("editor." + card);
    std::optional<typed_text::Refusal> refusal;
    typed_text::commit(text, field, card, window, refusal);
    typed_text::forget(field, card, window);
  });
}

TEST_F(PuttingBackTest, UndoAndRedoLeaveWhatAnotherDeviceChangedSince) {
  auto desk = device("desk"), laptop = device("laptop");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto on_desk = window(*desk), on_laptop = window(*laptop);
  const auto undo = on_desk->writing().undo_manager();

  // The desk retitles the card; the laptop, having received it, retitles it again.
  card_changes::set_value(*on_desk, JSONValue("Dune Messiah"), field(*on_desk, "t"), "k1");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  scheduler->advance(Milliseconds(1'000));
  card_changes::set_value(*on_laptop, JSONValue("Dune, the novel"), field(*on_laptop, "t"), "k1");
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get(), desk.get()}));
  ASSERT_EQ(value(*desk, "k1", "t"), "Dune, the novel");

  // Undo on the desk writes nothing and says why; it stays one step, whose Redo writes nothing either.
  scheduler->advance(Milliseconds(1'000));
  undo->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(value(*desk, "k1", "t"), "Dune, the novel");
  EXPECT_EQ(on_desk->writing().status(), kept);
  EXPECT_FALSE(holds_unsent(*desk));
  ASSERT_TRUE(undo->can_redo());
  undo->redo();
  scheduler->run_until_idle();
  EXPECT_EQ(value(*desk, "k1", "t"), "Dune, the novel");
  EXPECT_FALSE(holds_unsent(*desk));

  // A key still as the desk wrote it goes back, and the Redo brings it again.
  card_changes::set_value(*on_desk, JSONValue("Spice"), field(*on_desk, "n"), "k1");
  undo->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(value(*desk, "k1", "n"), "Sand");
  undo->redo();
  scheduler->run_until_idle();
  EXPECT_EQ(value(*desk, "k1", "n"), "Spice");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  EXPECT_EQ(value(*laptop, "k1", "t"), "Dune, the novel");
  devices_agree({desk.get(), laptop.get()});
}

TEST_F(PuttingBackTest, TheSeveralCardsUndoLeavesTheCardsAnotherDeviceChangedSince) {
  auto desk = device("desk"), laptop = device("laptop");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto on_desk = window(*desk), on_laptop = window(*laptop);

  on_desk->set_selected_cards({"k1", "k2"});
  on_desk->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  on_desk->chosen().change_multi_edit([](MultiEdit& edit) { edit.values["n"] = JSONValue("Attic"); });
  on_desk->part<CardCommands>().apply_multi_edit();
  scheduler->run_until_idle();
  ASSERT_EQ(value(*desk, "k2", "n"), "Attic");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  scheduler->advance(Milliseconds(1'000));
  card_changes::set_value(*on_laptop, JSONValue("Cellar"), field(*on_laptop, "n"), "k1");
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get(), desk.get()}));

  scheduler->advance(Milliseconds(1'000));
  on_desk->writing().undo_manager()->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(value(*desk, "k1", "n"), "Cellar");
  EXPECT_EQ(value(*desk, "k2", "n"), "Bath");
  EXPECT_EQ(on_desk->writing().status(), kept);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  devices_agree({desk.get(), laptop.get()});
}

// The edition's passes are held while it is open: Cancel runs them first, then puts back only the fields the
// base still holds as the edition wrote them.
TEST_F(PuttingBackTest, CancelTakesInWhatArrivedThenLeavesWhatAnotherDeviceChanged) {
  auto desk = device("desk"), laptop = device("laptop");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto on_desk = window(*desk), on_laptop = window(*laptop);

  on_desk->set_selected_cards({"k1"});
  on_desk->chosen().start_editing("t");
  card_changes::set_value(*on_desk, JSONValue("Spice"), field(*on_desk, "n"), "k1");
  type_into(*on_desk, "k1", field(*on_desk, "t"), "Dune Messiah");
  card_changes::set_value(*on_laptop, JSONValue("Dune, the novel"), field(*on_laptop, "t"), "k1");
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}));
  const std::int64_t passes = desk->cloud->passes().passes_run();
  desk->cloud->passes().sync_now(false);
  scheduler->run_until_idle();
  ASSERT_EQ(desk->cloud->passes().passes_run(), passes) << "the open edition holds the desk's passes";

  scheduler->advance(Milliseconds(1'000));
  WindowCardSource pane(*on_desk);
  cancel_edition(pane);
  scheduler->run_until_idle();
  EXPECT_FALSE(on_desk->chosen().editing());
  EXPECT_EQ(value(*desk, "k1", "t"), "Dune, the novel");
  EXPECT_EQ(value(*desk, "k1", "n"), "Sand");
  EXPECT_EQ(on_desk->writing().status(), kept);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  EXPECT_EQ(value(*laptop, "k1", "t"), "Dune, the novel");
  devices_agree({desk.get(), laptop.get()});
}

// A field relabelled in the builder, then made mandatory on another device: discarding, and undoing a
// builder step, put back the keys the builder wrote and leave the other device's.
TEST_F(PuttingBackTest, TheBuildersDiscardAndUndoPutBackOnlyTheKeysTheyWrote) {
  auto desk = device("desk"), laptop = device("laptop");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto on_desk = window(*desk), on_laptop = window(*laptop);
  Builder& builder = on_desk->part<Builder>();
  builder.start_building(std::nullopt);
  const auto mandatory = [&](CloudDevice& device, bool is) {
    Builder& there = (&device == desk.get() ? on_desk : on_laptop)->part<Builder>();
    if (!there.building()) there.start_building(std::nullopt);
    there.fields().set_fields_mandatory({"t"}, is);
    there.reset_building();
  };

  builder.fields().set_fields_label({"t"}, "Name");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  scheduler->advance(Milliseconds(1'000));
  mandatory(*laptop, true);
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get(), desk.get()}));
  ASSERT_NE(field_line(*desk, "t").find(R"("mandatory":true)"), std::string::npos) << field_line(*desk, "t");

  scheduler->advance(Milliseconds(1'000));
  builder.steps().cancel_changes();
  scheduler->run_until_idle();
  EXPECT_EQ(field(*on_desk, "t").label, "Title");
  EXPECT_TRUE(field(*on_desk, "t").mandatory);
  EXPECT_EQ(on_desk->writing().status(), kept);
  EXPECT_FALSE(builder.steps().has_changes());

  // Undoing the discard brings the label back, and the mandatory mark, which it did not write, stays too.
  on_desk->writing().undo_manager()->undo();
  EXPECT_EQ(field(*on_desk, "t").label, "Name");
  EXPECT_TRUE(field(*on_desk, "t").mandatory);

  // A step of the builder undone once the other device has taken the mark away again.
  builder.fields().set_fields_label({"t"}, "Heading");
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  scheduler->advance(Milliseconds(1'000));
  mandatory(*laptop, false);
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get(), desk.get()}));
  scheduler->advance(Milliseconds(1'000));
  on_desk->writing().undo_manager()->undo();
  EXPECT_EQ(field(*on_desk, "t").label, "Name");
  EXPECT_FALSE(field(*on_desk, "t").mandatory);
  EXPECT_EQ(on_desk->writing().status(), kept);

  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  EXPECT_NE(field_line(*laptop, "t").find(R"("label":"Name")"), std::string::npos)
      << field_line(*laptop, "t");
  EXPECT_EQ(field_line(*laptop, "t").find("mandatory"), std::string::npos) << field_line(*laptop, "t");
  EXPECT_EQ(field_line(*laptop, "t"), field_line(*desk, "t"));
}

// The window's models and views brought to rest: the work they set going, and the events it posted.
void settle(ManualScheduler& scheduler) {
  for (int round = 0; round < 5; ++round) {
    scheduler.run_until_idle();
    QApplication::processEvents();
  }
}

// The device's collection window on screen, showing the family's cards.
std::unique_ptr<CollectionWindow> on_screen(CloudDevice& device, ManualScheduler& scheduler) {
  SitePublication::install(*device.library);
  auto shown = std::make_unique<CollectionWindow>(
      device.library,
      std::make_shared<LibraryLink>(device.library,
                                    std::make_shared<core_services::AppSettings>(device.defaults)),
      scheduler.scheduling(), std::nullopt);
  shown->setAttribute(Qt::WA_DeleteOnClose, false);
  shown->resize(1300, 860);
  shown->show();
  shown->open_initial_collection();
  settle(scheduler);
  shown->model()->set_sidebar_selection(SidebarItem{SidebarKind::Collection, kCollection});
  settle(scheduler);
  shown->model()->set_sidebar_selection(SidebarItem{SidebarKind::Family, "F"});
  settle(scheduler);
  return shown;
}

TEST_F(PuttingBackTest, OnScreenCancelAndDiscardLeaveWhatAnotherDeviceChangedOnAllThree) {
  application();
  auto desk = device("desk"), laptop = device("laptop"), phone = device("phone");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get(), phone.get()}));
  auto on_laptop = window(*laptop);
  const std::unique_ptr<CollectionWindow> window_shown = on_screen(*desk, *scheduler);
  CollectionWindow& shown = *window_shown;
  AppModel& model = *shown.model();
  const auto all_agree = [&] {
    ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get(), phone.get()}));
    devices_agree({desk.get(), laptop.get(), phone.get()});
    EXPECT_EQ(field_line(*phone, "t"), field_line(*desk, "t"));
  };

  // Typed into the title on the card pane, not left; the laptop retitles the card meanwhile.
  model.set_selected_cards({"k1"});
  settle(*scheduler);
  CardPane& pane = *shown.findChild<CardArea*>("cardArea")->pane();
  auto* reader = pane.findChild<QWidget*>("reader.t");
  ASSERT_TRUE(reader);
  QTest::mouseDClick(reader, Qt::LeftButton);
  settle(*scheduler);
  auto* input = pane.findChild<QLineEdit*>("input.t");
  ASSERT_TRUE(input);
  QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(input, "Dune Messiah");
  settle(*scheduler);
  ASSERT_TRUE(model.chosen().editing());
  card_changes::set_value(*on_laptop, JSONValue("Dune, the novel"), field(*on_laptop, "t"), "k1");
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}));
  desk->cloud->passes().sync_now(false);
  settle(*scheduler);

  scheduler->advance(Milliseconds(1'000));
  QTest::mouseClick(pane.edition_bar()->cancel_button(), Qt::LeftButton);
  settle(*scheduler);
  EXPECT_FALSE(model.chosen().editing());
  EXPECT_EQ(value(*desk, "k1", "t"), "Dune, the novel");
  EXPECT_EQ(shown.status_label()->text().toStdString(), kept);
  ASSERT_NO_FATAL_FAILURE(all_agree());
  EXPECT_EQ(value(*phone, "k1", "t"), "Dune, the novel");

  // The title field relabelled in the builder; the laptop makes it mandatory; the desk discards.
  auto* build = shown.sidebar_footer()->findChild<QToolButton*>("build");
  ASSERT_TRUE(build);
  build->click();
  settle(*scheduler);
  ASSERT_TRUE(model.part<Builder>().building());
  model.part<Builder>().fields().set_fields_label({"t"}, "Name");
  settle(*scheduler);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  scheduler->advance(Milliseconds(1'000));
  Builder& laptop_builder = on_laptop->part<Builder>();
  laptop_builder.start_building(std::nullopt);
  laptop_builder.fields().set_fields_mandatory({"t"}, true);
  laptop_builder.reset_building();
  ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get(), desk.get()}));
  settle(*scheduler);

  scheduler->advance(Milliseconds(1'000));
  ASSERT_TRUE(shown.build_view()->cancel_button()->isEnabled());
  QTest::mouseClick(shown.build_view()->cancel_button(), Qt::LeftButton);
  settle(*scheduler);
  EXPECT_EQ(field(model, "t").label, "Title");
  EXPECT_TRUE(field(model, "t").mandatory);
  EXPECT_EQ(shown.status_label()->text().toStdString(), kept);
  ASSERT_NO_FATAL_FAILURE(all_agree());
  EXPECT_NE(field_line(*phone, "t").find(R"("label":"Title")"), std::string::npos) << field_line(*phone, "t");
  EXPECT_NE(field_line(*phone, "t").find(R"("mandatory":true)"), std::string::npos)
      << field_line(*phone, "t");
}

// Cancel, by Escape in the card editor or by a click on the edition bar's button, gives the keyboard back to
// the card's row, and what it kept of another device's change is told after it: told first, the row's focus
// would cut it short.
TEST_F(PuttingBackTest, CancelTellsWhatWasKeptOnceTheRowHasTheKeyboard) {
  application();
  auto desk = device("desk"), laptop = device("laptop");
  write_collection(*desk);
  ASSERT_NO_FATAL_FAILURE(pass_each({desk.get(), laptop.get()}));
  auto on_laptop = window(*laptop);
  const std::unique_ptr<CollectionWindow> window_shown = on_screen(*desk, *scheduler);
  CollectionWindow& shown = *window_shown;
  AppModel& model = *shown.model();
  model.set_selected_cards({"k1"});
  settle(*scheduler);
  shown.activateWindow();
  WAIT_FOR(QApplication::activeWindow() == &shown, 5000);
  CardPane& pane = *shown.findChild<CardArea*>("cardArea")->pane();
  enum class Closing { Escape, CancelClicked };
  for (const auto& [closing, laptop_title] :
       {std::pair{Closing::Escape, "Dune, the novel"}, {Closing::CancelClicked, "Dune, the saga"}}) {
    SCOPED_TRACE(closing == Closing::Escape ? "Escape" : "Cancel clicked");
    scheduler->advance(Milliseconds(1'000));
    shown.table()->setFocus();
    WAIT_FOR(QApplication::focusWidget() == shown.table(), 2000);
    QTest::keyClick(shown.table(), Qt::Key_L, Qt::ControlModifier);
    settle(*scheduler);
    ASSERT_TRUE(model.chosen().editing());
    auto* input = shown.findChild<QLineEdit*>("input.t");
    ASSERT_TRUE(input);
    input->setFocus();
    WAIT_FOR(QApplication::focusWidget() == input, 2000);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(input, "Dune Messiah");
    settle(*scheduler);
    card_changes::set_value(*on_laptop, JSONValue(laptop_title), field(*on_laptop, "t"), "k1");
    ASSERT_NO_FATAL_FAILURE(pass_each({laptop.get()}));
    desk->cloud->passes().sync_now(false);
    settle(*scheduler);

    scheduler->advance(Milliseconds(1'000));
    testing::HeardEvents heard;
    if (closing == Closing::Escape) {
      QTest::keyClick(input, Qt::Key_Escape);
    } else {
      // The press gives the button the keyboard, which goes with the bar when the edition ends.
      QPushButton* cancel = pane.edition_bar()->cancel_button();
      QTest::mousePress(cancel, Qt::LeftButton);
      ASSERT_EQ(QApplication::focusWidget(), cancel);
      QTest::mouseRelease(cancel, Qt::LeftButton);
    }
    settle(*scheduler);
    WAIT_FOR(QApplication::focusWidget() == shown.table(), 2000);
    EXPECT_FALSE(model.chosen().editing());
    EXPECT_EQ(value(*desk, "k1", "t"), laptop_title);
    // What the pass that came first received is told too; what was kept, last, once the row has the focus.
    ASSERT_FALSE(heard.announced().empty());
    EXPECT_EQ(heard.announced().back(), kept);
    const auto& events = heard.events();
    const auto told = std::ranges::find_if(events, [&](const auto& event) {
      return event.role == QAccessible::Notification && event.name.toStdString() == kept;
    });
    const auto row = std::ranges::find_if(events, [&](const auto& event) {
      return event.type == QAccessible::Focus && event.object == shown.table() && event.child >= 0;
    });
    ASSERT_NE(row, events.end());
    EXPECT_LT(row, told);
  }

  // The next edition closed with nothing kept tells nothing of the last one's, though the status still
  // says it.
  QTest::keyClick(shown.table(), Qt::Key_L, Qt::ControlModifier);
  settle(*scheduler);
  ASSERT_TRUE(model.chosen().editing());
  auto* again = shown.findChild<QLineEdit*>("input.t");
  ASSERT_TRUE(again);
  WAIT_FOR(QApplication::focusWidget() == again, 2000);
  testing::HeardEvents heard_again;
  QTest::keyClick(again, Qt::Key_Escape);
  settle(*scheduler);
  WAIT_FOR(QApplication::focusWidget() == shown.table(), 2000);
  EXPECT_FALSE(model.chosen().editing());
  EXPECT_EQ(shown.status_label()->text().toStdString(), kept);
  EXPECT_EQ(std::ranges::count(heard_again.announced(), kept), 0);
}

}  // namespace
}  // namespace quillex::app

// Codes from a keyboard-wedge scanner, told from typing by their timing on virtual time, and from a phone
// through a relay fixture on 127.0.0.1; the sheet takes both into its basket.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/scanned_for_web.hpp"
#include "Quillex5/model/web/scanner_bursts.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/model/window/sheets.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/web_add_fixture.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "Quillex5/ui/web/web_phone_popover.hpp"

namespace quillex::app {
namespace {

using core_services::testing::Received;
using core_services::testing::Reply;
using core_services::testing::TlsServer;
using core_services::testing::TrustingTransport;

// A window with a reader (1) and one without (2); the reader takes what is a code.
class ScannerBurstsTest : public ::testing::Test {
 protected:
  // True means the key goes on to its widget, false that it was held or swallowed. The clock is
  // moved up to the key's time first, so a timer due between two keys fires before the second one
  // is handled, as it would with real keys.
  bool key(const std::string& text, double at, std::uintptr_t window = 1, bool end = false,
           bool command = false) {
    const double step = at - now;
    // The half added before the cast rounds to the nearest millisecond. The step from 0.02 to 0.03
    // comes out just under 10 ms in doubles, and plain truncation would advance by 9.
    if (step > 0) scheduler->advance(Milliseconds(static_cast<int>(step * 1000 + 0.5)));
    now = at;
    // The last argument numbers the keys from 0 in the order sent, including those that are never
    // held; the expected lists in replayed are made of these numbers.
    return bursts.handle({at, text, false, command, end, window, 0}, next++);
  }
  bool end_key(double at, std::uintptr_t window = 1) { return key("\r", at, window, true); }

  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::vector<std::string> taken;
  std::vector<int> replayed;
  // Declared after the scheduler and the lists, because its initialiser already calls the
  // scheduler and its callbacks write to the lists.
  ScannerBursts bursts{
      scheduler->scheduling(),
      {[](std::uintptr_t window) { return window == 1; }, [](std::uintptr_t) { return 0; },
       [this](const ScannerBursts::Run& run) {
         // None turns the run down, and its keys then come back through the replay callback.
         if (!WebCalls::code(run.text)) return ScannerBursts::Delivery::None;
         taken.push_back(run.text);
         return ScannerBursts::Delivery::ToReader;
       },
       [this](const std::vector<int>& held) { replayed.insert(replayed.end(), held.begin(), held.end()); },
       nullptr}};
  double now = 0;
  int next = 0;
};

TEST_F(ScannerBurstsTest, AFastRunIsACodeAndItsEndKeysAreSwallowedOnce) {
  const std::string code = "9782203001169";
  for (std::size_t at = 0; at < code.size(); ++at)
    EXPECT_FALSE(key(code.substr(at, 1), 0.01 * static_cast<double>(at))) << "held back";
  // This Return closes the run. One more end key is swallowed after the delivery, the one at 0.2,
  // so the next at 0.25 passes.
  EXPECT_FALSE(end_key(0.13)) << "the scanner's Return is swallowed";
  EXPECT_EQ(taken, std::vector<std::string>{code});
  EXPECT_TRUE(replayed.empty());
  EXPECT_FALSE(end_key(0.2)) << "a Tab after it too";
  EXPECT_TRUE(end_key(0.25)) << "a third goes on";

  for (std::size_t at = 0; at < code.size(); ++at)
    key(code.substr(at, 1), 1 + 0.01 * static_cast<double>(at));
  // Advances the scheduler without touching now, which stays at 1.12, so the following
  // end_key(1.3) moves the clock by a further 180 ms.
  scheduler->advance(Milliseconds(80));
  EXPECT_EQ(taken.size(), 2u) << "the end timer delivers a run with no end key";
  // The timer has already closed this run, so the single end key swallowed after a delivery is
  // used up here and the one at 1.35 passes.
  EXPECT_FALSE(end_key(1.3));
  EXPECT_TRUE(end_key(1.35));
}

TEST_F(ScannerBurstsTest, TypingGoesBackInOrder) {
  // Seven digits 10 ms apart are as fast as a scanner, so speed alone does not make a code. They
  // take numbers 0 to 6 and the Return takes 7.
  for (int at = 0; at < 7; ++at) key(std::string(1, static_cast<char>('1' + at)), 0.01 * at);
  EXPECT_TRUE(end_key(0.07)) << "a short run is no code: Return goes on";
  EXPECT_EQ(replayed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

  replayed.clear();
  // Number 8: the Return before it was number 7 and went straight on, so 7 never appears in
  // replayed.
  EXPECT_FALSE(key("D", 1.0));
  scheduler->advance(Milliseconds(80));
  EXPECT_EQ(replayed, std::vector<int>{8}) << "a person's key comes back 0.08 s late";
  // The two letters are numbers 9 and 10. They must be back in the field before the Control key
  // acts, or the shortcut would work on a text that lacks them.
  EXPECT_FALSE(key("u", 1.2));
  EXPECT_FALSE(key("n", 1.21));
  EXPECT_TRUE(key("c", 1.22, 1, false, true)) << "a key with Control is never held";
  EXPECT_EQ(replayed, (std::vector<int>{8, 9, 10})) << "and ends the run, whose keys go back first";

  EXPECT_TRUE(key("x", 2.0, 2)) << "a window without a reader and without field keeps its keys";
  EXPECT_TRUE(key(" ", 3.0)) << "space is never held";
  for (int at = 0; at < 9; ++at) key("abcdefghi" + std::string(), 4 + 0.01 * at);
  EXPECT_TRUE(end_key(4.09));
  EXPECT_TRUE(taken.empty()) << "a fast run that is no code is not delivered";
}

// The relay: an identifier is accepted, its first turn brings one code, the next none, unless it is down.
class RelayFixture {
 public:
  // Another target gets a 404 and is not counted as a turn. A turn while down is counted, but
  // returns before the queue is emptied, so its codes stay for a later turn.
  Reply answer(const Received& request) {
    std::lock_guard lock(mutex);
    if (!request.target.starts_with("/qlx_scan/check.php?auth=")) return {404, {}, ""};
    ++turns;
    if (down) return {503, {}, ""};
    std::string eans;
    // The exchange empties the queue while reading it, so a code goes out once. The codes are
    // written as bare numbers: one waiting code gives {"eans":[9782203001015]}, none gives
    // {"eans":[]}.
    for (const std::string& code : std::exchange(waiting, {})) eans += (eans.empty() ? "" : ",") + code;
    return {200, {}, R"({"eans":[)" + eans + "]}"};
  }
  std::mutex mutex;
  std::vector<std::string> waiting;
  int turns = 0;
  bool down = false;
};

class WebPhoneTest : public testing::WebAddTest {
 protected:
  void SetUp() override {
    application();
    WebAddTest::SetUp();
    // The relay was built with the other members, before this runs, so it has to look the address
    // up when it needs it. The tests that change or remove the setting later rely on the same.
    defaults->set_text("scannerURL", "https://127.0.0.1:" + std::to_string(phone_server.port()));
  }
  // The order of these three matters: the server's handler uses the fixture and the relay's
  // transport needs the server's authority. Destruction runs backwards, so the relay goes first
  // and the fixture last.
  RelayFixture fixture;
  TlsServer phone_server{[this](const Received& request) { return fixture.answer(request); }};
  std::shared_ptr<WebPhoneRelay> relay =
      std::make_shared<WebPhoneRelay>(scheduler->scheduling(), defaults, "en",
                                      std::make_shared<core_services::WebTransportService>(
                                          std::make_unique<TrustingTransport>(phone_server.authority())));
};

TEST_F(WebPhoneTest, TheQrCodeReadsBackAsThePageAddress) {
  const std::optional<bridge::WebPhone> page = relay->page();
  ASSERT_TRUE(page);
  // Asking for the page is what creates the identifier and stores it. A second call must give the
  // same page, or a phone that has already read the code would hold an outdated address.
  ASSERT_TRUE(defaults->text("webPhoneAuth"));
  EXPECT_EQ(relay->page(), page) << "the identifier is kept";
  const std::optional<QImage> image = web_qr_image(page->page);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width() % 10, 0);
  // The image has a device pixel ratio of 2, so it is laid out at half its pixel width.
  EXPECT_EQ(image->deviceIndependentSize().width(), image->width() / 2.0);
  QTemporaryDir folder;
  const QString path = folder.filePath("qr.png");
  ASSERT_TRUE(image->save(path));
  // Needs the zbarimg program on the path; without it the wait returns false and the test fails
  // there. The raw option prints the bare text, and trimming removes the newline after it.
  QProcess zbar;
  zbar.start("zbarimg", {"--raw", "-q", path});
  ASSERT_TRUE(zbar.waitForFinished(10000));
  EXPECT_EQ(zbar.readAllStandardOutput().trimmed().toStdString(), page->page);
  // Even the largest QR code holds only 2953 bytes, so 5000 give no image instead of a cut one.
  EXPECT_FALSE(web_qr_image(std::string(5000, 'x'))) << "too long for a QR code";
}

TEST_F(WebPhoneTest, CodesReachTheSheetAttachedLastAndWaitWhileNoneIs) {
  relay->page();
  auto first = state();
  auto second = state();
  relay->attach(first);
  relay->attach(second);
  fixture.waiting = {"9782203001015"};
  scheduler->run_until_idle();
  ASSERT_EQ(second->scans().list().size(), 1u);
  EXPECT_TRUE(second->scans().list()[0].from_phone);
  EXPECT_TRUE(second->scans().phone_received_at());
  EXPECT_TRUE(first->scans().list().empty());

  // With the later sheet gone, the one attached before it receives again; it need not attach anew.
  relay->detach(second.get());
  fixture.waiting = {"9782203001022"};
  scheduler->advance(Milliseconds(500));
  EXPECT_EQ(first->scans().list().size(), 1u) << "the next turn follows 0.5 s after a turn with codes";

  relay->detach(first.get());
  fixture.waiting = {"9782203001039"};
  scheduler->advance(Milliseconds(2000));
  EXPECT_FALSE(relay->turning()) << "no sheet: the turns stop";
  // With no sheet attached the codes are stored in the settings, one to a line, each ended by a
  // newline.
  relay->deliver({"9782203001046"});
  EXPECT_EQ(defaults->text("webPhoneWaiting"), "9782203001046\n");
  auto third = state();
  // Attaching hands over the stored codes at once. The clock does not move before the check, so
  // the code cannot have come from a turn.
  relay->attach(third);
  EXPECT_EQ(third->scans().list().size(), 1u) << "kept codes reach the next sheet";
  EXPECT_FALSE(defaults->text("webPhoneWaiting"));

  fixture.down = true;
  scheduler->advance(Milliseconds(2000));
  EXPECT_TRUE(relay->trouble());
  fixture.down = false;
  scheduler->advance(Milliseconds(2000));
  EXPECT_FALSE(relay->trouble()) << "the notice goes when the relay answers again";
}

TEST_F(WebPhoneTest, WithoutAScannerServiceThereIsNoPageNoIdentifierAndNoTurn) {
  phrases::use_locale({});
  const struct {
    std::optional<std::string> setting;
    std::string said;
  } cases[] = {
      {std::nullopt, "No phone scanner service configured."},
      {"http://scan.quillex.app",
       phrases::common_bad_service_address("scannerURL", "http://scan.quillex.app")},
  };
  for (const auto& c : cases) {
    if (c.setting)
      defaults->set_text("scannerURL", *c.setting);
    else
      defaults->remove("scannerURL");
    // The same relay object serves both cases, so each answer must follow the current setting and
    // not an earlier one.
    EXPECT_EQ(relay->unavailable(), c.said);
    EXPECT_EQ(relay->page(), std::nullopt);
    EXPECT_FALSE(defaults->text("webPhoneAuth")) << "no identifier for a page that is nowhere";
    auto sheet = state();
    relay->attach(sheet);
    scheduler->advance(Milliseconds(4000));
    EXPECT_FALSE(relay->turning());
    relay->detach(sheet.get());
  }
  // The fixture counts only requests with the expected target; the server's own list shows that no
  // other request came either.
  EXPECT_EQ(fixture.turns, 0);
  EXPECT_TRUE(phone_server.received().empty());
}

class WebSheetCodesTest : public WebPhoneTest {
 protected:
  std::unique_ptr<WebAddSheet> sheet() {
    WebAddServices with = services("B");
    // Replaces the relay among the services with the one that talks to the local server, so what
    // the fixture holds can reach this sheet.
    with.relay = relay;
    auto made = std::make_unique<WebAddSheet>(std::make_shared<WebAddState>(model, std::move(with)), nullptr);
    made->show();
    made->activateWindow();
    made->search_field()->setFocus();
    return made;
  }
};

TEST_F(WebSheetCodesTest, AScannerRunBecomesACodeSearchAndTypingStaysTyping) {
  auto shown = sheet();
  // These keys come as fast as a scanner's, so it is the content of the run that sends them back
  // to the field.
  QTest::keyClicks(shown->search_field(), "Dune");
  QTest::keyClick(shown->search_field(), Qt::Key_Return);
  scheduler->run_until_idle();
  EXPECT_EQ(shown->search_field()->text(), "Dune");
  EXPECT_TRUE(shown->state().scans().list().empty());

  QTest::keyClick(shown->search_field(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(shown->search_field(), Qt::Key_Backspace);
  QTest::keyClicks(shown->search_field(), "9782203001015");
  QTest::keyClick(shown->search_field(), Qt::Key_Return);
  scheduler->run_until_idle();
  EXPECT_EQ(shown->search_field()->text(), "") << "the code leaves the field";
  ASSERT_EQ(shown->state().scans().list().size(), 1u);
  EXPECT_FALSE(shown->state().scans().list()[0].from_phone);
  // The Return that ended the run was swallowed, so it did not start a text search with the
  // digits.
  EXPECT_EQ(shown->state().searching().query(), "");

  model->part<ScannedForWeb>().receive("9782203001022");
  EXPECT_EQ(shown->state().scans().list().size(), 2u) << "the window's queue reaches the open sheet";
}

TEST_F(WebSheetCodesTest, OnceTheLastReaderIsGoneAReturnReachesAnyField) {
  {
    // The sheet is destroyed at the end of this block, just after a code whose following end key
    // could still be swallowed. That state must go with the last reader, or the Return below would
    // be lost in an unrelated field.
    auto shown = sheet();
    QTest::keyClicks(shown->search_field(), "9782203001015");
    QTest::keyClick(shown->search_field(), Qt::Key_Return);
    scheduler->run_until_idle();
    ASSERT_EQ(shown->state().scans().list().size(), 1u);
  }
  QLineEdit field;
  field.show();
  int returns = 0;
  QObject::connect(&field, &QLineEdit::returnPressed, [&] { ++returns; });
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(returns, 1) << "no end key is left to swallow";
}

TEST_F(WebSheetCodesTest, APhoneCodeSentByTheRelayReachesTheBasket) {
  auto shown = sheet();
  ASSERT_TRUE(shown->phone_button());
  EXPECT_EQ(testing::spoken_button(shown->phone_button()), "Scan with a phone");
  shown->show_phone();
  ASSERT_TRUE(shown->phone_popover());
  EXPECT_TRUE(shown->phone_popover()->isVisible());
  EXPECT_FALSE(shown->phone_popover()->qr()->pixmap().isNull());
  // The picture has no text of its own to read out, so a screen reader depends on this role and
  // name.
  QAccessibleInterface* qr = QAccessible::queryAccessibleInterface(shown->phone_popover()->qr());
  EXPECT_EQ(qr->role(), QAccessible::Graphic);
  EXPECT_EQ(qr->text(QAccessible::Name), "Scan with a phone");
  fixture.waiting = {"9782203001015"};
  scheduler->advance(Milliseconds(2000));
  ASSERT_EQ(shown->state().scans().list().size(), 1u);
  EXPECT_TRUE(shown->state().scans().list()[0].from_phone);
  WebBasketRow* line = shown->basket_row(0);
  ASSERT_TRUE(line);
  EXPECT_EQ(testing::spoken_button(line->remove_button()), "Remove");
  EXPECT_FALSE(shown->phone_popover()->isVisible()) << "the popover closes when codes come";
}

TEST_F(WebSheetCodesTest, WithoutAScannerServiceThePopoverSaysSoInPlaceOfTheCode) {
  phrases::use_locale({});
  defaults->remove("scannerURL");
  auto shown = sheet();
  shown->show_phone();
  ASSERT_TRUE(shown->phone_popover());
  WebPhonePopover& popover = *shown->phone_popover();
  // A child of a hidden popover also reports itself as not visible, so the popover is checked
  // first; only then do the false results below mean that those parts are hidden themselves.
  EXPECT_TRUE(popover.isVisible());
  EXPECT_TRUE(popover.unavailable()->isVisible());
  EXPECT_EQ(popover.unavailable()->text().toStdString(), "No phone scanner service configured.");
  EXPECT_FALSE(popover.qr()->isVisible());
  EXPECT_FALSE(popover.address()->isVisible());
  EXPECT_FALSE(popover.copy_button()->isVisible());
}

TEST_F(WebSheetCodesTest, AScannedCodeOpensTheWindowsSheet) {
  // No sheet is open yet, so the code stays in the window's queue and the model is asked to show
  // the sheet, which takes the code over below.
  model->part<ScannedForWeb>().receive("9782203001015");
  EXPECT_TRUE(model->sheets().shown(Sheet::AddingFromWeb));
  auto shown = sheet();
  EXPECT_EQ(shown->state().scans().list().size(), 1u) << "the sheet takes the queue when shown";
  EXPECT_TRUE(model->part<ScannedForWeb>().codes().empty());
}

}  // namespace
}  // namespace quillex::app

// A collection file that refuses writing, in a real window on the offscreen platform: the change typed in
// its card waits in the window's queue, the user is told, the edition can be left only by Done, the change
// is written once the file is writable again without opening anything again, and a quit neither loses it
// nor goes without asking while it is kept nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/library/library_links.hpp"
#include "Quillex5/model/library/library_quit.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/table/card_area.hpp"
#include "Quillex5/ui/window/collection_window.hpp"

namespace quillex::app::unwritten_change {

namespace fs = std::filesystem;

// Makes the file refuse writing, or take it again: by its mode for a user, by the immutable attribute for
// root, whom the mode does not stop. False when this system offers neither.
bool set_unwritable(const fs::path& file, bool unwritable) {
  if (::geteuid() != 0) {
    std::error_code failed;
    const auto writing = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(file, unwritable ? writing : fs::perms::owner_write,
                    unwritable ? fs::perm_options::remove : fs::perm_options::add, failed);
    return !failed;
  }
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = unwritable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(descriptor);
  return done;
}

// A library on a data folder, as one launch of the application makes it, with one window.
struct Session {
  explicit Session(const fs::path& folder) {
    phrases::use_locale({});
    defaults->set_text("dataRoot", folder.string());
    defaults->set_text("demo", "30");
    library = std::make_shared<Library>(
        Library::Setup{folder.string(), folder.string(), defaults, scheduler->scheduling(), nullptr, true});
    SitePublication::install(*library);
    link = std::make_shared<LibraryLink>(library, std::make_shared<core_services::AppSettings>(defaults));
  }
  ~Session() {
    window.reset();
    library.reset();
  }

  // The window on the demo collection, its books shown and the first one chosen.
  CollectionWindow& open() {
    window = std::make_unique<CollectionWindow>(library, link, scheduler->scheduling(), std::nullopt);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1400, 800);
    window->show();
    window->open_initial_collection();
    [&] {
      WAIT_FOR(!window->model()->collection().families().empty(), 20000);
      window->sidebar()->setCurrentIndex(
          window->sidebar()->tree()->find(QString::fromStdString(shared_texts::all_cards())));
      WAIT_FOR((window->table()->model()->rowCount()) == (30), 20000);
      window->table()->selectRow(0);
    }();
    return *window;
  }
  CardPane& pane() const { return *window->findChild<CardArea*>("cardArea")->pane(); }
  const Field& title() const {
    return *std::ranges::find(window->model()->collection().fields(), "Titre", &Field::label);
  }
  std::string collection() const { return *window->model()->collection().id(); }

  // Types the text into the card's title and presses Return, starting the edition when it has not begun.
  void type_title(const QString& text) {
    const QString input_name = QString::fromStdString("input." + title().id);
    if (!window->model()->chosen().editing()) {
      QWidget* reader = nullptr;
      const QString reader_name = QString::fromStdString("reader." + title().id);
      WAIT_FOR((reader = pane().findChild<QWidget*>(reader_name)), 5000);
      QTest::mouseDClick(reader, Qt::LeftButton);
    }
    QLineEdit* input = nullptr;
    WAIT_FOR((input = pane().findChild<QLineEdit*>(input_name)), 5000);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    // As an input method would: QtTest types only ASCII.
    input->insert(text);
    QTest::keyClick(input, Qt::Key_Return);
  }

  // Before the scheduler, whose thread pool is the application's.
  QApplication& app = application();
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
  std::shared_ptr<Library> library;
  std::shared_ptr<LibraryLink> link;
  std::unique_ptr<CollectionWindow> window;
};

// The title the collection's file holds for the card, read through a connection of its own; empty for none.
std::string stored_title(const Session& run, const std::string& card) {
  core_services::CollectionStore store(run.library->collection_path(run.collection()), false);
  const auto values = store.content(card).values;
  const auto found = values.find(run.title().id);
  const std::string* text = found == values.end() ? nullptr : found->second.as_string();
  return text ? *text : "";
}

// What a modal alert showed.
struct ShownAlert {
  bool shown = false;
  QString title;
  QString text;
  std::vector<QString> buttons;
};

// The alert on screen that offers a button of that text.
QAbstractButton* offered(const QString& button) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* alert = qobject_cast<QMessageBox*>(window); alert && alert->isVisible())
      for (QAbstractButton* shown : alert->buttons())
        if (shown->text() == button) return shown;
  return nullptr;
}

// Answers with the button of that text the alert that offers it within the next 10 seconds.
std::shared_ptr<ShownAlert> answer_alert(const QString& button) {
  auto seen = std::make_shared<ShownAlert>();
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [seen, button, timer, tries = 0]() mutable {
    QAbstractButton* chosen = offered(button);
    if (!chosen && ++tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (!chosen) return;
    auto* alert = static_cast<QMessageBox*>(chosen->window());
    seen->shown = true;
    seen->title = alert->text();
    seen->text = alert->informativeText();
    for (QAbstractButton* shown : alert->buttons()) seen->buttons.push_back(shown->text());
    chosen->click();
  });
  timer->start();
  return seen;
}

// The quit decision of the application over this run's library; no account waits to send anything.
class NothingToSend final : public QuitCloud {
 public:
  bool has_pending_changes() const override { return false; }
  void push_before_quit(Milliseconds, std::function<void()> done) override { done(); }
};

class UnwrittenChangeTest : public ::testing::Test {
 protected:
  UnwrittenChangeTest()
      : folder_(fs::temp_directory_path() /
                ("quillex-unwritten-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {}
  ~UnwrittenChangeTest() override {
    for (const fs::path& file : unwritable_) set_unwritable(file, false);
    remove_window_folder(folder_);
  }

  // Makes the demo collection in a first run, then turns the files named unwritable; the test is skipped
  // when this system cannot make a file refuse writing.
  void prepare(bool drafts_too) {
    std::string id;
    {
      Session first(folder_);
      first.open();
      id = first.collection();
    }
    collection_file_ = folder_ / "collections" / (id + ".sqlite");
    unwritable(collection_file_);
    if (drafts_too) unwritable(folder_ / "drafts.sqlite");
  }
  void unwritable(const fs::path& file) {
    if (!set_unwritable(file, true) || ::access(file.c_str(), W_OK) == 0)
      GTEST_SKIP() << "no way to make " << file << " refuse writing here ("
                   << (::geteuid() == 0 ? "root" : "user") << ")";
    unwritable_.push_back(file);
  }
  void writable_again() {
    for (const fs::path& file : unwritable_) ASSERT_TRUE(set_unwritable(file, false));
    unwritable_.clear();
  }

  inline static int made_ = 0;
  fs::path folder_;
  fs::path collection_file_;
  std::vector<fs::path> unwritable_;
};

TEST_F(UnwrittenChangeTest, AChangeTheFileRefusesWaitsIsShownAndIsWrittenOnceTheFileTakesIt) {
  prepare(false);
  if (IsSkipped()) return;
  Session run(folder_);
  CollectionWindow& window = run.open();
  AppModel& model = *window.model();
  const std::string card = *model.chosen().shown_card();
  const std::string original = stored_title(run, card);

  run.type_title("Typed into a read-only file");
  ASSERT_EQ(model.writing().unsaved().size(), 1u);
  EXPECT_TRUE(model.writing().unsaved().front().kept);

  // The alert says why, the status line too.
  WAIT_FOR(window.save_trouble_alert() && window.save_trouble_alert()->isVisible(), 5000);
  QMessageBox& alert = *window.save_trouble_alert();
  EXPECT_EQ(alert.text().toStdString(), "A change isn't saved yet");
  EXPECT_TRUE(alert.informativeText().startsWith(
      "Quillex keeps trying and won't forget it while it stays open. Cause: "));
  EXPECT_TRUE(window.status_label()->text().startsWith("The change was not saved: "));
  EXPECT_NE(stored_title(run, card), "Typed into a read-only file");

  // Dismissing the alert clears the trouble. The title typed back as it was, only the waiting changes
  // keep Done enabled, and Cancel is refused while they wait.
  alert.button(QMessageBox::Ok)->click();
  WAIT_FOR(!window.save_trouble_alert(), 5000);
  EXPECT_FALSE(model.writing().save_trouble());
  run.type_title(QString::fromStdString(original));
  ASSERT_EQ(model.writing().unsaved().size(), 2u);
  EXPECT_EQ(model.chosen().values(), model.chosen().edition()->values);
  EditionBar& bar = *run.pane().edition_bar();
  EXPECT_TRUE(bar.done_button()->isEnabled());
  QTest::mouseClick(bar.cancel_button(), Qt::LeftButton);
  EXPECT_TRUE(model.chosen().editing());
  EXPECT_EQ(window.status_label()->text().toStdString(),
            "A change is still waiting to be saved: try again in a moment.");

  // Writable again: the queue writes the changes in order, the status line no longer says they wait,
  // and the window's next change goes straight to the file.
  writable_again();
  WAIT_FOR(model.writing().unsaved().empty(), 15000);
  EXPECT_EQ(stored_title(run, card), original);
  const QString waits = "A change is still waiting to be saved: try again in a moment.";
  WAIT_FOR(window.status_label()->text() != waits, 5000);
  // The change is saved: the status line no longer says it was not.
  EXPECT_FALSE(window.status_label()->text().startsWith("The change was not saved"))
      << window.status_label()->text().toStdString();
  run.type_title("Written at once");
  EXPECT_TRUE(model.writing().unsaved().empty());
  EXPECT_EQ(stored_title(run, card), "Written at once");
}

TEST_F(UnwrittenChangeTest, QuittingAsksWhileAChangeIsKeptNowhereElse) {
  prepare(true);
  if (IsSkipped()) return;
  Session run(folder_);
  CollectionWindow& window = run.open();
  AppModel& model = *window.model();
  const std::string card = *model.chosen().shown_card();
  int asked = 0;
  bool show_question = true;
  QuitDecision decision({{},
                         [&] {
                           ++asked;
                           return !show_question || ask_quit_while_saving(&window);
                         },
                         [] {},
                         [] {}},
                        run.library, std::make_shared<NothingToSend>());
  window.may_quit = [&] { return decision.should_terminate(false) == QuitReply::Now; };

  run.type_title("Kept nowhere else");
  ASSERT_EQ(model.writing().unsaved().size(), 1u);
  EXPECT_FALSE(model.writing().unsaved().front().kept);

  // Closing the last window asks; "Wait" keeps it open, its change still waiting.
  WAIT_FOR(window.save_trouble_alert() && window.save_trouble_alert()->isVisible(), 5000);
  window.save_trouble_alert()->button(QMessageBox::Ok)->click();
  const auto question = answer_alert("Wait");
  EXPECT_FALSE(window.close());
  ASSERT_TRUE(question->shown);
  EXPECT_EQ(question->title.toStdString(), "Some changes aren't saved yet");
  EXPECT_EQ(
      question->text.toStdString(),
      "If you quit now, they'll be lost. Wait a few seconds, or free up some space if the disk is full.");
  EXPECT_EQ(question->buttons, (std::vector<QString>{"Wait", "Quit Anyway"}));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(model.writing().unsaved().size(), 1u);

  // Once the change is written, the window closes without a question and the next launch finds it.
  writable_again();
  WAIT_FOR(model.writing().unsaved().empty(), 15000);
  show_question = false;
  EXPECT_TRUE(window.close());
  EXPECT_EQ(asked, 1);
  run.window.reset();
  run.library.reset();
  Session next(folder_);
  next.open();
  EXPECT_EQ(stored_title(next, card), "Kept nowhere else");
}

// Closing one of several windows does not ask: its model stays, writes the change once the file takes it,
// and is let go then; until that, quitting knows the change waits.
TEST_F(UnwrittenChangeTest, AWindowClosedBesideAnotherGoesOnWritingItsChange) {
  prepare(true);
  if (IsSkipped()) return;
  Session run(folder_);
  CollectionWindow& window = run.open();
  const std::string card = *window.model()->chosen().shown_card();
  const std::string path = run.library->collection_path(run.collection());
  const std::string title = run.title().id;
  run.type_title("Written after its window");
  ASSERT_EQ(window.model()->writing().unsaved().size(), 1u);
  WAIT_FOR(window.save_trouble_alert() && window.save_trouble_alert()->isVisible(), 5000);
  window.save_trouble_alert()->button(QMessageBox::Ok)->click();

  CollectionWindow other(run.library, run.link, run.scheduler->scheduling(), std::nullopt);
  other.show();
  bool asked = false;
  window.may_quit = [&] { return asked = true; };
  const std::weak_ptr<AppModel> closed = window.model();
  EXPECT_TRUE(window.close());
  run.window.reset();
  EXPECT_FALSE(asked);
  EXPECT_FALSE(closed.expired());
  EXPECT_TRUE(run.library->windows().has_unwritten_changes());

  writable_again();
  WAIT_FOR(!run.library->windows().has_unwritten_changes(), 15000);
  EXPECT_TRUE(closed.expired());
  core_services::CollectionStore store(path, false);
  const auto values = store.content(card).values;
  const auto found = values.find(title);
  ASSERT_NE(found, values.end());
  EXPECT_EQ(*found->second.as_string(), "Written after its window");
}

TEST_F(UnwrittenChangeTest, AChangeKeptAsADraftSurvivesAQuitAndIsWrittenAtTheNextLaunch) {
  prepare(false);
  if (IsSkipped()) return;
  std::string card;
  {
    Session run(folder_);
    CollectionWindow& window = run.open();
    card = *window.model()->chosen().shown_card();
    QuitDecision decision({{}, [] { return false; }, [] {}, [] {}}, run.library,
                          std::make_shared<NothingToSend>());
    window.may_quit = [&] { return decision.should_terminate(false) == QuitReply::Now; };
    run.type_title("Kept as a draft");
    ASSERT_EQ(window.model()->writing().unsaved().size(), 1u);
    EXPECT_TRUE(window.model()->writing().unsaved().front().kept);
    // Kept in the drafts base, the change lets the application quit without a question.
    EXPECT_TRUE(window.close());
  }
  writable_again();
  Session next(folder_);
  next.open();
  EXPECT_EQ(stored_title(next, card), "Kept as a draft");
}

}  // namespace quillex::app::unwritten_change

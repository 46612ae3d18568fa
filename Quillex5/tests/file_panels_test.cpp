// The program's file panels in French, offscreen, with Qt's own French catalogue as the program loads it: the
// open, save and folder panels show each column title whole, the panel wide enough for all of them.
#include "Quillex5/ui/file_panels.hpp"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <QTreeView>
#include <memory>
#include <string>

#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"

namespace quillex::app {
namespace {

// Qt's French texts while the test runs.
class FrenchQtTexts {
 public:
  FrenchQtTexts() {
    loaded_ = texts_.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
              QCoreApplication::installTranslator(&texts_);
  }
  ~FrenchQtTexts() { QCoreApplication::removeTranslator(&texts_); }
  bool loaded() const { return loaded_; }

 private:
  QTranslator texts_;
  bool loaded_ = false;
};

// Each title of a shown panel's detail view, and the room it was given; the panel whole on its screen.
void expect_titles_whole(QFileDialog& panel) {
  auto* view = panel.findChild<QTreeView*>("treeView");
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->isVisible());
  const QHeaderView* header = view->header();
  ASSERT_GE(header->count(), 4);
  int length = 0;
  for (int section = 0; section < header->count(); ++section) {
    const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
    SCOPED_TRACE(title.toStdString());
    EXPECT_GE(header->sectionSize(section), header->fontMetrics().horizontalAdvance(title));
    length += header->sectionSize(section);
  }
  // Every column in view, none beyond the right edge.
  EXPECT_LE(length, view->viewport()->width());
  EXPECT_TRUE(panel.screen()->availableGeometry().contains(panel.frameGeometry()));
}

}  // namespace

TEST(FilePanelsTest, EachPanelShowsItsColumnTitlesWholeInFrench) {
  application();
  FrenchQtTexts french;
  ASSERT_TRUE(french.loaded());
  const struct {
    const char* name;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
  } panels[] = {{"open", QFileDialog::AcceptOpen, QFileDialog::ExistingFiles},
                {"save", QFileDialog::AcceptSave, QFileDialog::AnyFile},
                {"folder", QFileDialog::AcceptOpen, QFileDialog::Directory}};
  for (const auto& kind : panels) {
    SCOPED_TRACE(kind.name);
    auto panel = std::make_unique<QFileDialog>();
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(kind.accept);
    panel->setFileMode(kind.mode);
    file_panels::start(*panel);
    panel->open();
    WAIT_FOR(panel->isVisible(), 5000);
    // The title Qt's own widths cut.
    ASSERT_EQ(panel->findChild<QTreeView*>("treeView")->model()->headerData(3, Qt::Horizontal).toString(),
              QStringLiteral("Dernière modification"));
    expect_titles_whole(*panel);
    panel->reject();
  }
}

}  // namespace quillex::app

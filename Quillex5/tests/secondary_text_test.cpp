// Secondary texts stay readable under any colour scheme: a placeholder colour the scheme did not set, or set
// too faint for its base, is derived from its text and base, when the program starts and when the desktop's
// palette changes while it runs.
#include "Quillex5/ui/secondary_text.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "Quillex5/tests/offscreen_application.hpp"

namespace quillex::app::testing {
namespace {

QPalette scheme(QColor text, QColor base, QColor placeholder) {
  QPalette palette(QColor(0x50, 0x50, 0x50), base);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::PlaceholderText, placeholder);
  }
  return palette;
}

TEST(SecondaryTextTest, AFaintOrMissingPlaceholderColourIsDerivedFromTheSchemesTextAndBase) {
  struct Case {
    const char* name;
    QPalette palette;
    bool kept;
  };
  const QColor light_grey(0, 0, 0, 128);
  for (const Case& c : {
           Case{"a light scheme's own placeholder", scheme(Qt::black, Qt::white, light_grey), true},
           Case{"a dark scheme with the light default",
                scheme(QColor(0xee, 0xee, 0xee), QColor(0x20, 0x20, 0x20), light_grey), false},
           Case{"a dark scheme's own readable one",
                scheme(Qt::white, QColor(0x20, 0x20, 0x20), QColor(0xa0, 0xa0, 0xa0)), true},
       }) {
    SCOPED_TRACE(c.name);
    const QPalette made = with_readable_secondary_text(c.palette);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      EXPECT_GE(
          contrast_over(made.color(group, QPalette::PlaceholderText), made.color(group, QPalette::Base)),
          3.0);
      // Still secondary: less contrast than the text itself.
      EXPECT_LT(
          contrast_over(made.color(group, QPalette::PlaceholderText), made.color(group, QPalette::Base)),
          contrast_over(made.color(group, QPalette::Text), made.color(group, QPalette::Base)));
    }
    EXPECT_EQ(made == c.palette, c.kept);
  }
  EXPECT_NEAR(contrast_over(Qt::black, Qt::white), 21.0, 0.01);
}

// A failure's red, chosen for a light window, is lightened on a dark one until it reads, and stays a red.
TEST(SecondaryTextTest, AFailuresRedReadsOnALightAndADarkWindow) {
  const QColor red(0xd7, 0x00, 0x15);
  const QColor light(0xef, 0xef, 0xef);
  EXPECT_EQ(readable_signal(red, light, Qt::black), red) << "kept where it reads";
  for (const QColor& dark : {QColor(0x35, 0x35, 0x35), QColor(0x1e, 0x1e, 0x1e), QColor(Qt::black)}) {
    SCOPED_TRACE(dark.name().toStdString());
    const QColor shown = readable_signal(red, dark, QColor(0xee, 0xee, 0xee));
    EXPECT_GE(contrast_over(shown, dark), 4.5);
    EXPECT_GT(shown.redF(), shown.greenF() + 0.2) << shown.name().toStdString();
  }
}

TEST(SecondaryTextTest, ADesktopThatTurnsDarkWhileTheProgramRunsKeepsItsHintsReadable) {
  QApplication& app = application();
  const QPalette before = QApplication::palette();
  QApplication::setPalette(scheme(QColor(0xee, 0xee, 0xee), QColor(0x20, 0x20, 0x20), QColor(0, 0, 0, 128)));
  QCoreApplication::processEvents();
  QLineEdit field;
  field.setPlaceholderText("Search");
  const QPalette shown = field.palette();
  EXPECT_GE(contrast_over(shown.color(QPalette::PlaceholderText), shown.color(QPalette::Base)), 3.0);
  QApplication::setPalette(before);
  QCoreApplication::processEvents();
  (void)app;
}

}  // namespace
}  // namespace quillex::app::testing

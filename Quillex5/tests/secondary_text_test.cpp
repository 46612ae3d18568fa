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

// The signal colours the screens draw (failures, losses, gains, warnings, a chosen line) keep their light
// window's look there, and on dark windows are lightened until a text or a mark reads, keeping their hue.
TEST(SecondaryTextTest, SignalColoursKeepTheirLookOnALightWindowAndReadOnADarkOne) {
  struct Case {
    const char* name;
    QColor colour;
    double needed;
  };
  const QColor light_window(0xef, 0xef, 0xef);
  const QColor light_base(Qt::white);
  const QColor dark_text(0xee, 0xee, 0xee);
  for (const Case& c : {
           Case{"a failure's red", QColor(0xd7, 0x00, 0x15), kLegibleText},
           Case{"a loss's red", QColor(217, 48, 37), kLegibleText},
           Case{"a plain red", QColor(Qt::red), kLegibleText},
           Case{"a gain's green", QColor(52, 168, 83), kLegibleText},
           Case{"a done green", QColor(0x28, 0xa7, 0x45), kLegibleText},
           Case{"a warning's orange", QColor(0xd9, 0x6c, 0x00), kLegibleText},
           Case{"a chosen mark's green", QColor(0x1e, 0x8e, 0x3e), kVisibleMark},
           Case{"a refusal mark's red", QColor(0xc6, 0x28, 0x28), kVisibleMark},
       }) {
    SCOPED_TRACE(c.name);
    for (const QColor& light : {light_window, light_base})
      EXPECT_EQ(readable_signal(c.colour, light, Qt::black, c.needed), c.colour) << "a light window's look";
    for (const QColor& dark : {QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(Qt::black)}) {
      SCOPED_TRACE(dark.name().toStdString());
      const QColor shown = readable_signal(c.colour, dark, dark_text, c.needed);
      EXPECT_GE(contrast_over(shown, dark), c.needed) << shown.name().toStdString();
      EXPECT_NEAR(shown.hsvHueF(), c.colour.hsvHueF(), 0.01) << shown.name().toStdString();
      EXPECT_GT(shown.hsvSaturationF(), 0.3) << "still a colour, not the text's grey";
    }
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

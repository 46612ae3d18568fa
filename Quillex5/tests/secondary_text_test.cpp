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

// The signal colours the screens draw (failures, losses, gains, warnings, a chosen line, the stars) reach
// their floor, a text 4.5:1 and a mark 3:1, on every window, keeping their hue: on a light one a colour that
// reaches it already keeps its look, one under it is darkened just enough; on a dark one it is lightened.
TEST(SecondaryTextTest, SignalColoursReachTheirFloorOnLightAndDarkWindowsKeepingTheirHue) {
  struct Case {
    const char* name;
    QColor colour;
    double needed;
    bool kept_on_white;
  };
  const QColor light_window(0xef, 0xef, 0xef);
  const QColor light_base(Qt::white);
  const QColor dark_text(0xee, 0xee, 0xee);
  const auto expect_reads = [](const QColor& shown, const QColor& under, const Case& c) {
    EXPECT_GE(contrast_over(shown, under), c.needed) << shown.name().toStdString();
    EXPECT_NEAR(shown.hsvHueF(), c.colour.hsvHueF(), 0.01) << shown.name().toStdString();
    EXPECT_GT(shown.hsvSaturationF(), 0.3) << "still a colour, not a grey";
  };
  for (const Case& c : {
           Case{"a failure's red", QColor(0xd7, 0x00, 0x15), kLegibleText, true},
           Case{"a loss's red", QColor(217, 48, 37), kLegibleText, true},
           Case{"a plain red", QColor(Qt::red), kLegibleText, false},
           Case{"a gain's green", QColor(52, 168, 83), kLegibleText, false},
           Case{"a done green", QColor(0x28, 0xa7, 0x45), kLegibleText, false},
           Case{"a warning's orange", QColor(0xd9, 0x6c, 0x00), kLegibleText, false},
           Case{"a chosen mark's green", QColor(0x1e, 0x8e, 0x3e), kVisibleMark, true},
           Case{"a refusal mark's red", QColor(0xc6, 0x28, 0x28), kVisibleMark, true},
           Case{"a star's orange", QColor(0xff, 0x95, 0x00), kVisibleMark, false},
       }) {
    SCOPED_TRACE(c.name);
    for (const QColor& light : {light_base, light_window}) {
      SCOPED_TRACE(light.name().toStdString());
      const QColor shown = readable_signal(c.colour, light, Qt::black, c.needed);
      if (contrast_over(c.colour, light) >= c.needed) {
        EXPECT_EQ(shown, c.colour) << "a light window's look where it reads";
        continue;
      }
      expect_reads(shown, light, c);
      EXPECT_LT(shown.valueF(), c.colour.valueF()) << "darkened";
      EXPECT_LT(contrast_over(shown, light), c.needed + 0.1) << "just enough: " << shown.name().toStdString();
    }
    EXPECT_EQ(readable_signal(c.colour, light_base, Qt::black, c.needed) == c.colour, c.kept_on_white);
    for (const QColor& dark : {QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(Qt::black)}) {
      SCOPED_TRACE(dark.name().toStdString());
      expect_reads(readable_signal(c.colour, dark, dark_text, c.needed), dark, c);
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

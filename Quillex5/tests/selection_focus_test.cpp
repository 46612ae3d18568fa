// A chosen row without the focus stays readable and seen under any colour scheme: its muted fill keeps the
// text at a reading contrast and still stands apart from the rows around it and from the focused accent.
#include "Quillex5/ui/selection_focus.hpp"

#include <gtest/gtest.h>

#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/ui/secondary_text.hpp"

namespace quillex::app::testing {
namespace {

QPalette accented_scheme(QColor text, QColor base, QColor accent) {
  QPalette palette(text, base);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::Highlight, accent);
  }
  return palette;
}

TEST(SelectionFocusTest, TheMutedFillKeepsTextReadableAndStandsApartInLightDarkAndHighContrastSchemes) {
  application();
  struct Case {
    const char* name;
    QPalette palette;
  };
  for (const Case& c : {
           Case{"light", accented_scheme(Qt::black, Qt::white, QColor(0x30, 0x8c, 0xc6))},
           Case{"dark", accented_scheme(QColor(0xee, 0xee, 0xee), QColor(0x2a, 0x2a, 0x2a),
                                        QColor(0x2a, 0x82, 0xda))},
           Case{"high contrast, light on black",
                accented_scheme(Qt::white, Qt::black, QColor(0x1a, 0xeb, 0xff))},
           Case{"high contrast, dark on white",
                accented_scheme(Qt::black, Qt::white, QColor(0x37, 0x00, 0x6e))},
       }) {
    SCOPED_TRACE(c.name);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      const QColor fill = selection_focus::muted(c.palette, group);
      EXPECT_GE(contrast_over(c.palette.color(group, QPalette::Text), fill), 7.0);
      EXPECT_GE(contrast_over(fill, c.palette.color(group, QPalette::Base)), 1.3);
      EXPECT_NE(fill, c.palette.color(group, QPalette::Highlight));
    }
  }
}

}  // namespace
}  // namespace quillex::app::testing

// The settings window's size and place: exactly as high as the tab's content and its decoration, rounded up,
// its top edge kept, and moved or shortened only as far as standing whole on the screen needs.
#include "Quillex5/model/settings/settings_sizing.hpp"

#include <gtest/gtest.h>

namespace quillex::app {
namespace {

using settings_sizing::Frame;

TEST(SettingsSizing, TheFrameTakesTheContentsHeightAndStaysOnTheScreen) {
  const Frame screen{0, 0, 1400, 1000};
  const struct {
    const char* name;
    Frame frame;
    double content;
    int decoration;
    std::optional<Frame> visible;
    Frame fitted;
  } cases[] = {
      {"a content of 300", {100, 80, 560, 412}, 300, 52, screen, {100, 80, 560, 352}},
      {"rounded up", {100, 80, 560, 412}, 300.4, 52, screen, {100, 80, 560, 353}},
      {"no screen", {100, 900, 560, 412}, 300, 52, std::nullopt, {100, 900, 560, 352}},
      {"its bottom past the screen", {0, 900, 560, 440}, 220, 28, screen, {0, 752, 560, 248}},
      {"above the visible area", {0, -40, 560, 200}, 120, 28, Frame{0, 30, 1400, 970}, {0, 30, 560, 148}},
      {"past the right edge", {1200, 80, 560, 200}, 120, 28, screen, {840, 80, 560, 148}},
      {"taller than the screen", {0, 300, 560, 200}, 1200, 28, screen, {0, 0, 560, 1000}},
      {"on a second screen",
       {1500, 1300, 560, 200},
       120,
       28,
       Frame{1400, 0, 1920, 1080},
       {1500, 932, 560, 148}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings_sizing::fitted(c.frame, c.content, c.decoration, c.visible), c.fitted) << c.name;
}

TEST(SettingsSizing, TheSourcesTakeTheScreenLessAMarginUpTo680) {
  EXPECT_EQ(settings_sizing::sources_least_height(std::nullopt), 680);
  EXPECT_EQ(settings_sizing::sources_least_height(700), 540);
  EXPECT_EQ(settings_sizing::sources_least_height(840), 680);
  EXPECT_EQ(settings_sizing::sources_least_height(1000), 680);
}

}  // namespace
}  // namespace quillex::app

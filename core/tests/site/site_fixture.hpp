/*
 * Gives the site's tests a real store with an image folder beside its file, and reads a site's
 * content from both. A test fills the store, adds images by name, takes its choices from
 * everything() or of_lists(), and passes them to read(), which uses a fixed day so that results do
 * not change with the clock.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "images/folder.hpp"
#include "site/content.hpp"
#include "site/settings.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::site::testing {

// An image name made of one repeated digit pair, e.g. name_of('a') = "aaaa…" (64 characters).
inline std::string image_name(char c) { return std::string(64, c); }

// A collection base with an image folder beside it.
class SiteTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(images_dir());
  }

  // Derived from the store's path: a store at x/b has its images in x/images.
  std::filesystem::path images_dir() const { return std::filesystem::path(path()).parent_path() / "images"; }
  images::folder::ImageFolder images() const { return images::folder::ImageFolder(images_dir(), nullptr); }

  // Puts the sizes of the image into the folder.
  void add_image(std::string_view name, bool large = true, bool thumbnail = true) {
    // The files hold short plain texts, not pictures, which tell the large size from the thumbnail
    // by their bytes.
    if (large) std::ofstream(images_dir() / (std::string(name) + ".jpg")) << "large " << name;
    if (thumbnail) std::ofstream(images_dir() / (std::string(name) + "-256.jpg")) << "thumbnail " << name;
  }

  static settings::SiteChoices everything() { return settings::choices(settings::default_settings("en")); }
  static settings::SiteChoices of_lists(std::vector<std::string> lists) {
    settings::SiteChoices choices = everything();
    choices.everything = false;
    choices.lists = std::move(lists);
    return choices;
  }

  content::Content read(const settings::SiteChoices& choices) {
    auto folder = images();
    auto content = content::read(store(), folder, choices, "2026-05-01");
    EXPECT_TRUE(content) << content.error().message;
    // A failed read is recorded above, then an empty content is returned so that the test can go
    // on.
    return content ? std::move(*content) : content::Content{};
  }
};

}  // namespace quillex::site::testing

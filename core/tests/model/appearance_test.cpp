/*
 * Pins which field supplies a thumbnail, how a frame is read from its name, and which illustration
 * id stands for a file name of the fourth edition. All three match names exactly, case included;
 * what differs is the answer to an unknown name: no field, the thumbnail frame or no id.
 */
#include "model/appearance.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillex::model::appearance {
namespace {

using quillex::model::schema::Field;

// The id is copied from the label before the label is moved; in the other order it would copy a
// moved-from text.
Field field(std::string label, std::string type, std::optional<std::string> role = std::nullopt) {
  Field f;
  f.id = label;
  f.label = std::move(label);
  f.type_name = std::move(type);
  f.role = std::move(role);
  return f;
}

std::string thumbnail_label(const std::vector<Field>& fields) {
  const Field* chosen = thumbnail(fields);
  return chosen ? chosen->label : "(none)";
}

}  // namespace

TEST(Appearance, TheRoleWinsOverTheImageType) {
  EXPECT_EQ(thumbnail_label({field("Recto", "image"), field("Verso", "image", "mainImage")}), "Verso");
  // The role decides even on a field whose type is no image, and even when an image field comes
  // first.
  EXPECT_EQ(thumbnail_label({field("Couverture", "image"), field("Lien", "url", "mainImage")}), "Lien");
  EXPECT_EQ(
      thumbnail_label({field("Titre", "text"), field("Couverture", "image"), field("Photos", "gallery")}),
      "Couverture");
  EXPECT_EQ(thumbnail_label({field("Titre", "text"), field("Photos", "gallery")}), "(none)");
  EXPECT_EQ(thumbnail_label({field("Photo", "Image"), field("Autre", "text", "MainImage")}), "(none)");
  EXPECT_EQ(thumbnail_label({}), "(none)");
}

TEST(Appearance, FramesReadFromTheirNames) {
  EXPECT_EQ(IllustrationFrame::from_line(std::nullopt), IllustrationFrame::Thumbnail);
  EXPECT_EQ(IllustrationFrame::from_line("none"), IllustrationFrame::None);
  EXPECT_EQ(IllustrationFrame::from_line("print"), IllustrationFrame::Print);
  EXPECT_EQ(IllustrationFrame::from_line("thumbnail"), IllustrationFrame::Thumbnail);
  EXPECT_EQ(IllustrationFrame::from_line("Print"), IllustrationFrame::Thumbnail);
  EXPECT_EQ(IllustrationFrame::from_line(""), IllustrationFrame::Thumbnail);
}

TEST(Appearance, FourthEditionIllustrations) {
  EXPECT_EQ(illustration::id_of_quillex4("book_illus.png"), "books");
  EXPECT_EQ(illustration::id_of_quillex4("stickers_illus.png"), "labels");
  EXPECT_EQ(illustration::id_of_quillex4("illus-generic.png"), "quillex");
  EXPECT_FALSE(illustration::id_of_quillex4("Book_illus.png"));
  // A path is not reduced to its file name before the lookup.
  EXPECT_FALSE(illustration::id_of_quillex4("covers/book_illus.png"));
  EXPECT_FALSE(illustration::id_of_quillex4(""));
}

}  // namespace quillex::model::appearance

/*
 * Answers questions of appearance by linear search in fixed tables or in the caller's fields, the
 * first match winning. Nothing is allocated or kept: results are views of the static tables,
 * values, or a pointer into the caller's fields, valid as long as those are.
 */
#include "model/appearance.hpp"

#include <array>
#include <utility>

#include "model/roles.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::appearance {

namespace {

// Indexed by `IllustrationFrame::Value`, in both directions: the order must stay that of the enum.
constexpr std::array<std::string_view, 3> kFrameNames = {"none", "print", "thumbnail"};

// In the order in which they are tried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kQuillex4Illustrations = {{
    {"book_illus.png", "books"},
    {"illus-comics.png", "comics"},
    {"illus_bd_manga.png", "manga"},
    {"video_illus.png", "movies"},
    {"cd_illus.png", "cds"},
    {"vinyle_illus.png", "vinyls"},
    {"multimedia.png", "multimedia"},
    {"toys_illus.png", "toys"},
    {"numis_illus.png", "coins"},
    {"stamp_illus.png", "stamps"},
    {"postcard_illus.png", "postcards"},
    {"phonecard_illus.png", "phonecards"},
    {"sea_shell_illus.png", "seashells"},
    {"perfume_illus.png", "perfumes"},
    {"wine_illus.png", "wines"},
    {"caps_illus.png", "caps"},
    {"stickers_illus.png", "labels"},
    {"advertising_illus.png", "advertising"},
    {"illus-generic.png", "quillex"},
}};

}  // namespace

const schema::Field* thumbnail(std::span<const schema::Field> fields) {
  for (const schema::Field& field : fields) {
    if (field.role && platform_text::equal(*field.role, roles::kMainImage)) return &field;
  }
  // A second pass, so that an image field standing early does not win over a later one with the
  // role.
  for (const schema::Field& field : fields) {
    if (field.kind() == schema::FieldType::Image) return &field;
  }
  return nullptr;
}

IllustrationFrame IllustrationFrame::from_line(std::optional<std::string_view> text) {
  if (text) {
    for (std::size_t i = 0; i < kFrameNames.size(); ++i) {
      if (platform_text::equal(*text, kFrameNames[i])) return IllustrationFrame(static_cast<Value>(i));
    }
  }
  // Absent and unknown texts both end here, so reading a line cannot fail.
  return Thumbnail;
}

// Relies on `value_` being one of the three enumerators, as the index is not checked.
std::string_view IllustrationFrame::name() const { return kFrameNames[value_]; }

namespace illustration {

std::optional<std::string_view> id_of_quillex4(std::string_view file_name) {
  for (const auto& [file, id] : kQuillex4Illustrations) {
    if (platform_text::equal(file_name, file)) return id;
  }
  return std::nullopt;
}

}  // namespace illustration

}  // namespace quillex::model::appearance

#pragma once

// What the tests of card images share: a collection of one book with a title, a cover image field and a
// gallery, the files they drop, what the window shows of the book's images, and the pointer over a well.

#include <QApplication>
#include <QEnterEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {

// The book "c1" of the family "B": its title "T", its cover "C" and its gallery "G".
inline Shelf illustrated_books() {
  Shelf shelf;
  shelf.family("B", "Books", 1);
  shelf.lines.tables["fields"]["T"] =
      shelf.line({{"familyId", "B"}, {"label", "Title"}, {"type", "text"}, {"rank", 1}, {"role", "title"}});
  shelf.field("C", "B", "Cover", "image", 2).field("G", "B", "Photos", "gallery", 3);
  shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
  return shelf;
}

// A file of those bytes in the folder, as a drop brings it.
inline std::string dropped_file(const std::filesystem::path& folder, const std::string& name,
                                const std::string& bytes) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The chosen card's cover image and gallery as the window shows them.
inline std::optional<std::string> shown_cover(const AppModel& model) {
  const auto found = model.chosen().values().find("C");
  if (found == model.chosen().values().end() || !found->second.as_string()) return std::nullopt;
  return *found->second.as_string();
}
inline std::vector<std::string> shown_gallery(const AppModel& model) {
  const auto found = model.chosen().items().find("G");
  return found == model.chosen().items().end() ? std::vector<std::string>{} : found->second;
}

// How many files the open collection's image folder holds.
inline std::size_t image_files(const AppModel& model) {
  const std::filesystem::path directory = *card_images::folder_path(model);
  if (!std::filesystem::exists(directory)) return 0;
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()));
}

// Brings the pointer into a widget, or takes it out.
inline void hover(QWidget& widget, bool inside) {
  if (inside) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
  }
}

}  // namespace quillex::app::testing

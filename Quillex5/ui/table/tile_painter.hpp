#pragma once

// The drawing of one tile of the thumbnail grid and of the group bubble's cards: a picture area over one or
// two lines of text, tinted when chosen, bordered when its group holds a chosen card.

#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Quillex5/ui/images/tile_pictures.hpp"

class QImage;
class QPainter;
class QPalette;

namespace quillex::app::tile_painter {

struct Tile {
  bool selected = false;
  bool holding = false;
  QString title;
  std::optional<QString> detail;
  // The tray shape behind a card's picture; a group's pile has none.
  bool tray = true;
};

// Draws the tile in `box`; `picture` draws into the picture area it is given.
void paint(QPainter& painter, const QRect& box, const QPalette& palette, const Tile& tile,
           const std::function<void(QPainter&, const QRectF&)>& picture);
// Draws a card's thumbnail, by the image of each card (`images`), in the picture area, or the photo symbol
// when the card has no image; nothing while its thumbnail loads or when it has none on disk.
void paint_card(QPainter& painter, const QRectF& area, const QPalette& palette,
                const std::map<std::string, std::string>& images, TilePictures& pictures,
                const std::string& card, int pixels);
// Draws an image as large as it fits in the box, centred.
void paint_fitted(QPainter& painter, const QRectF& box, const QImage& image);
// Draws a symbol centred in the area, in a faint colour: the picture of a card or group without image.
void paint_symbol(QPainter& painter, const QRectF& area, const QPalette& palette, const char* symbol);

}  // namespace quillex::app::tile_painter

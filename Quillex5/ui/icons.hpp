#pragma once

// The icons of families, lists, folders and the trash: Debian's bootstrap-icons drawings, rendered through
// QtSvg and tinted. A symbol name of a family or list is looked up in a fixed map; a name the map does not
// know, or a drawing missing on disk, gets a neutral fallback glyph.

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <optional>
#include <string>

class QPainter;
class QWidget;

namespace quillex::app::icons {

// The folder holding the drawings.
QString folder();
// The file name (without ".svg") drawn for a symbol name or a "q4:" code; the fallback's for anything else.
std::string drawing_of(const std::string& symbol);
// The name drawn when nothing else is.
const std::string& fallback();
// The icon of a symbol name, tinted; an empty colour takes the palette's text colour. On a chosen row of a
// list (the icon's selected mode) it takes the chosen text's colour. Cached per name, colour and size.
QIcon icon(const std::string& symbol, const QColor& tint = {}, int size = 16);
// A rating as `total` stars in a row from `origin`, each `size` wide and `gap` apart: the first `filled`
// filled in `full`, the others hollow in `empty`. The table and the card draw their stars with it.
void paint_stars(QPainter& painter, QPoint origin, int filled, int total, const QColor& full,
                 const QColor& empty, int size, int gap = 2);
// The orange of filled stars.
QColor star_colour(const QPalette& palette);
// The faint colour of hollow stars over a palette's text colour.
QColor hollow_star_colour(const QPalette& palette);
// An icon then a text, on one line and in one widget without margins: `tint` colours the icon, `colour` the
// text.
QWidget* icon_label(const std::string& symbol, const QColor& tint, const QString& text, const QColor& colour,
                    QWidget* parent);
// The views' icons, drawn by the program on a 17 × 13 canvas: the table, the thumbnails, the gallery, the
// grouping and the statistics.
enum class ViewIcon { table, thumbnails, gallery, grouping, statistics };
// The icon's rounded rectangles, in one path filled with the even-odd rule: a rectangle drawn as a frame adds
// its inset twin, which cuts its inside out.
QPainterPath view_icon_path(ViewIcon icon);
// The icon painted in the colour of the text of the widget or menu that shows it (the highlighted or the
// disabled text's colour in those modes), so that it follows the palette; made once and kept.
QIcon view_icon(ViewIcon icon);

// The colour of a stored colour name ("red", "blue" …, or "#rrggbb"); invalid for none or an unknown one.
QColor color_of(const std::optional<std::string>& name);

}  // namespace quillex::app::icons

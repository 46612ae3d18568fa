#pragma once

// The icons of families, lists, folders and the trash: Debian's bootstrap-icons drawings, rendered through
// QtSvg and tinted. A symbol name of a family or list is looked up in a fixed map; a name the map does not
// know, or a drawing missing on disk, gets a neutral fallback glyph.

#include <QColor>
#include <QIcon>
#include <QString>
#include <optional>
#include <string>

namespace quillex::app::icons {

// The folder holding the drawings.
QString folder();
// The file name (without ".svg") drawn for a symbol name or a "q4:" code; the fallback's for anything else.
std::string drawing_of(const std::string& symbol);
// The name drawn when nothing else is.
const std::string& fallback();
// The icon of a symbol name, tinted; an empty colour takes the palette's text colour. Cached per name,
// colour and size.
QIcon icon(const std::string& symbol, const QColor& tint = {}, int size = 16);
// The colour of a stored colour name ("red", "blue" …, or "#rrggbb"); invalid for none or an unknown one.
QColor color_of(const std::optional<std::string>& name);

}  // namespace quillex::app::icons

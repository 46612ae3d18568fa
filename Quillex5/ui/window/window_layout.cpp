/*
 * Turns a window's layout into compact JSON text and back again. Writing leaves out whatever is
 * not set, and reading drops each bad value by itself, so one broken number does not cost the
 * rest. The two functions share their key names only by spelling, so a key must be changed in
 * both.
 */
#include "Quillex5/ui/window/window_layout.hpp"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillex::app {
namespace {

// Beyond any screen: a value past it is no layout of this program's.
constexpr int kFarthest = 100'000;

// The range is tested before the cast, since converting a double outside int's range is undefined.
// A fraction is cut off: 240.7 gives 240, while 0.5 with a least of 1 gives none.
std::optional<int> bounded(const QJsonValue& value, int least) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (!(number >= least && number <= kFarthest)) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

std::string window_layout_text(const WindowLayout& layout) {
  QJsonObject object;
  const auto put = [&object](const char* key, const std::optional<int>& value) {
    if (value) object.insert(key, *value);
  };
  put("x", layout.x);
  put("y", layout.y);
  put("width", layout.width);
  put("height", layout.height);
  put("sidebar", layout.sidebar);
  put("card", layout.card);
  QJsonObject columns;
  for (const auto& [label, width] : layout.columns) columns.insert(label, width);
  if (!columns.isEmpty()) object.insert("columns", columns);
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<WindowLayout> read_window_layout(const std::string& text) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  // A corner may be negative, as on a screen left of the main one; sizes start at 1.
  WindowLayout layout{bounded(object["x"], -kFarthest),
                      bounded(object["y"], -kFarthest),
                      bounded(object["width"], 1),
                      bounded(object["height"], 1),
                      bounded(object["sidebar"], 1),
                      bounded(object["card"], 1),
                      {}};
  // Missing or not an object, this is empty and the loop adds nothing.
  const QJsonObject columns = object["columns"].toObject();
  for (auto column = columns.begin(); column != columns.end(); ++column)
    if (const auto width = bounded(column.value(), 1)) layout.columns.emplace(column.key(), *width);
  return layout;
}

}  // namespace quillex::app

// Draws the collection illustrations the application ships: each "<id>.svg" of the drawings' folder becomes
// "illustrations/<id>.png" in the output folder, and the catalogue, written once for both languages as
// "French|English", becomes "illustrations/index.json" (French) and "illustrations/en/index.json". The
// credits of the pictures the application ships, one line per illustration with the model, author and
// licence of "credits.json" and its notices, become "models/credits.json" and "models/en/credits.json".
//
//   render_illustrations <drawings folder> <output folder>
//
// Stops with a message and exit 1 on an entry without its drawing, a drawing that does not render, an id that
// is not a plain name, or a text that is not "French|English", so that what it writes is always whole.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

namespace {

// Two pixels for each point of the drawings' 400 × 300 view box.
constexpr int picture_width = 800;
constexpr int picture_height = 600;

[[noreturn]] void stop(const QString& why) {
  std::fprintf(stderr, "render_illustrations: %s\n", qPrintable(why));
  std::exit(1);
}

void write_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    stop(path + ": not written");
}

QByteArray rendered(const QString& drawing) {
  QSvgRenderer renderer(drawing);
  if (!renderer.isValid()) stop(drawing + ": not a drawing");
  QImage image(picture_width, picture_height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, picture_width, picture_height));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) stop(drawing + ": not encoded");
  return png;
}

QJsonDocument read_json(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) stop(path + ": not read");
  return QJsonDocument::fromJson(file.readAll());
}

// The French and the English of a "French|English" text.
QStringList both(const QJsonValue& text, const QString& what) {
  const QStringList parts = text.toString().split('|');
  if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
    stop(what + " is not \"French|English\"");
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) stop("usage: render_illustrations <drawings folder> <output folder>");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString drawings = QString::fromLocal8Bit(argv[1]);
  const QDir out(QString::fromLocal8Bit(argv[2]));
  if (!out.mkpath("illustrations/en") || !out.mkpath("models/en")) stop(out.path() + ": folders not made");

  const QJsonDocument entries = read_json(drawings + "/catalogue.json");
  if (!entries.isArray() || entries.array().isEmpty()) stop("catalogue.json: not a list of entries");
  const QJsonObject credit = read_json(drawings + "/credits.json").object();
  const QStringList model = both(credit["model"], "the credits' model");
  const QStringList author = both(credit["author"], "the credits' author");
  const QStringList licence = both(credit["licence"], "the credits' licence");

  static const QRegularExpression plain_id("^[a-z0-9]+$");
  QJsonArray index[2];
  QJsonArray images[2];
  for (const QJsonValue& item : entries.array()) {
    const QString id = item["id"].toString();
    if (!plain_id.match(id).hasMatch()) stop("the id \"" + id + "\" is not a plain name");
    const QStringList names = both(item["name"], "the name of " + id);
    write_file(out.filePath("illustrations/" + id + ".png"), rendered(drawings + "/" + id + ".svg"));
    for (int language = 0; language < 2; ++language) {
      index[language].append(QJsonObject{{"id", id}, {"name", names[language]}});
      images[language].append(QJsonObject{{"title", names[language]},
                                          {"model", model[language]},
                                          {"author", author[language]},
                                          {"licence", licence[language]}});
    }
  }
  QJsonArray notices[2];
  for (const QJsonValue& notice : credit["notices"].toArray()) {
    const QStringList texts = both(notice, "a notice");
    for (int language = 0; language < 2; ++language) notices[language].append(texts[language]);
  }
  const QString folders[2] = {"", "en/"};
  for (int language = 0; language < 2; ++language) {
    write_file(out.filePath("illustrations/" + folders[language] + "index.json"),
               QJsonDocument(index[language]).toJson());
    write_file(
        out.filePath("models/" + folders[language] + "credits.json"),
        QJsonDocument(QJsonObject{{"images", images[language]}, {"notices", notices[language]}}).toJson());
  }
  return 0;
}

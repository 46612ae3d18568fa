#pragma once

// The views of one result of the add-from-the-web sheet, from which its result rows, basket rows and preview
// bubble are built: the thumbnail (fitted, never cropped, a placeholder until it comes), the text lines with
// the mark of a result already held and the line of its completion by a second source (asking, done with its
// remove button and its "Change…", set aside, in doubt, failed with "Try again"), the choice of another
// film, and the bubble of what the result will write. Every action is an operation of a part of the
// `WebAddState`;
// texts from the web are plain text, and "&" on a button or in a menu shows as it is.

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/web/web_add_state.hpp"

class QLabel;
class QPushButton;

namespace quillex::app {

// A text from the web as the title of a button or of a menu item.
QString web_action_text(const std::string& text);

// The sheet's thumbnails, each address decoded once from the bytes the state fetched.
class WebThumbnails {
 public:
  explicit WebThumbnails(const WebCompletions& completions) : completions_(completions) {}
  QImage image(const std::optional<std::string>& address);

 private:
  const WebCompletions& completions_;
  QHash<QString, QImage> decoded_;
};

// The image of `address` fitted inside `size` on a faint rounded ground, or the placeholder symbol.
QLabel* web_thumbnail(WebThumbnails& thumbnails, const std::optional<std::string>& address, QSize size,
                      QWidget* parent);

// What the rows ask of the sheet: to show a result's preview bubble, and the choice of another film for a
// result's completion, each anchored on the control pressed.
struct WebRowActions {
  std::function<void(const bridge::WebHit& shown, QWidget* anchor)> preview;
  std::function<void(const bridge::WebHit& own, const std::vector<bridge::WebHit>& candidates,
                     const std::string& hint, QWidget* anchor)>
      choose_film;
};

// The text lines of a result: its title (two lines at most), its details, the mark of a result already in
// the collection, and the line of its completion, which follows the result's own key.
class WebHitLines final : public QWidget {
 public:
  WebHitLines(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
              const std::optional<std::string>& source_name, const WebRowActions& actions, QWidget* parent);
  // Every line as shown, one a line.
  QString text() const;

 private:
  void add_fill_line(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                     const WebRowActions& actions);
  QStringList lines_;
};

// One row of the results: thumbnail, lines, the preview button, and Choose or the green Chosen mark.
class WebHitRow final : public QWidget {
 public:
  WebHitRow(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
            const std::optional<std::string>& source_name, WebThumbnails& thumbnails,
            const WebRowActions& actions, QWidget* parent);
  QString text() const { return lines_->text(); }
  QPushButton* choose_button() const { return choose_; }

 private:
  WebHitLines* lines_ = nullptr;
  QPushButton* choose_ = nullptr;
};

// The eye button that opens a result's preview.
QWidget* web_preview_button(const bridge::WebHit& shown, const WebRowActions& actions, QWidget* parent);

// The films a result's completion can change to, under their explanation; a click completes the result
// from the film and closes the choice.
class WebFilmChoice final : public QFrame {
 public:
  WebFilmChoice(const std::shared_ptr<WebAddState>& state, const bridge::WebHit& own,
                const std::vector<bridge::WebHit>& candidates, const std::string& hint,
                WebThumbnails& thumbnails, QWidget* parent);
  // The film on that row chosen, as a click does.
  void choose(std::size_t row);

 private:
  std::weak_ptr<WebAddState> state_;
  bridge::WebHit own_;
  std::vector<bridge::WebHit> candidates_;
};

// What adding the result would write: each value under its field's label with where it comes from, the
// first image when there is one, and the data no field takes. Computed once, when made.
class WebPreviewBubble final : public QFrame {
 public:
  WebPreviewBubble(const WebFamilySources& sources, const bridge::WebHit& shown, WebThumbnails& thumbnails,
                   QWidget* parent);
};

}  // namespace quillex::app

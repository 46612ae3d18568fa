#pragma once

// The news button of a collection window's toolbar and its list of the latest posts, over the application's
// one `BlogNews`. The button shows a badge while something is unseen and pulses as the model asks; a click,
// or the model's request to open while this window is the active one with the button on screen and nothing
// modal in the way, opens the list under it. Showing the list marks the feed seen; a post opens in the
// user's browser and closes the list.

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "Quillex5/model/news/blog_news.hpp"

class QLabel;
class QVariantAnimation;

namespace quillex::app {

// One post of the list: its title in the link colour, wrapping, and its day under it; the whole row takes
// clicks (and Return or Space when focused). A screen reader hears it as an item of the list, named by its
// title.
class BlogPostRow final : public QFrame {
 public:
  BlogPostRow(const bridge::BlogPost& post, std::function<void()> open);
  bool hovered() const { return hovered_; }
  void open() { open_(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> open_;
  bool hovered_ = false;
};

// The rows of the posts, heard as one list named `name`.
class BlogPosts final : public QWidget {
 public:
  explicit BlogPosts(const QString& name);
};

// The list under the button: the heading, then one row per post, or the sentence that says there is no
// news service to read.
class BlogBubble final : public QFrame {
 public:
  BlogBubble(const BlogNews& news, std::function<void(const bridge::BlogPost&)> open, QWidget* parent);
  const std::vector<BlogPostRow*>& rows() const { return rows_; }
  // The sentence in place of posts; null while the news service is set.
  QLabel* unavailable() const { return unavailable_; }

 private:
  std::vector<BlogPostRow*> rows_;
  QLabel* unavailable_ = nullptr;
};

class BlogButton final : public QToolButton {
 public:
  explicit BlogButton(std::shared_ptr<BlogNews> news, QWidget* parent = nullptr);

  // The list, while it is open.
  BlogBubble* bubble() const { return bubble_; }
  void open_list();
  // Whether an open request may open the list here: the button on screen in the active window's toolbar,
  // no sheet or modal window in the way, the application active.
  bool may_open_by_itself() const;
  // How a post's address is opened (the user's browser); tests put their own.
  std::function<bool(const QUrl&)> open_url;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void show_state();
  void pulse(int times);
  void open_post(const bridge::BlogPost& post);

  std::shared_ptr<BlogNews> news_;
  QPointer<BlogBubble> bubble_;
  QVariantAnimation* pulse_ = nullptr;
  qreal faded_ = 0;
  Observers::Token token_;
};

}  // namespace quillex::app

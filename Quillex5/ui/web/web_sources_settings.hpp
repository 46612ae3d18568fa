#pragma once

// The "sources" tab of the settings: every catalogue source the add-from-the-web sheet can search, with its
// tick, what it is, and, when ticked, its key field, its account field or its ready line, then the mention it
// asks for. "Source priority…" turns the tab to the list whose rows are dragged into the user's order. The
// tab keeps nothing: every tick and move is written at once to "webSourceChoices" and "webSourceOrder", and
// the list shown is always read back from them.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/ui/web/web_source_views.hpp"

class QCheckBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quillex::app {

class WebSourcesSettings final : public QWidget {
 public:
  WebSourcesSettings(WebSourceWorld world, QWidget* parent = nullptr);

  const std::vector<bridge::WebSource>& sources() const { return sources_; }
  bool arranging() const { return arranging_; }
  void set_arranging(bool arranging);
  // The tick of a source in the form; none for a source not listed.
  QCheckBox* tick(const std::string& source) const;
  QWidget* section(const std::string& source) const;
  QPushButton* priority_button() const { return priority_; }
  QListWidget* priority_list() const { return list_; }
  QPushButton* done_button() const { return done_; }
  // Stores the order shown after a move of the rows from `from` to `to` (a list's drop place) and reloads.
  void move_source(int from, int to);
  void reload_sources();
  QSize sizeHint() const override { return {560, 600}; }

 private:
  void show_form();
  void show_list();
  void tick_source(const std::string& source, bool enabled);

  WebSourceWorld world_;
  std::vector<bridge::WebSource> sources_;
  bool arranging_ = false;
  QStackedWidget* pages_ = nullptr;
  QWidget* form_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QPushButton* priority_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace quillex::app

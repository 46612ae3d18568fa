#pragma once

// The layout builder's inspector column: what it shows follows the builder's selection. Nothing chosen: a
// heading and a hint. One field, placed or not: the field inspector. One section title: the section
// inspector. The current tab: the tab inspector. Several items: what can be done to them together. Each
// inspector has an identity (the field id, the item index, the tab); when it changes, the inspector shown
// ends, writing what was typed in it, and a fresh one starts. Typed titles and labels are written on
// Return, when the inspector ends, and when the window's typed texts are committed. The column changes the
// model only through the operations of the builder's parts and of the review of roles.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/builder/builder.hpp"

class QScrollArea;
class QVBoxLayout;

namespace quillex::app {

class RoleReview;

// One inspector of the column; `refresh` redraws it from the model without losing what is typed.
class InspectorPage : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void refresh() = 0;
};

class BuildInspector final : public QWidget {
 public:
  BuildInspector(Builder& builder, const OpenCollection& collection, RoleReview& roles,
                 QWidget* parent = nullptr);
  ~BuildInspector() override;
  // The inspector shown; none while nothing is.
  InspectorPage* page() const { return page_; }
  // The column's ideal width, between its narrowest and widest.
  QSize sizeHint() const override { return {ideal_width, QWidget::sizeHint().height()}; }

  static constexpr int narrowest_width = 240;
  static constexpr int ideal_width = 280;
  static constexpr int widest_width = 360;

 private:
  void follow();
  std::string identity() const;
  InspectorPage* make_page();

  Builder& builder_;
  const OpenCollection& collection_;
  RoleReview& roles_;
  QScrollArea* scroll_ = nullptr;
  InspectorPage* page_ = nullptr;
  std::string shown_;
  bool changing_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app

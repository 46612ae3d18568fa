#pragma once

// The editor of a tags field while its card is edited: the card's tags as chips that remove themselves, an
// input in which ";" or Return ends a tag, and up to six suggestions from the texts the field already holds
// in the collection, offered by a completer. What is typed and not yet a tag is registered with the
// typed-text registry and kept as a draft a second after the last keystroke; it becomes tags when the
// editor goes away.

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace quillex::app {

class FlowLayout;

class TagsField final : public QWidget {
 public:
  TagsField(CardSource& source, Field field, QWidget* parent = nullptr);
  ~TagsField() override;

  QLineEdit* input() const { return input_; }
  QCompleter* completer() const { return completer_; }
  // The suggestions for what is typed now.
  const std::vector<std::string>& suggested() const { return suggested_; }

 private:
  std::vector<std::string> tags() const;
  void typed(const QString& text);
  void add(const std::string& text);
  void remove(const std::string& tag);
  void show_tags();
  void suggest();

  CardSource& source_;
  Field field_;
  std::optional<std::string> card_;
  std::vector<typed_text::Known> known_;
  std::vector<std::string> suggested_;
  std::string kept_as_;
  QTimer keeping_;
  QWidget* chips_box_ = nullptr;
  FlowLayout* chips_ = nullptr;
  QLineEdit* input_ = nullptr;
  QCompleter* completer_ = nullptr;
  QStringListModel* offered_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app

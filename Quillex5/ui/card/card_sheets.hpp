#pragma once

// The sheets of the chosen cards over a collection window: the editor of several cards, shown while the
// window model edits them, and the lend sheet, shown while it holds cards to lend. Each sheet closes when its
// flag goes, and clears it when it closes by any other way.
//
//   new CardSheets(CardCommands::of(model), window);

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"

class QWidget;

namespace quillex::app {

class LendSheet;
class MultiCardDetail;

class CardSheets final : public QObject {
 public:
  CardSheets(std::shared_ptr<CardCommands> commands, QWidget* over);

  MultiCardDetail* editor() const;
  LendSheet* lend_sheet() const;

 private:
  void follow();

  std::shared_ptr<CardCommands> commands_;
  QWidget* over_;
  QPointer<MultiCardDetail> editor_;
  QPointer<LendSheet> lend_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app

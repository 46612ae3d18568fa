#pragma once

// Deletions made on this device that a pass held back as too many to send without asking: the question for
// each journal (a collection's id, or the list of collections'), one after the other, and its answer: let
// them go with the next pass, or put them back in this device's base on the thread of the core's calls. A
// put-back that failed is told at the next question. Main thread only.
//
//   held.set_asker([](const HeldDeletions::Question& question, auto answer) { answer(true); });
//   held.ask_of(report);   // one question a journal; a pass follows each answer

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/account/account_context.hpp"
#include "Quillex5/model/observation.hpp"
#include "QuillexCore/services/pass_records.hpp"

namespace quillex::app {

using core_services::HeldBack;

// `LetGo`: the journals whose deletions the next pass sends; `PutBack`: the put-backs that failed.
enum class HeldChange { LetGo, PutBack };
using HeldChanges = Changes<HeldChange>;

class HeldDeletions final : public Noticed<HeldChange> {
 public:
  // `answer(true)` deletes them everywhere, `answer(false)` puts them back.
  struct Question {
    std::string journal;
    std::string message;
    std::string explanation;
    std::string everywhere;
    std::string put_back;
  };
  using Asker = std::function<void(const Question&, std::function<void(bool everywhere)> answer)>;

  // `pass` asks for the pass that follows an answer.
  HeldDeletions(const AccountContext& context, std::function<void()> pass)
      : context_(context), pass_(std::move(pass)) {}

  const std::set<std::string>& let_go() const { return let_go_; }
  const std::map<std::string, std::string>& not_put_back() const { return not_put_back_; }
  // The counts of held deletions by table, largest first, as one phrase.
  static std::string summary(const std::map<std::string, std::int64_t>& counts);
  Question question(const std::map<std::string, std::int64_t>& counts, const std::string& journal,
                    const std::optional<std::string>& not_put_back) const;

  // Who asks the questions, one after the other; without one, held deletions stay held.
  void set_asker(Asker ask) { ask_ = std::move(ask); }
  // The questions of a successful pass's report, in the order of their journals.
  void ask_of(const core_services::PassReport& report);
  // The journals let go, as a pass beginning sends them.
  std::vector<std::string> sending();
  // That pass succeeded: what it sent is let go no more.
  void sent();

 private:
  // Deletes everywhere (the next pass sends them) or puts back in this device's base; a pass follows.
  void answer(const std::shared_ptr<HeldBack>& held, const std::string& journal, bool everywhere);
  void ask_next(std::vector<std::pair<std::string, std::shared_ptr<HeldBack>>> held, std::size_t next,
                std::map<std::string, std::string> sentences);
  void put_back_ended(const std::string& journal, std::optional<std::string> sentence);

  const AccountContext& context_;
  std::function<void()> pass_;
  Asker ask_;
  std::set<std::string> let_go_;
  // The journals let go when the pass in flight began: a success removes these alone.
  std::set<std::string> sent_let_go_;
  std::map<std::string, std::string> not_put_back_;
};

}  // namespace quillex::app

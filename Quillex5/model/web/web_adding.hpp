#pragma once

// The add of one add-from-the-web sheet: the chosen results written as cards of the window in one undo
// step, each as completed, with its images, once the completions still under way have ended; its progress,
// which the user can stop; the notices of what could not be added; and whether the sheet may close at
// once or asks first.
//
//   state.adding().set_finished([&](bool whole) { if (whole) close(); });
//   state.adding().add();                  // false when no add could start
//
// A part of `WebAddState`; main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebAddingChange { Adding, Notices };

class WebAdding final : public Noticed<WebAddingChange> {
 public:
  WebAdding(WebAddState& state, WebAddWorld& world) : state_(state), world_(world) {}

  // The results added and the results to add, while an add runs.
  const std::optional<std::pair<std::int64_t, std::int64_t>>& progress() const { return progress_; }
  const std::vector<std::string>& notices() const { return notices_list_; }
  bool can_add() const;
  // The add button's title, and the text beside the progress.
  std::string add_title() const;
  std::string progress_text() const;
  // Whether closing loses nothing (nothing chosen, no code waiting); the question asked first otherwise.
  bool closes_at_once() const;
  std::string close_question() const;

  // False when no add could start; `finished` then tells, once the add has ended, whether every chosen
  // result was added with its image and nothing is left in the basket.
  bool add();
  void stop_add();
  void set_finished(std::function<void(bool)> finished) { finished_ = std::move(finished); }
  // A completion ended: an add that waits for it goes on.
  void go_on();

 private:
  void write(std::vector<bridge::WebHit> copy);
  void after_add(const std::vector<bridge::WebHit>& sent, const core_services::WebAddOutcome& outcome);
  void end_add(bool finished);

  WebAddState& state_;
  WebAddWorld& world_;
  std::optional<std::pair<std::int64_t, std::int64_t>> progress_;
  std::vector<std::string> notices_list_;
  // Set by the stop of the add under way; asked by the core between two results.
  CancelFlag stop_;
  std::function<void(bool)> finished_;
  // The chosen results an add waits to write until their completions have ended.
  std::optional<std::vector<bridge::WebHit>> waiting_;
};

}  // namespace quillex::app

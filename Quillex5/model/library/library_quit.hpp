#pragma once

// How the application answers a request to quit. Typed text is committed at every request; the end of the
// user's session quits at once; a window holding a change kept nowhere else makes the user choose between
// waiting and quitting anyway; unsent account changes get a final push of at most 5 seconds while the
// application is hidden, after which it asks to quit again and is let go. The decision never answers
// "later": it cancels and asks again itself. Letting the application quit stops the site publication under
// way.
//
//   QuitDecision decision(platform, library, cloud);
//   if (decision.should_terminate(false) == QuitReply::Now) quit();

#include <functional>
#include <memory>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/scheduling.hpp"

namespace quillex::app {

enum class QuitReply { Cancel = 0, Now = 1 };

// What the quit decision needs of the account's sync driver.
class QuitCloud {
 public:
  virtual ~QuitCloud() = default;
  // Whether some base holds changes not yet sent.
  virtual bool has_pending_changes() const = 0;
  // Lets a final pass push for at most `limit`, then calls `done` on the main queue; never fails.
  virtual void push_before_quit(Milliseconds limit, std::function<void()> done) = 0;
};

class QuitDecision {
 public:
  static constexpr Milliseconds push_limit{5000};

  struct Platform {
    // Writes the text typed in every card field as a change of its window.
    std::function<void()> commit_typed_text;
    // The alert about unkept changes; true when the user chooses to quit anyway.
    std::function<bool()> ask_quit_while_saving;
    std::function<void()> hide;
    // Asks to quit again, by the normal path.
    std::function<void()> terminate;
  };

  QuitDecision(Platform platform, std::weak_ptr<Library> library, std::shared_ptr<QuitCloud> cloud)
      : platform_(std::move(platform)), library_(std::move(library)), cloud_(std::move(cloud)) {}

  // `session_ending`: the system asks because the user logs out, restarts or shuts down.
  QuitReply should_terminate(bool session_ending);
  // Set when the final push starts, never cleared: every later request quits.
  bool quitting() const { return quitting_; }

 private:
  QuitReply decide(bool session_ending);

  Platform platform_;
  std::weak_ptr<Library> library_;
  std::shared_ptr<QuitCloud> cloud_;
  bool quitting_ = false;
};

}  // namespace quillex::app

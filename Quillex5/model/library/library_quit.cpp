/*
 * Settles each quit request through decide(), and stops the publication only when the answer lets
 * the application go.
 */
#include "Quillex5/model/library/library_quit.hpp"

namespace quillex::app {

QuitReply QuitDecision::should_terminate(bool session_ending) {
  const QuitReply reply = decide(session_ending);
  // The publication under way would otherwise hold the ending process until it has sent the whole site.
  if (const std::shared_ptr<Library> library = library_.lock(); library && reply == QuitReply::Now)
    library->services().stop_publication();
  return reply;
}

QuitReply QuitDecision::decide(bool session_ending) {
  if (platform_.commit_typed_text) platform_.commit_typed_text();
  if (session_ending || quitting_ || !cloud_) return QuitReply::Now;
  if (const std::shared_ptr<Library> library = library_.lock();
      library && library->windows().has_unwritten_changes() && !platform_.ask_quit_while_saving())
    return QuitReply::Cancel;
  // Another request may have been answered while the alert was open, so quitting_ is read again.
  if (quitting_ || !cloud_ || !cloud_->has_pending_changes()) return QuitReply::Now;
  // Set before the push, so that the request terminate makes afterwards gets Now instead of
  // starting another push.
  quitting_ = true;
  platform_.hide();
  cloud_->push_before_quit(push_limit, [terminate = platform_.terminate] { terminate(); });
  return QuitReply::Cancel;
}

}  // namespace quillex::app

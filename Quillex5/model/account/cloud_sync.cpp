// The account object's life: its parts made and joined, the stored session read, the sign-out, and the start
// of syncing once a review is confirmed.
#include "Quillex5/model/account/cloud_sync.hpp"

namespace quillex::app {

CloudSync::CloudSync(Setup setup)
    : context_{std::move(setup), {}, {}, [this] { return std::weak_ptr<const void>(weak_from_this()); }},
      session_(context_,
               {[this] { session_started(); }, [this](std::string note) { reports_.show(std::move(note)); },
                [this] { passes_.sync_now(false); }, [this] { session_restored(); }}),
      access_(context_, session_),
      passes_(context_, session_,
              {[this] { run_pass(); }, [this](std::string note) { reports_.show(std::move(note)); }}),
      progress_(context_),
      reports_(context_),
      held_(context_, [this] { passes_.sync_now(false); }),
      images_(context_, session_) {}

CloudSync::Holds CloudSync::hold_all() {
  return Holds{session_.hold(), access_.hold(), passes_.hold(), progress_.hold(),
               reports_.hold(), held_.hold(),   images_.hold()};
}

void CloudSync::restore() {
  const Holds held = hold_all();
  session_.restore();
  passes_.restore();
}

void CloudSync::session_restored() {
  const Holds held = hold_all();
  passes_.restore();
  if (session_.has_session() && session_.email() && !session_.awaiting_review()) {
    passes_.start_monitoring();
    passes_.sync_now(false);
  }
}

void CloudSync::session_started() {
  const Holds held = hold_all();
  passes_.start();
}

void CloudSync::sign_out() {
  const Holds held = hold_all();
  session_.end();
  passes_.stop();
  reports_.forget_images();
}

void CloudSync::start_syncing() {
  const Holds held = hold_all();
  session_.set_awaiting_review(false);
  passes_.start_monitoring();
  passes_.sync_now(false);
}

}  // namespace quillex::app

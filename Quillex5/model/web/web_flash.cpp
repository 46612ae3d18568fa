#include "Quillex5/model/web/web_flash.hpp"

namespace quillex::app {

namespace {

constexpr Milliseconds kFlashOn{150};
constexpr Milliseconds kFlashFade{600};

}  // namespace

bool web_outcome_warns(WebScanOutcome::Kind kind) {
  return kind == WebScanOutcome::Kind::Trouble || kind == WebScanOutcome::Kind::Nothing ||
         kind == WebScanOutcome::Kind::Several;
}

void WebFlash::start() {
  wait_.cancel();
  step(2);
}

void WebFlash::cancel() {
  wait_.cancel();
  set(false);
}

// Each flash: lit, then after 150 ms dark, fading for 600 ms before the next.
void WebFlash::step(int left) {
  if (left == 0) return;
  set(true);
  wait_ = main_->after(kFlashOn, [this, left] {
    set(false);
    wait_ = main_->after(kFlashFade, [this, left] { step(left - 1); });
  });
}

void WebFlash::set(bool lit) {
  if (lit == lit_now_) return;
  lit_now_ = lit;
  lit_(lit);
}

}  // namespace quillex::app

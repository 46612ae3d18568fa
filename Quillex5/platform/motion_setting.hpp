#pragma once

// Whether the desktop asks applications to reduce motion: GNOME's "enable-animations" switch turned off.
// A desktop without that setting asks for no reduction. Read once per process; main thread.

namespace quillex::app {

bool system_reduces_motion();

}  // namespace quillex::app

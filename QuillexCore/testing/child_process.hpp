#pragma once

// What a test's server process does first after its fork: it ends with the test process. A test that dies
// (a sanitizer's abort, a crash, a timeout) would otherwise leave its servers running, holding the ports and
// the test runner's output pipe, which then waits for them forever.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillex::core_services::testing {

// Called in the child with the parent's pid, read before the fork.
inline void end_with_parent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the request took effect.
  if (::getppid() != parent) ::_exit(127);
}

}  // namespace quillex::core_services::testing

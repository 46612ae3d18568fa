#pragma once

// A process killed in the middle of its work, as one that dies there: the work runs in a child process and
// tells when it has come to the point where it is to die; the child is killed there with SIGKILL.
//
//   ASSERT_NO_FATAL_FAILURE(kill_when_ready([&](const auto& ready) { write_much(); ready(); write_more(); },
//                                           "the writer ended before the middle of its change"));

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string_view>

namespace quillex::testing {

// `work` is given the call that tells the point reached; a child whose work ends leaves with 6. Fails when
// the child ends before it tells (`early` says why) or is not ended by the kill.
inline void kill_when_ready(const std::function<void(const std::function<void()>& ready)>& work,
                            std::string_view early) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    work([fd = ready[1]] {
      if (write(fd, "x", 1) != 1) _exit(5);
    });
    _exit(6);
  }
  close(ready[1]);
  char signal_byte = 0;
  const bool told = read(ready[0], &signal_byte, 1) == 1;
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(told) << early;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace quillex::testing

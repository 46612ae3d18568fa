#pragma once

// A test's child process killed (SIGKILL, by itself) right after a chosen call to the system returned: its
// Nth flush of a file (fsync or fdatasync, from any library or thread), its Nth rename or removal that
// `counts`. The calls are this program's own, passed on to the C library's; nothing happens until a count is
// armed, and only a child process arms one. The child is this test program again, started fresh (no thread or
// library state of the parent's), running one test that reads what to do from its environment.
//
//   // in the child's test, skipped unless `child_variable` is set:
//   killed_at_call::after_flushes(3);    // the third flush from now on is the last
//   quit();                              // never returns when it flushes three times
//
//   // in the parent's:
//   const int status = killed_at_call::run_child("Child.Quits", {{"QUILLEX_CHILD", folder}});
//   EXPECT_TRUE(killed_at_call::was_killed(status));
//
//   killed_at_call::after_renames(1, [](std::string_view to) { return to.ends_with(".sqlite"); });

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillex::app::testing::killed_at_call {

void after_flushes(int count);
void after_renames(int count, std::function<bool(std::string_view to)> counts);
// Killed right after the Nth removal of a file or an empty folder (the C library's `remove`, which
// std::filesystem::remove calls) that `counts` and that removed something.
void after_removes(int count, std::function<bool(std::string_view path)> counts);
// Killed at the Nth rename that `counts`, before it is made.
void before_renames(int count, std::function<bool(std::string_view to)> counts);

// Runs this program's one test in a process of its own, with those variables set, and waits for its end
// (at most `seconds`, then it is killed); its wait status.
int run_child(const std::string& test, const std::map<std::string, std::string>& variables,
              int seconds = 120);
// The status is that of a process ended by SIGKILL.
bool was_killed(int status);

}  // namespace quillex::app::testing::killed_at_call

/*
 * Defines fsync, fdatasync, rename and remove in the program itself, so that calls to them arrive
 * here and go on to the C library through pointers found with dlsym. Arming stores a count and,
 * for renames and removals, a predicate; the wrappers count matching calls down and raise SIGKILL
 * on the last. At zero, the starting state, they merely pass calls on. The parent's side is
 * run_child, whose wait status was_killed interprets.
 */
#include "Quillex5/tests/killed_at_call.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace quillex::app::testing::killed_at_call {
namespace {

// Zero means not armed. The counters are atomic because flushes can come from several threads.
std::atomic<int> flushes_left{0};
std::atomic<int> renames_left{0};
std::function<bool(std::string_view)> renames_counted;
std::atomic<int> removes_left{0};
std::function<bool(std::string_view)> removes_counted;
// Whether the counted rename is the last call, not the one after it.
bool before_rename = false;

// The C library's own function of that name, found once.
template <typename Function>
Function real(const char* name) {
  // RTLD_NEXT searches past this program; an ordinary lookup could find the wrapper itself, which
  // would then call itself without end.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void count_down(std::atomic<int>& left) {
  // fetch_sub returns the value before the subtraction, so a count of 3 gives 3, 2, 1 and the
  // third call kills. Of two threads arriving together, one alone sees the 1.
  if (left.load() > 0 && left.fetch_sub(1) == 1) ::raise(SIGKILL);
}

}  // namespace

void after_flushes(int count) { flushes_left = count; }

int run_child(const std::string& test, const std::map<std::string, std::string>& variables, int seconds) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    // A shard's variables would leave the child's one test to another shard, and the child would run nothing.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    // Executing the program anew replaces the forked copy of the parent. Should that fail, _exit
    // ends the child with 127 without running the parent's exit handlers.
    const std::string filter = "--gtest_filter=" + test;
    ::execl("/proc/self/exe", "quillex_app_tests", filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // A child killed for taking too long gives -1, not its SIGKILL status, so was_killed does
      // not mistake the timeout for the awaited kill.
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

bool was_killed(int status) { return status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

void after_renames(int count, std::function<bool(std::string_view)> counts) {
  renames_counted = std::move(counts);
  before_rename = false;
  // The count is stored last, because the wrapper calls the predicate as soon as it sees a count
  // above zero.
  renames_left = count;
}

void after_removes(int count, std::function<bool(std::string_view)> counts) {
  removes_counted = std::move(counts);
  removes_left = count;
}

// Shares its counter and predicate with after_renames, so arming one replaces the other.
void before_renames(int count, std::function<bool(std::string_view)> counts) {
  renames_counted = std::move(counts);
  before_rename = true;
  renames_left = count;
}

}  // namespace quillex::app::testing::killed_at_call

namespace killed = quillex::app::testing::killed_at_call;

extern "C" int fsync(int fd) {
  static const auto call = killed::real<int (*)(int)>("fsync");
  const int result = call(fd);
  killed::count_down(killed::flushes_left);
  return result;
}

extern "C" int fdatasync(int fd) {
  static const auto call = killed::real<int (*)(int)>("fdatasync");
  // Both kinds of flush use one counter: two fsync calls and one fdatasync make three.
  const int result = call(fd);
  killed::count_down(killed::flushes_left);
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto call = killed::real<int (*)(const char*, const char*)>("rename");
  // The destination is judged, once, before the call. Killing beforehand counts attempts, while
  // killing afterwards counts renames that succeeded.
  const bool counted = killed::renames_left.load() > 0 && killed::renames_counted(to);
  if (counted && killed::before_rename) killed::count_down(killed::renames_left);
  const int result = call(from, to);
  if (counted && !killed::before_rename && result == 0) killed::count_down(killed::renames_left);
  return result;
}

extern "C" int remove(const char* path) {
  static const auto call = killed::real<int (*)(const char*)>("remove");
  const bool counted = killed::removes_left.load() > 0 && killed::removes_counted(path);
  const int result = call(path);
  // A removal that failed, such as that of a missing file, leaves the count as it was.
  if (counted && result == 0) killed::count_down(killed::removes_left);
  return result;
}

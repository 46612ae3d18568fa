/*
 * Runs the libvips benchmark program as a child process and talks to it over two pipes, one byte
 * to start the work and one line back for each stage. The constructor writes the images to a
 * temporary file, spawns the child and blocks until it says "ready"; run then sends the byte and
 * finished reads the result. One object serves one run, since finished clears the ready flag. Any
 * failure on the way leaves that flag false, and the later calls then do nothing or report
 * failure.
 */
#include "QuillexCore/testing/vips_floor_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>

extern char** environ;

namespace quillex::bench {

namespace {

// The next line the child says, without its end; empty at its end.
std::string line_from(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

// Counts the processors in this process's affinity mask, which can be fewer than the machine has;
// 1 when the mask cannot be read.
int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

VipsFloorProcess::VipsFloorProcess(const std::vector<std::string>& images, int threads, bool one_worker_each,
                                   const std::filesystem::path& folder)
    : VipsFloorProcess(images, std::to_string(threads), one_worker_each, folder) {}

VipsFloorProcess VipsFloorProcess::decoding(const std::vector<std::string>& images) {
  // The word takes the place of the thread count in the child's arguments, where the child
  // compares it before reading a number.
  return VipsFloorProcess(images, "decode", false, {});
}

VipsFloorProcess::VipsFloorProcess(const std::vector<std::string>& images, const std::string& threads,
                                   bool one_worker_each, const std::filesystem::path& folder) {
  std::random_device random;
  inputs_ = std::filesystem::temp_directory_path() / ("quillex-vips-floor-" + std::to_string(random()));
  {
    std::ofstream file(inputs_, std::ios::binary);
    for (const std::string& image : images) {
      // Eight bytes in this machine's own byte order, as the child reads them back.
      const std::uint64_t length = image.size();
      file.write(reinterpret_cast<const char*>(&length), sizeof length);
      file.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
  }
  int in[2];
  int out[2];
  // Close-on-exec keeps the child from holding the parent's ends, without which it would never see
  // its input end. The dup2 copies below lose the flag and stay open.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::string_view(*variable).substr(0, 17) != "VIPS_CONCURRENCY=") environment.emplace_back(*variable);
  // An inherited VIPS_CONCURRENCY is dropped by the loop above in either case, so the child gets
  // libvips' default unless one worker each was asked for.
  if (one_worker_each) environment.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> env;
  // Pointers are taken only once environment is complete, because adding a string could move the
  // others.
  for (std::string& variable : environment) env.push_back(variable.data());
  env.push_back(nullptr);
  std::string program = QUILLEX_VIPS_FLOOR;
  std::string inputs = inputs_.string();
  std::string count = threads;
  std::string destination = folder.string();
  std::vector<char*> argv = {program.data(), inputs.data(), count.data()};
  if (!destination.empty()) argv.push_back(destination.data());
  argv.push_back(nullptr);
  const bool spawned = posix_spawn(&child_, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  // Keeps the destructor from waiting for a process that was never started.
  if (!spawned) child_ = -1;
  // The parent has closed its copy of the child's output end, so a child that dies early gives an
  // empty line here instead of a hang.
  ready_ = spawned && line_from(from_child_) == "ready";
}

void VipsFloorProcess::run() {
  const char go = 'g';
  if (ready_ && ::write(to_child_, &go, 1) != 1) ready_ = false;
}

bool VipsFloorProcess::finished() {
  const bool done = ready_ && line_from(from_child_) == "done";
  ready_ = false;
  return done;
}

std::optional<double> VipsFloorProcess::timed() {
  const auto begun = std::chrono::steady_clock::now();
  run();
  if (!finished()) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

VipsFloorProcess::~VipsFloorProcess() {
  // Closing its input first lets a child still waiting for the start byte read the end and exit;
  // otherwise waitpid would never return.
  if (to_child_ >= 0) ::close(to_child_);
  if (from_child_ >= 0) ::close(from_child_);
  if (child_ > 0) {
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove(inputs_, ignored);
}

}  // namespace quillex::bench

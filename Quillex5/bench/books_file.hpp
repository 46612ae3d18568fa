#pragma once

// The benchmarks' collection of one family of 7 fields and 10 lists, at 100,000 cards: the same base as
// core_bench's, written once a run by the core's tool quillex_books_base into a folder of its own, since the
// application makes no base with the core's code. The folder goes when the program ends.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace quillex::app::bench {

inline constexpr int card_count = 100'000;

class BooksFile {
 public:
  BooksFile() {
    folder_ = std::filesystem::temp_directory_path() /
              ("quillex-app-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "b.quillex").string();
    std::string tool = QUILLEX_BOOKS_BASE, cards = std::to_string(card_count);
    char* argv[] = {tool.data(), path_.data(), cards.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the bench collection was not written by %s\n", argv[0]);
      std::abort();
    }
  }
  ~BooksFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  BooksFile(const BooksFile&) = delete;
  BooksFile& operator=(const BooksFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

// The base's path, written at the first call.
inline const std::string& books_path() {
  static const BooksFile made;
  return made.path();
}

}  // namespace quillex::app::bench

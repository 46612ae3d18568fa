#pragma once

// A data folder whose collection "books" is a copy of the bench collection of 100,000 cards, removed with it:
// the window benchmarks open their windows in it.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"

namespace quillex::app::bench {

struct WindowFolder {
  explicit WindowFolder(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    library = std::make_shared<testing::TestLibrary>(folder);
    const std::filesystem::path into = std::filesystem::path(library->collections_folder()) / "books.sqlite";
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      std::filesystem::copy_file(books_path() + suffix, into.string() + suffix,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  ~WindowFolder() {
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  WindowFolder(const WindowFolder&) = delete;
  WindowFolder& operator=(const WindowFolder&) = delete;

  std::filesystem::path folder;
  std::shared_ptr<testing::TestLibrary> library;
};

}  // namespace quillex::app::bench

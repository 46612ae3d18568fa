#pragma once

// A new collection built where nobody sees it. An import never changes an existing collection: it makes
// the new base and image folder in "<data folder>/importing/<random>/", beside the scratch folder "source"
// that its reader fills, and only a finished import is adopted into "<data folder>/collections". A staging
// dropped without being adopted (a failed or stopped import) is removed with everything it holds.
//
//   auto staging = Staging::begin(data_folder);
//   ... write staging->base() and staging->images(), then close the base ...
//   staging->adopt(collection_id);    // collections/<id>.sqlite and collections/<id>.images

#include <expected>
#include <filesystem>
#include <string_view>

#include "json/import_problem.hpp"

namespace quillex::import {

class Staging {
 public:
  static std::expected<Staging, ImportProblem> begin(const std::filesystem::path& data_folder);

  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  ~Staging();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path scratch() const { return folder_ / "source"; }
  std::filesystem::path base() const { return folder_ / "collection.sqlite"; }
  std::filesystem::path images() const { return folder_ / "collection.images"; }

  // Moves the closed base and its image folder into the library under `id`, then removes the rest. `Io`
  // when the id is not a safe name, a collection of that id exists, or the disk refuses.
  std::expected<void, ImportProblem> adopt(std::string_view id);

 private:
  Staging(std::filesystem::path data_folder, std::filesystem::path folder)
      : data_folder_(std::move(data_folder)), folder_(std::move(folder)) {}

  std::filesystem::path data_folder_;
  std::filesystem::path folder_;
};

}  // namespace quillex::import

#pragma once

// The target of an import into a new collection as the application's is: a base opened to be filled, each
// part of lines written into it in a transaction of its own (as read, never as text), the images written as
// files under their names, and the base ended with its checked WAL checkpoint (`finish`), which flushes it
// whole.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/reader.hpp"
#include "base/collection_base.hpp"

namespace quillex::bench {

class PartsInto final : public archive::ArchiveImportTarget {
 public:
  // A new base at `base`, its images in `images`.
  PartsInto(const std::filesystem::path& base, std::filesystem::path images) : images_(std::move(images)) {
    std::filesystem::create_directories(images_);
    auto opened = base::CollectionBase::open_to_fill(base.string());
    if (opened) base_ = std::move(*opened);
  }

  bool opened() const { return base_ != nullptr; }
  base::CollectionBase& base() { return *base_; }
  bool finish() { return base_ && base_->finish().has_value(); }

  archive::ArchiveImagesWritten write_images(std::vector<archive::ArchiveImage> images) override {
    for (const archive::ArchiveImage& image : images) {
      std::ofstream(images_ / (image.name + ".jpg"), std::ios::binary) << image.data;
    }
    return {};
  }
  archive::ArchiveResult<void> put_lines(std::string lines) override {
    if (auto put = base_->put_lines(lines); !put)
      return std::unexpected(archive::ArchiveProblem::io(put.error().text));
    return {};
  }
  archive::ArchiveResult<void> put_part(const model::lines::LineState& lines) override {
    if (auto put = base_->put_lines(lines); !put)
      return std::unexpected(archive::ArchiveProblem::io(put.error().text));
    return {};
  }
  archive::ArchiveResult<std::map<std::string, std::int64_t>> line_counts() override {
    auto counts = base_->line_counts();
    if (!counts) return std::unexpected(archive::ArchiveProblem::io(counts.error().text));
    return *counts;
  }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool is_cancelled() override { return false; }

 private:
  std::filesystem::path images_;
  std::shared_ptr<base::CollectionBase> base_;
};

}  // namespace quillex::bench

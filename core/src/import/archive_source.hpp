#pragma once

// The application's own archive read as an import source, so that an archive and a collection of another
// format go through the same road. The archive's reader already holds to every check (parts to their
// digests, images to their names); this only answers the reader interface: the images by entry (their
// place among the archive's image names) and the lines of every part, split into the model and the cards,
// with each image reference renamed to the name the application gave the image it wrote.

#include "archive/reader.hpp"
#include "import/reader.hpp"

namespace quillex::import {

class ArchiveSource : public Reader {
 public:
  // `NotAnArchive` or `Incomplete` as the archive's reader refuses it; `DamagedStructure` otherwise.
  static ImportResult<std::unique_ptr<Reader>> open(const std::string& path);

  ImportResult<SourcePreview> preview() const override;
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch,
                                                              const std::string& at,
                                                              const std::string& by) const override;
  ImportResult<std::string> read(std::uint64_t entry) const override;

 private:
  ArchiveSource(std::shared_ptr<const archive::reader::Reader> archive, std::vector<std::string> images);

  std::shared_ptr<const archive::reader::Reader> archive_;
  // The image names in the archive's order: an image's entry is its place here.
  std::vector<std::string> images_;
};

}  // namespace quillex::import

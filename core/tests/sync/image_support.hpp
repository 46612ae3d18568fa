#pragma once

// Image folders and image storages for the sync tests: a codec that keeps the bytes as they are, photos
// named by their digest, and a storage that counts its requests before handing them to the in-memory
// service, or fails on one name as a broken transport would.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "images/folder.hpp"
#include "images/names.hpp"
#include "journal/storage.hpp"

namespace quillex::testing {

// Reduces nothing: the bytes come back as they went.
class SameBytesCodec final : public boundary::ImageCodec {
 public:
  std::optional<std::string> reduced(std::string_view data, std::uint32_t, double) override {
    return std::string(data);
  }
};

inline images::folder::ImageFolder image_folder(const std::filesystem::path& directory) {
  return images::folder::ImageFolder(directory, std::make_shared<SameBytesCodec>());
}

// A photo's bytes and its name.
struct Photo {
  std::string bytes;
  std::string name;

  explicit Photo(std::string content) : bytes(std::move(content)), name(images::name_of(bytes)) {}
};

// Puts both sizes of the photo into the folder.
inline void keep(const images::folder::ImageFolder& folder, const Photo& photo) {
  ASSERT_TRUE(folder.write_one(photo.bytes, photo.name, false));
  ASSERT_TRUE(folder.write_one("thumb:" + photo.bytes, photo.name, true));
}

class CountingImages final : public journal::ImageStorage {
 public:
  explicit CountingImages(journal::ImageStorage& inner) : inner_(inner) {}

  std::atomic<int> asked = 0;
  std::atomic<int> puts = 0;
  std::atomic<int> gets = 0;
  // A put of this name throws on its worker.
  std::string throws_on;

  journal::CloudResult<journal::MissingImages> missing(const std::vector<std::string>& names) override {
    ++asked;
    return inner_.missing(names);
  }
  journal::CloudResult<void> put(std::string_view name, images::ImageSize size,
                                 std::string_view bytes) override {
    ++puts;
    if (name == throws_on) throw std::runtime_error("the transport broke");
    return inner_.put(name, size, bytes);
  }
  journal::CloudResult<std::optional<std::string>> get(std::string_view name,
                                                       images::ImageSize size) override {
    ++gets;
    return inner_.get(name, size);
  }

 private:
  journal::ImageStorage& inner_;
};

}  // namespace quillex::testing

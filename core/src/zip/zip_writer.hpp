#pragma once

// A plain ZIP file written from whole entries held in memory, each already deflated or not. Nothing of the
// time, the host or the file's attributes is written: the same entries in the same order give the same
// bytes. Every entry is dated 1 January 1980; ZIP64 records appear only when the count, an offset or the
// directory's size asks for them.
//
//   auto zip = ZipWriter::create(path);
//   zip->add("a.json", text, deflate(text));
//   std::move(*zip).finish();

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillex::archive::zip_writer {

// The raw deflate of the bytes, at level 5.
std::string deflate(std::string_view bytes);

class ZipWriter {
 public:
  // An entry may not reach this size; the ZIP64 sizes are never needed.
  static constexpr std::uint64_t entry_limit = 0xFFFFFFFF;

  // Creates the file, or empties the one there. The error is the system's text.
  static std::expected<ZipWriter, std::string> create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ZipWriter(const ZipWriter&) = delete;
  ~ZipWriter();

  // Appends one entry: its bytes, and their deflated form when there is one. The deflated form is kept only
  // when strictly shorter. After a failure the writer must be abandoned.
  std::expected<void, std::string> add(std::string_view name, std::string_view data,
                                       std::optional<std::string_view> compressed);
  // The central directory and the end records, the file flushed to the disk and closed in every case.
  std::expected<void, std::string> finish() &&;

  std::uint64_t offset() const { return offset_; }

 private:
  explicit ZipWriter(int fd);
  std::expected<void, std::string> write(std::string_view bytes);
  std::expected<void, std::string> flush();

  int fd_;
  std::string buffer_;
  std::string directory_;
  std::uint64_t offset_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace quillex::archive::zip_writer

#pragma once

// What the CSV tests share: a real collection base filled with lines, the platform of an export (images in a
// folder, a volume, progress and a stop), and the platform of an import.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/writer.hpp"
#include "fingerprint/fingerprint.hpp"
#include "model/lines.hpp"
#include "services/services.hpp"
#include "store/collection_store.hpp"
#include "support/files.hpp"

namespace quillex::testing::csv {

// A ZIP of the entries in their order (a name may come twice), written by Python's zipfile.
inline void zip_of(const std::filesystem::path& zip,
                   const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::filesystem::path folder = zip.parent_path() / (zip.filename().string() + ".entries");
  std::string script =
      "import warnings,zipfile,sys\nwarnings.simplefilter('ignore')\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
  int n = 0;
  for (const auto& [name, bytes] : entries) {
    const std::string file = (folder / std::to_string(n++)).string();
    put_bytes(file, bytes);
    script += "z.write('" + file + "','" + name + "')\n";
  }
  script += "z.close()\n";
  put_bytes(folder / "make.py", script);
  ASSERT_EQ(std::system(("python3 '" + (folder / "make.py").string() + "' '" + zip.string() + "'").c_str()),
            0);
}

// A base at the path holding the lines, each marked by the test's device.
inline void make_base(const std::filesystem::path& path, const model::lines::LineState& lines) {
  auto store = store::CollectionStore::open(path.string(), false);
  ASSERT_TRUE(store) << store.error().message;
  model::lines::LineState marked;
  for (auto [table, rows] : lines.tables) {
    for (auto [id, line] : rows)
      marked.put(table, id, model::lines::restamped(*line, "2026-01-01T00:00:00.000Z", "t"));
  }
  auto put = store->in_one_transaction([&](store::CollectionStore& s) { return s.put(marked); });
  ASSERT_TRUE(put) << put.error().message;
}

struct ExportPlatform : archive::ArchiveWriteSource {
  std::filesystem::path images;
  std::optional<std::uint64_t> room;
  int stop_at = 0;
  int asked = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reported;
  std::vector<std::string> looked_up;
  // Called at each progress report.
  std::function<void()> on_progress;

  std::string large_image_path(const std::string& name) override {
    looked_up.push_back(name);
    return (images / name).string();
  }
  archive::ArchiveVolume volume(const std::string&) override { return {std::nullopt, room}; }
  void progress(std::uint64_t done, std::uint64_t total) override {
    reported.emplace_back(done, total);
    if (on_progress) on_progress();
  }
  bool is_cancelled() override { return ++asked == stop_at; }

  // Puts an image of these bytes among the device's large images; its name.
  std::string add_image(std::string_view bytes) {
    const std::string name = fingerprint::sha256(bytes);
    put_bytes(images / name, bytes);
    return name;
  }
};

struct ImportImages : boundary::ImportPlatform {
  bool may_be_an_image(std::string_view name) override {
    return name.ends_with(".jpg") || name.ends_with(".png") || name.ends_with(".JPG");
  }
};

}  // namespace quillex::testing::csv

// An import source that is a ZIP of 1 GB in 5,000 entries (half stored and incompressible, as photos are;
// half deflated text): listing it, and listing it then copying every entry out as the import copies a
// source's files (each through a scratch name, flushed, renamed). The floors are `unzip -l` and `unzip -o`
// of the same file in the same run. The file is made by Python's zipfile when the benchmark starts, in the
// system's temporary folder, and removed at the end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "import/source_files.hpp"

namespace import_bench {
namespace {

namespace fs = std::filesystem;
using quillex::import::SourceFiles;

constexpr int entry_count = 5'000;
constexpr int entry_bytes = 200 << 10;

struct BigZip {
  fs::path root;
  fs::path zip;
  fs::path out;

  BigZip() {
    std::random_device random;
    root = fs::temp_directory_path() / ("quillex-bench-import-" + std::to_string(random()));
    zip = root / "source.zip";
    out = root / "out";
    fs::create_directories(root);
    const std::string script =
        "import os, random, sys, zipfile\n"
        "rng = random.Random(7)\n"
        "text = b' '.join(b'%d livre %x' % (i, i * 7919) for i in range(40000))\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', compresslevel=1) as z:\n"
        "    for i in range(" +
        std::to_string(entry_count) +
        "):\n"
        "        if i % 2:\n"
        "            z.writestr('datas/%d/photo.jpg' % i, rng.randbytes(" +
        std::to_string(entry_bytes) +
        "), zipfile.ZIP_STORED)\n"
        "        else:\n"
        "            start = rng.randrange(len(text) - " +
        std::to_string(entry_bytes) +
        ")\n"
        "            z.writestr('datas/%d/notes.txt' % i, text[start:start + " +
        std::to_string(entry_bytes) + "], zipfile.ZIP_DEFLATED)\n";
    const fs::path program = root / "make.py";
    FILE* file = std::fopen(program.c_str(), "w");
    std::fputs(script.c_str(), file);
    std::fclose(file);
    if (std::system(("/usr/bin/python3 '" + program.string() + "' '" + zip.string() + "'").c_str()) != 0) {
      std::abort();
    }
  }
  ~BigZip() { fs::remove_all(root); }
};

BigZip& big_zip() {
  static BigZip made;
  return made;
}

std::int64_t total_bytes(const SourceFiles& files) {
  std::int64_t total = 0;
  for (const auto& file : files.files()) total += static_cast<std::int64_t>(file.size);
  return total;
}

void BM_ImportZipList(benchmark::State& state) {
  BigZip& z = big_zip();
  for (auto _ : state) {
    auto files = SourceFiles::zip(z.zip);
    if (!files || files->files().size() != entry_count) state.SkipWithError("the zip did not list");
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_ImportZipList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ImportZipListFloorUnzip(benchmark::State& state) {
  BigZip& z = big_zip();
  const std::string command = "unzip -l '" + z.zip.string() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip -l failed");
  }
}
BENCHMARK(BM_ImportZipListFloorUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ImportZipCopyOut(benchmark::State& state) {
  BigZip& z = big_zip();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(z.out);
    state.ResumeTiming();
    auto files = SourceFiles::zip(z.zip);
    if (!files) state.SkipWithError("the zip did not list");
    for (const auto& file : files->files()) {
      auto target = quillex::import::path_in(z.out, file.name);
      fs::create_directories(target->parent_path());
      if (!files->copy(file, target->string(), SourceFiles::copy_limit)) state.SkipWithError("a copy failed");
    }
    bytes += total_bytes(*files);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ImportZipCopyOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportZipCopyOutFloorUnzip(benchmark::State& state) {
  BigZip& z = big_zip();
  const std::string command = "unzip -qo '" + z.zip.string() + "' -d '" + z.out.string() + "'";
  const std::int64_t each = total_bytes(*SourceFiles::zip(z.zip));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(z.out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    bytes += each;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ImportZipCopyOutFloorUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace import_bench

#pragma once

// The zip tools of the system, run on files the tests write: they must read every archive the core writes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/crc.hpp"

namespace quillex::testing {

// The exit status of a shell command, its output dropped.
inline int run_quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// Whether `unzip -t` finds every entry of the file sound.
inline bool unzip_accepts(const std::filesystem::path& file) {
  return run_quietly("unzip -tq '" + file.string() + "'") == 0;
}

// Whether Python's zipfile opens the file and finds every entry's CRC right.
inline bool python_accepts(const std::filesystem::path& file) {
  return run_quietly(
             "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
             "sys.exit(z.testzip() is not None)' '" +
             file.string() + "'") == 0;
}

// An entry of a ZIP written by hand, stored as it is. A hostile writer can point a central record at another
// entry's local header (`on` names that entry), or declare more stored bytes than the entry has, so that its
// data runs over the entries after it (`runs_over` more bytes, its CRC-32 taken over all of them).
struct HandEntry {
  std::string name;
  std::string data;
  std::string on;
  std::size_t runs_over = 0;
};

// The bytes of a ZIP of these entries, written as no sound writer would.
inline std::string hand_zip(const std::vector<HandEntry>& entries) {
  const auto le = [](std::string& to, std::uint64_t value, int bytes) {
    // Past its eight bytes a value is zeros: runs of zeroed fields are written in one call.
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>(i < 8 ? value >> (8 * i) & 0xFF : 0));
  };
  struct Placed {
    std::uint64_t offset = 0;
    std::uint64_t data_at = 0;
    std::uint64_t size = 0;
  };
  std::string file;
  std::vector<Placed> placed(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const HandEntry& entry = entries[at];
    if (!entry.on.empty()) continue;
    placed[at].offset = file.size();
    le(file, 0x04034B50, 4);
    le(file, 20, 2);
    le(file, 0, 2 + 2 + 4);
    le(file, quillex::zip::crc32_of(entry.data), 4);
    le(file, entry.data.size(), 4);
    le(file, entry.data.size(), 4);
    le(file, entry.name.size(), 2);
    le(file, 0, 2);
    file += entry.name;
    placed[at].data_at = file.size();
    placed[at].size = entry.data.size() + entry.runs_over;
    file += entry.data;
  }
  const std::uint64_t directory_at = file.size();
  for (std::size_t at = 0; at < entries.size(); ++at) {
    Placed where = placed[at];
    for (std::size_t other = 0; other < entries.size(); ++other) {
      if (!entries[at].on.empty() && entries[other].name == entries[at].on) where = placed[other];
    }
    const std::string stored = file.substr(where.data_at, where.size);
    le(file, 0x02014B50, 4);
    le(file, 20, 2);
    le(file, 20, 2);
    le(file, 0, 2 + 2 + 4);
    le(file, quillex::zip::crc32_of(stored), 4);
    le(file, stored.size(), 4);
    le(file, stored.size(), 4);
    le(file, entries[at].name.size(), 2);
    le(file, 0, 2 + 2 + 2 + 2 + 4);
    le(file, where.offset, 4);
    file += entries[at].name;
  }
  const std::uint64_t directory_size = file.size() - directory_at;
  le(file, 0x06054B50, 4);
  le(file, 0, 4);
  le(file, entries.size(), 2);
  le(file, entries.size(), 2);
  le(file, directory_size, 4);
  le(file, directory_at, 4);
  le(file, 0, 2);
  return file;
}

}  // namespace quillex::testing

#pragma once

// The zip tools of the system, run on files the tests write: they must read every archive the core writes.

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace quillex::testing

#pragma once

// What the import tests share: ZIP files made by Python's zipfile, small files, and a source imported
// into a staged collection.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "images/names.hpp"
#include "import/import_source.hpp"
#include "import/staging.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "support/files.hpp"

namespace quillex::testing {

// What an import gave: the source's contents, the names its images were stored under, and the lines of the
// collection it made.
struct Imported {
  import::SourceContents contents;
  import::ImageNames names;
  model::lines::LineState lines;
};

// Puts every line of the tables {table: {id: line}} into `into`: the lines of parts made into the whole.
inline void merge_tables(json::Object& into, json::Object tables) {
  for (auto& [table, lines] : tables) {
    json::Object& kept = *into.try_emplace(table, json::Object{}).first->second.as_object();
    for (auto& [id, line] : *lines.as_object()) kept.insert_or_assign(id, std::move(line));
  }
}

// A Python function `raw(out, entries, comment=b"")` that writes a ZIP byte by byte, so that a test can
// make it lie: each entry is (name bytes, stored bytes, method, crc, uncompressed size, flags).
inline constexpr const char* raw_zip_writer = R"(
import struct, zlib
def raw(out, entries, comment=b""):
    body, central = b"", b""
    for name, data, method, crc, size, flags in entries:
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, flags, method, 0, 0x21, crc, len(data), size, len(name), 0) + name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, flags, method, 0, 0x21, crc, len(data), size, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(central), len(body), len(comment))
    open(out, "wb").write(body + central + end + comment)
def deflated(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()
)";

// Runs a Python program with `zipfile` imported and `out` the path to write; false when it failed. With
// `zip64` every entry and the end of the directory take their ZIP64 forms.
inline bool python_zip(const std::filesystem::path& out, const std::string& body, bool zip64 = false) {
  const std::filesystem::path script = out.string() + ".py";
  std::ofstream(script) << "import sys, zipfile\n"
                        << raw_zip_writer
                        << (zip64 ? "zipfile.ZIP64_LIMIT = 4\nzipfile.ZIP_FILECOUNT_LIMIT = 1\n" : "")
                        << "out = sys.argv[1]\n"
                        << body << "\n";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "'";
  const bool ran = std::system(command.c_str()) == 0;
  std::filesystem::remove(script);
  return ran;
}

// What the application's import does with a source, in short: the images stored by their own name, the
// lines written in one transaction into the staging's base, the counts held to the lines.
inline import::ImportResult<std::map<std::string, std::int64_t>> import_into(import::ImportSource& source,
                                                                             import::Staging& staging) {
  auto contents = source.contents(staging.scratch().string(), "2026-03-04T05:06:07.890Z", "importer");
  if (!contents) return std::unexpected(contents.error());
  import::ImageNames names;
  for (const import::SourceImage& image : contents->images) {
    auto bytes = source.read(image.entry);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string name = images::name_of(*bytes);
    put_bytes(staging.images() / name, *bytes);
    names[image.entry] = name;
  }
  auto text = source.lines(names);
  if (!text) return std::unexpected(text.error());
  auto whole = json::decode(*text);
  model::lines::LineState state;
  for (const char* half : {"model", "cards"}) {
    for (const auto& [table, lines] : *json::field(*whole, half)->as_object()) {
      for (const auto& [id, line] : *lines.as_object()) state.put(table, id, line);
    }
  }
  auto store = store::CollectionStore::open(staging.base().string(), false);
  if (!store) return std::unexpected(import::ImportProblem::io(store.error().message));
  if (auto put = store->in_one_transaction([&](store::CollectionStore& s) { return s.put(state); }); !put) {
    return std::unexpected(import::ImportProblem::io(put.error().message));
  }
  auto counts = store->line_counts();
  std::map<std::string, std::int64_t> out;
  for (auto [table, count] : *counts) out[std::string(table)] = count;
  return out;
}

}  // namespace quillex::testing

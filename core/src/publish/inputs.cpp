#include "publish/inputs.hpp"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "fingerprint/fingerprint.hpp"

namespace quillex::publish::inputs {

namespace {

// Each field preceded by its length, so that no two different lists of fields run together the same way.
struct Fields {
  std::string bytes;
  void text(std::string_view field) {
    bytes += std::to_string(field.size());
    bytes += ':';
    bytes += field;
  }
  void optional(const std::optional<std::string>& field) {
    text(field ? "1" : "0");
    if (field) text(*field);
  }
  void texts(const std::vector<std::string>& fields) {
    number(static_cast<std::int64_t>(fields.size()));
    for (const std::string& field : fields) text(field);
  }
  void number(std::int64_t field) { text(std::to_string(field)); }
};

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Local file systems whose stamps are the kernel's clock to the nanosecond (when their inodes have room).
bool stamps_finely(const std::string& path, const struct stat& status) {
  // A stamp of a file system that keeps milliseconds or coarser ends in zeros; a stamp of the kernel's
  // clock does about once in a thousand, and is then taken as coarse, which only costs a remembered site.
  if (status.st_mtim.tv_nsec % 1'000'000 == 0 || status.st_ctim.tv_nsec % 1'000'000 == 0) return false;
  struct statfs system {};
  if (::statfs(path.c_str(), &system) != 0) return false;
  constexpr unsigned long ext4 = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E, tmpfs = 0x01021994,
                          f2fs = 0xF2F52010, overlay = 0x794C7630;
  const auto type = static_cast<unsigned long>(system.f_type);
  return type == ext4 || type == xfs || type == btrfs || type == tmpfs || type == f2fs || type == overlay;
}

// A file of the base as the file system describes it; whether it changed within its file system's racy
// window before `now` (nanoseconds).
bool put_file(Fields& fields, const std::string& path, std::int64_t now) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    fields.text("absent");
    return false;
  }
  const std::int64_t modified = nanoseconds(status.st_mtim), changed = nanoseconds(status.st_ctim);
  for (std::int64_t number :
       {static_cast<std::int64_t>(status.st_dev), static_cast<std::int64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size), modified, changed}) {
    fields.number(number);
  }
  const std::chrono::nanoseconds window =
      stamps_finely(path, status) ? fine_racy_window() : std::chrono::nanoseconds(racy_window);
  const std::int64_t limit = now - window.count();
  return modified >= limit || changed >= limit;
}

struct Search {
  std::uintptr_t address = 0;
  std::optional<std::string> identity;
};

std::string hexadecimal(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The build identity note among the notes of one segment.
std::optional<std::string> identity_in(const unsigned char* notes, std::size_t size, std::size_t align) {
  auto rounded = [align](std::size_t n) { return (n + align - 1) / align * align; };
  for (std::size_t at = 0; at + sizeof(ElfW(Nhdr)) <= size;) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + at, sizeof header);
    const std::size_t name = at + sizeof header;
    const std::size_t description = name + rounded(header.n_namesz);
    const std::size_t end = description + rounded(header.n_descsz);
    if (description > size || description + header.n_descsz > size) return std::nullopt;
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
        std::memcmp(notes + name, "GNU", 4) == 0 && header.n_descsz > 0) {
      return hexadecimal(notes + description, header.n_descsz);
    }
    at = end;
  }
  return std::nullopt;
}

int visit(dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  bool holds = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !holds; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    holds = segment.p_type == PT_LOAD && search.address >= start && search.address - start < segment.p_memsz;
  }
  if (!holds) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !search.identity; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    search.identity = identity_in(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                                  segment.p_memsz, segment.p_align == 8 ? 8 : 4);
  }
  return 1;
}

}  // namespace

std::chrono::nanoseconds fine_racy_window() {
  // A stamp lags the fine clock by up to one tick of the coarse one, and a write in the tick after the
  // reading is told apart: four ticks leave room for both, and never less than 20 ms.
  timespec tick{};
  const std::chrono::nanoseconds one = ::clock_getres(CLOCK_REALTIME_COARSE, &tick) == 0
                                           ? std::chrono::nanoseconds(nanoseconds(tick))
                                           : std::chrono::nanoseconds(racy_window);
  return std::max(4 * one, std::chrono::nanoseconds(std::chrono::milliseconds(20)));
}

std::optional<std::string> build_identity() {
  static const std::optional<std::string> identity = [] {
    Search search;
    search.address = reinterpret_cast<std::uintptr_t>(&site::files::wrap_call);
    dl_iterate_phdr(visit, &search);
    return search.identity;
  }();
  return identity;
}

Inputs Inputs::of(const PublishRequest& request, const site::settings::SiteChoices& choices,
                  const site::files::Texts& texts) {
  Inputs inputs;
  const std::optional<std::string> program = build_identity();
  if (!program) return inputs;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);

  Fields fields;
  fields.text("quillex site inputs 1");
  fields.text(*program);
  const bool base_racy = put_file(fields, request.base, nanoseconds(now));
  const bool log_racy = put_file(fields, request.base + "-wal", nanoseconds(now));
  inputs.racy = base_racy || log_racy;
  fields.text(request.images);
  fields.text(request.today);
  fields.texts(choices.lists);
  fields.texts(choices.excluded);
  fields.texts(choices.included);
  fields.text(choices.language);
  fields.text(choices.everything ? "everything" : "lists");
  fields.text(choices.indexable ? "indexable" : "hidden");
  fields.text(request.collection.name);
  fields.optional(request.collection.color);
  fields.optional(request.collection.currency);
  fields.optional(request.collection.illustration);
  fields.number(static_cast<std::int64_t>(texts.size()));
  for (const auto& [key, text] : texts) {
    fields.text(key);
    fields.text(text);
  }
  inputs.digest = fingerprint::sha256(fields.bytes);
  return inputs;
}

}  // namespace quillex::publish::inputs

// The floor of the image benchmarks: libvips alone, in a process of its own started with libvips' defaults
// (its vector path, its operation cache), as its own tools run. It reads its images (each a length of eight
// bytes, then the bytes) from the file INPUTS, says "ready" on its standard output, and at a byte on its
// standard input reduces each to the large size (2,048 pixels, quality 85) and that to the thumbnail (256
// pixels, quality 75), on THREADS threads taking the images in turn. Given a FOLDER, it writes both sizes
// there as files and flushes the folder's file system once; it then says "done" (or "failed"). The caller
// times from its byte to that line, so that starting libvips and reading the inputs are not counted.
//
// quillex_vips_floor INPUTS THREADS [FOLDER]

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> read_inputs(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> images;
  std::uint64_t length = 0;
  while (file.read(reinterpret_cast<char*>(&length), sizeof length)) {
    std::string bytes(length, '\0');
    if (!file.read(bytes.data(), static_cast<std::streamsize>(length))) return {};
    images.push_back(std::move(bytes));
  }
  return images;
}

// `data` reduced to `side` and encoded at `quality`, as vipsthumbnail makes it; empty when libvips failed.
std::string reduced(const std::string& data, int side, int quality) {
  VipsImage* image = nullptr;
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_thumbnail_buffer(const_cast<char*>(data.data()), data.size(), &image, side, "height", side, "size",
                            VIPS_SIZE_DOWN, nullptr) != 0 ||
      vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
    if (image != nullptr) g_object_unref(image);
    return {};
  }
  g_object_unref(image);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// `data` decoded to its pixels of 8 bits a band; false when libvips failed.
bool decoded(const std::string& data) {
  VipsImage* image = vips_image_new_from_buffer(data.data(), data.size(), "", nullptr);
  VipsImage* bytes = nullptr;
  if (image == nullptr || vips_cast_uchar(image, &bytes, nullptr) != 0) {
    if (image != nullptr) g_object_unref(image);
    return false;
  }
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(bytes, &size);
  const bool made = memory != nullptr;
  g_free(memory);
  g_object_unref(bytes);
  g_object_unref(image);
  return made;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || VIPS_INIT(argv[0]) != 0) return 2;
  const std::vector<std::string> images = read_inputs(argv[1]);
  const bool decoding = std::string_view(argv[2]) == "decode";
  const int threads = decoding ? 1 : std::max(1, std::atoi(argv[2]));
  const std::string folder = argc > 3 ? argv[3] : "";
  if (images.empty()) return 2;
  std::puts("ready");
  std::fflush(stdout);
  char go = 0;
  if (::read(STDIN_FILENO, &go, 1) != 1) return 2;

  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (std::size_t at = next++; at < images.size(); at = next++) {
        if (decoding) {
          if (!decoded(images[at])) failed = true;
          continue;
        }
        const std::string large = reduced(images[at], 2048, 85);
        const std::string thumbnail = large.empty() ? std::string() : reduced(large, 256, 75);
        const std::string stem = folder + "/" + std::to_string(at);
        if (thumbnail.empty() || (!folder.empty() && !(write_file(stem + ".jpg", large) &&
                                                       write_file(stem + "-256.jpg", thumbnail))))
          failed = true;
      }
    });
  for (std::thread& worker : workers) worker.join();
  if (!folder.empty()) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) failed = true;
    if (fd >= 0) ::close(fd);
  }
  std::puts(failed ? "failed" : "done");
  std::fflush(stdout);
  return failed ? 1 : 0;
}

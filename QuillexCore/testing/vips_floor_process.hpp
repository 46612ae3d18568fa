#pragma once

// The floor of the image benchmarks run in a process of its own (quillex_vips_floor), where libvips keeps its
// defaults: this process's codec turns libvips' vector path off and its cache to nothing for the whole
// process, which a floor must not inherit.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillex::bench {

// The processors this process may run on.
int processors();

class VipsFloorProcess {
 public:
  // Started with `images`, libvips loaded and the images read, waiting for `run`. Each image is reduced by
  // libvips' own pool of workers, or, with `one_worker_each`, on one worker (as when `threads` run images
  // side by side). With a `folder`, both sizes are written there and flushed.
  VipsFloorProcess(const std::vector<std::string>& images, int threads, bool one_worker_each,
                   const std::filesystem::path& folder = {});
  // Started with `images` to decode only, one after the other, each to its pixels in memory.
  static VipsFloorProcess decoding(const std::vector<std::string>& images);
  ~VipsFloorProcess();
  VipsFloorProcess(const VipsFloorProcess&) = delete;
  VipsFloorProcess& operator=(const VipsFloorProcess&) = delete;

  // Whether it started and is waiting.
  bool ready() const { return ready_; }
  // Starts the work.
  void run();
  // Waits for the work to end; true when every image was reduced (and written).
  bool finished();
  // Runs the work and waits for its end: the seconds from one to the other, or none when an image failed.
  std::optional<double> timed();

 private:
  VipsFloorProcess(const std::vector<std::string>& images, const std::string& threads, bool one_worker_each,
                   const std::filesystem::path& folder);

  std::filesystem::path inputs_;
  pid_t child_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool ready_ = false;
};

}  // namespace quillex::bench

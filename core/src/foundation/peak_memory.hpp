#pragma once

// The peak resident memory of the process while a benchmark runs, as counters: "peak_MB", the highest
// resident size, and "rise_MB", how far it rose above the size at the start. Memory freed earlier is given
// back to the system first and the kernel's high-water mark is reset, so each benchmark sees its own peak.
// The benchmarks of the core and of the application read it, and a test that bounds the memory of a job.

#include <fstream>
#include <string>

#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#endif

namespace quillex::bench {

class PeakMemory {
 public:
  PeakMemory() {
#if __has_include(<mimalloc.h>)
    mi_collect(true);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kb_ = status_kb("VmRSS:");
  }

  // The highest resident size since the start, and how far it rose above the size then, in MiB.
  double peak_mb() const { return status_kb("VmHWM:") / 1024; }
  double rise_mb() const { return peak_mb() - start_kb_ / 1024; }

  template <class State>
  void report(State& state) const {
    const double peak = peak_mb();
    state.counters["peak_MB"] = peak;
    state.counters["rise_MB"] = peak - start_kb_ / 1024;
  }

 private:
  // A figure of /proc/self/status, in kB; 0 when it cannot be read.
  static double status_kb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
    }
    return 0;
  }

  double start_kb_ = 0;
};

}  // namespace quillex::bench

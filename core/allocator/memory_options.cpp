// Compiled into every program that takes mimalloc as its allocator.
//
// Reading a large collection takes and frees hundreds of megabytes within a second, and in a virtual machine
// every page fault is costly: they were a quarter of the time to the first painted rows and most of the time
// to read a large CSV file.
// - mimalloc gives memory that falls free back to the system 25 ms later (500 ms for whole segments), and
//   every page given back costs a fault to take again: free memory is kept for a second before it goes back.
// - It asks the system for 2 MiB pages where it can (transparent huge pages), which takes the same memory in
//   a five-hundredth of the faults.

#include <mimalloc.h>

namespace {

const bool options_set = [] {
  mi_option_set(mi_option_decommit_delay, 1000);
  mi_option_set(mi_option_segment_decommit_delay, 1000);
  mi_option_enable(mi_option_large_os_pages);
  return true;
}();

}  // namespace

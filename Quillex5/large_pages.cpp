// Compiled into the application when mimalloc is its allocator.
//
// Reading a large collection at start takes a hundred megabytes of fresh memory within a second, and each
// 4 KiB page costs a fault the first time it is touched; in a virtual machine those faults were a quarter of
// the time to the first painted rows. mimalloc asks the system for 2 MiB pages where it can (transparent
// huge pages), which takes the same memory in a five-hundredth of the faults.

#include <mimalloc.h>

namespace {

const bool large_pages = [] {
  mi_option_enable(mi_option_large_os_pages);
  return true;
}();

}  // namespace

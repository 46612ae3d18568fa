// Compiled into every program that takes mimalloc as its allocator.
//
// mimalloc gives memory that falls free back to the system 25 ms later (500 ms for whole segments). Opening
// and listing a large collection frees and takes again tens of megabytes within a moment, and every page
// given back costs a fault to take again: in a virtual machine that doubled the time of reading the rows of
// 100,000 cards. Free memory is kept for a second before it goes back.

#include <mimalloc.h>

namespace {

const bool memory_kept = [] {
  mi_option_set(mi_option_decommit_delay, 1000);
  mi_option_set(mi_option_segment_decommit_delay, 1000);
  return true;
}();

}  // namespace

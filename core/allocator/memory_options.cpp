// Compiled into every program that takes mimalloc as its allocator.
//
// A page of blocks that falls free goes back to the system at once. mimalloc gives back a thread's freed
// pages after a delay only when that thread frees again, and a forced collection does not hasten it: a thread
// that goes idle, as the background threads do once a large collection is read, keeps them for good. With a
// delay of a second a window over 100,000 cards held three times the memory it used (0.46 GB resident for
// 0.12 GB of live blocks, and 1.05 GB at the peak of the measurement run against 0.5 GB without the delay);
// with 50 ms the run's peak at 300,000 cards passed 1 GB.
// A whole segment that falls free is kept 50 ms in the allocator's cache of segments, which every thread
// shares, before what it holds goes back: work that makes and drops its parts one after another, as reading
// a CSV file does, takes the same segments again instead of fresh pages of the system, a quarter of its time.
// Large (2 MiB) pages are not asked for: a page partly used stays resident whole, 0.13 GB more at that peak.

#include <mimalloc.h>

namespace {

const bool options_set = [] {
  mi_option_set(mi_option_decommit_delay, 0);
  mi_option_set(mi_option_segment_decommit_delay, 50);
  return true;
}();

}  // namespace

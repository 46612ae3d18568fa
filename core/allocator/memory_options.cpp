// Compiled into every program that takes mimalloc as its allocator.
//
// Memory falls free on the thread that owns it only when that thread next allocates or frees: a delay before
// freed pages go back to the system is kept for good by a thread that goes idle, as the background threads do
// once a large collection is read. With a delay of a second a window over 100,000 cards held three times the
// memory it used (0.46 GB resident for 0.12 GB of live blocks, and 1.05 GB at the peak of the measurement
// run against 0.5 GB without the delay): freed pages go back at once, at the price of taking them again, a
// tenth to a third of the time it takes to read the rows.
// Large (2 MiB) pages are not asked for: a page partly used stays resident whole, 0.13 GB more at that peak.

#include <mimalloc.h>

namespace {

const bool options_set = [] {
  mi_option_set(mi_option_decommit_delay, 0);
  mi_option_set(mi_option_segment_decommit_delay, 0);
  return true;
}();

}  // namespace

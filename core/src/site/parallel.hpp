#pragma once

// Work on the parts of a site that do not depend on one another, spread over a few threads.

#include <cstddef>
#include <functional>

namespace quillex::site {

// Calls `work(i)` once for each `i` below `count`, on up to four threads at once, the calling thread among
// them, in no particular order; returns when every call has returned. A call touches only what is its own.
// When the system gives no thread, the calling thread does all of it.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace quillex::site

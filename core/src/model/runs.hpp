#pragma once

// Work on items that do not depend on one another, spread over a few threads, kept from one call to the next
// while calls follow one another.

#include <cstddef>
#include <functional>

namespace quillex::model {

// Calls `work(i)` once for each `i` below `count`, on up to `most` threads at once (and no more than the
// processors), the calling thread among them, in no particular order; returns when every call has returned.
// A call touches only what is its own. When the system gives no thread, the calling thread does all of it.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most = 4);
// The same for calls that mostly wait on the system (a flush waiting for the disk): up to `most` threads at
// once whatever the processors, since a waiting call holds none.
void for_each_waiting(std::size_t count, const std::function<void(std::size_t)>& work, std::size_t most);

// Calls `work(first, last)` on consecutive runs of positions that together cover those below `count`, each
// once, through `for_each_index`, in at most four runs of at least `least` positions (one run when there
// are fewer). A call touches only what belongs to its positions.
void in_runs(std::size_t count, std::size_t least, const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace quillex::model

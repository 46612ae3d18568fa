#pragma once

// Work on items that do not depend on one another, cut into runs shared out among a few threads.

#include <cstddef>
#include <functional>

namespace quillex::model {

// Calls `work(first, last)` on consecutive runs of positions that together cover those below `count`, each
// once, on up to four threads at once (the calling thread among them) and in runs of at least `least`
// positions; returns when every call has returned. A call touches only what belongs to its positions.
void in_runs(std::size_t count, std::size_t least, const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace quillex::model

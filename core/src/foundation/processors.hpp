#pragma once

// How many processors this process may run on: the threads and connections of work shared out are counted
// against it. A process pinned to some processors (taskset, a container's quota of them) runs on those alone,
// which std::thread::hardware_concurrency does not see.

#include <cstddef>

namespace quillex::foundation {

// At least one; read once.
std::size_t processors();

}  // namespace quillex::foundation

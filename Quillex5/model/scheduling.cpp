#include "Quillex5/model/scheduling.hpp"

#include "instant/instant.hpp"

namespace quillex::app {

std::string Clock::now_text() const { return instant::text(now()); }

}  // namespace quillex::app

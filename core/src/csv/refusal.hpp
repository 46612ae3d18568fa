#pragma once

// The refusals of a CSV source, as the import's preview hands them out.

#include "import/reader.hpp"

namespace quillex::csv {

using ::quillex::import::CsvRefusal;
using ::quillex::import::CsvRefusalKind;

}  // namespace quillex::csv

#include "archive/store_line_source.hpp"

namespace quillex::archive::writer {

store::sqlite::Result<void> StoreLineSource::begin() { return store_.db().execute("BEGIN"); }

void StoreLineSource::end() { (void)store_.db().execute("COMMIT"); }

}  // namespace quillex::archive::writer

#include "archive/store_line_source.hpp"

#include <memory>

namespace quillex::archive::writer {

store::sqlite::Result<void> StoreLineSource::begin() { return store_.db().execute("BEGIN"); }

store::sqlite::Result<void> StoreLineSource::each_whole_line(const WholeLineVisit& visit) {
  return store_.each_whole_line([&](std::string_view table, std::string_view id, json::Value& line) {
    return visit(table, id, std::make_shared<const json::Value>(std::move(line)));
  });
}

void StoreLineSource::end() { (void)store_.db().execute("COMMIT"); }

}  // namespace quillex::archive::writer

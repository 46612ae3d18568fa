#pragma once

// A file imported as the window's import sheet does it: opened, previewed, the preview imported, then the
// import's own work run to its end, before the window opens the new collection.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"

namespace quillex::app::bench {

// False, the benchmark told why, when the file gave no preview.
inline bool import_as_the_sheet_does(benchmark::State& state, ArchiveFlow& flow, ManualScheduler& scheduler,
                                     const std::string& path, const std::string& kind) {
  flow.open(path, kind);
  scheduler.run_until_idle();
  if (!flow.preview()) {
    state.SkipWithError("the file was not previewed");
    return false;
  }
  // As the sheet's end does: the preview shown is handed to the import, and no copy of it is kept while the
  // import runs (5,000 columns shown weigh 0.64 MB).
  auto preview = *flow.preview();
  flow.dismiss_preview();
  flow.import_preview(std::move(preview), false);
  while (scheduler.background_count() > 0) scheduler.run_background();
  return true;
}

}  // namespace quillex::app::bench

// A search of the add-from-the-web sheet in the seven sources at once, each answering at once from the
// connectors' fixtures through a transport in the process: from the Return in the search field to the hits
// ordered as the results pane lists them, one sheet's model per web category (books, comics, films, music
// and cards, which together search every source). Its floor, BM_CoreSearchesSevenSources, is the core's own
// search of the same seven sources over the same answers, in the same run. Both run on one thread: the
// sheet's background runner is virtual.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace web_search_bench {
namespace {

using namespace quillex;
using app::WebAddState;

std::string fixture(const std::string& path) {
  std::ifstream in(std::string(QUILLEX_CONNECTOR_FIXTURES) + "/" + path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each source's page of results, by the start of its address; anything else (covers) is not found.
class FixtureSources final : public core_services::CurlWebTransport {
 public:
  std::expected<boundary::WebResponse, boundary::WebUnreachable> send(
      const boundary::WebRequest& request) override {
    for (const auto& [start, body] : answers_)
      if (request.url.starts_with(start)) return boundary::WebResponse{200, {}, body};
    return boundary::WebResponse{404, {}, ""};
  }

 private:
  const std::vector<std::pair<std::string, std::string>> answers_{
      {"https://openlibrary.org/search.json", fixture("openlibrary/search.json")},
      {"https://catalogue.bnf.fr/", fixture("bnf/comics.xml")},
      {"https://api.bdgest.com/", fixture("bdgest/albums.json")},
      {"https://api.themoviedb.org/3/search", fixture("tmdb/search.json")},
      {"https://api.discogs.com/database/search", fixture("discogs/search.json")},
      {"https://api.scryfall.com/", fixture("scryfall/search.json")},
      {"https://api.pokemontcg.io/", fixture("pokemontcg/search.json")}};
};

const std::vector<std::string> kCategories{"book", "comics", "video", "music", "tcg_card"};

std::optional<std::string> bench_key(const std::string&) { return "a-key"; }

std::shared_ptr<core_services::WebTransportService> transport() {
  return std::make_shared<core_services::WebTransportService>(std::make_unique<FixtureSources>());
}

// A collection of one family per category.
struct CategoryShelf {
  CategoryShelf()
      : folder(std::filesystem::temp_directory_path() / ("quillex-web-bench-" + std::to_string(::getpid()))) {
    library = std::make_shared<app::testing::TestLibrary>(folder);
    const std::string path = (std::filesystem::path(library->collections_folder()) / "web.sqlite").string();
    bridge::CollectionBase::open(path, false);
    core_services::LineState lines;
    for (std::size_t at = 0; at < kCategories.size(); ++at) {
      core_services::JSONValue::Object family;
      family.set("name", kCategories[at]);
      family.set("rank", static_cast<double>(at));
      family.set("category", kCategories[at]);
      family.set("updatedAt", "2026-01-01T00:00:00.000Z");
      family.set("updatedBy", "bench");
      lines.tables["families"][kCategories[at]] = family;
    }
    core_services::CollectionStore(path, false).put_lines(lines);
  }
  ~CategoryShelf() {
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::shared_ptr<app::testing::TestLibrary> library;
};

void BM_SheetSearchesSevenSources(benchmark::State& state) {
  CategoryShelf shelf;
  auto scheduler = std::make_shared<app::ManualScheduler>();
  auto model = app::AppModel::make(shelf.library, scheduler->scheduling());
  model->set_sidebar_selection(app::AppModel::SidebarItem{app::AppModel::SidebarKind::Collection, "web"});
  scheduler->run_until_idle();
  auto defaults = std::make_shared<core_services::MemoryPreferences>();
  std::vector<std::shared_ptr<WebAddState>> sheets;
  for (const std::string& category : kCategories) {
    defaults->set_text("webFamily.web", category);
    sheets.push_back(
        std::make_shared<WebAddState>(model, app::WebAddServices{defaults, bench_key, "en", transport()}));
  }
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& sheet : sheets) {
      sheet->set_query("x");
      sheet->submit();
    }
    scheduler->run_until_idle();
    for (const auto& sheet : sheets) hits += sheet->sorted_hits(app::WebSort::Image).size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SheetSearchesSevenSources)->Unit(benchmark::kMillisecond);

void BM_CoreSearchesSevenSources(benchmark::State& state) {
  std::size_t hits = 0;
  const auto over = transport();
  for (auto _ : state) {
    hits = 0;
    for (const std::string& category : kCategories) {
      for (const bridge::WebSource& source : bridge::webSources(category, "en")) {
        if (!source.enabled) continue;
        hits += bridge::webSearch({source.id, category, "x", 0, "a-key", "en", {}}, over).hits.size();
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_CoreSearchesSevenSources)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace web_search_bench

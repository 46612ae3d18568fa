// A search of the add-from-the-web sheet in the seven sources at once, each answering from the connectors'
// fixtures through a local HTTPS server that stands for every source's host: from the keystrokes and the
// Return in the search field of one sheet per web category (books, comics, films, music and cards, which
// together search each source once) to their results painted, offscreen on Qt's event loop with the
// application's thread pool. Both figures include the source's own pace where one search asks a host twice
// (the covers of books looked up at Open Library, one second after its search). Its floor,
// BM_CoreSearchesSevenSources, is the core's own search of the same sources over the same server and answers,
// every request at once on a thread of its own, in the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/ui/web/web_add_sheet.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace web_search_bench {
namespace {

using namespace quillex;
using app::WebAddState;
using core_services::testing::Received;
using core_services::testing::Reply;

std::string fixture(const std::string& path) {
  std::ifstream in(std::string(QUILLEX_CONNECTOR_FIXTURES) + "/" + path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each source's page of results, by the host asked; anything else (covers) is not found.
Reply answer(const Received& request) {
  static const std::vector<std::pair<std::string, std::string>> pages{
      {"openlibrary.org", fixture("openlibrary/search.json")},
      {"catalogue.bnf.fr", fixture("bnf/comics.xml")},
      {"api.bdgest.com", fixture("bdgest/albums.json")},
      {"api.themoviedb.org", fixture("tmdb/search.json")},
      {"api.discogs.com", fixture("discogs/search.json")},
      {"api.scryfall.com", fixture("scryfall/search.json")},
      {"api.pokemontcg.io", fixture("pokemontcg/search.json")}};
  std::string host;
  for (const auto& [name, value] : request.headers)
    if (name == "Host" || name == "host") host = value.substr(0, value.find(':'));
  for (const auto& [start, body] : pages)
    if (host == start) return {200, {}, body};
  return {404, {}, ""};
}

const std::vector<std::string> kCategories{"book", "comics", "video", "music", "tcg_card"};

core_services::testing::TlsServer& server() {
  static core_services::testing::TlsServer serving(answer);
  return serving;
}

std::shared_ptr<core_services::WebTransportService> transport() {
  return std::make_shared<core_services::WebTransportService>(
      std::make_unique<core_services::testing::TrustingTransport>(server().authority(), server().port()));
}

QApplication& offscreen_application() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// For each category, the user defaults of a sheet that ticks only the sources no earlier category searches,
// so that the five sheets search each of the seven sources once; a category left with none is dropped.
std::vector<std::pair<std::string, std::shared_ptr<core_services::MemoryPreferences>>> each_source_once() {
  std::vector<std::pair<std::string, std::shared_ptr<core_services::MemoryPreferences>>> ticks;
  std::set<std::string> covered;
  for (const std::string& category : kCategories) {
    auto defaults = std::make_shared<core_services::MemoryPreferences>();
    defaults->set_text("webFamily.web", category);
    bool any = false;
    for (const bridge::WebSource& source : bridge::webSources(category, "en")) {
      const bool first = covered.insert(source.id).second;
      app::save_web_source_choice(*defaults, source.id, first);
      any = any || first;
    }
    if (any) ticks.emplace_back(category, defaults);
  }
  return ticks;
}

// Each source keeps its own pace between two requests (at most 1.1 s): every repetition starts once the
// pace of the one before has passed, untimed, so that both figures measure the searches and not the pacing.
void wait_out_pacing(benchmark::State& state) {
  state.PauseTiming();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  state.ResumeTiming();
}

std::optional<std::string> bench_key(const std::string&) { return "a-key"; }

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

bool all_answered(const std::vector<std::unique_ptr<app::WebAddSheet>>& sheets) {
  for (const auto& sheet : sheets)
    if (std::ranges::any_of(sheet->state().searching().results(),
                            [](const app::WebResults& entry) { return entry.loading; }))
      return false;
  return true;
}

void BM_SheetSearchesSevenSources(benchmark::State& state) {
  offscreen_application();
  CategoryShelf shelf;
  auto scheduler = std::make_shared<app::QtScheduler>();
  auto model = app::AppModel::make(shelf.library, scheduler->scheduling());
  model->set_sidebar_selection(app::SidebarItem{app::SidebarKind::Collection, "web"});
  while (!model->collection().store() || model->collection().families().size() < kCategories.size())
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  std::vector<std::unique_ptr<app::WebAddSheet>> sheets;
  for (const auto& [category, defaults] : each_source_once()) {
    sheets.push_back(std::make_unique<app::WebAddSheet>(
        std::make_shared<app::WebAddState>(model,
                                           app::WebAddServices{defaults, bench_key, "en", transport()}),
        nullptr));
    sheets.back()->show();
  }
  std::size_t hits = 0;
  for (auto _ : state) {
    wait_out_pacing(state);
    for (const auto& sheet : sheets) {
      QTest::keyClick(sheet->search_field(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(sheet->search_field(), "x");
      QTest::keyClick(sheet->search_field(), Qt::Key_Return);
    }
    while (!all_answered(sheets)) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    hits = 0;
    for (const auto& sheet : sheets) {
      benchmark::DoNotOptimize(sheet->grab());
      hits += sheet->state().searching().sorted_hits(app::WebSort::Image).size();
    }
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SheetSearchesSevenSources)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoreSearchesSevenSources(benchmark::State& state) {
  std::vector<std::pair<bridge::WebSearch, std::shared_ptr<core_services::WebTransportService>>> asked;
  for (const auto& [category, defaults] : each_source_once()) {
    const auto over = transport();
    for (const bridge::WebSource& source : app::arranged_web_sources(*defaults, category, "en"))
      if (source.enabled) asked.push_back({{source.id, category, "x", 0, "a-key", "en", {}}, over});
  }
  std::size_t hits = 0;
  for (auto _ : state) {
    wait_out_pacing(state);
    std::vector<std::future<std::size_t>> pages;
    for (const auto& [search, over] : asked)
      pages.push_back(std::async(std::launch::async,
                                 [&search, &over] { return bridge::webSearch(search, over).hits.size(); }));
    hits = 0;
    for (auto& page : pages) hits += page.get();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_CoreSearchesSevenSources)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace web_search_bench

// A card with a gallery of 40 photos shown, offscreen on Qt's event loop: the gallery well made, its 40
// thumbnail files read and decoded off the main thread and drawn. Beside it in the same run, for comparison,
// libvips decoding the same 40 thumbnails one after the other, in a process of its own. While the well
// fills, a timer on the main thread notes the longest time the event loop did not turn: "main_blocked_ms",
// which must stay under 16 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/images/card_images.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/platform/qt_scheduler.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/vips_floor_process.hpp"

namespace gallery_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex::app;
using quillex::core_services::ImageFolder;
using quillex::core_services::JSONValue;

constexpr int photos = 40;

QApplication& offscreen_application() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

JSONValue line(std::initializer_list<std::pair<std::string, JSONValue>> members) {
  JSONValue::Object out;
  for (const auto& [key, value] : members) out.set(key, value);
  out.set("updatedAt", "2026-01-01T00:00:00.000Z");
  out.set("updatedBy", "pc-bench");
  return out;
}

// A collection of one card whose gallery holds 40 photos, stored in its image folder.
struct GalleryCollection {
  GalleryCollection()
      : folder(fs::temp_directory_path() / ("quillex-gallery-bench-" + std::to_string(::getpid()))) {
    library = std::make_shared<testing::TestLibrary>(folder);
    const std::string base = (folder / "collections" / "books.sqlite").string();
    quillex::bridge::CollectionBase::open(base, false);
    ImageFolder images((folder / "collections" / "books.images").string());
    quillex::core_services::LineState lines;
    lines.tables["families"]["B"] = line({{"name", "Books"}, {"rank", 1}});
    lines.tables["fields"]["T"] =
        line({{"familyId", "B"}, {"label", "Title"}, {"type", "text"}, {"rank", 1}});
    lines.tables["fields"]["G"] =
        line({{"familyId", "B"}, {"label", "Photos"}, {"type", "gallery"}, {"rank", 2}});
    lines.tables["cards"]["c1"] = line({{"familyId", "B"}, {"createdAt", "2026-01-01T00:00:00.000Z"}});
    int rank = 0;
    for (const std::string& photo : quillex::core_services::testing::photo_jpegs(photos, 2400, 1600)) {
      const std::string name = *images.add(photo);
      names.push_back(name);
      lines.tables["items"]["c1.G." + name] =
          line({{"cardId", "c1"}, {"fieldId", "G"}, {"text", name}, {"rank", ++rank}});
      thumbnails.push_back(images.path(name, ImageFolder::Size::thumbnail));
    }
    quillex::core_services::CollectionStore(base, false).put_lines(lines);
  }
  ~GalleryCollection() { fs::remove_all(folder); }

  fs::path folder;
  std::shared_ptr<testing::TestLibrary> library;
  std::vector<std::string> names;
  std::vector<std::string> thumbnails;
};

GalleryCollection& collection() {
  static GalleryCollection made;
  return made;
}

bool turn_until(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_CardGalleryOf40Shown(benchmark::State& state) {
  offscreen_application();
  phrases::use_locale({});
  GalleryCollection& gallery = collection();
  auto scheduler = std::make_shared<QtScheduler>();
  double blocked = 0;
  // The program's first widgets (style, fonts, image readers) are made once, before any card shows: not here.
  {
    QWidget warm;
    warm.show();
    QImage(8, 8, QImage::Format_RGB32).fill(Qt::white);
    QCoreApplication::processEvents();
  }
  bool warmed = false;
  for (auto _ : state) {
    // A window of its own each time, so that no picture is cached yet.
    auto model = AppModel::make(gallery.library, scheduler->scheduling());
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
    turn_until([&] { return !model->collection().families().empty() && !model->rows().loading(); });
    model->set_sidebar_selection(SidebarItem{SidebarKind::Family, "B"});
    turn_until([&] { return !model->collection().fields().empty() && !model->rows().loading(); });
    model->set_selected_cards({"c1"});
    if (!turn_until([&] { return model->chosen().items().contains("G"); })) {
      state.SkipWithError("the card was not read");
      break;
    }
    WindowCardSource source(*model);
    const Field field = *std::ranges::find(model->collection().fields(), "G", &Field::id);

    QElapsedTimer clock;
    clock.start();
    // The longest gap between two turns of the main thread's event loop while the well fills.
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    beat.start();
    GalleryWell well(source, field, false);
    well.resize(900, 700);
    well.show();
    const bool shown = turn_until([&] {
      return well.thumbnails().size() == photos &&
             std::ranges::all_of(well.thumbnails(),
                                 [](GalleryThumbnail* t) { return t->picture()->shown(); });
    });
    well.repaint();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    beat.stop();
    // The first showing also makes the gallery's widgets for the first time in the process.
    if (warmed) blocked = std::max(blocked, static_cast<double>(longest));
    warmed = true;
    if (!shown) {
      state.SkipWithError("the gallery was not shown");
      break;
    }
  }
  state.counters["main_blocked_ms"] = blocked;
  state.SetItemsProcessed(state.iterations() * photos);
}
BENCHMARK(BM_CardGalleryOf40Shown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// A comparison, not a floor: libvips decoding the same 40 thumbnails one after the other, in a process of its
// own with its defaults (this process's codec turns its vector path off). Its operations around each small
// picture take longer than the well's own decoding side by side.
void BM_VipsDecodesTheSame40Thumbnails(benchmark::State& state) {
  GalleryCollection& gallery = collection();
  std::vector<std::string> thumbnails;
  for (const std::string& path : gallery.thumbnails) {
    auto bytes = card_images::read_file(path);
    if (!bytes) {
      state.SkipWithError("a thumbnail was not read");
      return;
    }
    thumbnails.push_back(std::move(*bytes));
  }
  for (auto _ : state) {
    auto floor = quillex::bench::VipsFloorProcess::decoding(thumbnails);
    if (!floor.ready()) {
      state.SkipWithError("libvips did not start");
      break;
    }
    const std::optional<double> seconds = floor.timed();
    if (!seconds) {
      state.SkipWithError("libvips decoded nothing");
      break;
    }
    state.SetIterationTime(*seconds);
  }
  state.SetItemsProcessed(state.iterations() * photos);
}
BENCHMARK(BM_VipsDecodesTheSame40Thumbnails)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace gallery_bench

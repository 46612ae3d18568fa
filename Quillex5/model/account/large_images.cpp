// Large images fetched from the account when a gesture needs one this device lacks: one image, one image an
// undo brings back, or every image of a collection before an export; and the cache of large sizes kept within
// its limit. The core's calls run on the thread of the core's calls; the window that shows the collection
// reads its images again when something came.
#include "Quillex5/model/account/cloud_config.hpp"
#include "Quillex5/model/account/cloud_sync.hpp"
#include "QuillexCore/services/core_sync.hpp"

namespace quillex::app {

namespace core_sync = core_services::core_sync;

struct CloudSync::ImageCall {
  core_sync::ImageRequest request;
  std::shared_ptr<boundary::WebTransport> transport;
  std::string base;
};

std::optional<CloudSync::ImageCall> CloudSync::image_call(const std::string& collection) const {
  const std::shared_ptr<Library> library = library_.lock();
  if (!token_ || !library || !is_collection_id(collection)) return std::nullopt;
  const std::optional<std::string> address = cloud_config::service_address(*setup_.defaults);
  std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup_.defaults);
  if (!address || !transport) return std::nullopt;
  return ImageCall{core_sync::ImageRequest{*address, token_, library->images_path(collection)},
                   std::move(transport), library->collection_path(collection)};
}

void CloudSync::tell_images_arrived(const std::string& collection) {
  if (const std::shared_ptr<Library> library = library_.lock())
    if (const auto window = library->model_showing(collection)) window->images_arrived();
}

void CloudSync::start_fetching_large(const std::string& name, const std::string& collection) {
  if (!token_ || fetching_.contains(name)) return;
  fetching_.insert(name);
  large_image(name, collection, [weak = weak_from_this(), name](std::optional<std::string>) {
    if (const auto self = weak.lock()) self->fetching_.erase(name);
  });
}

void CloudSync::large_image(const std::string& name, const std::string& collection,
                            std::function<void(std::optional<std::string>)> done) {
  std::optional<ImageCall> call = image_call(collection);
  if (!call) {
    setup_.scheduling.main->post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  using Outcome = std::expected<std::optional<std::string>, CloudError>;
  core_call<Outcome>(
      [call = std::move(*call), name] { return core_sync::fetch_large(call.request, call.transport, name); },
      [collection, done = std::move(done)](CloudSync& self, Outcome outcome) {
        const std::optional<std::string> path = outcome ? *outcome : std::nullopt;
        if (path) self.tell_images_arrived(collection);
        done(path);
      });
}

void CloudSync::bring_back(const std::string& name, const std::string& collection,
                           std::function<void(std::optional<bridge::BroughtBack>)> done) {
  std::optional<ImageCall> call = image_call(collection);
  if (!call) {
    setup_.scheduling.main->post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  // A failure is dropped on the core's thread: the caller only learns that nothing came.
  using Outcome = std::optional<bridge::BroughtBack>;
  core_call<Outcome>(
      [call = std::move(*call), name]() -> Outcome {
        const auto brought = core_sync::bring_back(call.request, call.transport, name);
        if (!brought) return std::nullopt;
        return *brought;
      },
      [collection, done = std::move(done)](CloudSync& self, Outcome outcome) {
        if (outcome && *outcome != bridge::BroughtBack::nowhere) self.tell_images_arrived(collection);
        done(outcome);
      });
}

void CloudSync::fetch_all_large(const std::string& collection,
                                std::function<void(std::int64_t, std::int64_t)> progress,
                                std::function<bool()> stop, std::function<void()> done) {
  std::optional<ImageCall> call = image_call(collection);
  if (!call) {
    setup_.scheduling.main->post(std::move(done));
    return;
  }
  using Outcome = std::expected<std::int64_t, CloudError>;
  using Count = std::pair<std::int64_t, std::int64_t>;
  core_call<Count, Outcome>(
      [call = std::move(*call), stop = std::move(stop)](const Progress<Count>& told) {
        return core_sync::fetch_all_large(
            call.request, call.transport, call.base,
            [told](std::int64_t here, std::int64_t cited) {
              told({here, cited});
            },
            stop);
      },
      [progress = std::move(progress)](CloudSync&, Count count) {
        if (progress) progress(count.first, count.second);
      },
      [collection, done = std::move(done)](CloudSync& self, Outcome) {
        self.tell_images_arrived(collection);
        done();
      });
}

std::int64_t CloudSync::large_images_kept() const {
  const std::optional<std::string> kept = setup_.defaults->text("largeImagesKeptBytes");
  std::int64_t bytes = 0;
  if (!kept || kept->empty() || kept->size() > 18 ||
      kept->find_first_not_of("0123456789") != std::string::npos)
    return large_images_kept_bytes;
  for (const char digit : *kept) bytes = bytes * 10 + (digit - '0');
  return bytes;
}

void CloudSync::trim_large_cache(std::function<void(std::uint64_t)> done) {
  const std::shared_ptr<Library> library = library_.lock();
  const std::optional<std::string> address = cloud_config::service_address(*setup_.defaults);
  std::shared_ptr<boundary::WebTransport> transport = cloud_config::account_transport(*setup_.defaults);
  if (!token_ || !library || !address || !transport) {
    if (done) done(0);
    return;
  }
  std::vector<core_sync::CachedFolder> folders;
  for (const Library::CollectionEntry& entry : library->collections.get())
    folders.push_back({library->collection_path(entry.id), library->images_path(entry.id)});
  using Outcome = std::expected<std::uint64_t, CloudError>;
  core_call<Outcome>(
      [address = *address, token = token_, transport = std::move(transport), folders = std::move(folders),
       limit = large_images_kept()] {
        return core_sync::trim_large_cache(address, token, transport, folders, limit);
      },
      [done = std::move(done)](CloudSync&, Outcome outcome) {
        if (done) done(outcome.value_or(0));
      });
}

}  // namespace quillex::app

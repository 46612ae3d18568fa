#include "Quillex5/model/account/large_images.hpp"

#include <utility>

#include "QuillexCore/services/core_sync.hpp"

namespace quillex::app {

namespace core_sync = core_services::core_sync;

struct LargeImages::Call {
  core_sync::ImageRequest request;
  std::shared_ptr<boundary::WebTransport> transport;
  std::string base;
};

std::optional<LargeImages::Call> LargeImages::call_for(const std::string& collection) const {
  const std::shared_ptr<Library> library = context_.library.lock();
  if (!session_.has_session() || !library || !is_collection_id(collection)) return std::nullopt;
  std::optional<AccountContext::Service> service = context_.service();
  if (!service) return std::nullopt;
  return Call{core_sync::ImageRequest{service->address, session_.token(), library->images_path(collection)},
              std::move(service->transport), library->collection_path(collection)};
}

void LargeImages::arrived(const std::string& collection) {
  if (const std::shared_ptr<Library> library = context_.library.lock())
    if (const auto window = library->model_showing(collection)) window->images_arrived();
}

void LargeImages::arriving(const std::string& collection) {
  const std::int64_t now = context_.now();
  // Thumbnails arriving fast are drawn at most once a second.
  if (drawn_at_ && now - *drawn_at_ < 1'000) return;
  drawn_at_ = now;
  arrived(collection);
}

void LargeImages::start_fetching(const std::string& name, const std::string& collection) {
  if (!session_.has_session() || fetching_.contains(name)) return;
  fetching_.insert(name);
  notices_.note(ImagesChange::Fetching);
  fetch(name, collection, [owner = context_.owner(), this, name](std::optional<std::string>) {
    if (!owner.lock()) return;
    fetching_.erase(name);
    notices_.note(ImagesChange::Fetching);
  });
}

void LargeImages::fetch(const std::string& name, const std::string& collection,
                        std::function<void(std::optional<std::string>)> done) {
  std::optional<Call> call = call_for(collection);
  if (!call) {
    context_.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  using Outcome = std::expected<std::optional<std::string>, CloudError>;
  context_.core_call<Outcome>(
      [call = std::move(*call), name] { return core_sync::fetch_large(call.request, call.transport, name); },
      [this, collection, done = std::move(done)](Outcome outcome) {
        const std::optional<std::string> path = outcome ? *outcome : std::nullopt;
        if (path) arrived(collection);
        done(path);
      });
}

void LargeImages::bring_back(const std::string& name, const std::string& collection,
                             std::function<void(std::optional<bridge::BroughtBack>)> done) {
  std::optional<Call> call = call_for(collection);
  if (!call) {
    context_.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  // A failure is dropped on the core's thread: the caller only learns that nothing came.
  using Outcome = std::optional<bridge::BroughtBack>;
  context_.core_call<Outcome>(
      [call = std::move(*call), name]() -> Outcome {
        const auto brought = core_sync::bring_back(call.request, call.transport, name);
        if (!brought) return std::nullopt;
        return *brought;
      },
      [this, collection, done = std::move(done)](Outcome outcome) {
        if (outcome && *outcome != bridge::BroughtBack::nowhere) arrived(collection);
        done(outcome);
      });
}

void LargeImages::fetch_all(const std::string& collection,
                            std::function<void(std::int64_t, std::int64_t)> progress,
                            std::function<bool()> stop, std::function<void()> done) {
  std::optional<Call> call = call_for(collection);
  if (!call) {
    context_.post(std::move(done));
    return;
  }
  using Outcome = std::expected<std::int64_t, CloudError>;
  using Count = std::pair<std::int64_t, std::int64_t>;
  context_.core_call<Count, Outcome>(
      [call = std::move(*call), stop = std::move(stop)](const Progress<Count>& told) {
        return core_sync::fetch_all_large(
            call.request, call.transport, call.base,
            [told](std::int64_t here, std::int64_t cited) {
              told({here, cited});
            },
            stop);
      },
      [progress = std::move(progress)](Count count) {
        if (progress) progress(count.first, count.second);
      },
      [this, collection, done = std::move(done)](Outcome) {
        arrived(collection);
        done();
      });
}

std::int64_t LargeImages::kept() const {
  const std::optional<std::string> kept = context_.setup.defaults->text("largeImagesKeptBytes");
  std::int64_t bytes = 0;
  if (!kept || kept->empty() || kept->size() > 18 ||
      kept->find_first_not_of("0123456789") != std::string::npos)
    return large_images_kept_bytes;
  for (const char digit : *kept) bytes = bytes * 10 + (digit - '0');
  return bytes;
}

void LargeImages::trim(std::function<void(std::uint64_t)> done) {
  const std::shared_ptr<Library> library = context_.library.lock();
  std::optional<AccountContext::Service> service = context_.service();
  if (!session_.has_session() || !library || !service) {
    if (done) done(0);
    return;
  }
  std::vector<core_sync::CachedFolder> folders;
  for (const Library::CollectionEntry& entry : library->collections.get())
    folders.push_back({library->collection_path(entry.id), library->images_path(entry.id)});
  using Outcome = std::expected<std::uint64_t, CloudError>;
  context_.core_call<Outcome>(
      [service = std::move(*service), token = session_.token(), folders = std::move(folders),
       limit = kept()] {
        return core_sync::trim_large_cache(service.address, token, service.transport, folders, limit);
      },
      [done = std::move(done)](Outcome outcome) {
        if (done) done(outcome.value_or(0));
      });
}

}  // namespace quillex::app

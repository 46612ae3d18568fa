#include "publish/written.hpp"

#include "images/folder.hpp"
#include "store/collection_store.hpp"

namespace quillex::publish {

std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const std::string& strings,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings) {
  auto texts = site::files::texts(strings, settings.language);
  if (!texts) return std::unexpected(WriteFailure{WriteFailure::Kind::texts, texts.error().message});
  return write_site(base, images, *texts, collection, today, settings);
}

std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const site::files::Texts& texts,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings) {
  const images::folder::ImageFolder folder(images, std::make_shared<NoCodec>());
  auto store = store::CollectionStore::open_reading(base);
  if (!store) return std::unexpected(WriteFailure{WriteFailure::Kind::base, store.error().message});
  auto written = site::write(*store, folder, site::settings::choices(settings), collection_from(collection),
                             texts, today);
  if (!written) return std::unexpected(WriteFailure{WriteFailure::Kind::base, written.error().message});
  return WrittenSite{std::move(written->first), std::move(written->second)};
}

}  // namespace quillex::publish

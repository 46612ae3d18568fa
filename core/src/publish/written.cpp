/*
 * Turns a collection's base and image folder into the files of its site, all held in memory.
 * read_site gathers the content, choices and image list, ReadSite::files makes the files from
 * them, and the write_site that takes ready texts joins the two and adds the content's report. The
 * other write_site only reads the texts first. A failure at any step returns at once, marked with
 * the part that could not be read.
 */
#include "publish/written.hpp"

#include "images/folder.hpp"
#include "store/collection_store.hpp"

namespace quillex::publish {

std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const std::string& strings,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings) {
  // Read before the base is opened, so a failure of the texts is reported even if the base is
  // unreadable too.
  auto texts = site::files::texts(strings, settings.language);
  if (!texts) return std::unexpected(WriteFailure{WriteFailure::Kind::texts, texts.error().message});
  return write_site(base, images, *texts, collection, today, settings);
}

// Const and without use of `images`, so it can be called again on the same ReadSite, for example
// with other texts.
std::vector<site::files::SiteFile> ReadSite::files(const site::files::Texts& texts,
                                                   const site::files::FileMade& made) const {
  return site::files::files_of(content, choices, collection, texts, made);
}

std::expected<ReadSite, WriteFailure> read_site(const std::string& base, const std::string& images,
                                                const SiteCollection& collection, const std::string& today,
                                                const site::settings::SiteSettings& settings) {
  const images::folder::ImageFolder folder(images, std::make_shared<NoCodec>());
  auto store = store::CollectionStore::open_reading(base);
  if (!store) return std::unexpected(WriteFailure{WriteFailure::Kind::base, store.error().message});
  const site::settings::SiteChoices choices = site::settings::choices(settings);
  auto content = site::content::read(*store, folder, choices, today);
  if (!content) return std::unexpected(WriteFailure{WriteFailure::Kind::base, content.error().message});
  // Must come before the return, which moves the content away.
  std::vector<site::files::SiteImage> shown = site::files::images_of(*content, folder);
  return ReadSite{std::move(*content), choices, collection_from(collection), std::move(shown)};
}

std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const site::files::Texts& texts,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings) {
  auto read = read_site(base, images, collection, today, settings);
  if (!read) return std::unexpected(std::move(read.error()));
  // Braced initialisers run from left to right, so the files are made before the images are moved
  // out. The content stays in place for the report below.
  site::files::Site site{read->files(texts), std::move(read->images)};
  return WrittenSite{std::move(site), read->content.report()};
}

}  // namespace quillex::publish

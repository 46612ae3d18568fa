#pragma once

// The site of a collection written in memory for a publication or a preview: the site's texts read from
// the application's string tables, the base read in one transaction (closed at once after), every image
// left as it lies in the image folder.

#include <expected>
#include <string>
#include <vector>

#include "publish/records.hpp"
#include "site/content.hpp"
#include "site/files.hpp"

namespace quillex::publish {

struct WrittenSite {
  site::files::Site site;
  site::content::ContentReport report;
};

// The string tables could not be read (`texts`), or the collection (`base`).
struct WriteFailure {
  enum class Kind { texts, base };
  Kind kind;
  std::string message;
};

std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const std::string& strings,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings);
// What the site of a collection shows, read from its base, before its files are written.
struct ReadSite {
  site::content::Content content;
  site::settings::SiteChoices choices;
  site::files::Collection collection;
  // Every image of the site, sorted by path.
  std::vector<site::files::SiteImage> images;

  // The site's files, sorted by path, each named one told to `made` (when given) once made.
  std::vector<site::files::SiteFile> files(const site::files::Texts& texts,
                                           const site::files::FileMade& made = {}) const;
};
// Reads the base for the site; fails with `base` only.
std::expected<ReadSite, WriteFailure> read_site(const std::string& base, const std::string& images,
                                                const SiteCollection& collection, const std::string& today,
                                                const site::settings::SiteSettings& settings);

// The same with the site's texts already read; fails with `base` only.
std::expected<WrittenSite, WriteFailure> write_site(const std::string& base, const std::string& images,
                                                    const site::files::Texts& texts,
                                                    const SiteCollection& collection,
                                                    const std::string& today,
                                                    const site::settings::SiteSettings& settings);

}  // namespace quillex::publish

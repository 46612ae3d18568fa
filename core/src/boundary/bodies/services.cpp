// The entry points that call one method of a service object that the core holds: the arguments in their
// core form, the method called, the result back in its interface form.
#include "boundary/generated/bodies.hpp"
#include "boundary/service_values.hpp"

namespace quillex::boundary::bodies {

namespace {

using service_values::from_wire;
using service_values::to_wire;

}  // namespace

// There is no error side in the return type, so whatever the target has to say about the writing
// must be inside the ArchiveImagesWritten value. The target is borrowed by reference, as in the
// other functions here, and the caller keeps it alive during the call.
wire::ArchiveImagesWritten archive_import_target_write_images(services::ArchiveImportTarget& self,
                                                              std::vector<wire::ArchiveImage> images) {
  return to_wire(self.write_images(from_wire(images)));
}

std::expected<void, wire::ArchiveProblem> archive_import_target_put_lines(services::ArchiveImportTarget& self,
                                                                          std::string lines) {
  auto put = self.put_lines(std::move(lines));
  // Only the problem needs converting. Success has no value, and the empty braces below build it.
  if (!put) return std::unexpected(to_wire(put.error()));
  return {};
}

std::expected<std::unordered_map<std::string, std::int64_t>, wire::ArchiveProblem>
archive_import_target_line_counts(services::ArchiveImportTarget& self) {
  auto counts = self.line_counts();
  // A failed count returns its problem here, so an empty map from the last line means that the
  // target answered with no counts.
  if (!counts) return std::unexpected(to_wire(counts.error()));
  return to_wire(*counts);
}

void archive_import_target_progress(services::ArchiveImportTarget& self, std::uint64_t done,
                                    std::uint64_t total) {
  self.progress(done, total);
}

// Asks the service each time and remembers nothing, so the answer can change from one call to the
// next.
bool archive_import_target_is_cancelled(services::ArchiveImportTarget& self) { return self.is_cancelled(); }

std::string archive_write_source_large_image_path(services::ArchiveWriteSource& self, std::string name) {
  return self.large_image_path(name);
}

wire::ArchiveVolume archive_write_source_volume(services::ArchiveWriteSource& self, std::string folder) {
  return to_wire(self.volume(folder));
}

void archive_write_source_progress(services::ArchiveWriteSource& self, std::uint64_t done,
                                   std::uint64_t total) {
  self.progress(done, total);
}

bool archive_write_source_is_cancelled(services::ArchiveWriteSource& self) { return self.is_cancelled(); }

// The answer has two sides. A response goes back as the value whatever it contains, since it is
// not inspected here, and only the error side of send becomes CloudUnreachable.
std::expected<wire::CloudResponse, wire::CloudUnreachable> cloud_transport_send(
    services::CloudTransport& self, wire::CloudRequest request) {
  auto sent = self.send(from_wire(request));
  if (!sent) return std::unexpected(to_wire(sent.error()));
  return to_wire(*sent);
}

// The base may be absent here, and that absence is passed on unchanged, whereas sync_places_base
// has to return a string.
std::optional<std::string> draft_bases_base(services::DraftBases& self, std::string collection) {
  return self.base(collection);
}

// The side and the quality are handed over without a range check, so any limit on them is up to
// the codec. Only the bytes need converting, on the way in and on the way out.
std::optional<wire::Bytes> image_codec_reduced(services::ImageCodec& self, wire::Bytes data,
                                               std::uint32_t side, double quality) {
  auto reduced = self.reduced(from_wire(data), side, quality);
  if (!reduced) return std::nullopt;
  return to_wire(*reduced);
}

bool import_platform_may_be_an_image(services::ImportPlatform& self, std::string file_name) {
  return self.may_be_an_image(file_name);
}

// These counts are signed 64-bit numbers, unlike the unsigned ones of the archive and web progress
// calls, so the types are not interchangeable.
void large_images_observer_progress(services::LargeImagesObserver& self, std::int64_t here,
                                    std::int64_t cited) {
  self.progress(here, cited);
}

bool large_images_observer_cancelled(services::LargeImagesObserver& self) { return self.cancelled(); }

// No answer gives nullopt, while an answer with no bytes gives an engaged empty value. Callers can
// tell the two apart.
std::optional<wire::Bytes> public_check_read(services::PublicCheck& self, std::string address) {
  auto read = self.read(address);
  if (!read) return std::nullopt;
  return to_wire(*read);
}

// Progress is a structure here and not a pair of numbers, so it is converted before the observer
// sees it.
void publish_observer_progress(services::PublishObserver& self, wire::PublishProgress progress) {
  self.progress(from_wire(progress));
}

bool publish_observer_is_cancelled(services::PublishObserver& self) { return self.is_cancelled(); }

// The observer's yes or no is returned as it is and not stored. Asking the same question twice
// therefore reaches the observer twice.
bool publish_observer_trust_certificate(services::PublishObserver& self, wire::CertificateQuestion question) {
  return self.trust_certificate(from_wire(question));
}

bool publish_observer_trust_host_key(services::PublishObserver& self, wire::HostKeyQuestion question) {
  return self.trust_host_key(from_wire(question));
}

// The optional string needs no conversion: nullopt from the reader stays nullopt.
std::optional<std::string> settings_reader_as_json(services::SettingsReader& self, wire::Bytes data) {
  return self.as_json(from_wire(data));
}

void sync_observer_event(services::SyncObserver& self, wire::SyncEvent event) {
  self.event(from_wire(event));
}

std::string sync_places_base(services::SyncPlaces& self, std::string collection) {
  return self.base(collection);
}

std::string sync_places_images(services::SyncPlaces& self, std::string collection) {
  return self.images(collection);
}

void demo_progress_written(services::DemoProgress& self, std::uint64_t cards) { self.written(cards); }

void web_add_observer_progress(services::WebAddObserver& self, std::uint32_t done, std::uint32_t total) {
  self.progress(done, total);
}

bool web_add_observer_cancelled(services::WebAddObserver& self) { return self.cancelled(); }

// Same two-sided shape as cloud_transport_send, but with the web's own request, response and error
// types, so each picks its own converter overloads.
std::expected<wire::WebResponse, wire::WebUnreachable> web_transport_send(services::WebTransport& self,
                                                                          wire::WebRequest request) {
  auto sent = self.send(from_wire(request));
  if (!sent) return std::unexpected(to_wire(sent.error()));
  return to_wire(*sent);
}

}  // namespace quillex::boundary::bodies

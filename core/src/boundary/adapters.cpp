/*
 * Lets the core use a service through its C++ interface when all it holds is a numeric handle.
 * Each adapter class passes its methods, with the handle, to the matching functions in `calls`.
 * Structured values and bytes go out through `to_wire` and come back through `from_wire`, while
 * numbers, flags and plain text cross as they are. The adapters add no state to their `Adapter`
 * base and decide nothing themselves. Callers get them from the `adapted` specialisations at the
 * end, as shared pointers to the interface.
 */
#include "boundary/adapters.hpp"

#include "boundary/service_values.hpp"

namespace quillex::boundary::adapters {

namespace {

using namespace service_values;

// The constructor that takes the handle is inherited from `Adapter`, here as in the other classes.
// `write_images` has no error to return, so its outcome is wholly in the `ArchiveImagesWritten`
// value, while the two methods after it can fail.
class ArchiveImportTargetAdapter final : public Adapter<services::ArchiveImportTarget> {
 public:
  using Adapter::Adapter;
  archive::ArchiveImagesWritten write_images(std::vector<archive::ArchiveImage> images) override {
    return from_wire(calls::archive_import_target_write_images(handle_, to_wire(images)));
  }
  archive::ArchiveResult<void> put_lines(std::string lines) override {
    auto put = calls::archive_import_target_put_lines(handle_, lines);
    // The error has its own wire type, so it is converted and wrapped again instead of being
    // returned as it came.
    if (!put) return std::unexpected(from_wire(put.error()));
    return {};
  }
  archive::ArchiveResult<std::map<std::string, std::int64_t>> line_counts() override {
    auto counts = calls::archive_import_target_line_counts(handle_);
    // The error is tested before `*counts` is read, since dereferencing an `expected` that holds
    // an error is undefined.
    if (!counts) return std::unexpected(from_wire(counts.error()));
    return from_wire(*counts);
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    calls::archive_import_target_progress(handle_, done, total);
  }
  bool is_cancelled() override { return calls::archive_import_target_is_cancelled(handle_); }
};

// Neither the path nor the volume has an error channel here: whatever the call gives is the
// answer.
class ArchiveWriteSourceAdapter final : public Adapter<services::ArchiveWriteSource> {
 public:
  using Adapter::Adapter;
  std::string large_image_path(const std::string& name) override {
    return calls::archive_write_source_large_image_path(handle_, name);
  }
  archive::ArchiveVolume volume(const std::string& folder) override {
    return from_wire(calls::archive_write_source_volume(handle_, folder));
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    calls::archive_write_source_progress(handle_, done, total);
  }
  // The answer is not kept. Each call asks again, so a cancellation is noticed at the next
  // question.
  bool is_cancelled() override { return calls::archive_write_source_is_cancelled(handle_); }
};

// The two outcomes stay apart: a response is the value, and `CloudUnreachable` is the error.
class CloudTransportAdapter final : public Adapter<services::CloudTransport> {
 public:
  using Adapter::Adapter;
  std::expected<CloudResponse, CloudUnreachable> send(const CloudRequest& request) override {
    auto sent = calls::cloud_transport_send(handle_, to_wire(request));
    if (!sent) return std::unexpected(from_wire(sent.error()));
    return from_wire(*sent);
  }
};

class DraftBasesAdapter final : public Adapter<services::DraftBases> {
 public:
  using Adapter::Adapter;
  std::optional<std::string> base(std::string_view collection) override {
    // A `string_view` does not turn into a `std::string` by itself, so the copy is written out. An
    // absent base stays absent and is not made into an empty text.
    return calls::draft_bases_base(handle_, std::string(collection));
  }
};

class ImageCodecAdapter final : public Adapter<services::ImageCodec> {
 public:
  using Adapter::Adapter;
  std::optional<std::string> reduced(std::string_view data, std::uint32_t side, double quality) override {
    // The image is bytes, not text, so it goes through `to_wire` where names and addresses are
    // copied into a string.
    auto reduced = calls::image_codec_reduced(handle_, to_wire(data), side, quality);
    if (!reduced) return std::nullopt;
    return from_wire(*reduced);
  }
};

class ImportPlatformAdapter final : public Adapter<services::ImportPlatform> {
 public:
  using Adapter::Adapter;
  bool may_be_an_image(std::string_view file_name) override {
    return calls::import_platform_may_be_an_image(handle_, std::string(file_name));
  }
};

class LargeImagesObserverAdapter final : public Adapter<services::LargeImagesObserver> {
 public:
  using Adapter::Adapter;
  void progress(std::int64_t here, std::int64_t cited) override {
    calls::large_images_observer_progress(handle_, here, cited);
  }
  bool cancelled() override { return calls::large_images_observer_cancelled(handle_); }
};

class PublicCheckAdapter final : public Adapter<services::PublicCheck> {
 public:
  using Adapter::Adapter;
  std::optional<std::string> read(std::string_view address) override {
    auto read = calls::public_check_read(handle_, std::string(address));
    // Nothing read and empty content are different answers: only an absent result gives nullopt.
    if (!read) return std::nullopt;
    return from_wire(*read);
  }
};

// Besides reporting progress, this observer answers questions. The two trust methods return the
// reply unchanged, with no default of their own, and the caller waits for it.
class PublishObserverAdapter final : public Adapter<services::PublishObserver> {
 public:
  using Adapter::Adapter;
  void progress(const PublishProgress& progress) override {
    calls::publish_observer_progress(handle_, to_wire(progress));
  }
  bool is_cancelled() override { return calls::publish_observer_is_cancelled(handle_); }
  bool trust_certificate(const CertificateQuestion& question) override {
    return calls::publish_observer_trust_certificate(handle_, to_wire(question));
  }
  bool trust_host_key(const HostKeyQuestion& question) override {
    return calls::publish_observer_trust_host_key(handle_, to_wire(question));
  }
};

// Bytes go in and text comes out, so only the argument is converted.
class SettingsReaderAdapter final : public Adapter<services::SettingsReader> {
 public:
  using Adapter::Adapter;
  std::optional<std::string> as_json(std::string_view data) override {
    return calls::settings_reader_as_json(handle_, to_wire(data));
  }
};

class SyncObserverAdapter final : public Adapter<services::SyncObserver> {
 public:
  using Adapter::Adapter;
  void event(const base::pass::SyncEvent& event) override {
    calls::sync_observer_event(handle_, to_wire(event));
  }
};

// Both methods return a plain string, so unlike `DraftBases` there is no way to answer that a
// collection has no place.
class SyncPlacesAdapter final : public Adapter<services::SyncPlaces> {
 public:
  using Adapter::Adapter;
  std::string base(std::string_view collection) override {
    return calls::sync_places_base(handle_, std::string(collection));
  }
  std::string images(std::string_view collection) override {
    return calls::sync_places_images(handle_, std::string(collection));
  }
};

class DemoProgressAdapter final : public Adapter<services::DemoProgress> {
 public:
  using Adapter::Adapter;
  void written(std::uint64_t cards) override { calls::demo_progress_written(handle_, cards); }
};

class WebAddObserverAdapter final : public Adapter<services::WebAddObserver> {
 public:
  using Adapter::Adapter;
  void progress(std::uint32_t done, std::uint32_t total) override {
    calls::web_add_observer_progress(handle_, done, total);
  }
  bool cancelled() override { return calls::web_add_observer_cancelled(handle_); }
};

// Works as the cloud transport does, with request, response and error types of its own.
class WebTransportAdapter final : public Adapter<services::WebTransport> {
 public:
  using Adapter::Adapter;
  std::expected<WebResponse, WebUnreachable> send(const WebRequest& request) override {
    auto sent = calls::web_transport_send(handle_, to_wire(request));
    if (!sent) return std::unexpected(from_wire(sent.error()));
    return from_wire(*sent);
  }
};

}  // namespace

// One name serves twice: `WebTransport` gives the interface `services::WebTransport` and, pasted
// with `Adapter`, the class `WebTransportAdapter`. An adapter class must therefore be named after
// its service. The specialised type is deduced from the return type, as the handle is the same
// integer for all.
#define QUILLEX_ADAPTED(Service)                                     \
  template <>                                                        \
  std::shared_ptr<services::Service> adapted(std::uint64_t handle) { \
    return std::make_shared<Service##Adapter>(handle);               \
  }

// A new adapter needs its line here as well. The classes are in an unnamed namespace, so these
// specialisations are the only way to them from other sources.
QUILLEX_ADAPTED(ArchiveImportTarget)
QUILLEX_ADAPTED(ArchiveWriteSource)
QUILLEX_ADAPTED(CloudTransport)
QUILLEX_ADAPTED(DemoProgress)
QUILLEX_ADAPTED(DraftBases)
QUILLEX_ADAPTED(ImageCodec)
QUILLEX_ADAPTED(ImportPlatform)
QUILLEX_ADAPTED(LargeImagesObserver)
QUILLEX_ADAPTED(PublicCheck)
QUILLEX_ADAPTED(PublishObserver)
QUILLEX_ADAPTED(SettingsReader)
QUILLEX_ADAPTED(SyncObserver)
QUILLEX_ADAPTED(SyncPlaces)
QUILLEX_ADAPTED(WebAddObserver)
QUILLEX_ADAPTED(WebTransport)

#undef QUILLEX_ADAPTED

}  // namespace quillex::boundary::adapters

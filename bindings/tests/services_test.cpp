// The application's services called by the core: each method entry point of the core takes an application
// object by its handle, calls it back through the service's adapter and call table, and returns what came
// back. Every method goes through every outcome: an answer, its declared problem, a failure, a throw of an
// unknown type and a table that was never installed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {
namespace {

// A method without a declared problem treats `declared` like `fails`, so the runner asks for that
// mode only where a problem exists.
enum class Mode { answer, declared, fails, throws };

// Atomic because eight threads create and destroy services at once. The tests that expect 0 stand
// before the one that deliberately leaves objects in their tables.
std::atomic<int> live{0};

// What every test service shares: its mode, what it was given last, and a count of the living ones.
class Scripted {
 public:
  explicit Scripted(Mode mode) : mode_(mode) { ++live; }
  // A copied object would lower the count on its end without having raised it at its start.
  Scripted(const Scripted&) = delete;
  virtual ~Scripted() { --live; }

  // Holds the arguments as text, in the form `debug` gives them. It stays empty for methods
  // without arguments and for calls that never arrive.
  std::string seen;

 protected:
  // The answer, or the failure of the mode; `problem` is thrown by the methods that declare one.
  template <class T>
  T act(T value, const std::function<void()>& problem = nullptr) {
    // The declared problem must come first: when `problem` is given it throws and the next line is
    // not reached; when it is null, the mode falls through to the ordinary failure.
    if (mode_ == Mode::declared && problem) problem();
    if (mode_ == Mode::fails || mode_ == Mode::declared) throw std::runtime_error("offline");
    // An int is no std::exception, so the adapter can get no message from it and has to report an
    // error of unknown type.
    if (mode_ == Mode::throws) throw 42;
    return value;
  }
  // For methods that return nothing: the value 0 is discarded, and only the possible throw
  // matters.
  void act() { act(0); }

 private:
  Mode mode_;
};

// The problems stand at namespace scope so that the lambdas can throw them without a capture and
// the method table can compare against the very same values.
const ArchiveProblem no_room{ArchiveProblem::NoRoom{}};
const CloudUnreachable no_network{CloudUnreachable::Unreachable{"no network"}};
const WebUnreachable no_route{WebUnreachable::Unreachable{"no route"}};

// The answers are shared in the same way: a service returns the constant, and the table expects
// its `debug` text, so a field lost or changed on the way shows as a difference in that text.
const ArchiveImagesWritten images_written{{"b.jpg"}, true};
const std::unordered_map<std::string, std::int64_t> counts{{"cards", 3}};
const ArchiveVolume volume{"msdos", 42};
const CloudResponse cloud_answer{503, {{"Retry-After", "5"}}, Bytes{1, 2}};
const WebResponse web_answer{404, {{"Content-Type", "text/html"}}, Bytes{7}};
const Bytes reduced_bytes{9, 8, 7, 6};

class Target : public ArchiveImportTarget, public Scripted {
 public:
  using Scripted::Scripted;
  ArchiveImagesWritten writeImages(const std::vector<ArchiveImage>& images) override {
    seen = debug(images);
    return act(images_written);
  }
  void putLines(const std::string& lines) override {
    seen = debug(lines);
    // The 0 is only a carrier, since this method returns nothing; `act` is called in this form to
    // pass the problem along.
    act(0, [] { throw no_room; });
  }
  std::unordered_map<std::string, std::int64_t> lineCounts() override {
    // There is no argument to record, so `seen` keeps its empty text, which is what the table
    // expects.
    return act(counts, [] { throw no_room; });
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    seen = debug(done) + "/" + debug(total);
    act();
  }
  // This service answers true and the next one false to the same question, so an entry point that
  // returned a constant could not satisfy both.
  bool isCancelled() override { return act(true); }
};

class WriteSource : public ArchiveWriteSource, public Scripted {
 public:
  using Scripted::Scripted;
  std::string largeImagePath(const std::string& name) override {
    seen = debug(name);
    return act(std::string("/large/") + name);
  }
  ArchiveVolume volume(const std::string& folder) override {
    seen = debug(folder);
    // Qualified because inside this class the plain name `volume` finds the method, which hides
    // the constant.
    return act(::quillex::bridge::volume);
  }
  void progress(std::uint64_t done, std::uint64_t total) override {
    seen = debug(done) + "/" + debug(total);
    act();
  }
  bool isCancelled() override { return act(false); }
};

class Cloud : public CloudTransport, public Scripted {
 public:
  using Scripted::Scripted;
  CloudResponse send(const CloudRequest& request) override {
    seen = debug(request);
    return act(cloud_answer, [] { throw no_network; });
  }
};

class Demo : public DemoProgress, public Scripted {
 public:
  using Scripted::Scripted;
  void written(std::uint64_t cards) override {
    seen = debug(cards);
    act();
  }
};

class Drafts : public DraftBases, public Scripted {
 public:
  using Scripted::Scripted;
  std::optional<std::string> base(const std::string& collection) override {
    seen = debug(collection);
    return act(std::optional<std::string>("/bases/" + collection));
  }
};

class Codec : public ImageCodec, public Scripted {
 public:
  using Scripted::Scripted;
  std::optional<Bytes> reduced(const Bytes& data, std::uint32_t side, double quality) override {
    // The three arguments are of different kinds, a buffer, an integer and a floating-point
    // number, and are joined into one text such as "3 bytes 64 0.5".
    seen = debug(data) + " " + debug(side) + " " + debug(quality);
    return act(std::optional<Bytes>(reduced_bytes));
  }
};

class Platform : public ImportPlatform, public Scripted {
 public:
  using Scripted::Scripted;
  bool mayBeAnImage(const std::string& fileName) override {
    seen = debug(fileName);
    return act(true);
  }
};

class Large : public LargeImagesObserver, public Scripted {
 public:
  using Scripted::Scripted;
  void progress(std::int64_t here, std::int64_t cited) override {
    seen = debug(here) + "/" + debug(cited);
    act();
  }
  bool cancelled() override { return act(true); }
};

class Check : public PublicCheck, public Scripted {
 public:
  using Scripted::Scripted;
  std::optional<Bytes> read(const std::string& address) override {
    seen = debug(address);
    // The one optional answer here that is absent; the other optional methods return a value, so
    // both forms cross.
    return act(std::optional<Bytes>());
  }
};

class Publication : public PublishObserver, public Scripted {
 public:
  using Scripted::Scripted;
  void progress(const PublishProgress& progress) override {
    seen = debug(progress);
    act();
  }
  bool isCancelled() override { return act(false); }
  bool trustCertificate(const CertificateQuestion& question) override {
    seen = debug(question);
    return act(true);
  }
  bool trustHostKey(const HostKeyQuestion& question) override {
    seen = debug(question);
    return act(true);
  }
};

class Settings : public SettingsReader, public Scripted {
 public:
  using Scripted::Scripted;
  std::optional<std::string> asJson(const Bytes& data) override {
    seen = debug(data);
    return act(std::optional<std::string>("{\"a\":1}"));
  }
};

class Observer : public SyncObserver, public Scripted {
 public:
  using Scripted::Scripted;
  void event(const SyncEvent& event) override {
    seen = debug(event);
    act();
  }
};

class Places : public SyncPlaces, public Scripted {
 public:
  using Scripted::Scripted;
  std::string base(const std::string& collection) override {
    seen = debug(collection);
    return act(std::string("/b/") + collection);
  }
  std::string images(const std::string& collection) override {
    seen = debug(collection);
    return act(std::string("/i/") + collection);
  }
};

class Adding : public WebAddObserver, public Scripted {
 public:
  using Scripted::Scripted;
  void progress(std::uint32_t done, std::uint32_t total) override {
    seen = debug(done) + "/" + debug(total);
    act();
  }
  bool cancelled() override { return act(false); }
};

class Web : public WebTransport, public Scripted {
 public:
  using Scripted::Scripted;
  WebResponse send(const WebRequest& request) override {
    seen = debug(request);
    return act(web_answer, [] { throw no_route; });
  }
};

// What an entry point gave back: its code and, by code, the value, the problem or the failure's text.
struct Outcome {
  int code;
  std::string text;
  // Code and text must both agree, so a right message under a wrong code still counts as a
  // difference.
  bool operator==(const Outcome&) const = default;
};

// Lets the test library print both fields when two outcomes differ.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "code " << outcome.code << ": " << outcome.text;
}

std::string failure_text(CoreBuffer buffer) {
  // The text is copied out before the buffer is freed. An empty buffer may carry a null pointer,
  // so it is not read at all.
  std::string text =
      buffer.length ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.length) : "";
  buffer_free(buffer);
  return text;
}

// Calls an entry point and reads what it returned as `R` (void, bool, text or a wire value), its problem as
// `P` (void when the method declares none).
template <class R, class P = void, class Entry>
Outcome through(Entry entry) {
  // The entry points are called directly here, so the call tables must be installed first. The
  // empty-slot test relies on a repeated call not putting back a table it has just removed.
  ensureCoreInitialized();
  CallStatus status{0, {0, 0, nullptr}};
  std::string value;
  // `R` selects how the raw result is read: nothing, a byte where nonzero means true, bare text
  // without a count, or a serialized value. The constexpr branches are needed because the entry
  // point's return type differs in each case.
  if constexpr (std::is_void_v<R>) {
    entry(&status);
  } else if constexpr (std::is_same_v<R, bool>) {
    value = debug(entry(&status) != 0);
  } else if constexpr (std::is_same_v<R, std::string>) {
    auto raw = entry(&status);
    // The result is lifted only on code 0; after a refusal the returned buffer holds no value, and
    // the reason is in the status.
    if (status.code == 0) value = debug(lift_text(raw));
  } else {
    auto raw = entry(&status);
    if (status.code == 0) value = debug(lift_buffer<R>(raw));
  }
  if (status.code == 1) {
    // A code 1 carries a serialized problem, which can be read only if the method declares its
    // type. Without one the error is taken as plain text, which then fails the comparison with an
    // expected code of 2.
    if constexpr (!std::is_void_v<P>) return {1, debug(lift_buffer<P>(status.error))};
    return {1, failure_text(status.error)};
  }
  // The remaining codes carry a bare message, such as the one for a callback that failed or a
  // table that is not set.
  if (status.code != 0) return {status.code, failure_text(status.error)};
  return {0, value};
}

// The handle that the last run handed to the core, on this thread.
thread_local std::uint64_t last_handle = 0;

// One method of a service: how to call it through the core on an object in a mode, what it answers and what
// its object is given; for a method that declares a problem, the problem its object throws and the message
// variant that a failure becomes.
struct Method {
  const char* name;
  std::function<Outcome(Mode, std::string& seen)> run;
  std::string answer;
  std::string seen;
  // Empty when the method declares no problem; the runner then leaves out the declared mode.
  std::string declared;
  // Turns a failure's reason into the problem expected for it. Null means that a failure ends the
  // entry point with code 2 instead.
  std::function<std::string(std::string)> message;
  // Installs the service's call table with true and empties its slot with false. It acts on the
  // whole service, so methods of one service share the effect.
  std::function<void(bool installed)> install;
};

// `Impl` is the test service, `Converter` the generated type that turns it into a handle, and
// `call` the lambda that passes this handle to one entry point.
template <class Impl, class Converter, class Call>
std::function<Outcome(Mode, std::string&)> on(Call call) {
  // `call` is captured by value because the returned function outlives this one. Each run makes
  // its own object and keeps no state between runs, so threads can share the function.
  return [call](Mode mode, std::string& seen) {
    // This pointer keeps the object alive after the core has released its handle, so `seen` can
    // still be read. When it goes, `live` falls again unless a handle table still holds the
    // object.
    auto object = std::make_shared<Impl>(mode);
    // Lowering enters the object in its service's handle table. The entry point then owns that
    // handle and must release it, so a new one is made for each run.
    last_handle = Converter::lower(object);
    Outcome outcome = call(last_handle);
    seen = object->seen;
    return outcome;
  };
}

// Pastes the two spellings of a service into names: `Service` gives the call table, as in
// CloudTransportCallTable, and `lower` ends the name of the core's init function. A null pointer
// empties the slot.
#define QUILLEX_INSTALL(Service, lower) \
  [](bool on) { quillex_core_fn_init_callback_vtable_##lower(on ? &Service##CallTable : nullptr); }

// Builds the problem `P` holding its variant `V` with the given message. For put_lines, "offline"
// becomes the text of an ArchiveProblem::Io with "offline" in it.
template <class P, class V>
std::function<std::string(std::string)> message_as() {
  return [](std::string message) { return debug(P{V{std::move(message)}}); };
}

// The arguments are constants too, because each row uses them twice: once to make the buffer that
// is sent and once to write what the object must have seen.
const std::vector<ArchiveImage> images{{"b.jpg", Bytes{1, 2}}};
const CloudRequest cloud_request{"GET", "journals/c?after=3", {{"Authorization", "Bearer t"}}, Bytes{}};
const WebRequest web_request{"GET", "https://example.org/?q=1", {}, Bytes{}, 30};
const PublishProgress publish_progress{PublishStep::sending, 1, 2, 3, 4};
const CertificateQuestion certificate{
    "h.example", 21, {"other.example"}, "AB:CD", CertificateReason::expired};
const HostKeyQuestion host_key{"h.example", 22, "ssh-ed25519", "SHA256:abc"};
// An event that holds a stage that holds a variant with three different numbers, so nested
// variants cross as well and exchanged fields would show.
const SyncEvent sync_event{SyncEvent::Step{"c", SyncStage{SyncStage::ReceivingCards{1, 2, 3}}}};
const std::string lines = R"({"cards":{},"tombstones":{}})";

const std::vector<Method>& methods() {
  using AP = ArchiveProblem;
  // Built once, on first use, and the language makes that first use sound even from several
  // threads. Afterwards the list is only read.
  static const std::vector<Method> all = {
      {"ArchiveImportTarget::write_images",
       on<Target, FfiConverterTypeArchiveImportTarget>([](std::uint64_t h) {
         // The inner lambda may capture by reference because `through` calls it before returning.
         // The argument is lowered inside it, so each run sends a buffer of its own.
         return through<ArchiveImagesWritten>([&](CallStatus* s) {
           return quillex_core_fn_method_archiveimporttarget_write_images(h, lower_buffer(images), s);
         });
       }),
       debug(images_written), debug(images), "", nullptr,
       QUILLEX_INSTALL(ArchiveImportTarget, archiveimporttarget)},
      {"ArchiveImportTarget::put_lines", on<Target, FfiConverterTypeArchiveImportTarget>([](std::uint64_t h) {
         // An empty answer text stands for a method that returns nothing. With `AP` named here, a
         // code 1 is read as an ArchiveProblem.
         return through<void, AP>([&](CallStatus* s) {
           quillex_core_fn_method_archiveimporttarget_put_lines(h, lower_text(lines), s);
         });
       }),
       "", debug(lines), debug(no_room), message_as<AP, AP::Io>(),
       QUILLEX_INSTALL(ArchiveImportTarget, archiveimporttarget)},
      {"ArchiveImportTarget::line_counts",
       on<Target, FfiConverterTypeArchiveImportTarget>([](std::uint64_t h) {
         return through<std::unordered_map<std::string, std::int64_t>, AP>(
             [&](CallStatus* s) { return quillex_core_fn_method_archiveimporttarget_line_counts(h, s); });
       }),
       debug(counts), "", debug(no_room), message_as<AP, AP::Io>(),
       QUILLEX_INSTALL(ArchiveImportTarget, archiveimporttarget)},
      {"ArchiveImportTarget::progress", on<Target, FfiConverterTypeArchiveImportTarget>([](std::uint64_t h) {
         // Two different numbers, so that an exchange of `done` and `total` would give "16/3"
         // instead of "3/16".
         return through<void>(
             [&](CallStatus* s) { quillex_core_fn_method_archiveimporttarget_progress(h, 3, 16, s); });
       }),
       "", "3/16", "", nullptr, QUILLEX_INSTALL(ArchiveImportTarget, archiveimporttarget)},
      {"ArchiveImportTarget::is_cancelled",
       on<Target, FfiConverterTypeArchiveImportTarget>([](std::uint64_t h) {
         return through<bool>(
             [&](CallStatus* s) { return quillex_core_fn_method_archiveimporttarget_is_cancelled(h, s); });
       }),
       "true", "", "", nullptr, QUILLEX_INSTALL(ArchiveImportTarget, archiveimporttarget)},
      {"ArchiveWriteSource::large_image_path",
       on<WriteSource, FfiConverterTypeArchiveWriteSource>([](std::uint64_t h) {
         // The answer depends on the argument: "b.jpg" must come back as "/large/b.jpg", which
         // proves both directions in one call.
         return through<std::string>([&](CallStatus* s) {
           return quillex_core_fn_method_archivewritesource_large_image_path(h, lower_text("b.jpg"), s);
         });
       }),
       debug(std::string("/large/b.jpg")), debug(std::string("b.jpg")), "", nullptr,
       QUILLEX_INSTALL(ArchiveWriteSource, archivewritesource)},
      {"ArchiveWriteSource::volume", on<WriteSource, FfiConverterTypeArchiveWriteSource>([](std::uint64_t h) {
         return through<ArchiveVolume>([&](CallStatus* s) {
           return quillex_core_fn_method_archivewritesource_volume(h, lower_text("/Volumes/Key"), s);
         });
       }),
       debug(volume), debug(std::string("/Volumes/Key")), "", nullptr,
       QUILLEX_INSTALL(ArchiveWriteSource, archivewritesource)},
      {"ArchiveWriteSource::progress",
       on<WriteSource, FfiConverterTypeArchiveWriteSource>([](std::uint64_t h) {
         return through<void>(
             [&](CallStatus* s) { quillex_core_fn_method_archivewritesource_progress(h, 1, 2, s); });
       }),
       "", "1/2", "", nullptr, QUILLEX_INSTALL(ArchiveWriteSource, archivewritesource)},
      {"ArchiveWriteSource::is_cancelled",
       on<WriteSource, FfiConverterTypeArchiveWriteSource>([](std::uint64_t h) {
         return through<bool>(
             [&](CallStatus* s) { return quillex_core_fn_method_archivewritesource_is_cancelled(h, s); });
       }),
       "false", "", "", nullptr, QUILLEX_INSTALL(ArchiveWriteSource, archivewritesource)},
      {"CloudTransport::send", on<Cloud, FfiConverterTypeCloudTransport>([](std::uint64_t h) {
         // A transport declares a problem with a message variant, so even an undeclared failure of
         // the application comes back as code 1, as CloudUnreachable, and not as the internal
         // failure.
         return through<CloudResponse, CloudUnreachable>([&](CallStatus* s) {
           return quillex_core_fn_method_cloudtransport_send(h, lower_buffer(cloud_request), s);
         });
       }),
       debug(cloud_answer), debug(cloud_request), debug(no_network),
       message_as<CloudUnreachable, CloudUnreachable::Unreachable>(),
       QUILLEX_INSTALL(CloudTransport, cloudtransport)},
      {"DemoProgress::written", on<Demo, FfiConverterTypeDemoProgress>([](std::uint64_t h) {
         // The expected text is made from a std::uint64_t, the type the service receives, so that
         // both sides go through the same `debug`.
         return through<void>(
             [&](CallStatus* s) { quillex_core_fn_method_demoprogress_written(h, 3000, s); });
       }),
       "", debug(std::uint64_t{3000}), "", nullptr, QUILLEX_INSTALL(DemoProgress, demoprogress)},
      {"DraftBases::base", on<Drafts, FfiConverterTypeDraftBases>([](std::uint64_t h) {
         return through<std::optional<std::string>>(
             [&](CallStatus* s) { return quillex_core_fn_method_draftbases_base(h, lower_text("c"), s); });
       }),
       debug(std::optional<std::string>("/bases/c")), debug(std::string("c")), "", nullptr,
       QUILLEX_INSTALL(DraftBases, draftbases)},
      {"ImageCodec::reduced", on<Codec, FfiConverterTypeImageCodec>([](std::uint64_t h) {
         // 0.5 has an exact binary form, so its text is the same after the crossing. Of the data,
         // `debug` shows only the size, hence "3 bytes".
         return through<std::optional<Bytes>>([&](CallStatus* s) {
           return quillex_core_fn_method_imagecodec_reduced(h, lower_buffer(Bytes{1, 2, 3}), 64, 0.5, s);
         });
       }),
       debug(std::optional<Bytes>(reduced_bytes)), "3 bytes 64 0.5", "", nullptr,
       QUILLEX_INSTALL(ImageCodec, imagecodec)},
      {"ImportPlatform::may_be_an_image", on<Platform, FfiConverterTypeImportPlatform>([](std::uint64_t h) {
         return through<bool>([&](CallStatus* s) {
           return quillex_core_fn_method_importplatform_may_be_an_image(h, lower_text("a.heic"), s);
         });
       }),
       "true", debug(std::string("a.heic")), "", nullptr, QUILLEX_INSTALL(ImportPlatform, importplatform)},
      {"LargeImagesObserver::progress", on<Large, FfiConverterTypeLargeImagesObserver>([](std::uint64_t h) {
         // The arguments are signed here, and -9 shows that the sign survives.
         return through<void>(
             [&](CallStatus* s) { quillex_core_fn_method_largeimagesobserver_progress(h, 5, -9, s); });
       }),
       "", "5/-9", "", nullptr, QUILLEX_INSTALL(LargeImagesObserver, largeimagesobserver)},
      {"LargeImagesObserver::cancelled", on<Large, FfiConverterTypeLargeImagesObserver>([](std::uint64_t h) {
         return through<bool>(
             [&](CallStatus* s) { return quillex_core_fn_method_largeimagesobserver_cancelled(h, s); });
       }),
       "true", "", "", nullptr, QUILLEX_INSTALL(LargeImagesObserver, largeimagesobserver)},
      {"PublicCheck::read", on<Check, FfiConverterTypePublicCheck>([](std::uint64_t h) {
         // "nil" is how `debug` writes an absent optional; the call itself succeeds with code 0.
         return through<std::optional<Bytes>>([&](CallStatus* s) {
           return quillex_core_fn_method_publiccheck_read(h, lower_text("https://example.org/"), s);
         });
       }),
       "nil", debug(std::string("https://example.org/")), "", nullptr,
       QUILLEX_INSTALL(PublicCheck, publiccheck)},
      {"PublishObserver::progress", on<Publication, FfiConverterTypePublishObserver>([](std::uint64_t h) {
         return through<void>([&](CallStatus* s) {
           quillex_core_fn_method_publishobserver_progress(h, lower_buffer(publish_progress), s);
         });
       }),
       "", debug(publish_progress), "", nullptr, QUILLEX_INSTALL(PublishObserver, publishobserver)},
      {"PublishObserver::is_cancelled", on<Publication, FfiConverterTypePublishObserver>([](std::uint64_t h) {
         // Shares its service object type with three other methods, but each run makes a separate
         // object, so nothing seen by one leaks into another.
         return through<bool>(
             [&](CallStatus* s) { return quillex_core_fn_method_publishobserver_is_cancelled(h, s); });
       }),
       "false", "", "", nullptr, QUILLEX_INSTALL(PublishObserver, publishobserver)},
      {"PublishObserver::trust_certificate",
       on<Publication, FfiConverterTypePublishObserver>([](std::uint64_t h) {
         return through<bool>([&](CallStatus* s) {
           return quillex_core_fn_method_publishobserver_trust_certificate(h, lower_buffer(certificate), s);
         });
       }),
       "true", debug(certificate), "", nullptr, QUILLEX_INSTALL(PublishObserver, publishobserver)},
      {"PublishObserver::trust_host_key",
       on<Publication, FfiConverterTypePublishObserver>([](std::uint64_t h) {
         return through<bool>([&](CallStatus* s) {
           return quillex_core_fn_method_publishobserver_trust_host_key(h, lower_buffer(host_key), s);
         });
       }),
       "true", debug(host_key), "", nullptr, QUILLEX_INSTALL(PublishObserver, publishobserver)},
      {"SettingsReader::as_json", on<Settings, FfiConverterTypeSettingsReader>([](std::uint64_t h) {
         // Only the number of bytes is compared, "2 bytes", since that is all `debug` tells of
         // them.
         return through<std::optional<std::string>>([&](CallStatus* s) {
           return quillex_core_fn_method_settingsreader_as_json(h, lower_buffer(Bytes{'b', 'p'}), s);
         });
       }),
       debug(std::optional<std::string>("{\"a\":1}")), "2 bytes", "", nullptr,
       QUILLEX_INSTALL(SettingsReader, settingsreader)},
      {"SyncObserver::event", on<Observer, FfiConverterTypeSyncObserver>([](std::uint64_t h) {
         return through<void>([&](CallStatus* s) {
           quillex_core_fn_method_syncobserver_event(h, lower_buffer(sync_event), s);
         });
       }),
       "", debug(sync_event), "", nullptr, QUILLEX_INSTALL(SyncObserver, syncobserver)},
      {"SyncPlaces::base", on<Places, FfiConverterTypeSyncPlaces>([](std::uint64_t h) {
         // Same signature as the method that follows; the prefixes /b/ and /i/ reveal a call table
         // whose two entries were exchanged.
         return through<std::string>(
             [&](CallStatus* s) { return quillex_core_fn_method_syncplaces_base(h, lower_text("c"), s); });
       }),
       debug(std::string("/b/c")), debug(std::string("c")), "", nullptr,
       QUILLEX_INSTALL(SyncPlaces, syncplaces)},
      {"SyncPlaces::images", on<Places, FfiConverterTypeSyncPlaces>([](std::uint64_t h) {
         return through<std::string>(
             [&](CallStatus* s) { return quillex_core_fn_method_syncplaces_images(h, lower_text("c"), s); });
       }),
       debug(std::string("/i/c")), debug(std::string("c")), "", nullptr,
       QUILLEX_INSTALL(SyncPlaces, syncplaces)},
      {"WebAddObserver::progress", on<Adding, FfiConverterTypeWebAddObserver>([](std::uint64_t h) {
         return through<void>(
             [&](CallStatus* s) { quillex_core_fn_method_webaddobserver_progress(h, 1, 4, s); });
       }),
       "", "1/4", "", nullptr, QUILLEX_INSTALL(WebAddObserver, webaddobserver)},
      {"WebAddObserver::cancelled", on<Adding, FfiConverterTypeWebAddObserver>([](std::uint64_t h) {
         // Answers false where LargeImagesObserver::cancelled answers true.
         return through<bool>(
             [&](CallStatus* s) { return quillex_core_fn_method_webaddobserver_cancelled(h, s); });
       }),
       "false", "", "", nullptr, QUILLEX_INSTALL(WebAddObserver, webaddobserver)},
      {"WebTransport::send", on<Web, FfiConverterTypeWebTransport>([](std::uint64_t h) {
         return through<WebResponse, WebUnreachable>([&](CallStatus* s) {
           return quillex_core_fn_method_webtransport_send(h, lower_buffer(web_request), s);
         });
       }),
       debug(web_answer), debug(web_request), debug(no_route),
       message_as<WebUnreachable, WebUnreachable::Unreachable>(),
       QUILLEX_INSTALL(WebTransport, webtransport)},
  };
  return all;
}

// What the core makes of a failure of the application: the method's message variant, or the internal
// failure that ends the entry point.
Outcome failed(const Method& method, const std::string& reason) {
  // With the reason "offline", WebTransport::send gives code 1 and a WebUnreachable with that
  // message, whereas SyncObserver::event gives code 2 and the text below with the reason in
  // quotes.
  if (method.message) return {1, method.message(reason)};
  return {2, "Callback interface failure: UnexpectedCallbackError(reason: \"" + reason + "\")"};
}

// Every method in every mode; returns the failures, so that threads can run it too.
std::vector<std::string> run_every_outcome() {
  // One pass makes 88 runs: three modes for each of the 28 methods and the declared mode for the
  // four that have a problem.
  std::vector<std::string> faults;
  auto expect = [&](const Method& method, const char* mode, const Outcome& got, const Outcome& wanted) {
    if (got != wanted) {
      faults.push_back(std::string(method.name) + " " + mode + ": got code " + std::to_string(got.code) +
                       " " + got.text + ", wanted code " + std::to_string(wanted.code) + " " + wanted.text);
    }
  };
  for (const Method& method : methods()) {
    std::string seen;
    expect(method, "answer", method.run(Mode::answer, seen), {0, method.answer});
    // Checked right after the answering run, because the following runs write to the same `seen`.
    if (seen != method.seen) faults.push_back(std::string(method.name) + " was given " + seen);
    if (!method.declared.empty())
      expect(method, "declared", method.run(Mode::declared, seen), {1, method.declared});
    expect(method, "fails", method.run(Mode::fails, seen), failed(method, "offline"));
    // The int that was thrown has no text of its own, so the reason is this fixed one, wrapped in
    // the same way as any other failure.
    expect(method, "throws", method.run(Mode::throws, seen), failed(method, "an error of unknown type"));
  }
  return faults;
}

TEST(Services, EveryMethodCrossesBothWaysWithEachOutcome) {
  // Guards against a method being dropped from the list unnoticed; a method added to the list
  // needs this number raised as well.
  ASSERT_EQ(methods().size(), 28u);
  for (const std::string& fault : run_every_outcome()) ADD_FAILURE() << fault;
  // Holds only if each run, failing ones included, ended with the handle released; an entry left
  // in a table would keep its object counted.
  EXPECT_EQ(live, 0) << "an object handed to the core was not freed";
}

// Eight threads at once: every handle is freed exactly once (a second free would print a line), and every
// table ends empty.
TEST(Services, HandlesAreFreedExactlyOnceFromEightThreads) {
  ::testing::internal::CaptureStdout();
  // One list for each thread, sized before the threads start, so they write without a lock and the
  // references they hold stay valid.
  std::vector<std::vector<std::string>> faults(8);
  {
    // The threads are joined when this block ends, which must happen before the captured output,
    // the faults and the counts are read.
    std::vector<std::jthread> threads;
    for (auto& found : faults)
      threads.emplace_back([&found] {
        // Twenty rounds of 88 runs on eight threads make 14,080 objects, each lowered and released
        // while other threads use the same tables.
        for (int round = 0; round < 20; ++round) {
          auto more = run_every_outcome();
          found.insert(found.end(), more.begin(), more.end());
        }
      });
  }
  // Freeing a missing handle prints a line instead of failing, so the output is the only place
  // where a second free would show.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  for (const auto& found : faults)
    for (const std::string& fault : found) ADD_FAILURE() << fault;
  EXPECT_EQ(live, 0);
  const std::size_t sizes[] = {archiveImportTargetHandles().size(), archiveWriteSourceHandles().size(),
                               cloudTransportHandles().size(),      draftBasesHandles().size(),
                               imageCodecHandles().size(),          importPlatformHandles().size(),
                               largeImagesObserverHandles().size(), publicCheckHandles().size(),
                               publishObserverHandles().size(),     settingsReaderHandles().size(),
                               syncObserverHandles().size(),        syncPlacesHandles().size(),
                               webAddObserverHandles().size(),      webTransportHandles().size()};
  for (std::size_t size : sizes) EXPECT_EQ(size, 0u);
}

// A table never installed: the entry point accepts the handle, the call stops the operation, and the
// release that cannot reach the application leaves the object where it was instead of failing again.
TEST(Services, AnEmptySlotStopsTheCallAndSkipsTheFree) {
  // The first checked call installs every table; the test empties each one after that.
  ensureCoreInitialized();
  // Counts the objects that stay behind, one for each method, 28 in the end. The comparison with
  // `live` needs that count to be 0 when the test starts.
  int kept = 0;
  for (const Method& method : methods()) {
    method.install(false);
    std::string seen;
    // The part before the first colon: "CloudTransport::send" gives "CloudTransport", the name the
    // message uses.
    const std::string service = std::string(method.name).substr(0, std::string(method.name).find(':'));
    // The object is in answering mode, so the failure can come only from the empty slot. The inner
    // parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ(method.run(Mode::answer, seen), (Outcome{2, "the table pointer of service " + service +
                                                              " is not set: a fault of the interface layer"}))
        << method.name;
    // Nothing was recorded: the call stopped before it reached the object.
    EXPECT_EQ(seen, "") << method.name;
    // The release would go through the same call table, so it is skipped, and the handle table's
    // entry keeps the object alive after the run's own pointer is gone.
    EXPECT_EQ(live, ++kept) << method.name << ": the object stays in its table";
    // Put back before the next row, which may belong to the same service, and for the tests that
    // follow.
    method.install(true);
  }
}

// A table gives odd handles that are never given again, one per lowering; its entries answer until they go.
TEST(HandleTables, GiveOddHandlesOnceAndForgetWhatIsFreed) {
  // A table of its own, apart from those of the services, so the handles start at 1 whatever ran
  // before.
  HandleTable<Scripted> table("Test");
  auto object = std::make_shared<Scripted>(Mode::answer);
  EXPECT_EQ(table.insert(object), 1u);
  EXPECT_EQ(table.insert(object), 3u);
  // A clone is a new entry with its own handle for the same object, not a second count on handle
  // 3.
  EXPECT_EQ(table.clone(3), 5u);
  EXPECT_EQ(table.remove(1), object);
  // Handle 1 has just become free but is not given again: after 1, 3 and 5 comes 7. A stale handle
  // can therefore never reach a newer object.
  EXPECT_EQ(table.insert(object), 7u);
  EXPECT_EQ(table.get(3), object);
  // Handles 3, 5 and 7 remain, all three for the one object.
  EXPECT_EQ(table.size(), 3u);

  // Three ways to be unknown: 1 was removed, 2 is even and so never given, 9 has not been given
  // yet. Looking up, removing and cloning must each refuse all of them.
  for (std::uint64_t stale : {1u, 2u, 9u}) {
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { table.get(stale); }, [&] { table.remove(stale); }, [&] { table.clone(stale); }}) {
      try {
        call();
        // Reached only if the call did not throw.
        ADD_FAILURE() << stale << " was found";
      } catch (const BindingError& error) {
        EXPECT_EQ(described(error), "unexpectedStaleHandle");
      }
    }
  }

  ::testing::internal::CaptureStdout();
  // The first free takes the entry out in silence; the second finds nothing, prints its line and
  // returns. Two entries are left, 5 and 7.
  free_entry(table, 3);
  free_entry(table, 3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Test: handle 3 missing in free\n");
  EXPECT_EQ(table.size(), 2u);
}

TEST(HandleTablesDeathTest, ACloneOfAMissingHandleStops) {
  HandleTable<Scripted> table("Test");
  // A missing handle ends the process here, unlike in a free, which only prints. The check runs in
  // a child process and matches the message on its error output. The suite's name ends in
  // DeathTest so that the library runs it before the others, while no threads have been started.
  EXPECT_DEATH(clone_entry(table, 5), "Test: handle missing in clone");
}

// The core never lifts an application object back, but the converter's rules stand: an odd handle is taken
// out of its table, so a second lift of it fails.
TEST(HandleTables, LiftingAnOddHandleTakesItsEntryOut) {
  auto codec = std::make_shared<Codec>(Mode::answer);
  // Lowering adds the entry that the first lift takes out again, giving back the same object; the
  // second lift finds none and throws.
  const std::uint64_t handle = FfiConverterTypeImageCodec::lower(codec);
  EXPECT_EQ(FfiConverterTypeImageCodec::lift(handle), codec);
  EXPECT_THROW(FfiConverterTypeImageCodec::lift(handle), BindingError);

  // An absent optional check crosses as one byte; a present one as its tag and its handle.
  BufferWriter none, one;
  write(none, std::optional<std::shared_ptr<PublicCheck>>());
  EXPECT_EQ(none.bytes(), std::vector<std::uint8_t>{0});
  write(one, std::optional<std::shared_ptr<PublicCheck>>(std::make_shared<Check>(Mode::answer)));
  // One byte for the tag and eight for the handle.
  EXPECT_EQ(one.bytes().size(), 9u);
  EXPECT_EQ(one.bytes()[0], 1);
  BufferReader in(one.bytes());
  std::optional<std::shared_ptr<PublicCheck>> back;
  // Reading lifts the handle and so empties its table entry; `back` then holds the object, which
  // ends with this test.
  read(in, back);
  EXPECT_TRUE(back && *back);
}

}  // namespace
}  // namespace quillex::bridge

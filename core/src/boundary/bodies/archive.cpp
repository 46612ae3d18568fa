/*
 * Carries archive calls between the interface's types and the archive module: requests are moved
 * in, and results and problems are rebuilt as wire types by the lowered overloads. Writing pulls
 * its content from an ArchiveWriteSource. Reading starts with archive_reader_open, whose shared
 * reader the other archive_reader bodies work on. An import is split by LinesIntoBase, where lines
 * go to the base, while images, progress and the stop go to the given target.
 */
#include "archive/format.hpp"
#include "archive/writer.hpp"
#include "base/collection_base.hpp"
#include "boundary/generated/bodies.hpp"
#include "boundary/service_values.hpp"

namespace quillex::boundary::bodies {

namespace {

using service_values::shifted_up;
using service_values::to_wire;

// Makes the failing side of a body's return value. Call it only once the result has tested false,
// as it reads error() without a check. The name is shared with the overloads for parts and
// manifests, and the argument picks: the whole result gives the problem, the value inside it gives
// the wire value.
template <class T>
std::unexpected<wire::ArchiveProblem> lowered(const archive::ArchiveResult<T>& failed) {
  return std::unexpected(to_wire(failed.error()));
}

// The application's target for the images, the progress and the stop; the lines written straight into the
// base, never crossing the interface.
class LinesIntoBase final : public archive::ArchiveImportTarget {
 public:
  // Borrows both objects, so it must not outlive them; archive_reader_import_into keeps it on the
  // stack for one import.
  LinesIntoBase(base::CollectionBase& base, archive::ArchiveImportTarget& images)
      : base_(base), images_(images) {}

  archive::ArchiveImagesWritten write_images(std::vector<archive::ArchiveImage> images) override {
    return images_.write_images(std::move(images));
  }
  archive::ArchiveResult<void> put_lines(std::string lines) override {
    return refused(base_.put_lines(lines));
  }
  // Reaches another overload of put_lines, which takes the LineState as it is, without a detour
  // through text.
  archive::ArchiveResult<void> put_part(const model::lines::LineState& lines) override {
    return refused(base_.put_lines(lines));
  }
  // A failed count becomes the same io problem as a failed write. The move is spelled out because
  // *counts is not a local variable's name, and returning it plainly would copy the map.
  archive::ArchiveResult<std::map<std::string, std::int64_t>> line_counts() override {
    auto counts = base_.line_counts();
    if (!counts) return std::unexpected(archive::ArchiveProblem::io(counts.error().display()));
    return std::move(*counts);
  }
  void progress(std::uint64_t done, std::uint64_t total) override { images_.progress(done, total); }
  bool is_cancelled() override { return images_.is_cancelled(); }

 private:
  // An ArchiveResult cannot hold a BaseProblem, so the failure goes on as an io problem with the
  // display text, and its original kind is lost here.
  static archive::ArchiveResult<void> refused(const base::BaseResult<void>& put) {
    if (!put) return std::unexpected(archive::ArchiveProblem::io(put.error().display()));
    return {};
  }

  base::CollectionBase& base_;
  archive::ArchiveImportTarget& images_;
};

wire::ArchivePart lowered(const archive::ArchivePart& part) {
  return {part.path, shifted_up<wire::ArchivePartKind>(part.kind), part.sha256, part.lines, part.cards};
}

std::vector<wire::ArchivePart> lowered(const std::vector<archive::ArchivePart>& parts) {
  std::vector<wire::ArchivePart> out;
  out.reserve(parts.size());
  for (const archive::ArchivePart& part : parts) out.push_back(lowered(part));
  return out;
}

// Taken by value, so the moves empty only this copy. The fields are filled by position and must
// stay in the order the wire type declares; the six counts form a nested record.
wire::ArchiveManifest lowered(archive::ArchiveManifest manifest) {
  const archive::ArchiveCounts& counts = manifest.counts;
  return {
      manifest.version,
      std::move(manifest.exported_at),
      std::move(manifest.platform),
      std::move(manifest.app_version),
      std::move(manifest.collection),
      std::move(manifest.name),
      {counts.cards, counts.trashed_cards, counts.values, counts.items, counts.list_members, counts.images},
      lowered(manifest.parts),
      std::move(manifest.images_missing)};
}

}  // namespace

ArchiveConstants archive_constants() {
  archive::ArchiveConstants constants = archive::archive_constants();
  return {std::move(constants.extension),
          std::move(constants.uniform_type),
          std::move(constants.media_type),
          std::move(constants.signature_entry),
          std::move(constants.format),
          constants.current_version,
          constants.head_bytes,
          constants.part_bytes};
}

std::string archive_file_name(std::string name) { return archive::archive_file_name(name); }

bool archive_fits(std::uint64_t bytes, std::string file_system) {
  return archive::archive_fits(bytes, file_system);
}

// The view covers the bytes where they lie, with their length given, so a zero byte does not cut
// it short. It is good only while head lives, which is until the return.
bool archive_has_signature(Bytes head) {
  return archive::archive_has_signature(
      std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

std::expected<std::vector<std::string>, wire::ArchiveProblem> archive_lacking_images(
    std::string base, std::shared_ptr<services::ArchiveWriteSource> source) {
  auto lacking = archive::archive_lacking_images(base, *source);
  if (!lacking) return lowered(lacking);
  return std::move(*lacking);
}

std::string archive_name_of(std::string collection) { return archive::archive_name_of(collection); }

std::expected<ArchiveManifest, wire::ArchiveProblem> archive_write(
    ArchiveWriteRequest request, std::shared_ptr<services::ArchiveWriteSource> source) {
  const archive::ArchiveWriteRequest lifted{std::move(request.destination), std::move(request.collection),
                                            std::move(request.base),        std::move(request.platform),
                                            std::move(request.app_version), std::move(request.device_id),
                                            std::move(request.now),         request.part_bytes};
  auto written = archive::archive_write(lifted, *source);
  if (!written) return lowered(written);
  return lowered(std::move(*written));
}

bool archive_may_open(std::string path) { return objects::ArchiveReader::may_open(path); }

std::expected<std::shared_ptr<objects::ArchiveReader>, wire::ArchiveProblem> archive_reader_open(
    std::string path) {
  auto opened = objects::ArchiveReader::open(path);
  if (!opened) return lowered(opened);
  return std::make_shared<objects::ArchiveReader>(std::move(*opened));
}

std::expected<void, wire::ArchiveProblem> archive_reader_copy_image(objects::ArchiveReader& self,
                                                                    std::string name, std::string target) {
  auto copied = self.copy_image(name, target);
  if (!copied) return lowered(copied);
  return {};
}

// The damaged parts are the successful answer, so an empty list means none was found, while a
// failure of the check itself comes back as a problem.
std::expected<std::vector<ArchivePart>, wire::ArchiveProblem> archive_reader_damaged_parts(
    objects::ArchiveReader& self) {
  auto damaged = self.damaged_parts();
  if (!damaged) return lowered(damaged);
  return lowered(*damaged);
}

std::vector<std::string> archive_reader_image_names(objects::ArchiveReader& self) {
  return self.image_names();
}

// Losses come back in the report, not as a problem: damaged images, missing images and lost cards.
// A caller that passes accepting_loss has to look there.
std::expected<ArchiveImportReport, wire::ArchiveProblem> archive_reader_import_into(
    objects::ArchiveReader& self, objects::CollectionBase& base,
    std::shared_ptr<services::ArchiveImportTarget> target, bool accepting_loss) {
  LinesIntoBase into(base, *target);
  auto report = self.import_into(into, accepting_loss);
  if (!report) return lowered(report);
  return ArchiveImportReport{report->cards, report->images, std::move(report->damaged_images),
                             std::move(report->images_missing), report->lost_cards};
}

ArchiveManifest archive_reader_manifest(objects::ArchiveReader& self) {
  return lowered(archive::ArchiveManifest::from(self.manifest()));
}

std::expected<std::string, wire::ArchiveProblem> archive_reader_part_lines(objects::ArchiveReader& self,
                                                                           std::uint64_t index) {
  auto lines = self.part_lines(index);
  if (!lines) return lowered(lines);
  return std::move(*lines);
}

std::expected<Bytes, wire::ArchiveProblem> archive_reader_read_image(objects::ArchiveReader& self,
                                                                     std::string name) {
  auto image = self.read_image(name);
  if (!image) return lowered(image);
  return to_wire(*image);
}

// Gives no list, unlike archive_reader_damaged_parts: the outcome is nothing or one problem.
std::expected<void, wire::ArchiveProblem> archive_reader_verify_whole(objects::ArchiveReader& self) {
  auto verified = self.verify_whole();
  if (!verified) return lowered(verified);
  return {};
}

}  // namespace quillex::boundary::bodies

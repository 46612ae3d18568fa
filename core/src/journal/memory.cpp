/*
 * Plays the account's journal and image service in memory. A MemorySession stands for one device
 * and passes its calls, with the device's name where needed, to a MemoryJournal that several
 * sessions can share. One lock guards the shared state, and time is a count of minutes that
 * appends, image uploads and image questions move by one and `advance` moves by days. A snapshot
 * arrives in steps: its parts and image names wait under the uploading device until
 * commit_snapshot checks them and makes them visible. trim, damage, restore and daily_pass then
 * change what the service still holds.
 */
#include "journal/memory.hpp"

#include <algorithm>
#include <limits>

#include "instant/instant.hpp"
#include "journal/content_digest.hpp"
#include "sync/batch.hpp"
#include "sync/merge.hpp"

namespace quillex::journal::memory {

namespace {

constexpr std::int64_t kMinutesADay = 1440;
// The oldest batch that no snapshot covers has waited more than a week.
constexpr std::int64_t kSnapshotAfterMinutes = 10081;

CloudError refusal(std::string code, std::int64_t status) { return CloudError::of(std::move(code), status); }

// The device is part of the key, so two devices that upload a snapshot at the same sequence number
// do not mix their parts: "a/12" and "b/12" stay apart.
std::string upload_key(std::string_view device, std::int64_t seq) {
  return std::string(device) + "/" + std::to_string(seq);
}

}  // namespace

std::shared_ptr<MemoryJournal> MemoryJournal::create() {
  // The object must be owned by a shared_ptr from the start, because `session` calls
  // shared_from_this, which throws when no shared_ptr owns it.
  return std::shared_ptr<MemoryJournal>(new MemoryJournal());
}

// Takes no lock: the caller holds it already and must be done with the pointer before letting it
// go.
Journal* MemoryJournal::find(std::string_view journal) {
  const auto found = journal_by_id_.find(journal);
  return found == journal_by_id_.end() ? nullptr : &found->second;
}

bool MemoryJournal::wants_snapshot(std::string_view id, const Journal& journal) const {
  if (journal.closed) return false;
  // An explicit wish counts even for "meta", which never wants a snapshot by age alone; a closed
  // journal wants none in either case.
  if (wanted_.contains(id)) return true;
  if (id == "meta") return false;
  // Finds the first batch after the latest snapshot. With a snapshot at 5 and batch 6 arrived at
  // minute 100, one is wanted from minute 10181 on.
  const auto oldest = journal.arrivals.lower_bound(journal.snapshot_seq() + 1);
  return oldest != journal.arrivals.end() && clock_ - oldest->second >= kSnapshotAfterMinutes;
}

CloudResult<std::int64_t> MemoryJournal::append(std::string_view journal, std::string_view batch,
                                                std::string_view device) {
  std::lock_guard guard(lock_);
  if (static_cast<std::int64_t>(batch.size()) > limits_.max_batch_bytes) {
    return std::unexpected(refusal("batch_too_large", 413));
  }
  // Both refusals come before anything changes, so a refused batch takes no number, does not move
  // the clock and creates no journal.
  if (const Journal* existing = find(journal); existing && existing->closed) {
    return std::unexpected(refusal("journal_closed", 409));
  }
  ++clock_;
  Journal& target = journal_by_id_.try_emplace(std::string(journal)).first->second;
  const std::int64_t seq = target.next_seq++;
  target.entries.push_back({seq, std::string(device), std::string(batch)});
  // The bytes are kept twice. Entries are what devices read and may be trimmed or cut short; the
  // originals stay as sent, so that `restore` can spot damage and `reference` can merge the true
  // content.
  target.originals[seq] = std::string(batch);
  target.arrivals[seq] = clock_;
  return seq;
}

JournalListing MemoryJournal::read(std::string_view journal, std::int64_t after) {
  std::lock_guard guard(lock_);
  const Journal fresh;
  const Journal* found = find(journal);
  // A journal nobody wrote to reads as an empty one rather than as an error.
  const Journal& source = found ? *found : fresh;
  JournalListing listing;
  const std::int64_t snapshot_seq = source.snapshot_seq();
  std::int64_t total = 0;
  bool page_open = true;
  for (const JournalEntry& entry : source.entries) {
    if (entry.seq > snapshot_seq)
      listing.bytes_since_snapshot += static_cast<std::int64_t>(entry.bytes.size());
    // The loop goes on after the page is full, because the bytes since the snapshot count all the
    // entries, whether this page carries them or not.
    if (entry.seq <= after || !page_open) continue;
    total += static_cast<std::int64_t>(entry.bytes.size());
    // The first batch goes in whatever its size, so a reader always gets on. With a limit of 100,
    // batches of 60, 30 and 20 bytes give a page of the first two, since the third would make 110.
    if (!listing.batches.empty() && total > limits_.max_batch_bytes) {
      page_open = false;
      continue;
    }
    listing.batches.push_back({entry.seq, entry.device_id, entry.bytes});
  }
  listing.head = source.head();
  listing.epoch = source.epoch;
  listing.trimmed_through = source.trimmed_through;
  listing.snapshot_seq = snapshot_seq;
  listing.voided = source.voided;
  if (!source.snapshots.empty()) {
    for (const std::string& part : source.snapshots.back().parts) {
      listing.snapshot_bytes += static_cast<std::int64_t>(part.size());
    }
  }
  listing.closed = source.closed;
  listing.snapshot_wanted = found && wants_snapshot(journal, *found);
  return listing;
}

void MemoryJournal::close(std::string_view journal) {
  std::lock_guard guard(lock_);
  // Closing a journal that does not exist yet creates it closed, so a later append to it is
  // refused.
  journal_by_id_.try_emplace(std::string(journal)).first->second.closed = true;
}

std::vector<JournalState> MemoryJournal::states() {
  std::lock_guard guard(lock_);
  std::vector<JournalState> states;
  for (const auto& [id, journal] : journal_by_id_) {
    JournalState state;
    state.id = id;
    state.head = journal.head();
    state.epoch = journal.epoch;
    state.trimmed_through = journal.trimmed_through;
    state.snapshot_seq = journal.snapshot_seq();
    state.closed = journal.closed;
    state.snapshot_wanted = wants_snapshot(id, journal);
    std::optional<std::int64_t> latest;
    for (const auto& [seq, minute] : journal.arrivals) {
      if (!latest || minute > *latest) latest = minute;
    }
    // Minutes become milliseconds: minute 2 is 120000. A journal without recorded arrivals gets no
    // time of change.
    if (latest) state.changed_at = instant::text(*latest * 60000);
    states.push_back(std::move(state));
  }
  return states;
}

std::optional<Snapshot> MemoryJournal::snapshot(std::string_view journal) {
  std::lock_guard guard(lock_);
  const Journal* found = find(journal);
  if (!found || found->snapshots.empty()) return std::nullopt;
  return found->snapshots.back();
}

CloudResult<std::string> MemoryJournal::snapshot_part(std::string_view journal, std::int64_t seq,
                                                      std::int64_t index) {
  std::lock_guard guard(lock_);
  if (const Journal* found = find(journal)) {
    // Any snapshot still kept can be read, not just the latest, so a device can finish fetching
    // one while a newer one is committed. An unknown journal, number or index gives the same
    // answer, and only parts handed out are counted.
    for (const Snapshot& kept : found->snapshots) {
      if (kept.seq != seq) continue;
      if (index >= 0 && index < static_cast<std::int64_t>(kept.parts.size())) {
        ++parts_served_;
        return kept.parts[static_cast<std::size_t>(index)];
      }
    }
  }
  return std::unexpected(refusal("not_found", 404));
}

CloudResult<void> MemoryJournal::put_snapshot_part(std::string_view journal, std::int64_t seq,
                                                   std::int64_t index, std::string_view part,
                                                   std::string_view device) {
  std::lock_guard guard(lock_);
  if (static_cast<std::int64_t>(part.size()) > limits_.max_batch_bytes) {
    return std::unexpected(refusal("batch_too_large", 413));
  }
  Journal* found = find(journal);
  if (!found) return std::unexpected(refusal("snapshot_stale", 409));
  // Sending the same part again replaces it. The sequence number is not checked here but at the
  // commit.
  found->pending_parts[upload_key(device, seq)][index] = std::string(part);
  return {};
}

void MemoryJournal::put_snapshot_images(std::string_view journal, std::int64_t seq,
                                        const std::set<std::string>& names, std::string_view device) {
  std::lock_guard guard(lock_);
  if (Journal* found = find(journal)) found->pending_images[upload_key(device, seq)] = names;
}

CloudResult<void> MemoryJournal::commit_snapshot(std::string_view journal, std::int64_t seq,
                                                 std::int64_t epoch, const std::set<std::int64_t>& skipped,
                                                 std::int64_t parts, std::string_view digest,
                                                 std::string_view device) {
  std::lock_guard guard(lock_);
  Journal* found = find(journal);
  if (!found) return std::unexpected(refusal("snapshot_stale", 409));
  const std::int64_t last = found->snapshot_seq();
  // A snapshot must reach beyond the last one, may not pass the newest batch and must come from
  // the current epoch; `restore` raises the epoch, so work begun before it goes stale.
  bool stale = seq <= last || epoch != found->epoch || seq > found->head();
  // Each voided batch that the snapshot would newly cover must be among those the device says it
  // skipped. With the last snapshot at 5, voided batches 3, 7 and 9 and a new snapshot at 8, only
  // 7 has to be named.
  for (auto v = found->voided.upper_bound(last); !stale && v != found->voided.end() && *v <= seq; ++v) {
    stale = !skipped.contains(*v);
  }
  if (stale) return std::unexpected(refusal("snapshot_stale", 409));

  const std::string key = upload_key(device, seq);
  const auto uploads = found->pending_parts.find(key);
  Snapshot made{{}, seq, epoch};
  std::string digests;
  for (std::int64_t index = 0; index < parts; ++index) {
    // Parts are gathered in order from 0 up to the first gap; the count then falls short and the
    // check below refuses the commit.
    if (uploads == found->pending_parts.end()) break;
    const auto part = uploads->second.find(index);
    if (part == uploads->second.end()) break;
    const auto digest_of_part = content_digest::sha256(part->second);
    // The digest covers the raw SHA-256 digests of the parts strung together, not the parts' own
    // bytes, so it fixes their order as well.
    digests.append(reinterpret_cast<const char*>(digest_of_part.data()), digest_of_part.size());
    made.parts.push_back(part->second);
  }
  // Nothing has been changed up to here, so after this refusal the uploaded parts still wait and
  // the device can add what is missing and commit again.
  if (static_cast<std::int64_t>(made.parts.size()) < parts ||
      content_digest::sha256_base64(digests) != digest) {
    return std::unexpected(refusal("snapshot_incomplete", 409));
  }
  found->snapshots.push_back(std::move(made));
  const auto images = found->pending_images.find(key);
  if (images != found->pending_images.end()) {
    found->snapshot_cites[seq] = std::move(images->second);
    found->pending_images.erase(images);
  } else {
    // A snapshot sent without image names gets an empty set, which means that it cites none.
    found->snapshot_cites[seq] = {};
  }
  found->pending_parts.erase(key);
  // The day the snapshot was made, which daily_pass goes by: minute 2900 falls on day 2.
  found->snapshot_days[seq] = clock_ / kMinutesADay;
  // The new snapshot fulfils the wish; left in place, it would ask for another one at once.
  if (const auto wish = wanted_.find(journal); wish != wanted_.end()) wanted_.erase(wish);
  return {};
}

std::optional<std::set<std::string>> MemoryJournal::snapshot_images(std::string_view journal) {
  std::lock_guard guard(lock_);
  const Journal* found = find(journal);
  if (!found || found->snapshots.empty()) return std::nullopt;
  const auto cites = found->snapshot_cites.find(found->snapshot_seq());
  // No snapshot gives nothing, while a snapshot without recorded names gives an empty set; callers
  // can tell the two apart.
  return cites == found->snapshot_cites.end() ? std::set<std::string>{} : cites->second;
}

void MemoryJournal::want_snapshot(std::string_view journal) {
  std::lock_guard guard(lock_);
  wanted_.emplace(journal);
}

void MemoryJournal::trim(std::string_view journal) {
  std::lock_guard guard(lock_);
  Journal* found = find(journal);
  if (!found || found->snapshots.empty()) return;
  const std::int64_t covered = found->snapshot_seq();
  // Only the readable entries go. Originals and arrivals stay, so `reference` still merges the
  // whole journal.
  std::erase_if(found->entries, [covered](const JournalEntry& entry) { return entry.seq <= covered; });
  found->trimmed_through = covered;
}

void MemoryJournal::damage(std::string_view journal, std::int64_t seq) {
  std::lock_guard guard(lock_);
  Journal* found = find(journal);
  if (!found) return;
  for (JournalEntry& entry : found->entries) {
    if (entry.seq != seq) continue;
    entry.bytes.resize(entry.bytes.size() / 2);
    // A damaged batch that the latest snapshot covers is not voided, since readers can take the
    // snapshot in its place.
    if (seq > found->snapshot_seq()) found->voided.insert(seq);
  }
}

void MemoryJournal::restore(std::string_view journal, std::int64_t n) {
  std::lock_guard guard(lock_);
  Journal* found = find(journal);
  if (!found) return;
  std::erase_if(found->entries, [n](const JournalEntry& entry) { return entry.seq > n; });
  found->originals.erase(found->originals.upper_bound(n), found->originals.end());
  std::erase_if(found->snapshots, [n](const Snapshot& kept) { return kept.seq > n; });
  found->voided.erase(found->voided.upper_bound(n), found->voided.end());
  // Asked after the later snapshots went, because batches they covered may now stand uncovered.
  // With snapshots at 5 and 9 and batch 7 damaged, 7 was not voided; restoring to 8 leaves the
  // snapshot at 5, so 7 is voided here.
  const std::int64_t covered = found->snapshot_seq();
  for (const JournalEntry& entry : found->entries) {
    if (entry.seq <= covered) continue;
    const auto original = found->originals.find(entry.seq);
    if (original == found->originals.end() || original->second != entry.bytes)
      found->voided.insert(entry.seq);
  }
  // Numbers after n are given out again for other batches, and the raised epoch is how devices can
  // tell the new ones from the old.
  found->next_seq = n + 1;
  ++found->epoch;
}

model::lines::LineState MemoryJournal::reference(std::string_view journal) {
  std::lock_guard guard(lock_);
  model::lines::LineState state;
  const Journal* found = find(journal);
  if (!found) return state;
  // The meta journal's batches are of the meta format; every other journal's of the collection format.
  const std::string_view format =
      journal == "meta" ? sync::batch::kMetaFormat : sync::batch::kCollectionFormat;
  for (const auto& [seq, bytes] : found->originals) {
    // Merges the batches as they were sent, whatever was trimmed or cut short since, but leaves
    // out the voided ones, whose content counts as lost. A batch that does not unpack adds
    // nothing.
    if (found->voided.contains(seq)) continue;
    auto batch = sync::batch::unpack(bytes, std::numeric_limits<std::uint64_t>::max(), format,
                                     std::numeric_limits<std::int64_t>::max());
    if (batch) state = sync::merge::merge(state, batch->state);
  }
  return state;
}

void MemoryJournal::set_limits(const JournalLimits& limits) {
  std::lock_guard guard(lock_);
  limits_ = limits;
}

void MemoryJournal::advance(std::int64_t days) {
  std::lock_guard guard(lock_);
  clock_ += days * kMinutesADay;
}

std::int64_t MemoryJournal::now() {
  std::lock_guard guard(lock_);
  return clock_;
}

std::int64_t MemoryJournal::parts_read() {
  std::lock_guard guard(lock_);
  return parts_served_;
}

namespace {

std::string image_key(std::string_view name, quillex::images::ImageSize size) {
  return std::string(name) + "/" + std::string(quillex::images::size_word(size));
}

std::set<std::string> names_of(const std::map<std::string, std::string, std::less<>>& images) {
  std::set<std::string> names;
  // Cuts the size word off the key at the first "/", which a hexadecimal name cannot contain. The
  // two sizes of one image give one name.
  for (const auto& [key, bytes] : images) names.insert(key.substr(0, key.find('/')));
  return names;
}

CloudError busy_refusal() {
  CloudError error = refusal("unavailable", 503);
  // A wait of 0 seconds lets a caller that honours it try again without sleeping.
  error.retry_after = 0;
  return error;
}

}  // namespace

CloudResult<void> MemoryJournal::put_image(std::string_view name, quillex::images::ImageSize size,
                                           std::string_view bytes) {
  // The digest needs no state of the service: worked out before the lock, so transfers hash side by side.
  const bool misnamed = size == quillex::images::ImageSize::large && quillex::images::name_of(bytes) != name;
  std::lock_guard guard(lock_);
  if (busy_) return std::unexpected(busy_refusal());
  // Only the large size can be checked, since the name is the digest of its bytes; a thumbnail is
  // stored under the name of its large image. A busy service refuses before this is looked at.
  if (misnamed) return std::unexpected(refusal("digest_mismatch", 400));
  const bool known = images_.contains(image_key(name, quillex::images::ImageSize::large)) ||
                     images_.contains(image_key(name, quillex::images::ImageSize::thumbnail));
  // The cap applies to new images only: once one size is stored, the other is accepted even when
  // the account is full. With a cap of 100 and 90 bytes stored, a new image of 20 bytes is
  // refused.
  if (!known && images_limit_) {
    std::int64_t stored = 0;
    for (const auto& [key, kept] : images_) stored += static_cast<std::int64_t>(kept.size());
    if (stored + static_cast<std::int64_t>(bytes.size()) > *images_limit_) {
      return std::unexpected(refusal("storage_full", 507));
    }
  }
  images_[image_key(name, size)] = std::string(bytes);
  // The minute of last use decides in daily_pass whether the image may go.
  image_uses_[std::string(name)] = ++clock_;
  return {};
}

CloudResult<std::optional<std::string>> MemoryJournal::get_image(std::string_view name,
                                                                 quillex::images::ImageSize size) {
  std::lock_guard guard(lock_);
  if (busy_) return std::unexpected(busy_refusal());
  ++image_reads_;
  const auto found = images_.find(image_key(name, size));
  // An absent image is a successful answer without bytes, not an error, and it still counts as a
  // read.
  if (found == images_.end()) return std::optional<std::string>();
  return found->second;
}

MissingImages MemoryJournal::missing_images(const std::vector<std::string>& names) {
  std::lock_guard guard(lock_);
  const std::int64_t now = ++clock_;
  MissingImages missing;
  for (const std::string& name : names) {
    const bool large = images_.contains(image_key(name, quillex::images::ImageSize::large));
    const bool thumbnail = images_.contains(image_key(name, quillex::images::ImageSize::thumbnail));
    // Asking about a stored image renews its use, which keeps daily_pass from dropping it before
    // the lines that cite it arrive. All the names of one question get the same minute.
    if (large || thumbnail) image_uses_[name] = now;
    if (!large) missing.large.insert(name);
    if (!thumbnail) missing.thumbnail.insert(name);
  }
  return missing;
}

void MemoryJournal::count_asked(std::size_t names) {
  std::lock_guard guard(lock_);
  names_asked_ += static_cast<std::int64_t>(names);
}

void MemoryJournal::lose(std::string_view name, quillex::images::ImageSize size) {
  std::lock_guard guard(lock_);
  if (const auto found = images_.find(image_key(name, size)); found != images_.end()) images_.erase(found);
}

std::optional<std::string> MemoryJournal::image(std::string_view name, quillex::images::ImageSize size) {
  std::lock_guard guard(lock_);
  // Unlike get_image, this looks past the busy switch and leaves the count of reads alone.
  const auto found = images_.find(image_key(name, size));
  if (found == images_.end()) return std::nullopt;
  return found->second;
}

std::set<std::string> MemoryJournal::image_names() {
  std::lock_guard guard(lock_);
  return names_of(images_);
}

void MemoryJournal::set_busy(bool busy) {
  std::lock_guard guard(lock_);
  busy_ = busy;
}

void MemoryJournal::set_images_limit(std::optional<std::int64_t> limit) {
  std::lock_guard guard(lock_);
  images_limit_ = limit;
}

std::int64_t MemoryJournal::images_read() {
  std::lock_guard guard(lock_);
  return image_reads_;
}

std::int64_t MemoryJournal::images_asked() {
  std::lock_guard guard(lock_);
  return names_asked_;
}

void MemoryJournal::daily_pass() {
  std::lock_guard guard(lock_);
  // Days before this one are old: on day 45 the cutoff is day 15.
  const std::int64_t cutoff = clock_ / kMinutesADay - 30;
  for (auto& [id, journal] : journal_by_id_) {
    if (journal.closed) continue;
    const auto day_of = [&journal](std::int64_t seq) {
      const auto day = journal.snapshot_days.find(seq);
      return day == journal.snapshot_days.end() ? std::int64_t{0} : day->second;
    };
    std::optional<std::int64_t> old;
    std::map<std::int64_t, std::int64_t> last_of_day;
    // Of the old snapshots the newest is kept, and of each later day the last. With cutoff 15,
    // snapshots 3 on day 10, 6 on day 14, and 8 and 9 on day 20, those kept are 6 and 9.
    for (const Snapshot& kept : journal.snapshots) {
      const std::int64_t day = day_of(kept.seq);
      if (day < cutoff) {
        old = std::max(old.value_or(kept.seq), kept.seq);
      } else {
        auto& last = last_of_day.try_emplace(day, kept.seq).first->second;
        last = std::max(last, kept.seq);
      }
    }
    const auto keeps = [&](std::int64_t seq) {
      // An empty `old` equals no number, so this line then keeps nothing by itself.
      if (seq == old) return true;
      const auto last = last_of_day.find(day_of(seq));
      return day_of(seq) >= cutoff && last != last_of_day.end() && last->second == seq;
    };
    if (old) {
      // The kept old snapshot stands in for the batches up to its number, so they go together with
      // their arrivals.
      std::erase_if(journal.entries, [&](const JournalEntry& entry) { return entry.seq <= *old; });
      journal.trimmed_through = std::max(journal.trimmed_through, *old);
      journal.arrivals.erase(journal.arrivals.begin(), journal.arrivals.upper_bound(*old));
    }
    std::erase_if(journal.snapshots, [&](const Snapshot& kept) {
      if (keeps(kept.seq)) return false;
      // The cited names leave with their snapshot; if they stayed, the image pass below would go
      // on keeping images for it.
      journal.snapshot_cites.erase(kept.seq);
      return true;
    });
  }
  // names_of returns a set of its own, so erasing from images_ inside the loop does not disturb
  // the walk.
  for (const std::string& name : names_of(images_)) {
    const auto use = image_uses_.find(name);
    const std::int64_t used = use == image_uses_.end() ? 0 : use->second;
    // An image used within the last 1440 minutes stays whatever cites it, which leaves a device
    // time to send the lines after the image.
    bool kept = used >= clock_ - kMinutesADay;
    for (const auto& [id, journal] : journal_by_id_) {
      if (kept || id == "meta") continue;
      // Closed journals count here although the loop above passes them over, so the images that
      // their snapshots cite stay.
      for (const auto& [seq, cites] : journal.snapshot_cites) kept = kept || cites.contains(name);
      if (!journal.arrivals.empty()) {
        const auto oldest =
            std::min_element(journal.arrivals.begin(), journal.arrivals.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        kept = kept || used >= oldest->second;
      }
    }
    if (!kept) {
      // Both sizes go together, so the pass never leaves a thumbnail without its large image.
      images_.erase(image_key(name, quillex::images::ImageSize::large));
      images_.erase(image_key(name, quillex::images::ImageSize::thumbnail));
    }
  }
}

MemorySession MemoryJournal::session(std::string device) {
  // The session gets a shared pointer to this service, so the service lives as long as a session
  // still holds it.
  return MemorySession(std::move(device), shared_from_this());
}

CloudResult<std::vector<JournalState>> MemorySession::journals() { return service_->states(); }

CloudResult<JournalListing> MemorySession::read(std::string_view journal, std::int64_t after) {
  return service_->read(journal, after);
}

CloudResult<std::int64_t> MemorySession::append(std::string_view journal, std::string_view batch) {
  return service_->append(journal, batch, device_);
}

CloudResult<void> MemorySession::close(std::string_view journal) {
  service_->close(journal);
  return {};
}

CloudResult<std::optional<journal::Snapshot>> MemorySession::snapshot(std::string_view journal) {
  const std::optional<Snapshot> latest = service_->snapshot(journal);
  if (!latest) return std::optional<journal::Snapshot>();
  // Devices are told only the number of parts; they fetch the bytes one by one through
  // snapshot_part, by this sequence number and an index from 0.
  return journal::Snapshot{latest->seq, latest->epoch, static_cast<std::int64_t>(latest->parts.size())};
}

CloudResult<std::string> MemorySession::snapshot_part(std::string_view journal, std::int64_t seq,
                                                      std::int64_t index) {
  return service_->snapshot_part(journal, seq, index);
}

CloudResult<void> MemorySession::put_snapshot_part(std::string_view journal, std::int64_t seq,
                                                   std::int64_t index, std::string_view part) {
  return service_->put_snapshot_part(journal, seq, index, part, device_);
}

CloudResult<void> MemorySession::put_snapshot_images(std::string_view journal, std::int64_t seq,
                                                     const std::set<std::string>& names) {
  service_->put_snapshot_images(journal, seq, names, device_);
  // Succeeds even when the journal is unknown, where nothing is stored; the commit then refuses
  // such a journal.
  return {};
}

CloudResult<void> MemorySession::commit_snapshot(std::string_view journal, std::int64_t seq,
                                                 std::int64_t epoch, const std::set<std::int64_t>& skipped,
                                                 std::int64_t parts, std::string_view digest) {
  return service_->commit_snapshot(journal, seq, epoch, skipped, parts, digest, device_);
}

CloudResult<JournalDay> MemorySession::day(std::string_view, std::string_view) {
  // This service keeps no past days.
  return std::unexpected(refusal("not_found", 404));
}

CloudResult<MissingImages> MemorySession::missing(const std::vector<std::string>& names) {
  // Counts the names as they were asked, repeated ones included, while the answer's sets hold each
  // name once.
  service_->count_asked(names.size());
  return service_->missing_images(names);
}

CloudResult<void> MemorySession::put(std::string_view name, quillex::images::ImageSize size,
                                     std::string_view bytes) {
  return service_->put_image(name, size, bytes);
}

CloudResult<std::optional<std::string>> MemorySession::get(std::string_view name,
                                                           quillex::images::ImageSize size) {
  return service_->get_image(name, size);
}

}  // namespace quillex::journal::memory

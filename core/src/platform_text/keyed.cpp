/*
 * Hashes key forms, places them in the open-addressing table of FormIndex, and adds chunks to the
 * arena that holds key texts. A bucket keeps the upper half of the hash as a tag, and the tag
 * alone gives the home bucket; insert and rehash walk from there to the first empty bucket, the
 * path that find follows. insert does not look for duplicates, so a find must come before it.
 */
#include "platform_text/keyed.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace quillex::platform_text::detail {

namespace {

std::uint64_t mix(std::uint64_t x) {
  // The finaliser of splitmix64.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

// The 128-bit product of a and b, folded to 64 bits.
inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t read64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t read32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::uint64_t kSecret0 = 0xA0761D6478BD642FULL;
constexpr std::uint64_t kSecret1 = 0xE7037ED1A0B428DBULL;
constexpr std::uint64_t kSecret2 = 0x8EBC6AF09C88C6E3ULL;

}  // namespace

std::uint64_t fresh_seed() {
  static const std::uint64_t base = [] {
    std::uint64_t value = 0;
    if (getentropy(&value, sizeof value) != 0) {
      // No order depends on the seed: without the entropy source, the clock and an address will do.
      value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              reinterpret_cast<std::uintptr_t>(&value);
    }
    return value;
  }();
  static std::atomic<std::uint64_t> counter{0};
  // The multiplier is odd and mix is reversible, so different counter values give different seeds.
  // Relaxed order suffices, as only the counter's own value matters.
  return mix(base + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL);
}

// In the manner of wyhash: 16 bytes at a time folded through 128-bit products.
std::uint64_t hash_text(std::string_view text, std::uint64_t seed) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  seed ^= kSecret0;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      // The step is 0 for 4 to 7 bytes, 4 for 8 to 15 and 8 for 16, so the four reads cover every
      // byte. With n = 10 they start at 0, 4, 6 and 2.
      const std::size_t step = (n >> 3) << 2;
      a = (read32(p) << 32) | read32(p + step);
      b = (read32(p + n - 4) << 32) | read32(p + n - 4 - step);
    } else if (n > 0) {
      a = (static_cast<std::uint64_t>(p[0]) << 16) | (static_cast<std::uint64_t>(p[n >> 1]) << 8) | p[n - 1];
    }
  } else {
    std::size_t left = n;
    while (left > 16) {
      seed = fold_multiply(read64(p) ^ kSecret1, read64(p + 8) ^ seed);
      p += 16;
      left -= 16;
    }
    // The last 16 bytes of the text, overlapping bytes already folded when fewer are left: with n
    // = 20, p is at 16 and this reads from 4.
    a = read64(p + left - 16);
    b = read64(p + left - 8);
  }
  return fold_multiply(kSecret1 ^ n, fold_multiply(a ^ kSecret1, b ^ seed) ^ kSecret2);
}

void FormIndex::rehash(unsigned bits) {
  std::vector<std::uint64_t> old = std::move(buckets_);
  buckets_.assign(std::size_t{1} << bits, 0);
  // home() shifts by bits_, so the new width must be set before buckets are placed again.
  bits_ = bits;
  const std::size_t mask = buckets_.size() - 1;
  for (const std::uint64_t bucket : old) {
    if (bucket == 0) continue;
    std::size_t i = home(static_cast<std::uint32_t>(bucket >> 32));
    while (buckets_[i] != 0) i = (i + 1) & mask;
    buckets_[i] = bucket;
  }
}

void FormIndex::reserve(std::size_t count) {
  // At most 7/8 of the buckets are filled, so a probe always meets an empty one: 7 forms fit in 8
  // buckets, 8 need 16.
  unsigned bits = bits_ == 0 ? 3 : bits_;
  while (count * 8 > (std::size_t{1} << bits) * 7) ++bits;
  if (bits != bits_) rehash(bits);
}

void FormIndex::insert(std::uint64_t hash, std::size_t position) {
  // The bucket's lower half holds position + 1, with 0 left for empty; a larger position would
  // carry into the tag.
  if (position >= 0xFFFFFFFFu) fatal("platform_text: a keyed map or set of more than 4294967294 entries");
  if ((used_ + 1) * 8 > buckets_.size() * 7) rehash(bits_ == 0 ? 3 : bits_ + 1);
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = buckets_.size() - 1;
  std::size_t i = home(tag);
  while (buckets_[i] != 0) i = (i + 1) & mask;
  buckets_[i] = (static_cast<std::uint64_t>(tag) << 32) | (position + 1);
  ++used_;
}

}  // namespace quillex::platform_text::detail

namespace quillex::platform_text {

void TextArena::grow(std::size_t at_least) {
  // Chunks double from 256 bytes to 1 MiB: a small map takes little, a large one few chunks.
  constexpr std::size_t kFirst = 256, kLargest = std::size_t{1} << 20;
  chunk_size_ = chunk_size_ == 0 ? kFirst : std::min(kLargest, 2 * chunk_size_);
  // A text larger than the usual chunk gets one of its own size, without changing the doubling.
  // Earlier chunks stay owned, so kept texts do not move.
  const std::size_t size = std::max(at_least, chunk_size_);
  chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  free_ = chunks_.back().get();
  left_ = size;
}

}  // namespace quillex::platform_text

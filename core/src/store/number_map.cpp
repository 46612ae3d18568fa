#include "store/number_map.hpp"

#include <algorithm>
#include <cstring>

#include "platform_text/keyed.hpp"

namespace quillex::store {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

NumberMap::NumberMap() : seed_(platform_text::detail::fresh_seed()) {}

std::size_t NumberMap::hash(std::string_view text) const {
  return static_cast<std::size_t>(platform_text::detail::hash_text(text, seed_));
}

std::size_t NumberMap::slot_of(std::string_view text, std::size_t hashed) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hashed & mask;; i = (i + 1) & mask) {
    const std::uint32_t at = slots_[i];
    if (at == kEmpty || entries_[at - 1].view() == text) return i;
  }
}

std::optional<std::int64_t> NumberMap::number(std::string_view text) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t at = slots_[slot_of(text, hash(text))];
  if (at == kEmpty) return std::nullopt;
  return entries_[at - 1].number;
}

std::optional<std::string_view> NumberMap::text(std::int64_t number) const {
  std::uint32_t at = kEmpty;
  if (number >= 0 && static_cast<std::uint64_t>(number) < dense_.size())
    at = dense_[static_cast<std::size_t>(number)];
  if (at == kEmpty && !sparse_.empty()) {
    if (auto found = sparse_.find(number); found != sparse_.end()) at = found->second;
  }
  if (at == kEmpty) return std::nullopt;
  return entries_[at - 1].view();
}

const char* NumberMap::keep(std::string_view text) {
  if (text.empty()) return "";
  if (text.size() > block_size_ - block_used_) {
    block_size_ = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::unique_ptr<char[]>(new char[block_size_]));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  std::memcpy(at, text.data(), text.size());
  block_used_ += text.size();
  return at;
}

void NumberMap::grow() {
  std::vector<std::uint32_t> slots(slots_.empty() ? 1024 : slots_.size() * 2, kEmpty);
  slots_.swap(slots);
  for (std::uint32_t at = 1; at <= entries_.size(); ++at) {
    const std::string_view text = entries_[at - 1].view();
    slots_[slot_of(text, hash(text))] = at;
  }
}

void NumberMap::insert(std::string_view text, std::int64_t number) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t slot = slot_of(text, hash(text));
  std::uint32_t at = slots_[slot];
  if (at != kEmpty) {
    entries_[at - 1].number = number;
  } else {
    entries_.push_back(Entry{keep(text), static_cast<std::uint32_t>(text.size()), number});
    at = static_cast<std::uint32_t>(entries_.size());
    slots_[slot] = at;
  }
  const std::size_t dense_limit = 4 * entries_.size() + 4096;
  if (number >= 0 && static_cast<std::uint64_t>(number) < dense_limit) {
    const auto n = static_cast<std::size_t>(number);
    if (n >= dense_.size()) dense_.resize(n + 1, kEmpty);
    dense_[n] = at;
  } else {
    sparse_.insert_or_assign(number, at);
  }
}

}  // namespace quillex::store

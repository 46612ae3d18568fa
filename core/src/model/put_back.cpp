/*
 * Weighs an older, a written and a present state of a line to decide what may go back, once for
 * the whole line and once member by member. Both ways test against the older state first, so what
 * is already back needs no write even where it also equals what was written.
 */
#include "model/put_back.hpp"

#include <set>
#include <string>
#include <string_view>

namespace quillex::model::lines {
namespace {

bool is_mark(std::string_view key) { return key == "updatedAt" || key == "updatedBy"; }

const json::Value* member(const json::Object& line, std::string_view key) {
  const auto found = line.find(key);
  return found == line.end() ? nullptr : &found->second;
}

// A null pointer is an absent member, which differs from a member that holds a JSON null.
bool same(const json::Value* a, const json::Value* b) { return a == nullptr ? b == nullptr : b && *a == *b; }

}  // namespace

bool same_content(const json::Value* a, const json::Value* b) {
  if (a == nullptr || b == nullptr) return a == b;
  const json::Object* left = a->as_object();
  const json::Object* right = b->as_object();
  if (left == nullptr || right == nullptr) return *a == *b;
  std::size_t compared = 0;
  for (const auto& [key, value] : *left) {
    if (is_mark(key)) continue;
    ++compared;
    if (!same(&value, member(*right, key))) return false;
  }
  // Each unmarked member on the left has its equal on the right by now, so only extra members on
  // the right can still differ: {a} against {a, b} counts 1 and 2.
  std::size_t others = 0;
  for (const auto& [key, value] : *right) others += is_mark(key) ? 0 : 1;
  return compared == others;
}

PutBack put_back(const json::Value* before, const json::Value* wrote, const json::Value* now, bool now_ours) {
  if (same_content(now, before)) return PutBack::nothing;
  if (same_content(now, wrote)) return PutBack::write;
  // What the write left as it found it is not its to put back, whatever became of it since.
  if (same_content(wrote, before)) return now_ours ? PutBack::nothing : PutBack::kept;
  return now_ours ? PutBack::write : PutBack::kept;
}

json::Object put_back_members(const json::Object& before, const json::Object& wrote, const json::Object& now,
                              bool& kept) {
  std::set<std::string, std::less<>> keys;
  for (const json::Object* line : {&before, &wrote, &now})
    for (const auto& [key, value] : *line)
      if (!is_mark(key)) keys.insert(key);
  json::Object out = now;
  for (const std::string& key : keys) {
    const json::Value* old = member(before, key);
    const json::Value* written = member(wrote, key);
    const json::Value* held = member(now, key);
    if (same(held, old)) continue;
    if (!same(held, written)) {
      // Only ever raised, so the caller sets it to false beforehand. A member the write did not
      // touch raises it too: 1 before, 1 written, 2 now.
      kept = true;
      continue;
    }
    if (old)
      out.insert_or_assign(key, *old);
    else
      out.erase(key);
  }
  return out;
}

}  // namespace quillex::model::lines

#pragma once

// The one rule of a write that puts an older state back (an undo, a redo, a cancelled edition, the builder's
// discard): it puts back what it holds only where the base still holds what the write being taken back left
// there. What was changed since, on another device or merged by a pass, stays as it now is: the one who put
// the older state back did not see that change and did not mean to take it back.
//
//   switch (put_back(before, wrote, now)) {  // each a line, or nullptr where there is none
//     case PutBack::write: ...;              // now still as written: `before` goes back
//     case PutBack::nothing: ...;            // now already as `before`
//     case PutBack::kept: ...;               // changed since elsewhere: left, and said
//   }
//   bool kept = false;
//   json::Object line = put_back_members(before, wrote, now, kept);  // the same, one member at a time

#include "json/value.hpp"

namespace quillex::model::lines {

// Whether two lines say the same: equal but for their marks ("updatedAt", "updatedBy"). Null pointers stand
// for no line (absent or deleted) and are the same as each other only.
bool same_content(const json::Value* a, const json::Value* b);

enum class PutBack { write, nothing, kept };
// `now_ours`: what the base holds was last written by the device that puts back. A later change of its own is
// no other device's: the older state goes back over it as the user asks.
PutBack put_back(const json::Value* before, const json::Value* wrote, const json::Value* now,
                 bool now_ours = false);

// `now` with each member that still holds what `wrote` holds (or still lacks it) as `before` has it, and
// every other member left as it is; the marks are `now`'s. `kept` is raised when a member changed since to
// something else than `before` is left so.
json::Object put_back_members(const json::Object& before, const json::Object& wrote, const json::Object& now,
                              bool& kept);

}  // namespace quillex::model::lines

#pragma once

// What a written site depends on, taken without reading the base: the program that writes it, the base's
// files as the file system describes them, the site's choices, the collection, its texts and the day. Two
// publications whose inputs have the same digest write the same site, so the second need not write it.
//
//   const Inputs before = Inputs::of(request, choices, texts);     // before the base is opened
//   ... the site written, the base closed ...
//   if (before.recordable(Inputs::of(request, choices, texts))) { /* its digest may be remembered */ }
//
// The base is described by the identity, size and change times of its file and its write-ahead log: SQLite
// writes every change into one of them, and the system moves their change time forward with each write. A
// change time too close to the moment it was read could still be followed by a write in the same tick of
// the file system's clock, so such inputs are never remembered. That tick is the kernel's coarse clock's on
// a local file system that keeps its stamps to the nanosecond, `racy_window` anywhere else.

#include <chrono>
#include <optional>
#include <string>

#include "publish/records.hpp"
#include "site/files.hpp"

namespace quillex::publish::inputs {

// How close to the reading a change time makes the base's description untrustworthy on a file system whose
// clock is not known: the coarsest clock of the file systems a base may lie on (FAT's two seconds).
inline constexpr std::chrono::seconds racy_window{2};
// The same on a local file system that stamps its files with the kernel's clock to the nanosecond: a few
// ticks of that clock, the coarse one the kernel stamps with.
std::chrono::nanoseconds fine_racy_window();

struct Inputs {
  // None when the program has no build identity to tell its versions apart: nothing is remembered then.
  std::optional<std::string> digest;
  // Whether a file of the base changed within `racy_window` of the reading.
  bool racy = true;

  static Inputs of(const PublishRequest& request, const site::settings::SiteChoices& choices,
                   const site::files::Texts& texts);
  // Whether a site written between these inputs and `after` may be remembered under their digest: the base
  // did not change in between, nor shortly before.
  bool recordable(const Inputs& after) const { return digest && !racy && digest == after.digest; }
};

// The GNU build identity of the loaded program or library that holds the site writer, as hexadecimal
// digits; none when it carries no such note.
std::optional<std::string> build_identity();

}  // namespace quillex::publish::inputs

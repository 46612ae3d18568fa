#pragma once

// The scratch an export writes beside its destination before its last rename ("<file>.partial", "<folder>
// .partial"), noted in the data folder while the export runs, so that what a killed export leaves in the
// user's folder is known as the program's own: the next launch and the next export remove it, and nothing of
// the user's that only looks like it. An export that ends in any way lets go of its note first: a scratch
// left on purpose (its rename refused, the user told where it lies) is the user's from then on.
//
//   const auto noted = export_scratch::note(library.exporting_folder(), destination + ".partial");
//   ... the export runs, ends ...
//   export_scratch::done(noted);
//
// Main thread; a note is one small file of its own, so exports running together never share one.

#include <optional>
#include <string>

namespace quillex::app::export_scratch {

// Notes the scratch path, flushed; the note, or none when the disk refused it (the export goes on unnoted).
std::optional<std::string> note(const std::string& folder, const std::string& scratch);
// The export has ended: its note goes.
void done(const std::optional<std::string>& note);
// What each note of the folder names is removed (only a ".partial" file or folder), then the note; the notes
// of this process's exports under way stay.
void clear(const std::string& folder);

}  // namespace quillex::app::export_scratch

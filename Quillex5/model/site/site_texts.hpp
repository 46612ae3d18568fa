#pragma once

// What the user reads of a site publication: the text of each step, of each problem and of the end report,
// the place to open once a site is published, and the contents of the two alerts (the end of a publication
// whose sheet is closed, and a server the core does not know yet). Each text is looked up in the interface
// language when it is asked for; nothing is kept.
//
//   site_texts::step_text(progress, settings.destination == bridge::SiteDestination::folder);
//   site_texts::problem_text(problem, settings);   // "The server refuses the user name or the password."

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app::site_texts {

using Question = std::variant<bridge::CertificateQuestion, bridge::HostKeyQuestion>;

// The step and the file counts of the progress; none is the time before the core's first report.
std::string step_text(const std::optional<bridge::PublishProgress>& progress, bool to_folder);
std::string settings_problem_text(bridge::SiteSettingsProblem problem);
// The sentence of a problem; a server's or the encryption's own words follow on a line of their own.
std::string problem_text(const bridge::PublishProblem& problem, const bridge::SiteSettings& settings);
// Why the site settings, or the preview, could not be read or written: a damaged settings file, or the disk.
std::string settings_cause(const bridge::SiteProblem& problem);

struct Report {
  std::string text;
  // False only when the site's address did not show the files sent.
  bool informational = true;
};
Report report_text(const bridge::PublishReport& report, const bridge::SiteSettings& settings);
// The site's address when the report carries one, else the chosen folder of a folder publication; none
// otherwise. A folder is a local path, an address a URL text.
std::optional<std::string> place(const bridge::PublishReport& report, const bridge::SiteSettings& settings);
// "Show the folder" to a folder, "Open the site" to a server.
std::string place_button(const bridge::SiteSettings& settings);

// The name of a site's language in that language, capitalised by its rules ("Français"); the code itself
// when no name is known.
std::string language_name(const std::string& code);

// The note under the preview, with the count of images left out when there are some.
std::string preview_note(std::optional<std::uint64_t> missing_images);

// An alert's words: its title, its paragraphs joined by an empty line, and its first button's title.
struct Alert {
  std::string title;
  std::string text;
  std::string accept;
};
Alert trust_alert(const Question& question);

}  // namespace quillex::app::site_texts

#pragma once

// What the command line asks before the application starts: its help, its version, or a start with its launch
// arguments ("-key value", read in place of the stored setting of that name, see LaunchPreferences) and at
// most one file to import. The help, the version and a wrong argument are answered here, before any window,
// setting or data folder is touched.
//
//   if (const auto answer = answer_command_line(arguments, "5.0.0", "/usr/share/quillex5")) {
//     std::fputs(answer->text.c_str(), answer->to_error ? stderr : stdout);
//     return answer->exit_code;
//   }

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::app {

struct CommandLineAnswer {
  // Whole lines, each ended by a line feed.
  std::string text;
  // 0 for the help and the version, 2 for a wrong argument.
  int exit_code = 0;
  // Whether the text goes to standard error (a wrong argument) rather than standard output.
  bool to_error = false;
};

// The answer to `arguments` (argv without the program's name), or none when the application is to start.
// `version` is the application's, `resources` the folder it reads its data from, which the help names.
std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments,
                                                     std::string_view version, std::string_view resources);
// The file the arguments name to import, as given (a path, maybe relative); none when they name none.
std::optional<std::string> named_file(const std::vector<std::string>& arguments);

}  // namespace quillex::app

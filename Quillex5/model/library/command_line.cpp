/*
 * Answers the help, the version and a wrong argument with a text and an exit code, and picks out
 * the file to import. The arguments are walked by the same rule in the check and in the gathering
 * of files: a "-key" swallows the argument after it, so the two must change together.
 * answer_command_line has to come first, since named_file refuses nothing and gives the first file
 * it meets. Nothing is kept between calls.
 */
#include "Quillex5/model/library/command_line.hpp"

namespace quillex::app {

namespace {

constexpr std::string_view program = "quillex5";

std::string help(std::string_view resources) {
  std::string text = R"(Usage: quillex5 [-SETTING VALUE]... [FILE]
Quillex keeps catalogues of collections: books, comics, films, music, toys, trading cards.
A second launch on the same data folder opens a new window of the running one.
A FILE named, a collection archive (.quillex) or a file of another program Quillex imports, is offered for
import as the File menu's Import would; a second launch hands it to a window of the running one.

Launch arguments, each read in place of the stored setting of that name, for this launch only:
  -dataRoot FOLDER        the data folder (by default $XDG_DATA_HOME/Quillex5, else ~/.local/share/Quillex5)
  -demo CARDS             on a library with no collection, make a demo collection of CARDS cards and open it
  -cloudURL ADDRESS       the account service's address, https (as https://127.0.0.1:8443/v1)
  -cloudAuthority FILE    a PEM file of the one certificate authority the account service's certificate
                          is checked against
  -newsURL ADDRESS        the news service, whose blog the News button reads
  -usageURL ADDRESS       the address the daily anonymous usage count is sent to
  -guideURL ADDRESS       the online guide, which Help > Quillex Guide opens
  -contactURL ADDRESS     the contact page, which Contact us opens
  -scannerURL ADDRESS     the phone scanner service: its page for the phone and its relay
  -measure yes            play the measurement run on the first window, report it in measure.txt in the
                          data folder, then quit
  -reportFirstPaint yes   print the monotonic clock's nanoseconds at the first paint of a table of cards,
                          then quit
  -windowPicture FILE     write a PNG picture of the first window at the first paint of a table of cards
                          (with -demo, of the demo collection), then quit
  -SETTING VALUE          any other setting
The five service addresses, -newsURL to -scannerURL, are https, or http to 127.0.0.1 or localhost; unset,
each feature says it has no service.

Options:
  -h, --help              print this help and quit
  --version               print the version and quit

The program's data (collection models, illustrations, texts): )";
  // The literal above ends in a colon and a space, without a line feed, so that the folder lands
  // on that same line; the line feed added after it keeps the text in whole lines.
  text += resources;
  text += '\n';
  return text;
}

// With the problem "-demo needs a value" the text starts "quillex5: -demo needs a value", then
// points to the help on a second line.
CommandLineAnswer wrong(const std::string& problem) {
  return {std::string(program) + ": " + problem + "\nTry 'quillex5 --help' for the launch arguments.\n", 2,
          true};
}

}  // namespace

namespace {

// The arguments that are neither an option nor a setting with its value, as the launch's settings read
// them: a "-key" takes the argument after it as its value, whatever it is.
std::vector<std::string> files_of(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // A lone "-" has size 1 and so counts as a file. From {"-demo", "500", "a.quillex"} the step
    // over "500" leaves just "a.quillex".
    if (argument.size() > 1 && argument[0] == '-')
      ++at;
    else
      files.push_back(argument);
  }
  return files;
}

}  // namespace

std::optional<std::string> named_file(const std::vector<std::string>& arguments) {
  const std::vector<std::string> files = files_of(arguments);
  // Settings alone, or no arguments, name no file.
  if (files.empty()) return std::nullopt;
  return files.front();
}

std::optional<CommandLineAnswer> answer_command_line(const std::vector<std::string>& arguments,
                                                     std::string_view version, std::string_view resources) {
  // Walked as the launch's settings read it: a "-key" takes the argument after it as its value, whatever it
  // is.
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // Tested at a key's place only: in "-windowPicture --help" the second word is the picture's
    // file. Both exact options must be tested before the "--" prefix, which would refuse them as
    // unknown.
    if (argument == "--help" || argument == "-h") return CommandLineAnswer{help(resources)};
    if (argument == "--version") return CommandLineAnswer{"Quillex " + std::string(version) + "\n"};
    if (argument.starts_with("--")) return wrong("unknown option " + argument);
    // An empty text is refused as a file but accepted as a setting's value, which the step below
    // skips unread.
    if (argument.empty()) return wrong("an empty argument names no file");
    if (argument.size() > 1 && argument[0] == '-') {
      // For {"-demo"}, 0 + 1 equals the size 1: no value follows, so the key is refused here.
      if (at + 1 == arguments.size()) return wrong(argument + " needs a value");
      ++at;
    }
  }
  // Each import asks its own question in its window: one file at a time.
  if (const std::vector<std::string> files = files_of(arguments); files.size() > 1)
    return wrong("one file at a time, not " + files[0] + " and " + files[1]);
  // No answer means that the application starts.
  return std::nullopt;
}

}  // namespace quillex::app

// The local account service as a user starts it: its command line (help, version, wrong arguments), its store
// beside a crowd of connections with few descriptors, the systemd user unit of its package, checked by
// systemd and run as the unit runs it, and its certificates found near or past their end at a start.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuillexCore/services/web_transport.hpp"
#include "QuillexCore/testing/raw_connections.hpp"
#include "certificates.hpp"

// Runs the built service and systemd's own tools as child processes, and judges them by exit
// status, by what they wrote and by the answers to requests. A test makes a temporary folder,
// starts the child with its two outputs in files there, reads the address from the output file,
// sends requests that trust the authority found on disk, then ends the child with SIGTERM and
// waits for it. Those files link the steps, so they are read while the folder object lives. Starts
// that share a folder share its certificates too, which shows what outlives a process.
extern char** environ;

namespace quillex::account_service {
namespace {

namespace fs = std::filesystem;
using core_services::testing::loopback_connection;

// A folder of the test's own, removed with what it holds when it goes.
struct Folder {
  Folder() {
    // An array and not a pointer to a literal, as mkdtemp writes the made name over the X's. When
    // it fails, `path` stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/quillex-account-program-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

// A file that is missing or still empty reads as "", so `listening` can poll an output file before
// the child has written to it.
std::string text_of(const fs::path& file) {
  std::ifstream stream(file);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// A child started with its output and error output in files of `folder`.
pid_t started(const std::vector<std::string>& words, const fs::path& folder, const char* name) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC matters when a folder is used for a second start under the same name: without it
  // `listening` could read the address that the former process left.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder / (std::string(name) + ".out")).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / (std::string(name) + ".err")).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // argv wants writable characters, so the words are copied. The pointers are taken once the
  // copies are all in place and hold until posix_spawn returns.
  std::vector<std::string> copies = words;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // posix_spawn does not search PATH: the first word must be a path, which is why systemd-analyze
  // is run through /usr/bin/env. It returns an error number on failure, and -1 is then put back as
  // the mark of no child.
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

struct Ran {
  // Stays -1 when the program did not start, and is -1 too when a signal ended it, the kill after
  // the time limit included.
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs a program to its end (killed after 30 seconds).
Ran ran(const std::vector<std::string>& words) {
  Folder folder;
  const pid_t child = started(words, folder.path, "run");
  Ran result;
  if (child < 0) return result;
  int status = 0;
  // waitpid answers 0 while the child runs: 300 rounds of 100 ms make the 30 seconds. Any other
  // answer ends the loop, with `status` already filled when the child was collected.
  for (int waited = 0; waited < 300 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(100'000);
  // 0 here means still running after the last round. If the loop collected the child, this call
  // fails with -1 and leaves `status` as it was.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.output = text_of(folder.path / "run.out");
  result.errors = text_of(folder.path / "run.err");
  return result;
}

TEST(AccountServiceProgram, AnswersHelpAndVersionOnItsOutputAndSaysWhatIsWrongWithAnArgument) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // the start of the output
    std::string errors;  // the start of the error output
  };
  const std::string usage = "usage: quillex_account_service --certificates DIR";
  // The last case passes a port that is accepted, 0 being in the range, so that the missing folder
  // of certificates is what is refused. The message on connections is compared only up to the
  // lower bound.
  const std::vector<Case> cases{
      {{"--help"}, 0, usage, ""},
      {{"--certificates", "/nowhere", "-h"}, 0, usage, ""},
      {{"--version"}, 0, std::string("quillex_account_service ") + QUILLEX_VERSION + "\n", ""},
      {{"--no-such-option"}, 2, "", "quillex_account_service: unknown option --no-such-option\n" + usage},
      {{"--certificates"}, 2, "", "quillex_account_service: --certificates needs a value\n"},
      {{"--port", "http"},
       2,
       "",
       "quillex_account_service: --port takes a whole number from 0 to 65535, not http\n"},
      {{"--connections", "0"}, 2, "", "quillex_account_service: --connections takes a whole number from 1"},
      {{"--port", "0"}, 2, "", "quillex_account_service: --certificates DIR is needed\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{QUILLEX_ACCOUNT_SERVICE};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(words.back());
    const Ran answer = ran(words);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.output.starts_with(c.output)) << answer.output;
    EXPECT_TRUE(answer.errors.starts_with(c.errors)) << answer.errors;
    // Every text starts with "", so an expected empty output has to be compared whole.
    if (c.output.empty()) {
      EXPECT_EQ(answer.output, "");
    }
    if (c.errors.empty()) {
      EXPECT_EQ(answer.errors, "");
    }
  }
}

// The unit's command, for the service as built: its program, its state folder for %S, and a free port for
// the one it names (a copy that a developer runs may hold that one).
std::vector<std::string> unit_command(const std::string& unit, const fs::path& state) {
  std::istringstream lines(unit);
  std::string line;
  std::vector<std::string> words;
  while (std::getline(lines, line)) {
    if (!line.starts_with("ExecStart=")) continue;
    // "ExecStart=" is 10 characters long. The rest is split at blanks alone, so the unit's command
    // must stay on one line, without quoted blanks, to be read rightly here.
    std::istringstream split(line.substr(10));
    for (std::string word; split >> word;) {
      for (std::size_t at; (at = word.find("%S")) != std::string::npos;) word.replace(at, 2, state.string());
      words.push_back(word);
    }
  }
  // An empty answer says that the unit has no command or names another program; the caller asserts
  // on it.
  if (words.empty() || words[0] != "/usr/bin/quillex_account_service") return {};
  words[0] = QUILLEX_ACCOUNT_SERVICE;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "--port") words[i + 1] = "0";
  }
  return words;
}

// The address the service said it listens on, read from its output within 20 seconds.
std::optional<std::string> listening(const fs::path& output) {
  constexpr std::string_view kReady = "listening on ";
  for (int waited = 0; waited < 200; ++waited) {
    const std::string said = text_of(output);
    // The newline is awaited so that an address written in part is not taken for a whole one:
    // "listening on X" gives nothing yet, "listening on X\n" gives "X".
    if (said.starts_with(kReady) && said.find('\n') != std::string::npos)
      return said.substr(kReady.size(), said.find('\n') - kReady.size());
    usleep(100'000);
  }
  return std::nullopt;
}

TEST(AccountServiceProgram, TheUserUnitIsSoundSandboxedAndKeepsTheStateAndCertificatesInItsStateFolder) {
  const std::string unit =
      text_of(fs::path(QUILLEX_SOURCE_DIR) / "debian/quillex5-account-service.user.service");
  ASSERT_NE(unit.find("StateDirectory=quillex5-account-service\n"), std::string::npos) << unit;
  ASSERT_NE(unit.find("WantedBy=default.target\n"), std::string::npos) << unit;
  Folder folder;
  // systemd's own check of the unit, naming the program as built.
  std::string checked = unit;
  // 32 is the length of the path that is replaced. systemd checks that the program exists, so the
  // unit must name the built one; a unit without that path makes `replace` throw, which fails the
  // test.
  checked.replace(checked.find("/usr/bin/quillex_account_service"), 32, QUILLEX_ACCOUNT_SERVICE);
  const fs::path runtime = folder.path / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::ofstream(folder.path / "quillex5-account-service.service") << checked;
  const Ran verified =
      ran({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.string(), "systemd-analyze", "verify", "--man=no",
           "--user", (folder.path / "quillex5-account-service.service").string()});
  EXPECT_EQ(verified.status, 0) << verified.errors;
  EXPECT_EQ(verified.errors, "");
  // Sandboxed: systemd's measure of its exposure under 5 of 10.
  const Ran measured = ran({"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.string(), "systemd-analyze",
                            "security", "--offline=yes", "--threshold=49", "--user",
                            (folder.path / "quillex5-account-service.service").string()});
  EXPECT_EQ(measured.status, 0) << measured.output << measured.errors;
  EXPECT_NE(unit.find("\nLimitNOFILE="), std::string::npos) << unit;

  // Run twice as the unit runs it, in the folder systemd makes for StateDirectory=.
  const fs::path state = folder.path / "state";
  fs::create_directories(state / "quillex5-account-service");
  const std::vector<std::string> command = unit_command(unit, state);
  ASSERT_FALSE(command.empty()) << unit;
  const std::string sign_up =
      R"({"email":"ann@example.org","password":"tangerine tree","lang":"en","device":{"id":"desk-1","name":"Desk","platform":"linux"},"marketingConsent":false})";
  const std::string sign_in =
      R"({"email":"ann@example.org","password":"tangerine tree","device":{"id":"desk-1","name":"Desk","platform":"linux"}})";
  // The order counts: the second start signs in to the account that the first one made, so it gets
  // 200 only if the account outlived the first process.
  for (const auto& [path, body, status] :
       {std::tuple{"signup", sign_up, 200}, {"auth/login", sign_in, 200}}) {
    SCOPED_TRACE(path);
    const pid_t service = started(command, folder.path, "service");
    ASSERT_GT(service, 0);
    const std::optional<std::string> address = listening(folder.path / "service.out");
    // No assertion before the child is ended: a failed ASSERT returns from the test and would
    // leave the service running. The address is asserted on after waitpid.
    if (address) {
      // Quillex is told to trust the authority in the state folder.
      core_services::AuthorityTransport transport(
          text_of(state / "quillex5-account-service/tls/authority.pem"));
      const auto answer = transport.send({"POST", *address + "/" + path, {}, body, 30});
      EXPECT_TRUE(answer && answer->status == status) << (answer ? answer->body : "no answer");
    }
    kill(service, SIGTERM);
    int ended = 0;
    waitpid(service, &ended, 0);
    ASSERT_TRUE(address) << text_of(folder.path / "service.err");
    // The service must answer SIGTERM by ending itself with 0; a process that the signal kills
    // does not count as exited.
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
  }
  EXPECT_TRUE(fs::is_regular_file(state / "quillex5-account-service/state.sqlite"));
}

TEST(AccountServiceProgram, AStartRenewsCertificatesNearOrPastTheirEndAndSaysOnceWhenItMadeANewAuthority) {
  struct Case {
    const char* name;
    std::chrono::days age;
    // A folder kept before the authority's key was.
    bool keyless;
    bool new_authority;
  };
  const std::vector<Case> cases{
      {"the server's certificate ended", std::chrono::days(100), false, false},
      {"its authority ends in 20 days, its key not kept", kAuthorityLife - std::chrono::days(20), true, true},
  };
  const std::string sign_up =
      R"({"email":"ann@example.org","password":"tangerine tree","lang":"en","device":{"id":"desk-1","name":"Desk","platform":"linux"},"marketingConsent":false})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const fs::path tls = folder.path / "tls";
    const CertificateFiles files = certificates_in(tls, CertificateClock::now() - c.age).files;
    if (c.keyless) fs::remove(files.authority_key);
    const std::string trusted = text_of(files.authority);
    for (const bool first : {true, false}) {
      const pid_t service =
          started({QUILLEX_ACCOUNT_SERVICE, "--certificates", tls.string()}, folder.path, "service");
      ASSERT_GT(service, 0);
      const std::optional<std::string> address = listening(folder.path / "service.out");
      if (address) {
        // Read after the service listens, as this start may have replaced the authority.
        core_services::AuthorityTransport transport(text_of(files.authority));
        const auto answer = transport.send({"POST", *address + "/signup", {}, sign_up, 30});
        EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
      }
      kill(service, SIGTERM);
      waitpid(service, nullptr, 0);
      const std::string errors = text_of(folder.path / "service.err");
      ASSERT_TRUE(address) << errors;
      // `trusted` is the text from before both starts, so a new authority differs from it at the
      // second start as well.
      EXPECT_EQ(text_of(files.authority) == trusted, !c.new_authority);
      if (!first) {
        // Renewed once: the next start finds all lasting.
        EXPECT_EQ(errors, "");
      } else if (c.new_authority) {
        EXPECT_TRUE(errors.starts_with("quillex_account_service: a new certificate authority, valid until "))
            << errors;
        EXPECT_NE(errors.find("(it ends on "), std::string::npos) << errors;
      } else {
        EXPECT_TRUE(errors.starts_with("quillex_account_service: the server's certificate in ")) << errors;
      }
    }
  }
}

TEST(AccountServiceProgram, ItsStoreKeepsEveryWriteWhileMoreConnectionsComeThanItHasDescriptors) {
  // 160 descriptors at most, soft and hard, and 200 connections that say nothing.
  Folder folder;
  // prlimit sets the limits and then becomes the service, so this process id is the service's own
  // and SIGTERM reaches it.
  const pid_t service =
      started({"/usr/bin/prlimit", "--nofile=160:160", QUILLEX_ACCOUNT_SERVICE, "--certificates",
               (folder.path / "tls").string(), "--store", (folder.path / "state.sqlite").string()},
              folder.path, "service");
  ASSERT_GT(service, 0);
  // A guard that also ends the service when an ASSERT returns early. It is declared before
  // `crowd`, so the crowd's thread is joined first, then the service stopped, and the folder
  // removed last.
  const std::unique_ptr<const pid_t, void (*)(const pid_t*)> stopping(&service, [](const pid_t* child) {
    kill(*child, SIGTERM);
    waitpid(*child, nullptr, 0);
  });
  const std::optional<std::string> address = listening(folder.path / "service.out");
  ASSERT_TRUE(address) << text_of(folder.path / "service.err");
  const auto port = static_cast<std::uint16_t>(std::stoi(address->substr(address->rfind(':') + 1)));
  // Each reopened as soon as the service closes it, as a crowd of clients does.
  struct Crowd {
    std::atomic<bool> going = true;
    std::atomic<int> opened = 0;
    std::thread thread;
    ~Crowd() {
      going = false;
      if (thread.joinable()) thread.join();
    }
  } crowd;
  crowd.thread = std::thread([&crowd, port] {
    std::vector<int> silent(200, -1);
    while (crowd.going) {
      for (int& descriptor : silent) {
        pollfd said{descriptor, POLLIN, 0};
        // With no wait, 0 means nothing to read and no end: the silent connection still stands.
        // One that the service closed becomes readable and is opened again.
        if (descriptor >= 0 && poll(&said, 1, 0) == 0) continue;
        if (descriptor >= 0) close(descriptor);
        descriptor = loopback_connection(port);
        if (descriptor >= 0) ++crowd.opened;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int descriptor : silent) {
      if (descriptor >= 0) close(descriptor);
    }
  });
  // Waits at most 500 times 10 ms. Openings are counted, not connections standing at once, as the
  // service may close some meanwhile.
  for (int waited = 0; crowd.opened < 200 && waited < 500; ++waited) usleep(10'000);
  ASSERT_GE(crowd.opened, 200);
  core_services::AuthorityTransport transport(text_of(folder.path / "tls/authority.pem"));
  for (int i = 0; i < 12; ++i) {
    const std::string sign_up =
        R"({"email":"ann)" + std::to_string(i) +
        R"(@example.org","password":"tangerine tree","lang":"en","device":{"id":"desk-1","name":"Desk","platform":"linux"},"marketingConsent":false})";
    const auto answer = transport.send({"POST", *address + "/signup", {}, sign_up, 30});
    ASSERT_TRUE(answer) << i << ": " << answer.error().message;
    EXPECT_EQ(answer->status, 200) << i << ": " << answer->body;
  }
}

}  // namespace
}  // namespace quillex::account_service

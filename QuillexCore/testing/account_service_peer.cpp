/*
 * Starts the account service as a child process and talks to it over its own transport. The
 * constructor prepares a folder, forks, and waits on a pipe for the line announcing the address;
 * from that it takes the URL and port, then loads the authority and builds the transport. The hook
 * methods all go through `send`, which needs that transport. A failed step leaves its reason in
 * `failure_`, and the destructor cleans up whatever had been set up by then.
 */
#include "QuillexCore/testing/account_service_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "QuillexCore/testing/child_process.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::core_services::testing {

namespace {

// Long enough for a loaded machine to start the program and make its keys; a bound, not a measure.
constexpr int kStartLimitMilliseconds = 20'000;

// The first line the child writes, read within the limit.
std::optional<std::string> first_line(int descriptor) {
  std::string line;
  // One deadline for the whole line, so output arriving in pieces cannot extend the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMilliseconds);
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{descriptor, POLLIN, 0};
    // A timeout or an interrupting signal goes round again, where the deadline decides.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    // End of file means the child closed its output, usually by ending, so there is no point in
    // waiting out the limit.
    if (got <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

// How a child that did not start ended: it is waited for a few seconds, then killed.
std::string end_of(pid_t child) {
  int status = 0;
  // 50 rounds of 100 ms make about five seconds.
  for (int waited = 0; waited < 50; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
      return "it ended on signal " + std::to_string(WTERMSIG(status));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(child, SIGKILL);
  // Reaps the killed child, which would otherwise stay a zombie.
  waitpid(child, &status, 0);
  return "it did not end, and was killed";
}

// The service's certificates made in `folder` as it would have made them at `made`; why not, if they were
// not.
std::optional<std::string> certificates_failure(const std::filesystem::path& folder,
                                                std::chrono::system_clock::time_point made) {
  const std::string seconds = std::to_string(std::chrono::system_clock::to_time_t(made));
  // Taken before the fork, since in the child `getpid` would give the child's own number.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    end_with_parent(parent);
    execl(QUILLEX_ACCOUNT_CERTIFICATES_AT, QUILLEX_ACCOUNT_CERTIFICATES_AT, folder.c_str(), seconds.c_str(),
          nullptr);
    // Reached only when `execl` fails. `_exit` skips the exit handlers and buffered output
    // inherited from the test, and 127 reaches the parent as a failure status.
    _exit(127);
  }
  if (child < 0) return "the certificates could not be made";
  // It makes two keys and ends, waiting for nothing.
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the certificates were not made";
  return std::nullopt;
}

}  // namespace

AccountServicePeer::AccountServicePeer(std::vector<std::string> arguments, Launch launch) {
  // `mkdtemp` writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/quillex-account-XXXXXX";
  if (!mkdtemp(pattern)) {
    failure_ = "no temporary folder";
    return;
  }
  folder_ = pattern;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    failure_ = "no pipe";
    return;
  }
  // Must come before the service starts, which is given the same `tls` folder.
  if (launch.certificates_made) {
    if (const std::optional<std::string> failure =
            certificates_failure(folder_ / "tls", *launch.certificates_made)) {
      failure_ = *failure;
      return;
    }
  }
  // The descriptor itself closes on exec, while the copy `dup2` makes for standard error stays
  // open. If opening fails, the service writes to the test's own error output.
  const int errors = open((folder_ / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::vector<std::string> words{QUILLEX_ACCOUNT_SERVICE, "--certificates", (folder_ / "tls").string()};
  if (launch.test_hooks) words.push_back("--test-hooks");
  // prlimit runs the program in its own process, with the limits given.
  if (launch.descriptors) {
    const std::string limit = std::to_string(*launch.descriptors);
    // With a limit of 1024 the command starts `/usr/bin/prlimit --nofile=1024:1024`, followed by
    // the service and its options.
    words.insert(words.begin(), {"/usr/bin/prlimit", "--nofile=" + limit + ":" + limit});
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  const pid_t parent = getpid();
  child_ = fork();
  if (child_ == 0) {
    end_with_parent(parent);
    dup2(pipe_ends[1], STDOUT_FILENO);
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up its writing end, or the pipe would never report end of file when the
  // child dies and `first_line` would wait its full 20 seconds.
  close(pipe_ends[1]);
  if (errors >= 0) close(errors);
  output_ = pipe_ends[0];
  if (child_ < 0) {
    failure_ = "the service could not be started";
    return;
  }
  const std::optional<std::string> line = first_line(output_);
  constexpr std::string_view kReady = "listening on ";
  if (!line || !line->starts_with(kReady)) {
    failure_ = "the service did not start: " + line.value_or("no answer") + "; " + end_of(child_) +
               "; it wrote: " + text_of(folder_ / "errors.txt");
    // `end_of` has already reaped the child, so its number may be reused and the destructor must
    // not signal it.
    child_ = -1;
    return;
  }
  base_url_ = line->substr(kReady.size());
  // The last colon precedes the port, and `atoi` stops at the slash: an address ending in
  // `:8443/v1` gives 8443.
  const std::size_t colon = base_url_.rfind(':');
  port_ = static_cast<std::uint16_t>(std::atoi(base_url_.c_str() + colon + 1));
  // Read only after the ready line, because the service may make its certificates while starting.
  authority_ = text_of(authority_file());
  transport_ = std::make_unique<AuthorityTransport>(authority_, CurlWebTransport::kLargestImage);
}

AccountServicePeer::~AccountServicePeer() {
  // A failed fork leaves -1 here, and `kill` with -1 would signal every process the user may
  // signal.
  if (child_ > 0) {
    kill(child_, SIGTERM);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  if (output_ >= 0) close(output_);
  // The child has ended by now, so the file is complete. After a failed start the text is not
  // repeated here.
  if (!folder_.empty() && failure_.empty()) std::cerr << text_of(folder_ / "errors.txt");
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

boundary::WebResponse AccountServicePeer::send(const std::string& method, const std::string& path,
                                               const std::string& body,
                                               std::vector<boundary::WebHeader> headers) {
  if (!transport_) return {};
  auto answer = transport_->send({method, base_url_ + "/" + path, std::move(headers), body, 30});
  return answer ? std::move(*answer) : boundary::WebResponse{};
}

std::optional<std::string> AccountServicePeer::last_code(const std::string& email) {
  std::string query;
  for (const char c : email) {
    // Other bytes are percent-encoded, so `a+b` becomes `a%2Bb`; a bare plus could be read as a
    // space. The casts keep bytes above 127 from turning negative.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
      query += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      query += escaped;
    }
  }
  const boundary::WebResponse answer = send("GET", "_test/code?email=" + query);
  const std::optional<json::Read> read = answer.status == 200 ? json::parse(answer.body) : std::nullopt;
  // Points into `read`, which must outlive it. A refused request, malformed JSON or a code that is
  // not a string all give none.
  const json::Read* code = read ? read->get("code") : nullptr;
  if (!code || !code->as_string()) return std::nullopt;
  return *code->as_string();
}

bool AccountServicePeer::fail_next(std::int64_t count, int status, std::optional<std::int64_t> retry_after) {
  // Only numbers go in, so plain concatenation needs no escaping: 2, 503 and 10 give
  // `{"count":2,"status":503,"retryAfter":10}`.
  std::string body = "{\"count\":" + std::to_string(count) + ",\"status\":" + std::to_string(status);
  if (retry_after) body += ",\"retryAfter\":" + std::to_string(*retry_after);
  body += "}";
  return send("POST", "_test/fail", body).status == 204;
}

bool AccountServicePeer::cut_next(std::int64_t count, const std::string& path) {
  // The path is free text, so the JSON writer builds this body and escapes it.
  const std::string body = json::canonical(
      json::object({{"count", json::Value(static_cast<double>(count))}, {"path", json::Value(path)}}));
  return send("POST", "_test/cut", body).status == 204;
}

bool AccountServicePeer::advance(std::int64_t seconds) {
  // True only on status 204; with no transport or no answer the status is 0, hence false.
  return send("POST", "_test/advance", "{\"seconds\":" + std::to_string(seconds) + "}").status == 204;
}

}  // namespace quillex::core_services::testing

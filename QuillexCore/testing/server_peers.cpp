/*
 * Starts proftpd and sshd as child processes on the loopback address and makes the keys and
 * certificates they need with command-line tools. Each server's constructor writes its
 * configuration into the given folder, takes a free port where none is set, starts the program
 * through `Peer` and waits until the port accepts a connection. The certificate and host key must
 * exist before that. A server that never answers has its `port` set to 0, and the destructor of
 * `Peer` kills the process.
 */
#include "QuillexCore/testing/server_peers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "QuillexCore/testing/child_process.hpp"

namespace quillex::core_services::testing {

namespace fs = std::filesystem;

namespace {

// The first line a command prints, without its line end.
std::string first_line_of(const std::string& command) {
  // Stays empty when the command can't be started or prints nothing. At most 511 characters are
  // read; a longer line is cut.
  std::string line;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
    ::pclose(out);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Counts lines, not occurrences: a line with the text twice counts once. A log that does not exist
// yet gives 0.
std::size_t lines_with(const fs::path& file, const std::string& text) {
  std::ifstream in(file);
  std::size_t found = 0;
  for (std::string line; std::getline(in, line);) found += line.find(text) != std::string::npos;
  return found;
}

}  // namespace

// `port` is only written. The address is bound with port 0, which lets the system choose, and
// getsockname then tells which one it took. The caller owns the socket and closes it.
int listen_locally(std::uint16_t& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(socket, 8);
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return socket;
}

bool wait_for_port(std::uint16_t port) {
  // 200 tries 25 ms apart, about 5 seconds. Each try needs a new socket, since one whose connect
  // failed can't be relied on for another.
  for (int tries = 0; tries < 200; ++tries) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool reached = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    if (reached) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Tries 400 times, 25 ms apart, about 10 seconds. An empty file counts as not there, as the peer
// may have created it without having written yet.
std::optional<std::string> wait_for_file(const fs::path& file) {
  for (int tries = 0; tries < 400; ++tries) {
    std::ifstream in(file);
    std::string text;
    if (in && std::getline(in, text) && !text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

// The parent does not learn here whether the program could be run: a failed execv ends the child
// with 127, and the servers below notice it when their port stays closed.
Peer::Peer(std::vector<std::string> arguments, bool quiet) {
  // Taken before the fork, because getpid in the child would give the child's own number.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    end_with_parent(parent);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    std::vector<char*> argv;
    // The pointers go into the constructor's own copy of the arguments, which execv may take as
    // writable. It does not search PATH, so the first argument has to be a path.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

// SIGKILL can't be caught, so the wait that follows is short; it reaps the child. Until then the
// process id stays taken, even if the child ended long ago, and the signal can't hit another
// process.
Peer::~Peer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool make_certificate(const fs::path& folder) {
  // The folder stands between single quotes for the shell, so its path must not contain one.
  // -nodes leaves the key without a passphrase, which a server started unattended could not enter.
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

ProFtpd::ProFtpd(const fs::path& folder, const fs::path& root, ProFtpdOptions options)
    : port(options.port), folder_(folder) {
  // The socket serves only to find a free port and is closed at once, so that proftpd can bind
  // that port itself.
  if (port == 0) ::close(listen_locally(port));
  const std::string at = folder.string();
  const std::string hash = first_line_of("openssl passwd -1 secret");
  // The fields of a passwd line: name, hash, user and group 0, an empty comment, `root` as the
  // home and a shell. "DefaultRoot ~" below confines the session to that home.
  std::ofstream(folder / "passwd") << "site:" << hash << ":0:0::" << root.string() << ":/bin/sh\n";
  std::ofstream(folder / "group") << "root:x:0:\n";
  fs::permissions(folder / "passwd", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(folder / "group", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream config(folder / "proftpd.conf");
  config << "ServerType standalone\nDefaultServer on\nPort " << port
         << "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUser root\nGroup root\nRootLogin on\n"
         << "PidFile " << at << "/pid\nScoreboardFile " << at << "/scoreboard\nDelayTable " << at
         << "/delay\n"
         << "WtmpLog off\nControlsEngine off\nDelayEngine off\nRequireValidShell off\nUseReverseDNS off\n"
         << "MaxInstances 64\n"
         << "AuthOrder mod_auth_file.c\nAuthUserFile " << at << "/passwd\nAuthGroupFile " << at << "/group\n"
         << "DefaultRoot ~\nModulePath /usr/lib/proftpd\nLoadModule mod_tls.c\nTLSEngine on\nTLSRequired on\n"
         << "TLSRSACertificateFile " << at << "/cert.pem\nTLSRSACertificateKeyFile " << at << "/key.pem\n"
         << "TLSProtocol " << options.protocols << "\nTLSLog " << at << "/tls.log\nSystemLog " << at
         << "/system.log\n<Directory />\n  AllowOverwrite on\n</Directory>\n";
  // 0 writes no directive, which leaves uploads at full speed.
  if (options.store_rate > 0) config << "TransferRate STOR " << options.store_rate << "\n";
  // Flushes the configuration to disk before the server reads it.
  config.close();
  // -n keeps proftpd in the foreground; if it detached, `Peer` would hold the id of a process
  // already gone and could not kill the server.
  peer_.emplace(std::vector<std::string>{"/usr/sbin/proftpd", "-n", "-q", "-c", at + "/proftpd.conf"});
  if (!wait_for_port(port)) port = 0;
}

// Counted from the log on each call, so a test compares the numbers before and after a step.
std::size_t ProFtpd::sign_ins() const { return lines_with(folder_ / "system.log", "FTP login successful"); }
std::size_t ProFtpd::unresumed() const {
  return lines_with(folder_ / "tls.log", "did not reuse TLS session");
}

bool make_ssh_key(const fs::path& file, const std::string& type, const std::string& passphrase) {
  // With stdin at /dev/null, ssh-keygen can't wait for an answer on whether to overwrite an
  // existing file; it fails instead. Neither the path nor the passphrase may contain a single
  // quote.
  const std::string command = "ssh-keygen -q -t " + type + " -N '" + passphrase + "' -f '" + file.string() +
                              "' </dev/null >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string ssh_fingerprint(const fs::path& public_key) {
  const std::string line = first_line_of("ssh-keygen -l -E sha256 -f '" + public_key.string() + "'");
  // The fingerprint is the second word. In "256 SHA256:abc me@host (ED25519)" the first space is
  // at 3, so `start` is 4, and the next space at 14 gives the 10 characters "SHA256:abc". An empty
  // line gives an empty result, as npos + 1 is 0.
  const std::size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

std::string current_user() {
  // The effective user is the one the servers run as, and so the one sshd can sign in without
  // being root.
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "root";
}

Sshd::Sshd(const fs::path& folder, const fs::path& host_key, const std::vector<fs::path>& allowed,
           bool sftp) {
  std::error_code ignored;
  // sshd insists on its privilege separation folder, even when it runs as the user signing in.
  fs::create_directories("/run/sshd", ignored);
  // Joins the public keys into one file; ssh-keygen ends each with a newline, so they stay on
  // lines of their own.
  std::ofstream authorized(folder / "authorized_keys");
  for (const auto& key : allowed) authorized << std::ifstream(key).rdbuf();
  authorized.close();
  ::close(listen_locally(port));
  const std::string at = folder.string();
  std::ofstream config(folder / "sshd_config");
  // StrictModes is off because sshd would otherwise refuse keys in a folder whose owner or
  // permissions it finds too open, as a temporary folder's may be.
  config << "ListenAddress 127.0.0.1\nHostKey " << host_key.string() << "\nPidFile " << at
         << "/sshd.pid\nAuthorizedKeysFile " << at << "/authorized_keys\n"
         << "UsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
         << "KbdInteractiveAuthentication no\nLogLevel ERROR\n";
  // In sshd itself: the server would otherwise start through the user's shell and its start-up files.
  if (sftp) config << "Subsystem sftp internal-sftp\n";
  config.close();
  // -D keeps sshd in the foreground, so that `Peer` holds the listening process. sshd has to be
  // started by its absolute path, as it runs itself again for connections.
  peer_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", at + "/sshd_config", "-p",
                                         std::to_string(port), "-E", at + "/sshd.log"});
  if (!wait_for_port(port)) port = 0;
}

}  // namespace quillex::core_services::testing

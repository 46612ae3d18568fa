#pragma once

// FTP servers for the link's tests: a scripted one in this process, whose replies a test overrides one
// command at a time, and pyftpdlib over TLS started as a process on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillex::publish::testing {

// A listening socket on 127.0.0.1 at a port the system chooses.
inline int listen_locally(std::uint16_t& port) {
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

// A plain FTP server that keeps its files in memory. `script` may answer a command line (the greeting is
// asked as "GREETING") in place of the server's own reply.
class ScriptedFtp {
 public:
  using Script = std::function<std::optional<std::string>(const std::string& line)>;

  explicit ScriptedFtp(Script script = {}) : script_(std::move(script)) {
    listener_ = listen_locally(port_);
    accepting_ = std::thread([this] {
      while (true) {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        std::lock_guard held(lock_);
        sessions_.emplace_back([this, connection] { serve(connection); });
      }
    });
  }
  ~ScriptedFtp() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    accepting_.join();
    std::vector<std::thread> sessions;
    {
      std::lock_guard held(lock_);
      for (int connection : open_) ::shutdown(connection, SHUT_RDWR);
      sessions.swap(sessions_);
    }
    for (std::thread& session : sessions) session.join();
  }

  std::uint16_t port() const { return port_; }
  // Every command line received, in order.
  std::vector<std::string> commands() {
    std::lock_guard held(lock_);
    return commands_;
  }
  std::map<std::string, std::string> files() {
    std::lock_guard held(lock_);
    return files_;
  }
  void put_file(const std::string& path, std::string bytes) {
    std::lock_guard held(lock_);
    files_[path] = std::move(bytes);
  }
  // What "NLST" sends.
  std::string listing;

 private:
  static void say(int connection, const std::string& reply) {
    const std::string line = reply + "\r\n";
    (void)::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
  }
  static std::optional<std::string> read_line(int connection, std::string& buffer) {
    while (buffer.find("\r\n") == std::string::npos) {
      char chunk[4096];
      const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    const std::size_t end = buffer.find("\r\n");
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return line;
  }

  void serve(int connection) {
    {
      std::lock_guard held(lock_);
      open_.push_back(connection);
    }
    std::string buffer, renaming;
    int data_listener = -1;
    auto scripted = [&](const std::string& line) { return script_ ? script_(line) : std::nullopt; };
    auto data = [&]() {
      const int socket = ::accept(data_listener, nullptr, nullptr);
      ::close(data_listener);
      data_listener = -1;
      return socket;
    };
    say(connection, scripted("GREETING").value_or("220 ready"));
    while (auto line = read_line(connection, buffer)) {
      {
        std::lock_guard held(lock_);
        commands_.push_back(*line);
      }
      if (auto reply = scripted(*line)) {
        say(connection, *reply);
        continue;
      }
      const std::string verb = line->substr(0, line->find(' '));
      const std::string argument = line->size() > verb.size() ? line->substr(verb.size() + 1) : "";
      std::uint16_t port = 0;
      if (verb == "USER") {
        say(connection, "331 password");
      } else if (verb == "PASS") {
        say(connection, "230 in");
      } else if (verb == "TYPE" || verb == "PBSZ" || verb == "PROT") {
        say(connection, "200 ok");
      } else if (verb == "CWD") {
        say(connection, "250 ok");
      } else if (verb == "MKD") {
        say(connection, "257 made");
      } else if (verb == "EPSV") {
        data_listener = listen_locally(port);
        say(connection, "229 Entering (|||" + std::to_string(port) + "|)");
      } else if (verb == "PASV") {
        data_listener = listen_locally(port);
        // The address is a wrong one on purpose: the client takes only the port.
        say(connection,
            "227 Entering (10,9,8,7," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
      } else if (verb == "STOR") {
        say(connection, "150 go");
        const int socket = data();
        std::string bytes;
        char chunk[65536];
        for (ssize_t got; (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, got);
        ::close(socket);
        put_file(argument, std::move(bytes));
        say(connection, "226 stored");
      } else if (verb == "RETR" || verb == "NLST") {
        std::optional<std::string> bytes;
        if (verb == "NLST") bytes = listing;
        if (verb == "RETR") {
          std::lock_guard held(lock_);
          if (files_.contains(argument)) bytes = files_[argument];
        }
        if (!bytes) {
          ::close(data_listener);
          say(connection, "550 no such file");
          continue;
        }
        say(connection, "150 go");
        const int socket = data();
        (void)::send(socket, bytes->data(), bytes->size(), MSG_NOSIGNAL);
        ::close(socket);
        say(connection, "226 sent");
      } else if (verb == "DELE") {
        std::lock_guard held(lock_);
        say(connection, files_.erase(argument) ? "250 deleted" : "550 no such file");
      } else if (verb == "RNFR") {
        renaming = argument;
        say(connection, "350 go on");
      } else if (verb == "RNTO") {
        std::lock_guard held(lock_);
        files_[argument] = files_[renaming];
        files_.erase(renaming);
        say(connection, "250 renamed");
      } else if (verb == "QUIT") {
        say(connection, "221 bye");
        break;
      } else {
        say(connection, "502 not here");
      }
    }
    std::lock_guard held(lock_);
    std::erase(open_, connection);
    ::close(connection);
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread accepting_;
  std::mutex lock_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_;
  std::vector<std::string> commands_;
  std::map<std::string, std::string> files_;
};

// A process started for a test and killed at its end.
class Peer {
 public:
  explicit Peer(std::vector<std::string> arguments) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Peer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A self-signed certificate for "localhost" and 127.0.0.1, and its key, written into the folder.
inline bool make_certificate(const std::filesystem::path& folder) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
      (folder / "key.pem").string() + "' -out '" + (folder / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Waits for a file a peer writes once it listens, and gives its contents.
inline std::optional<std::string> wait_for_file(const std::filesystem::path& file) {
  for (int tries = 0; tries < 200; ++tries) {
    std::ifstream in(file);
    std::string text;
    if (in && std::getline(in, text) && !text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::nullopt;
}

// Whether something listens on 127.0.0.1 at the port, tried for a few seconds.
inline bool wait_for_port(std::uint16_t port) {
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

// proftpd with mod_tls in the foreground, on a free port, for the user "site" (password "secret") whose
// home is `root`, speaking the TLS versions given. It insists that data connections resume the control
// connection's TLS session.
class ProFtpd {
 public:
  std::uint16_t port = 0;

  ProFtpd(const std::filesystem::path& folder, const std::filesystem::path& root,
          const std::string& protocols = "TLSv1.2 TLSv1.3")
      : folder_(folder) {
    ::close(listen_locally(port));
    const std::string at = folder.string();
    const std::string hash_command = "openssl passwd -1 secret";
    std::string hash;
    if (FILE* out = ::popen(hash_command.c_str(), "r")) {
      char line[256];
      if (std::fgets(line, sizeof line, out)) hash = line;
      ::pclose(out);
    }
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    std::ofstream(folder / "passwd") << "site:" << hash << ":0:0::" << root.string() << ":/bin/sh\n";
    std::ofstream(folder / "group") << "root:x:0:\n";
    std::filesystem::permissions(folder / "passwd",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(folder / "group",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ofstream(folder / "proftpd.conf")
        << "ServerType standalone\nDefaultServer on\nPort " << port
        << "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUser root\nGroup root\nRootLogin on\n"
        << "PidFile " << at << "/pid\nScoreboardFile " << at << "/scoreboard\nDelayTable " << at << "/delay\n"
        << "WtmpLog off\nControlsEngine off\nDelayEngine off\nRequireValidShell off\nUseReverseDNS "
           "off\nMaxInstances 64\n"
        << "AuthOrder mod_auth_file.c\nAuthUserFile " << at << "/passwd\nAuthGroupFile " << at << "/group\n"
        << "DefaultRoot ~\nModulePath /usr/lib/proftpd\nLoadModule mod_tls.c\nTLSEngine on\nTLSRequired on\n"
        << "TLSRSACertificateFile " << at << "/cert.pem\nTLSRSACertificateKeyFile " << at << "/key.pem\n"
        << "TLSProtocol " << protocols << "\nTLSLog " << at << "/tls.log\nSystemLog " << at
        << "/system.log\n<Directory />\n  AllowOverwrite on\n</Directory>\n";
    peer_.emplace(std::vector<std::string>{"/usr/sbin/proftpd", "-n", "-q", "-c", at + "/proftpd.conf"});
    if (!wait_for_port(port)) port = 0;
  }

  // How many control connections signed in so far.
  std::size_t sign_ins() const { return lines_with(folder_ / "system.log", "FTP login successful"); }
  // How many data connections were turned away for not resuming the control connection's session.
  std::size_t unresumed() const { return lines_with(folder_ / "tls.log", "did not reuse TLS session"); }

 private:
  static std::size_t lines_with(const std::filesystem::path& file, const std::string& text) {
    std::ifstream in(file);
    std::size_t found = 0;
    for (std::string line; std::getline(in, line);) found += line.find(text) != std::string::npos;
    return found;
  }

  std::filesystem::path folder_;
  std::optional<Peer> peer_;
};

}  // namespace quillex::publish::testing

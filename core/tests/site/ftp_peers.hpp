/*
 * Both servers follow one pattern: the constructor listens on a local port and starts a thread
 * that accepts connections, each connection runs on its own further thread, and the destructor
 * stops and joins them all. In ScriptedFtp a session records each command line, asks the script
 * first and otherwise answers a small set of FTP commands from a file map that all sessions share
 * under one mutex. CuttingRelay copies bytes both ways between a client and a target port and ends
 * the connection at an exact byte count, so that interrupted transfers can be tested.
 */
#pragma once

// FTP servers for the link's tests: a scripted one in this process, whose replies a test overrides one
// command at a time; and the server processes the application's tests start too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "QuillexCore/testing/server_peers.hpp"

namespace quillex::publish::testing {

using core_services::testing::current_user;
using core_services::testing::listen_locally;
using core_services::testing::make_certificate;
using core_services::testing::make_ssh_key;
using core_services::testing::Peer;
using core_services::testing::ProFtpd;
using core_services::testing::ProFtpdOptions;
using core_services::testing::ssh_fingerprint;
using core_services::testing::Sshd;
using core_services::testing::wait_for_file;
using core_services::testing::wait_for_port;

// A plain FTP server that keeps its files in memory. `script` may answer a command line (the greeting is
// asked as "GREETING") in place of the server's own reply.
class ScriptedFtp {
 public:
  using Script = std::function<std::optional<std::string>(const std::string& line)>;

  explicit ScriptedFtp(Script script = {}) : script_(std::move(script)) {
    listener_ = listen_locally(port_);
    // Started in the body, when the members declared after the thread, such as the mutex and the
    // session list, already exist. The threads hold `this`, so the object must stay where it is.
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
    // Joined before the sessions are taken out below, so that no new session can be added behind
    // the swap.
    accepting_.join();
    std::vector<std::thread> sessions;
    {
      std::lock_guard held(lock_);
      for (int connection : open_) ::shutdown(connection, SHUT_RDWR);
      sessions.swap(sessions_);
    }
    // Joined without the lock: a session takes it once more to remove its connection, so joining
    // while holding it would deadlock.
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
  // Adds or replaces a file, for a test's preparation and for STOR alike. It takes the lock
  // itself, and the mutex is not recursive, so a caller must not hold it.
  void put_file(const std::string& path, std::string bytes) {
    std::lock_guard held(lock_);
    files_[path] = std::move(bytes);
  }
  // What "NLST" sends.
  std::string listing;

 private:
  // Adds the line ending, so replies, scripted ones included, are given without a final one.
  // MSG_NOSIGNAL keeps a client that has gone from killing the test process with SIGPIPE; the
  // failed send is ignored because the next read ends the session.
  static void say(int connection, const std::string& reply) {
    const std::string line = reply + "\r\n";
    (void)::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
  }
  // Returns one line without its ending. TCP keeps no line boundaries, so the caller's buffer
  // carries over what came after it: "TYPE I\r\nEPSV\r\n" in one chunk gives "TYPE I" now and
  // "EPSV" on the next call without reading. At the end of the stream or on an error the result is
  // empty and an unfinished line is dropped.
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
      // Recorded so that the destructor can shut the connection down and wake a session that is
      // blocked reading from it.
      open_.push_back(connection);
    }
    std::string buffer, renaming;
    int data_listener = -1;
    // Called on the session's thread without the lock held, so a script may call commands() or
    // files(). Several connections may run it at once, so state of its own needs its own
    // protection.
    auto scripted = [&](const std::string& line) { return script_ ? script_(line) : std::nullopt; };
    // Takes the one data connection of a transfer from the listener that EPSV or PASV opened, and
    // closes that listener: each transfer needs a new EPSV or PASV before it.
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
        // Recorded before the script is asked, so commands() also shows the lines that the script
        // answers.
        commands_.push_back(*line);
      }
      if (auto reply = scripted(*line)) {
        say(connection, *reply);
        // A scripted reply replaces the command's effect as well as its answer: a scripted STOR
        // stores nothing, and a scripted QUIT leaves the session running.
        continue;
      }
      const std::string verb = line->substr(0, line->find(' '));
      // "STOR a b.txt" gives the verb "STOR" and the argument "a b.txt". The size check matters
      // for a bare "EPSV", where substr(5) on four characters would throw.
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
        // The port travels as two numbers, high byte first: 50000 is sent as 195,80, since 195 *
        // 256 + 80 = 50000.
        data_listener = listen_locally(port);
        // The address is a wrong one on purpose: the client takes only the port.
        say(connection,
            "227 Entering (10,9,8,7," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
      } else if (verb == "STOR") {
        // Sent before accepting, so a client that waits for this reply before it connects is not
        // left hanging; one that connected earlier is waiting in the listener's queue.
        say(connection, "150 go");
        const int socket = data();
        std::string bytes;
        char chunk[65536];
        // The end of the data connection marks the end of the file, as no length is sent. An error
        // ends the loop too, and what had arrived until then is stored.
        for (ssize_t got; (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, got);
        ::close(socket);
        // Stored before the 226, so a test whose client has seen the reply finds the file in
        // files().
        put_file(argument, std::move(bytes));
        say(connection, "226 stored");
      } else if (verb == "RETR" || verb == "NLST") {
        std::optional<std::string> bytes;
        // Set even when the listing is empty, so an empty folder is sent as an empty transfer and
        // not refused with 550.
        if (verb == "NLST") bytes = listing;
        if (verb == "RETR") {
          std::lock_guard held(lock_);
          // Copied out under the lock, so that the transfer itself runs without holding up other
          // sessions.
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
        // Kept per connection, so the RNTO that completes it must come on the same one.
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
    // Removing and closing happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that was already closed and given to another socket.
    std::lock_guard held(lock_);
    std::erase(open_, connection);
    ::close(connection);
  }

  Script script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread accepting_;
  // Guards sessions_, open_, commands_ and files_, which the accepting thread, the sessions and
  // the test's own thread share.
  std::mutex lock_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_;
  std::vector<std::string> commands_;
  std::map<std::string, std::string> files_;
};

// A relay on 127.0.0.1 to a server's port that cuts every connection once `cut_after` bytes have passed it
// (both ways counted), in the middle of whatever it carries: alternately with an end of stream and with a
// reset. The server's data connections, reached at the address of the control connection, go to the
// server itself.
class CuttingRelay {
 public:
  CuttingRelay(std::uint16_t target, std::size_t cut_after) : target_(target), cut_after_(cut_after) {
    listener_ = listen_locally(port_);
    accepting_ = std::thread([this] {
      while (true) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard held(lock_);
        relays_.emplace_back([this, client] { relay(client); });
      }
    });
  }
  ~CuttingRelay() {
    // Set before the joins: the relay threads' sockets are not shut down from here, so each thread
    // leaves when it next checks this flag, after a poll of at most 100 ms.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    accepting_.join();
    std::vector<std::thread> relays;
    {
      std::lock_guard held(lock_);
      relays.swap(relays_);
    }
    for (std::thread& relay : relays) relay.join();
  }

  std::uint16_t port() const { return port_; }
  // How many connections it cut.
  std::size_t cuts() const { return cuts_; }

 private:
  void relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(target_);
    // Counted per connection, so each new one gets the full `cut_after_` again.
    std::size_t passed = 0;
    bool cut = false;
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      pollfd sides[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // Polled with a bound so that the relay notices its end.
      while (!stopping_ && !cut) {
        if (::poll(sides, 2, 100) < 0) break;
        bool ended = false;
        for (int side = 0; side < 2 && !ended && !cut; ++side) {
          // A hang-up or error is read as well, so that recv reports it and ends the relay.
          if (!(sides[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          char bytes[4096];
          // Never reads past the limit: with `cut_after_` at 5000, a full read of 4096 leaves room
          // for 904, and the cut falls after exactly 5000 bytes, all passed on.
          const std::size_t room = std::min(sizeof bytes, cut_after_ - passed);
          const ssize_t got = ::recv(sides[side].fd, bytes, room, 0);
          if (got <= 0) {
            ended = true;
            break;
          }
          (void)::send(sides[1 - side].fd, bytes, static_cast<std::size_t>(got), MSG_NOSIGNAL);
          passed += static_cast<std::size_t>(got);
          cut = passed >= cut_after_;
        }
        if (ended) break;
      }
    }
    // Only a connection that reached the limit counts; one that a side ended, or whose server
    // could not be reached, does not. The first cut closes plainly, the second with a reset, and
    // so on in turn.
    if (cut && ++cuts_ % 2 == 0) {
      // Closed at once with a reset: the client meets an error rather than the end of the stream.
      const linger abort{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(client);
    ::close(server);
  }

  std::uint16_t target_;
  std::size_t cut_after_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> cuts_{0};
  std::thread accepting_;
  std::mutex lock_;
  std::vector<std::thread> relays_;
};

}  // namespace quillex::publish::testing

#include "https_server.hpp"

#include <sys/socket.h>

#include <optional>
#include <string_view>
#include <system_error>

namespace quillex::account_service {

void ConnectionThreads::enqueue(std::function<void()> connection) {
  std::unique_lock guard(lock_);
  if (running_.size() < most_) {
    start(std::move(connection));
  } else {
    waiting_.push_back(std::move(connection));
  }
  join_ended(guard);
}

void ConnectionThreads::shutdown() {
  std::unique_lock guard(lock_);
  ended_one_.wait(guard, [this] { return running_.empty(); });
  join_ended(guard);
}

void ConnectionThreads::start(Connection connection) {
  running_.push_back({{}, std::move(connection)});
  const Running self = std::prev(running_.end());
  try {
    self->thread = std::thread([this, self] { serve(self); });
  } catch (const std::system_error&) {
    // No thread can be made now: the connection waits for one to end.
    waiting_.push_front(std::move(self->connection));
    running_.erase(self);
  }
}

void ConnectionThreads::serve(Running self) {
  Connection connection;
  {
    // Taken once the thread that started this one has let the lock go, its entry whole.
    std::lock_guard guard(lock_);
    connection = std::move(self->connection);
  }
  deadlines_.serve(connection);
  std::lock_guard guard(lock_);
  ended_.push_back(std::move(self->thread));
  running_.erase(self);
  if (!waiting_.empty()) {
    Connection next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
  }
  ended_one_.notify_all();
}

void ConnectionThreads::join_ended(std::unique_lock<std::mutex>& guard) {
  std::vector<std::thread> ended = std::move(ended_);
  ended_.clear();
  // An ended thread takes the lock no more: it is joined without it, as it returns.
  guard.unlock();
  for (std::thread& thread : ended) thread.join();
  guard.lock();
}

HttpsServer::HttpsServer(const std::string& certificate_file, const std::string& key_file,
                         std::size_t most_connections)
    : httplib::SSLServer(certificate_file.c_str(), key_file.c_str()) {
  // The library's SO_REUSEPORT would let a second copy listen beside the first and take a share of its
  // connections, with sessions it does not know. SO_REUSEADDR alone still lets a new copy take the port its
  // predecessor left, whose closed connections linger.
  set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (is_valid()) deadlines_.watch(ssl_context());
  new_task_queue = [this, most_connections] { return new ConnectionThreads(most_connections, deadlines_); };
  // The library logs each exchange once its answer is written whole.
  set_logger([](const httplib::Request&, const httplib::Response&) { ConnectionDeadlines::answer_sent(); });
}

int HttpsServer::bind_locally(int port) {
  const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return -1;
  // The library listens with a queue of 5 connections: those past it are dropped, and their clients try again
  // only after a second or more. Listening again deepens the queue.
  if (::listen(svr_sock_, SOMAXCONN) != 0) return -1;
  return bound;
}

namespace {

// A length of decimal digits, as the field's grammar has it; none for anything else.
std::optional<std::string_view> length_value(std::string_view item) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!item.empty() && blank(item.front())) item.remove_prefix(1);
  while (!item.empty() && blank(item.back())) item.remove_suffix(1);
  // The same number, however many zeros lead it.
  while (item.size() > 1 && item.front() == '0') item.remove_prefix(1);
  if (item.empty() || item.size() > 19) return std::nullopt;
  for (const char c : item) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return item;
}

}  // namespace

bool length_is_sound(const httplib::Request& request) {
  const auto [first, end] = request.headers.equal_range("Content-Length");
  if (first == end) return true;
  if (request.has_header("Transfer-Encoding")) return false;
  std::optional<std::string_view> length;
  for (auto field = first; field != end; ++field) {
    std::string_view values = field->second;
    while (true) {
      const std::size_t comma = values.find(',');
      const std::optional<std::string_view> value = length_value(values.substr(0, comma));
      if (!value || (length && *length != *value)) return false;
      length = value;
      if (comma == std::string_view::npos) break;
      values.remove_prefix(comma + 1);
    }
  }
  return true;
}

}  // namespace quillex::account_service

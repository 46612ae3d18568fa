#include "https_server.hpp"

#include <sys/socket.h>

namespace quillex::account_service {

void ConnectionWorkers::enqueue(std::function<void()> connection) {
  {
    std::lock_guard guard(lock_);
    waiting_.push_back(std::move(connection));
    // Each waiting thread takes one of the connections; one more thread for a connection left over.
    if (waiting_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { work(); });
  }
  arrived_.notify_one();
}

void ConnectionWorkers::shutdown() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  arrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ConnectionWorkers::work() {
  std::unique_lock guard(lock_);
  while (true) {
    ++idle_;
    arrived_.wait(guard, [this] { return !waiting_.empty() || stopping_; });
    --idle_;
    if (waiting_.empty()) return;
    std::function<void()> connection = std::move(waiting_.front());
    waiting_.pop_front();
    guard.unlock();
    connection();
    guard.lock();
  }
}

HttpsServer::HttpsServer(const std::string& certificate_file, const std::string& key_file)
    : httplib::SSLServer(certificate_file.c_str(), key_file.c_str()) {
  // The library's SO_REUSEPORT would let a second copy listen beside the first and take a share of its
  // connections, with sessions it does not know. SO_REUSEADDR alone still lets a new copy take the port its
  // predecessor left, whose closed connections linger.
  set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  new_task_queue = [] { return new ConnectionWorkers(kMostConnections); };
}

int HttpsServer::bind_locally(int port) {
  const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return -1;
  // The library listens with a queue of 5 connections: those past it are dropped, and their clients try again
  // only after a second or more. Listening again deepens the queue.
  if (::listen(svr_sock_, SOMAXCONN) != 0) return -1;
  return bound;
}

}  // namespace quillex::account_service

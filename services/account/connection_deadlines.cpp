/*
 * One watchdog thread shuts down sockets whose time is up, while the thread of each connection
 * moves its own deadline. The thread-local `serving_` leads OpenSSL's state callback and the
 * static calls to the record that `serve` keeps on its stack; the slot in the TLS object leads
 * back to it when that object is freed. `lock_` guards the deadlines and the set ordered by them,
 * and is held through the shutdown, so a closing socket cannot be given up between being chosen
 * and being shut down.
 */
#include "connection_deadlines.hpp"

#include <sys/socket.h>

namespace quillex::account_service {

struct ConnectionDeadlines::Connection {
  ConnectionDeadlines* owner;
  Clock::time_point started;
  int socket = -1;
  // Set while the connection is watched.
  std::optional<Clock::time_point> deadline;
};

thread_local ConnectionDeadlines::Connection* ConnectionDeadlines::serving_ = nullptr;

namespace {

// The slot of each TLS object that names its connection; its free callback is how a closing socket is known.
int connection_slot(CRYPTO_EX_free* freed = nullptr) {
  static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freed);
  return slot;
}

}  // namespace

ConnectionDeadlines::ConnectionDeadlines(Clock::duration limit) : limit_(limit) {
  // The first call registers the callback and fixes the slot for the whole process, so it has to
  // come before a call without the argument.
  connection_slot(&on_tls_freed);
  watchdog_ = std::thread([this] { expire(); });
}

ConnectionDeadlines::~ConnectionDeadlines() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  watchdog_.join();
}

void ConnectionDeadlines::watch(SSL_CTX* context) { SSL_CTX_set_info_callback(context, &on_tls_state); }

void ConnectionDeadlines::serve(const std::function<void()>& connection) {
  Connection served{this, Clock::now()};
  serving_ = &served;
  // A guard object, so that the record leaves the set even when `connection` throws; the set would
  // otherwise point into a stack frame that is gone.
  struct Done {
    Connection& served;
    ~Done() {
      std::lock_guard guard(served.owner->lock_);
      served.owner->set_deadline(served, std::nullopt);
      serving_ = nullptr;
    }
  } done{served};
  connection();
}

void ConnectionDeadlines::request_read() {
  if (!serving_) return;
  std::lock_guard guard(serving_->owner->lock_);
  serving_->owner->set_deadline(*serving_, std::nullopt);
}

void ConnectionDeadlines::answer_sent() {
  if (!serving_) return;
  ConnectionDeadlines& owner = *serving_->owner;
  std::lock_guard guard(owner.lock_);
  owner.set_deadline(*serving_, Clock::now() + owner.limit_);
}

void ConnectionDeadlines::on_tls_state(const SSL* tls, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_START) && serving_)
    serving_->owner->handshake_started(*serving_, const_cast<SSL*>(tls));
}

void ConnectionDeadlines::on_tls_freed(void*, void* connection, CRYPTO_EX_DATA*, int, long, void*) {
  // OpenSSL also calls this for TLS objects whose slot was not filled.
  if (!connection) return;
  Connection& closing = *static_cast<Connection*>(connection);
  std::lock_guard guard(closing.owner->lock_);
  closing.owner->set_deadline(closing, std::nullopt);
  closing.socket = -1;
}

void ConnectionDeadlines::handshake_started(Connection& connection, SSL* tls) {
  // A handshake again on the same connection changes nothing.
  if (connection.socket >= 0) return;
  SSL_set_ex_data(tls, connection_slot(), &connection);
  std::lock_guard guard(lock_);
  connection.socket = SSL_get_fd(tls);
  // With a limit of 10 s, a connection taken up at second 100 whose handshake starts at 103 is due
  // at 110, not 113.
  set_deadline(connection, connection.started + limit_);
}

// The caller holds `lock_`. The old entry is erased before the deadline is reset, because that
// deadline is part of its key.
void ConnectionDeadlines::set_deadline(Connection& connection, std::optional<Clock::time_point> deadline) {
  if (connection.deadline) watched_.erase({*connection.deadline, &connection});
  connection.deadline.reset();
  if (!deadline || connection.socket < 0) return;
  const bool soonest = watched_.empty() || *deadline < watched_.begin()->first;
  connection.deadline = deadline;
  watched_.insert({*deadline, &connection});
  // The watchdog sleeps until the former soonest deadline, so an earlier one must wake it. A
  // removal need not: it wakes, finds the next entry and sleeps again.
  if (soonest) changed_.notify_one();
}

void ConnectionDeadlines::expire() {
  std::unique_lock guard(lock_);
  while (!stopping_) {
    if (watched_.empty()) {
      changed_.wait(guard);
      continue;
    }
    const auto [deadline, connection] = *watched_.begin();
    if (Clock::now() < deadline) {
      changed_.wait_until(guard, deadline);
      continue;
    }
    watched_.erase(watched_.begin());
    connection->deadline.reset();
    // Its blocked read sees the end of the stream; the library then frees its TLS object and closes it.
    ::shutdown(connection->socket, SHUT_RDWR);
  }
}

}  // namespace quillex::account_service

#pragma once

// The loopback listener of one account link: a TCP server on 127.0.0.1 only, on a port the system picks,
// that accepts one request for "/callback" (answered with the page made from its target) and answers every
// other request, and any request once one was accepted, "404 Not Found". One request per connection, read
// up to its blank line or 16 KiB, then the connection is closed. Nothing of it is stored; it stops at
// `stop()` or when destroyed. Runs on the main thread's event loop.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "Quillex5/model/web/web_account_link.hpp"

class QTcpServer;
class QTcpSocket;

namespace quillex::app {

class AccountCallback final : public QObject, public AccountListener {
 public:
  explicit AccountCallback(std::function<std::string(const std::string& target)> page);
  ~AccountCallback() override;

  void start(std::function<void(std::optional<std::uint16_t>)> ready) override;
  void answer(std::function<void(std::optional<std::string>)> answered) override;
  void stop() override;

  // The maker the link flow is given.
  static AccountListen maker();

 private:
  void serve(QTcpSocket* socket);
  void settle(std::optional<std::string> target);

  std::function<std::string(const std::string&)> page_;
  QTcpServer* server_ = nullptr;
  bool settled_ = false;
  std::optional<std::string> result_;
  std::function<void(std::optional<std::string>)> waiting_;
};

}  // namespace quillex::app

/*
 * Runs a local listener whose outcome is settled once, either as the target of an accepted request
 * or as nothing when stopped. Requests and the waiter may come in either order: a result that
 * arrives first is stored for the later call, and a waiter that arrives first is kept until
 * settling. Settling leaves the server listening, so later requests still get a reply.
 */
#include "Quillex5/platform/account_callback.hpp"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "Quillex5/model/web/account_callback_request.hpp"

namespace quillex::app {

AccountCallback::AccountCallback(std::function<std::string(const std::string& target)> page)
    : page_(std::move(page)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
  });
}

AccountCallback::~AccountCallback() { stop(); }

void AccountCallback::start(std::function<void(std::optional<std::uint16_t>)> ready) {
  if (settled_ || !server_->listen(QHostAddress::LocalHost, 0)) {
    ready(std::nullopt);
    return;
  }
  ready(server_->serverPort());
}

void AccountCallback::answer(std::function<void(std::optional<std::string>)> answered) {
  if (settled_) {
    answered(result_);
    return;
  }
  waiting_ = std::move(answered);
}

void AccountCallback::stop() {
  server_->close();
  settle(std::nullopt);
}

void AccountCallback::settle(std::optional<std::string> target) {
  if (settled_) return;
  settled_ = true;
  result_ = std::move(target);
  // The waiter is taken out before it runs, so it is called at most once even if it calls back
  // into this object.
  if (auto waiting = std::exchange(waiting_, nullptr)) waiting(result_);
}

void AccountCallback::serve(QTcpSocket* socket) {
  socket->setParent(this);
  auto head = std::make_shared<std::string>();
  auto answered = std::make_shared<bool>(false);
  const QPointer<QTcpSocket> held(socket);
  const auto respond = [this, held, head, answered] {
    // Several signals lead here for one socket; the shared flag lets only the first reply.
    if (!held || *answered) return;
    *answered = true;
    const std::string target = account_request_target(*head);
    std::string reply;
    if (!settled_ && account_callback_target(target)) {
      reply = account_callback_answer(200, page_(target));
      held->write(reply.data(), static_cast<qint64>(reply.size()));
      // The page is written before settling, since settling runs the waiter at once.
      settle(target);
    } else {
      reply = account_callback_answer(404, "");
      held->write(reply.data(), static_cast<qint64>(reply.size()));
    }
    held->disconnectFromHost();
  };
  connect(socket, &QTcpSocket::readyRead, this, [held, head, respond] {
    if (!held) return;
    // The min keeps the unsigned subtraction from wrapping: with a limit of 16,384 and 16,000
    // bytes held, at most 384 more are read.
    const std::size_t room = account_request_limit - std::min(head->size(), account_request_limit);
    head->append(held->read(static_cast<qint64>(std::max<std::size_t>(room, 1))).toStdString());
    if (account_request_complete(*head)) respond();
  });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::readChannelFinished, this, respond);
  connect(socket, &QTcpSocket::errorOccurred, this, [respond](QAbstractSocket::SocketError) { respond(); });
}

AccountListen AccountCallback::maker() {
  return [](std::function<std::string(const std::string&)> page) -> std::unique_ptr<AccountListener> {
    return std::make_unique<AccountCallback>(std::move(page));
  };
}

}  // namespace quillex::app

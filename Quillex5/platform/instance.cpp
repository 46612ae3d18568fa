/*
 * Decides whether a launch runs by itself or passes its request to the process already on the
 * folder. start_instance() tries the lock, and only a lock held elsewhere leads to hand_over(),
 * which sends one line and waits for one line back. HandoverServer is the other end: it reads the
 * line, answers, and then passes a valid request on. Both ends find each other through
 * handover_name(). The server must be made only while the lock is held, because it removes any
 * socket of that name before listening.
 */
#include "Quillex5/platform/instance.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace quillex::app {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds client_patience(2000);

QString socket_name(const std::string& data_folder) {
  return QString::fromStdString(handover_name(data_folder));
}

}  // namespace

std::expected<InstanceLock, LockRefusal> InstanceLock::take(const std::string& data_folder) {
  std::error_code ignored;
  fs::create_directories(data_folder, ignored);
  const std::string path = (fs::path(data_folder) / ".lock").string();
  // Close-on-exec matters for the lock: flock belongs to the open file, so a program started from
  // here would otherwise inherit the descriptor and keep the folder locked after this process
  // ends.
  int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0 && (errno == EACCES || errno == EROFS))
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(LockRefusal::Unavailable);
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Read before close(), which may overwrite errno.
    const bool held = errno == EWOULDBLOCK;
    ::close(descriptor);
    return std::unexpected(held ? LockRefusal::HeldElsewhere : LockRefusal::Unavailable);
  }
  return InstanceLock(descriptor);
}

std::expected<InstanceLock, LockRefusal> InstanceLock::take_waiting(const std::string& data_folder,
                                                                    std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::expected<InstanceLock, LockRefusal> lock = take(data_folder);
    if (lock || lock.error() != LockRefusal::HeldElsewhere) return lock;
    // Checked after the attempt, so even a patience of zero tries once.
    if (std::chrono::steady_clock::now() >= until) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

InstanceLock::~InstanceLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::string handover_name(const std::string& data_folder) {
  std::error_code unknown;
  fs::path folder = fs::weakly_canonical(fs::absolute(data_folder, unknown), unknown);
  // When the path cannot be resolved on disk, it is only tidied as text, so links in it stay
  // unresolved.
  if (unknown) folder = fs::path(data_folder).lexically_normal();
  const std::string path = folder.lexically_normal().string();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256);
  // 24 hex digits keep the name at 33 characters however long the folder's path is, since the path
  // of a local socket has a small fixed limit.
  return "quillex5-" + digest.toHex().left(24).toStdString();
}

bool hand_over(const std::string& data_folder, const InstanceRequest& request,
               std::chrono::milliseconds patience) {
  QLocalSocket socket;
  const auto until = std::chrono::steady_clock::now() + patience;
  // One patience for the whole exchange: what is left of it, at least a moment to look.
  const auto left = [&until] {
    const auto rest =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Never below 1: Qt's waits take -1 as no time limit at all.
    return static_cast<int>(std::max<std::int64_t>(rest.count(), 1));
  };
  // The running process may still be starting its server: try again until the patience runs out.
  for (;;) {
    socket.connectToServer(socket_name(data_folder));
    // One attempt gets at most 200 ms, so that a stuck one leaves time for others.
    if (socket.waitForConnected(std::min(200, left()))) break;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  socket.write(QByteArray::fromStdString(request.line() + "\n"));
  if (!socket.waitForBytesWritten(left())) return false;
  QByteArray answer;
  // Reads on until a line end, as the answer may come in pieces; 64 bytes without one also end the
  // wait and count as a refusal.
  while (!answer.contains('\n') && answer.size() < 64) {
    if (std::chrono::steady_clock::now() >= until || !socket.waitForReadyRead(left())) return false;
    answer += socket.readAll();
  }
  return answer.startsWith("ok\n");
}

InstanceStart start_instance(const std::string& data_folder, const InstanceRequest& request) {
  std::expected<InstanceLock, LockRefusal> lock = InstanceLock::take(data_folder);
  if (lock) return {std::move(*lock), std::nullopt};
  if (lock.error() == LockRefusal::HeldElsewhere) return {std::nullopt, hand_over(data_folder, request)};
  return {};
}

HandoverServer::HandoverServer(const std::string& data_folder,
                               std::function<void(const InstanceRequest&)> received)
    : server_(std::make_unique<QLocalServer>()), received_(std::move(received)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = socket_name(data_folder);
  // Only the lock holder gets here, so a socket of that name is one a killed process left behind.
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) return;
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A peer that never finishes its line is cut off.
      QTimer::singleShot(client_patience, socket, [socket] { socket->abort(); });
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
          // The longest valid line is 16384 bytes and its line end, 16385 in all; more than that
          // without a line end cannot become valid.
          if (socket->bytesAvailable() > static_cast<qint64>(InstanceRequest::longest) + 1) socket->abort();
          return;
        }
        // One byte more than the longest valid line: an overlong line cut at 16386 bytes still has
        // 16385 after the chop, which read() refuses.
        QByteArray line = socket->readLine(static_cast<qint64>(InstanceRequest::longest) + 2);
        line.chop(1);
        const std::optional<InstanceRequest> request = InstanceRequest::read(line.toStdString());
        socket->write(request ? "ok\n" : "refused\n");
        socket->flush();
        socket->disconnectFromServer();
        // Called after the answer is sent, so slow work here does not keep the other launch
        // waiting.
        if (request) received_(*request);
      });
    }
  });
}

// Defined here because the header only declares QLocalServer, and deleting it needs the full type.
HandoverServer::~HandoverServer() = default;

bool HandoverServer::listening() const { return server_->isListening(); }

}  // namespace quillex::app

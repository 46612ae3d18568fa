// A launch of the application reduced to its single-instance rule, for the tests that start two processes:
//   quillex_instance_probe <data folder> <request line>
// The first process on a folder prints "serving", then each request it receives on a line of its own, and
// ends at the request "open /quit". A later one hands its request over and ends with 10, or 11 when the
// hand-over failed, or 12 for a request it cannot read. A process for which nobody can hold the lock prints
// "alone" and ends with 0.
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "Quillex5/platform/instance.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string folder = argv[1];
  const std::optional<quillex::app::InstanceRequest> request = quillex::app::InstanceRequest::read(argv[2]);
  if (!request) return 12;
  const quillex::app::InstanceStart launch = quillex::app::start_instance(folder, *request);
  if (launch.handed_over) return *launch.handed_over ? 10 : 11;
  if (!launch.lock) {
    std::printf("alone\n");
    return 0;
  }

  QCoreApplication app(argc, argv);
  quillex::app::HandoverServer server(folder, [&](const quillex::app::InstanceRequest& received) {
    std::printf("%s\n", received.line().c_str());
    std::fflush(stdout);
    if (received == quillex::app::InstanceRequest::open_file("/quit")) QCoreApplication::quit();
  });
  if (!server.listening()) return 3;
  std::printf("serving\n");
  std::fflush(stdout);
  return app.exec();
}

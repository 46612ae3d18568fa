// One process per data folder: two real processes on one folder, the lock and the hand-over between them.
#include "Quillex5/platform/instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

TEST(InstanceRequestTest, OnlyANewWindowOrAnAbsoluteCleanPathIsRead) {
  EXPECT_EQ(InstanceRequest::read("window"), InstanceRequest::new_window());
  EXPECT_EQ(InstanceRequest::read("open /home/me/Books (CSV)/é.quillex"),
            InstanceRequest::open_file("/home/me/Books (CSV)/é.quillex"));
  // The path alone is longest + 1 characters, the slash included, so the request is over the limit
  // whether the path or the whole line is measured.
  const std::string too_long = "open /" + std::string(InstanceRequest::longest, 'a');
  // In turn: nothing, a trailing space, no path, a relative path, a control character, a byte that
  // is not UTF-8, an unknown word and an overlong path.
  for (const std::string& refused :
       {std::string(""), std::string("window "), std::string("open "), std::string("open relative/path"),
        std::string("open /a\tb"), std::string("open /a\xff"), std::string("quit"), too_long})
    EXPECT_FALSE(InstanceRequest::read(refused)) << refused;
  // What line() writes, read() must accept unchanged, as the two ends of the hand-over are
  // different processes.
  const InstanceRequest request = InstanceRequest::open_file("/x/y");
  EXPECT_EQ(InstanceRequest::read(request.line()), request);
}

TEST(InstanceRequestTest, TheSocketNameIsTheSameForEverySpellingOfAFolder) {
  const fs::path folder = fs::temp_directory_path() / ("quillex-name-" + std::to_string(::getpid()));
  fs::create_directories(folder / "sub");
  // Each process works out the name from the folder as it was given, so two spellings with
  // different names would never meet.
  EXPECT_EQ(handover_name(folder.string()), handover_name((folder / "sub/..").string()));
  EXPECT_EQ(handover_name(folder.string()), handover_name(folder.string() + "/"));
  EXPECT_NE(handover_name(folder.string()), handover_name((folder / "sub").string()));
  fs::remove_all(folder);
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("quillex-instance-" + std::to_string(::getpid()));
    // The folder is removed but not made, so a test starts without one unless it creates it.
    fs::remove_all(folder);
  }
  void TearDown() override {
    // The process is ended and waited for before its folder goes, so that it cannot write there
    // during the removal.
    if (first.state() != QProcess::NotRunning) {
      first.kill();
      first.waitForFinished();
    }
    fs::remove_all(folder);
  }

  // The "serving" line shows that the first process is ready, so a later launch does not race its
  // start. A failed ASSERT leaves this helper only, not the test that called it.
  void start_first() {
    first.start(QUILLEX_INSTANCE_PROBE, {QString::fromStdString(folder.string()), "window"});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(first.waitForReadyRead(10000));
    ASSERT_EQ(first.readLine().toStdString(), "serving\n");
  }

  // A second launch with the request; its exit code.
  int launch(const std::string& request) {
    QProcess second;
    second.start(QUILLEX_INSTANCE_PROBE,
                 {QString::fromStdString(folder.string()), QString::fromStdString(request)});
    second.waitForFinished(30000);
    return second.exitCode();
  }

  std::string next_line() {
    // A line already buffered is taken at once; waiting for new data then could last the full ten
    // seconds. After a timeout the text is empty or partial and the caller's comparison fails.
    if (!first.canReadLine()) first.waitForReadyRead(10000);
    return first.readLine().toStdString();
  }

  fs::path folder;
  QProcess first;
};

TEST_F(InstanceTest, ASecondLaunchHandsItsRequestToTheFirstAndExits) {
  start_first();
  EXPECT_FALSE(InstanceLock::take(folder.string()));
  // The probe ends with 10 when its request was handed over, and with 11 when nobody took it.
  EXPECT_EQ(launch("open /home/me/Books.quillex"), 10);
  EXPECT_EQ(next_line(), "open /home/me/Books.quillex\n");
  EXPECT_EQ(launch("window"), 10);
  EXPECT_EQ(next_line(), "window\n");

  // A peer speaking anything else is refused and the first process goes on.
  QLocalSocket peer;
  // The test speaks to the socket directly, since a launch would not send a malformed line. The
  // relative path is refused, and the launch that follows shows the first process still serving.
  peer.connectToServer(QString::fromStdString(handover_name(folder.string())));
  ASSERT_TRUE(peer.waitForConnected(5000));
  peer.write("open ../../etc/passwd\n");
  ASSERT_TRUE(peer.waitForReadyRead(5000));
  EXPECT_EQ(peer.readAll().toStdString(), "refused\n");

  // An absolute path, so it passes as a request; the probe ends on receiving it.
  EXPECT_EQ(launch("open /quit"), 10);
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitCode(), 0);
  // The lock went with the process: the next launch is the first again.
  EXPECT_TRUE(InstanceLock::take_waiting(folder.string(), std::chrono::milliseconds(2000)));
}

TEST_F(InstanceTest, AKilledProcessLeavesTheFolderToTheNextLaunch) {
  start_first();
  // A kill leaves the process no chance to tidy up, so the second start_first() must get past
  // whatever remains in the folder.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));
  start_first();
  EXPECT_EQ(launch("window"), 10);
  EXPECT_EQ(next_line(), "window\n");
}

TEST_F(InstanceTest, WithNobodyToTakeTheRequestTheHandOverFails) {
  // The test holds the lock itself but listens on no socket. The result has to stay alive during
  // the launch, or the probe would become the first process.
  const auto held = InstanceLock::take(folder.string());
  ASSERT_TRUE(held);
  EXPECT_EQ(launch("window"), 11);
}

// A lock nobody can take is no other process: the launch goes on alone at once, handing nothing over. A
// regular file's child refuses even the superuser; a folder without write rights refuses the others.
TEST_F(InstanceTest, AFolderNobodyCanLockIsNoOtherProcess) {
  fs::create_directories(folder);
  std::ofstream(folder / "file") << "not a folder";
  std::vector<fs::path> refusing = {folder / "file" / "data"};
  if (::geteuid() != 0) {
    fs::create_directories(folder / "read-only");
    fs::permissions(folder / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    refusing.push_back(folder / "read-only");
  }
  for (const fs::path& place : refusing) {
    SCOPED_TRACE(place.string());
    const auto lock = InstanceLock::take(place.string());
    ASSERT_FALSE(lock);
    // Unavailable and HeldElsewhere must stay distinct: the first lets a launch go on alone, the
    // second makes it look for a process to hand over to.
    EXPECT_EQ(lock.error(), LockRefusal::Unavailable);
    QProcess alone;
    alone.start(QUILLEX_INSTANCE_PROBE, {QString::fromStdString(place.string()), "window"});
    ASSERT_TRUE(alone.waitForFinished(10000));
    EXPECT_EQ(alone.exitCode(), 0);
    EXPECT_EQ(alone.readAllStandardOutput().toStdString(), "alone\n");
  }
  if (::geteuid() != 0) fs::permissions(folder / "read-only", fs::perms::owner_all);
}

// A lock file left in a folder that has become read-only still tells a running process from none.
TEST_F(InstanceTest, ALockFileInAReadOnlyFolderStillLocks) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes in any folder";
  fs::create_directories(folder);
  // The lock file is made before the folder loses its write rights, as none could be created
  // afterwards.
  std::ofstream(folder / ".lock").flush();
  fs::permissions(folder / ".lock", fs::perms::owner_read);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  {
    // This lock hides the fixture's process of the same name. The second attempt is refused
    // although the same process holds the first.
    const auto first = InstanceLock::take(folder.string());
    ASSERT_TRUE(first);
    const auto second = InstanceLock::take(folder.string());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), LockRefusal::HeldElsewhere);
  }
  // Deleting the lock file needs write rights on its folder, so they return before TearDown.
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace quillex::app

/*
 * Checks how a site's files reach their destination, from the names derived for a path to the
 * bytes left in a folder or on a server. Folder tests work on real temporary directories, and
 * several compare the whole tree, so a leftover temporary name fails them as a wrong byte does.
 * The server test drives Link over an in-memory RemoteLink and compares the exact order of
 * operations. The last tests cover what is kept between runs: the note of files sent, and the
 * accepted certificates and host keys.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "publish/folder_link.hpp"
#include "publish/links.hpp"
#include "publish/note.hpp"
#include "publish/trust.hpp"
#include "site/publish_fixture.hpp"

namespace quillex::publish::link {
namespace {

using namespace std::chrono_literals;
using quillex::publish::testing::tree;
using quillex::testing::TempDir;
namespace fs = std::filesystem;

// parents cuts a path before each slash without tidying it: "a//b" gives "a" and "a/", "/a/b"
// gives "" and "/a", and a path with no slash gives nothing. The outermost folder comes first, the
// order in which folders can be created.
TEST(LinkNames, ParentsBesideAndKeys) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {{"a/b/c.html", {"a", "a/b"}},
                                                                               {"index.html", {}},
                                                                               {"", {}},
                                                                               {"a//b", {"a", "a/"}},
                                                                               {"/a/b", {"", "/a"}}};
  for (const auto& [path, folders] : cases) EXPECT_EQ(parents(path), folders) << path;
  EXPECT_EQ(beside("a/b.html", ready_suffix), "a/b.html.quillex-ready");
  // A note stores this key to recognise its destination, so a change in its form makes earlier
  // notes read as empty.
  EXPECT_EQ(Place{Place::Folder{""}}.key(), "folder:");
  Place::Server server;
  server.transfer = SiteTransfer::Ftp;
  server.user = "u";
  server.host = "h";
  server.port = 2121;
  EXPECT_EQ(Place{server}.key(), "Ftp://u@h:2121/");
}

TEST(LinkFailures, BecomeTheirProblems) {
  EXPECT_EQ(Failure::timed_out().problem(), PublishProblem{PublishProblem::TimedOut{}});
  EXPECT_EQ(Failure::lost("reset").problem(), PublishProblem{PublishProblem::Lost{"reset"}});
  // Busy has no problem of its own: it is told as Lost and keeps the server's reply.
  EXPECT_EQ(Failure{Failure::Busy{"421 too many"}}.problem(),
            PublishProblem{PublishProblem::Lost{"421 too many"}});
  EXPECT_EQ(Failure{Failure::HostKey{}}.problem(), PublishProblem{PublishProblem::HostKeyRefused{}});
  const CertificateQuestion question{"h", 21, {"h"}, "AB", CertificateReason::expired};
  EXPECT_EQ(Failure{Failure::Certificate{question}}.problem(),
            PublishProblem{PublishProblem::CertificateRefused{question}});
  // The error code decides the kind of problem: EACCES and EROFS keep path and text apart in
  // Refused, ENOSPC and EDQUOT both become Full without either, and EIO joins them as "a/b: text".
  const std::vector<std::pair<int, PublishProblem>> disk = {
      {EACCES, {PublishProblem::Refused{"a/b", "text"}}},
      {EROFS, {PublishProblem::Refused{"a/b", "text"}}},
      {ENOSPC, {PublishProblem::Full{}}},
      {EDQUOT, {PublishProblem::Full{}}},
      {EIO, {PublishProblem::Io{"a/b: text"}}}};
  for (const auto& [code, problem] : disk)
    EXPECT_EQ(disk_failure({code, "text"}, "a/b").problem(), problem) << code;
}

TEST(LinkStep, CancellationAndTimeLimitCutAnExchangeShort) {
  auto signals = std::make_shared<Signals>();
  auto quick = step<int>(signals, 1s, [] { return Result<int>(7); });
  EXPECT_EQ(quick, 7);
  const auto started = Clock::now();
  // The job takes 300 ms against a limit of 50 ms, so its result comes too late and is dropped. It
  // captures nothing, so it touches no local of this test however long it runs.
  auto late = step<int>(signals, 50ms, [] {
    std::this_thread::sleep_for(300ms);
    return Result<int>(1);
  });
  ASSERT_FALSE(late);
  EXPECT_EQ(std::move(late.error()).problem(), PublishProblem{PublishProblem::TimedOut{}});
  // The cancellation comes from a second thread because step holds this one until it has an
  // outcome. It falls about 250 ms before the job would end by itself.
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    signals->cancel();
  });
  auto cancelled = step<int>(signals, 60s, [] {
    std::this_thread::sleep_for(300ms);
    return Result<int>(1);
  });
  // Joined before the assertion: a failed ASSERT returns at once, and destroying a joinable
  // std::thread ends the whole process.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is_problem<PublishProblem::Cancelled>());
  EXPECT_LT(Clock::now() - started, 5s);
}

TEST(FolderLink, OpensOnlyAnExistingFolder) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  // An empty name, a regular file and an absent path give the same problem, carrying the name as
  // it was given.
  for (const std::string& folder : {std::string(), (dir / "file").string(), (dir / "none").string()}) {
    auto opened = FolderLink::open(folder);
    ASSERT_FALSE(opened);
    EXPECT_EQ(std::move(opened.error()).problem(), PublishProblem{PublishProblem::FolderMissing{folder}});
  }
  EXPECT_TRUE(FolderLink::open(dir.path().string()));
}

TEST(FolderLink, PutsReadsAndRemoves) {
  TempDir dir;
  Signals signals;
  const FolderLink link{dir.path()};
  ASSERT_TRUE(link.put("a/b/c.html", "new", true, signals));
  ASSERT_TRUE(link.put("a/b/c.html", "newer", true, signals));
  ASSERT_TRUE(link.put("d.js", "plain", false, signals));
  EXPECT_EQ(tree(dir.path()),
            (std::map<std::string, std::string>{{"a/b/c.html", "newer"}, {"d.js", "plain"}}));
  // Bytes add up over the calls, replaced content included: 3 for "new", 5 for "newer" and 5 for
  // "plain" make 13.
  EXPECT_EQ(signals.bytes, 13u);
  EXPECT_EQ(link.read("d.js").value(), std::optional<std::string>("plain"));
  // An absent file is a successful read without a value, which callers must keep apart from a
  // failed read.
  EXPECT_EQ(link.read("missing").value(), std::optional<std::string>());
  EXPECT_TRUE(link.remove("d.js"));
  EXPECT_TRUE(link.remove("d.js"));

  // Cancelling comes last because the same signals serve the calls above. The put that follows
  // creates no file and leaves the count at 13.
  signals.cancel();
  auto cancelled = link.put("e.html", "x", false, signals);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is_problem<PublishProblem::Cancelled>());
  EXPECT_FALSE(fs::exists(dir / "e.html"));
  EXPECT_EQ(signals.bytes, 13u);
}

// A file of this device sent by `copy` arrives as `put` of its bytes would leave it: every size around the
// buffer's, over a longer file already there, from another file system (where the system may refuse to
// copy), and a source that cannot be read leaves nothing behind.
TEST(FolderLink, CopiesAFileAsPuttingItsBytesWould) {
  TempDir dir;
  const FolderLink link{dir / "site"};
  fs::create_directory(link.root);
  std::vector<fs::path> homes = {dir.path()};
  if (fs::is_directory("/dev/shm")) homes.emplace_back("/dev/shm");
  Signals signals;
  std::uint64_t total = 0;
  for (const fs::path& home : homes) {
    // The sizes lie one below, at and one above 65536, beside an empty and a one-byte file;
    // 3,000,001 bytes make 45 rounds of 65536 and a rest of 50,881.
    for (std::size_t size : {0, 1, 65535, 65536, 65537, 3'000'001}) {
      std::string bytes(size, '\0');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
      const fs::path source = home / ("quillex-copy-source-" + std::to_string(::getpid()));
      std::ofstream(source, std::ios::binary) << bytes;
      const std::string name = std::to_string(size) + (home == dir.path() ? "" : "-other");
      ASSERT_TRUE(link.put("put/" + name, bytes, false, signals));
      // The older file is ten bytes longer, so a copy that did not cut it to the new size would
      // leave a tail of x.
      ASSERT_TRUE(link.put("copied/" + name, std::string(size + 10, 'x'), false, signals));
      const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      auto copied = link.copy("copied/" + name, fd, signals);
      ::close(fd);
      // The source goes before the assertion, so a failed copy does not leave it behind in
      // /dev/shm.
      fs::remove(source);
      ASSERT_TRUE(copied) << name;
      EXPECT_EQ(*copied, std::optional<std::uint64_t>(size)) << name;
      // Three writes are counted for a size n: the put, the older file and the copy, so n + (n +
      // 10) + n. Size 1 adds 13, and size 0 still adds 10.
      total += 3 * size + 10;
    }
  }
  const auto files = tree(link.root);
  for (const auto& [path, bytes] : files) {
    if (path.starts_with("put/")) {
      EXPECT_EQ(files.at("copied/" + path.substr(4)), bytes) << path;
    }
  }
  EXPECT_EQ(signals.bytes, total);

  // A directory opens for reading without error, but reading it as a file fails, which gives a
  // source found unreadable after it was opened. copy answers with success and no size.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto unreadable = link.copy("unreadable.jpg", folder, signals);
  ::close(folder);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(*unreadable, std::nullopt);
  EXPECT_FALSE(fs::exists(link.root / "unreadable.jpg"));
  EXPECT_EQ(signals.bytes, total);
}

TEST(FolderLink, VanishedFolderIsMissingNotAnError) {
  TempDir dir;
  Signals signals;
  // The link is built straight from the path, without the check in FolderLink::open, so put and
  // read have to notice the missing root themselves.
  const FolderLink link{dir / "site"};
  fs::create_directory(link.root);
  fs::remove(link.root);
  const PublishProblem missing{PublishProblem::FolderMissing{link.root.string()}};
  auto put = link.put("a.html", "x", true, signals);
  ASSERT_FALSE(put);
  EXPECT_EQ(std::move(put.error()).problem(), missing);
  auto read = link.read("a.html");
  ASSERT_FALSE(read);
  EXPECT_EQ(std::move(read.error()).problem(), missing);
  EXPECT_TRUE(link.remove("a.html"));
}

// Settling flushes the files named, in folders at any depth; one gone since it was sent is the failure told,
// by its path, and a vanished destination is one too, however many files are named.
TEST(FolderLink, SettlesTheFilesNamedAndTellsOneGone) {
  TempDir dir;
  Signals signals;
  const FolderLink link{dir / "site"};
  fs::create_directory(link.root);
  ASSERT_TRUE(link.put("data/cards-1.js", "cards", false, signals));
  ASSERT_TRUE(link.put("images/a/b.jpg", "jpeg", false, signals));
  // stage leaves the content under its partial name, so the list to settle names
  // index.html.quillex-partial and not index.html.
  ASSERT_TRUE(link.stage("index.html", "page", signals));
  const std::vector<std::string> sent = {"data/cards-1.js", "images/a/b.jpg",
                                         beside("index.html", partial_suffix)};
  EXPECT_TRUE(link.settle(sent));
  EXPECT_TRUE(link.settle({}));

  fs::remove(link.root / "images/a/b.jpg");
  auto gone = link.settle(sent);
  ASSERT_FALSE(gone);
  const PublishProblem problem = std::move(gone.error()).problem();
  const auto* io = std::get_if<PublishProblem::Io>(&problem.value);
  ASSERT_NE(io, nullptr);
  EXPECT_TRUE(io->message.starts_with("images/a/b.jpg: ")) << io->message;

  fs::remove_all(link.root);
  // With no file named, the failure can come only from the root folder, which settle checks as
  // well.
  EXPECT_FALSE(link.settle({}));
  // Too many to flush one by one: the whole file system is flushed, and a vanished folder still told.
  std::vector<std::string> many(600, "data/cards-1.js");
  EXPECT_FALSE(link.settle(many));
  fs::create_directories(link.root / "data");
  ASSERT_TRUE(link.put("data/cards-1.js", "cards", false, signals));
  // The 600 entries name one file, so putting it back is enough, and repeated names do no harm.
  EXPECT_TRUE(link.settle(many));
}

// Both ways of making files durable answer alike: the files named and their folders settle, a file gone
// since it was sent is told by its path, a vanished destination is told.
TEST(FolderLink, EitherFlushTellsTheSameFailures) {
  // Passing the way of flushing fixes it, so even this list of two files goes through the
  // file-system flush.
  for (const FolderLink::Flush how : {FolderLink::Flush::each_file, FolderLink::Flush::file_system}) {
    SCOPED_TRACE(how == FolderLink::Flush::each_file ? "each file" : "file system");
    TempDir dir;
    Signals signals;
    const FolderLink link{dir / "site"};
    fs::create_directory(link.root);
    ASSERT_TRUE(link.put("data/cards-1.js", "cards", false, signals));
    ASSERT_TRUE(link.stage("index.html", "page", signals));
    const std::vector<std::string> sent = {"data/cards-1.js", beside("index.html", partial_suffix)};
    EXPECT_TRUE(link.settle(sent, how));

    // Flushing a whole file system says nothing about a single file, so a missing one has to be
    // looked for by name in that mode too.
    fs::remove(link.root / "data/cards-1.js");
    auto gone = link.settle(sent, how);
    ASSERT_FALSE(gone);
    const PublishProblem problem = std::move(gone.error()).problem();
    const auto* io = std::get_if<PublishProblem::Io>(&problem.value);
    ASSERT_NE(io, nullptr);
    EXPECT_TRUE(io->message.starts_with("data/cards-1.js: ")) << io->message;

    fs::remove_all(link.root);
    EXPECT_FALSE(link.settle({}, how));
  }
}

// The whole file system is flushed while what the system holds unwritten is small beside the files' count,
// never when it holds much, and a system that does not tell flushes only beyond a few hundred files.
TEST(FolderLink, FlushesTheFileSystemOnlyWhenLittleElseIsUnwritten) {
  using enum FolderLink::Flush;
  constexpr std::uint64_t mb = std::uint64_t{1} << 20;
  // Per file, 12 MB over 222 files is about 55 KB and 200 MB over 2221 about 92 KB, both flushed
  // whole; 64 MB over 222 is about 295 KB and 768 MB over 2221 about 354 KB, both flushed file by
  // file. A changed rule has to keep these rows on their sides.
  const struct {
    std::size_t files;
    std::optional<std::uint64_t> unwritten;
    FolderLink::Flush expected;
  } cases[] = {
      {3, 0, file_system},
      {3, 16 * mb, each_file},
      {222, 12 * mb, file_system},
      {222, 64 * mb, each_file},
      {2221, 200 * mb, file_system},
      {2221, 768 * mb, each_file},
      {222, std::nullopt, each_file},
      {2221, std::nullopt, file_system},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderLink::cheaper_flush(c.files, c.unwritten), c.expected)
        << c.files << " files, " << c.unwritten.value_or(-1) << " bytes";
  }
}

// A server that will not rename over an existing file, as many FTP servers do; it notes every operation.
class NoOverwriteServer : public RemoteLink {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> done;
  // Makes the last step fail too: a rename away from the ready name is refused even when its
  // target is free.
  bool refuse_last_rename = false;

  Result<void> write(std::string_view path, std::string_view bytes) override {
    done.push_back("STOR " + std::string(path));
    files[std::string(path)] = bytes;
    return {};
  }
  Result<void> rename(std::string_view from, std::string_view to) override {
    done.push_back("RNFR " + std::string(from) + " RNTO " + std::string(to));
    if (files.contains(std::string(to)) || (refuse_last_rename && from.ends_with(ready_suffix))) {
      return std::unexpected(Failure::of({PublishProblem::Refused{std::string(to), "553 exists"}}));
    }
    files[std::string(to)] = files[std::string(from)];
    files.erase(std::string(from));
    return {};
  }
  Result<void> remove(std::string_view path) override {
    done.push_back("DELE " + std::string(path));
    files.erase(std::string(path));
    return {};
  }
  Result<std::optional<std::string>> read(std::string_view) override { return std::nullopt; }
  Result<std::vector<std::string>> names() override {
    return std::vector<std::string>{"web", "WWW", "www", "x"};
  }
  void close() override {}
};

TEST(RemotePut, ReplacesThroughTheReadyNameWhenARenameIsRefused) {
  auto server = std::make_unique<NoOverwriteServer>();
  // Taken before the move: the link then owns the server, but moving a unique_ptr leaves the
  // object where it is, so the reference holds as long as the link lives.
  NoOverwriteServer& seen = *server;
  Signals signals;
  Link link{std::move(server)};
  ASSERT_TRUE(link.put("index.html", "old", signals, true));
  EXPECT_EQ(seen.done, (std::vector<std::string>{"STOR index.html.quillex-partial",
                                                 "RNFR index.html.quillex-partial RNTO index.html"}));
  seen.done.clear();
  // The direct rename is refused, so put clears any old ready name, moves the partial file there,
  // deletes the page and moves the ready file into place. The new bytes are complete on the server
  // before the old page goes.
  ASSERT_TRUE(link.put("index.html", "new", signals, true));
  EXPECT_EQ(seen.done, (std::vector<std::string>{
                           "STOR index.html.quillex-partial",
                           "RNFR index.html.quillex-partial RNTO index.html", "DELE index.html.quillex-ready",
                           "RNFR index.html.quillex-partial RNTO index.html.quillex-ready", "DELE index.html",
                           "RNFR index.html.quillex-ready RNTO index.html"}));
  EXPECT_EQ(seen.files, (std::map<std::string, std::string>{{"index.html", "new"}}));

  // When the last rename is refused, the old page is already deleted and the new one exists only
  // under the ready name. RenameRefused tells this case apart from a plain Refused.
  seen.refuse_last_rename = true;
  auto refused = link.put("index.html", "newest", signals, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::move(refused.error()).problem(),
            (PublishProblem{PublishProblem::RenameRefused{"index.html", "553 exists"}}));
  EXPECT_EQ(seen.files, (std::map<std::string, std::string>{{"index.html.quillex-ready", "newest"}}));
  // Of the four names the server gives, list keeps two and puts "www" first, though "web" came
  // before it.
  EXPECT_EQ(link.list().value(), (std::vector<std::string>{"www", "web"}));
}

TEST(Note, AppliesOnlyToItsDestinationAndManifest) {
  TempDir dir;
  note::Note note("folder:/w", "d1");
  note.begin("a.html");
  note.add("b.js", "h1");
  // A second add for a path replaces its mark, while begin above records a name that does not yet
  // count as sent.
  note.add("b.js", "h2");
  EXPECT_FALSE(note.has("a.html", "h1"));
  EXPECT_FALSE(note.has("b.js", "h1"));
  EXPECT_TRUE(note.has("b.js", "h2"));
  ASSERT_TRUE(note.write(dir.path()));
  EXPECT_EQ(note::Note::read(dir.path(), "folder:/w", "d1").sent(), note.sent());
  // Destination and manifest must both match, and a note made against "d1" is not used where there
  // is no manifest either. A mismatch gives an empty note, not an error.
  for (const auto& [destination, manifest] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"folder:/x", "d1"}, {"folder:/w", "d2"}, {"folder:/w", std::nullopt}}) {
    EXPECT_TRUE(note::Note::read(dir.path(), destination, manifest).sent().empty()) << destination;
  }
  // Text that is not JSON, an array, another format and a "sent" of the wrong type each discard
  // the whole note.
  const std::vector<std::string> foreign = {
      "not json", "[]", R"({"destination":"folder:/w","format":2,"manifest":"d1","sent":{"b.js":"h2"}})",
      R"({"destination":"folder:/w","format":1,"manifest":"d1","sent":[]})"};
  for (const std::string& bytes : foreign) {
    EXPECT_TRUE(note::Note::from_bytes(bytes, "folder:/w", "d1").sent().empty()) << bytes;
  }
  // A bad entry costs only itself: "a" has a number for its mark and is dropped, "b" stays. The
  // format is compared as a number, so 1.0 passes for 1.
  const auto kept = note::Note::from_bytes(
      R"({"destination":"folder:/w","format":1.0,"manifest":"d1","sent":{"a":1,"b":"m"}})", "folder:/w",
      "d1");
  EXPECT_EQ(kept.sent().size(), 1u);
  EXPECT_TRUE(kept.has("b", "m"));
  EXPECT_EQ(note::Note("folder:/w", std::nullopt).bytes(),
            R"({"destination":"folder:/w","format":1,"manifest":null,"sent":{}})");
  note::Note::forget(dir.path());
  note::Note::forget(dir.path());
  EXPECT_FALSE(fs::exists(dir / "sent.json"));
}

TEST(Note, WritesOnlyWhenChanged) {
  TempDir dir;
  note::Note note("folder:/w", std::nullopt);
  ASSERT_TRUE(note.write(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "sent.json"));
  note.add("a", "m");
  ASSERT_TRUE(note.write(dir.path()));
  // With the file deleted, any further write would bring it back. None does, so write goes by the
  // note's own state and not by what is on the disk.
  fs::remove(dir / "sent.json");
  ASSERT_TRUE(note.write(dir.path()));
  EXPECT_FALSE(fs::exists(dir / "sent.json"));
}

TEST(Trusted, ReadsWhatItCanAndMatchesHostsByAsciiCase) {
  // Unusable entries are dropped one by one: ports 0 and 21.5 go, while F1 and F4 stay.
  const auto trusted = trust::Trusted::from_bytes(
      R"({"format":1,"certificates":[{"host":"a.org","port":21,"fingerprint":"F1"},)"
      R"({"host":"a.org","port":0,"fingerprint":"F2"},{"host":"a.org","port":21.5,"fingerprint":"F3"},)"
      R"({"host":"A.ORG","port":21,"fingerprint":"F4"}],"hostKeys":[{"host":"é.org","port":22,"fingerprint":"K"}]})");
  EXPECT_EQ(trusted.certificates_for("a.Org", 21), (std::vector<std::string>{"F1", "F4"}));
  EXPECT_EQ(trusted.host_key("é.org", 22), "K");
  // Only ASCII letters are matched without regard to case, so É and é remain different hosts.
  EXPECT_EQ(trusted.host_key("É.org", 22), std::nullopt);
  EXPECT_TRUE(trust::Trusted::from_bytes(R"({"format":2,"certificates":[]})").certificates.empty());

  TempDir dir;
  // "h" and "H" are one host, so the second key replaces the first and the latest spelling is
  // kept. Certificates gather per host instead, and one added twice is stored once.
  ASSERT_TRUE(trust::Trusted::set_host_key(dir.path(), "h", 22, "K1"));
  ASSERT_TRUE(trust::Trusted::set_host_key(dir.path(), "H", 22, "K2"));
  ASSERT_TRUE(trust::Trusted::add_certificate(dir.path(), "h", 21, "C"));
  ASSERT_TRUE(trust::Trusted::add_certificate(dir.path(), "h", 21, "C"));
  const auto stored = trust::Trusted::read(dir.path());
  EXPECT_EQ(stored.host_keys, (std::vector<trust::Known>{{"H", 22, "K2"}}));
  EXPECT_EQ(stored.certificates.size(), 1u);
}

}  // namespace
}  // namespace quillex::publish::link

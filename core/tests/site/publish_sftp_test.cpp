#include <gtest/gtest.h>

#include <chrono>

#include "publish/run.hpp"
#include "publish/sftp_connection.hpp"
#include "publish/sftp_packets.hpp"
#include "publish/trial.hpp"
#include "publish/trust.hpp"
#include "site/ftp_peers.hpp"
#include "site/links_support.hpp"
#include "site/manifest.hpp"
#include "site/publish_fixture.hpp"

namespace quillex::publish::testing {
namespace {

using namespace std::chrono_literals;
using link::Failure;
using link::Link;
using link::Place;
using site::settings::SiteAuthentication;
using site::settings::SiteTransfer;

// Gives the problem an opening stopped with. An opening that succeeded yields Unsupported, so a
// test expecting another problem fails on the comparison instead of reading an error that is not
// there. The Failure is copied because the result is const.
PublishProblem problem_of(const link::Result<Link>& opened) {
  if (opened) return {PublishProblem::Unsupported{}};
  return Failure(opened.error()).problem();
}

// Reads from disk and not through the link, so it shows what the server really stored. Binary mode
// keeps the bytes as they are. A file that cannot be opened reads as an empty string, which is why
// the test of an empty upload checks that the file exists instead.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two families are told apart. Code 3 with "denied here" becomes Refused, carrying the path and
// "Permission denied: denied here", and is not transient. Code 7 with "went away" becomes Lost
// with the bare text and no path, and is transient. A code without a known name, such as 99, still
// gives a refusal, under "Unknown".
TEST(SftpPackets, StatusRepliesAndErrorsBecomeTheirFailures) {
  using sftp::Error;
  struct Case {
    Error error;
    std::optional<PublishProblem> problem;
    bool transient;
  };
  const std::vector<Case> cases = {
      {{Error::Kind::status, 3, "denied here"},
       PublishProblem{PublishProblem::Refused{"a/b.html", "Permission denied: denied here"}},
       false},
      {{Error::Kind::status, 2, "gone"},
       PublishProblem{PublishProblem::Refused{"a/b.html", "No such file: gone"}},
       false},
      {{Error::Kind::status, 99, "odd"},
       PublishProblem{PublishProblem::Refused{"a/b.html", "Unknown: odd"}},
       false},
      {{Error::Kind::status, 7, "went away"}, PublishProblem{PublishProblem::Lost{"went away"}}, true},
      {{Error::Kind::status, 6, "never there"}, PublishProblem{PublishProblem::Lost{"never there"}}, true},
      {{Error::Kind::timed_out, 0, ""}, PublishProblem{PublishProblem::TimedOut{}}, true},
      {{Error::Kind::other, 0, "channel broke"}, PublishProblem{PublishProblem::Lost{"channel broke"}}, true},
  };
  for (const Case& each : cases) {
    Failure failure = sftp::status_failure(each.error, "a/b.html");
    // The kind has to be checked first, because the next line moves the failure away to get its
    // problem.
    EXPECT_EQ(failure.is<Failure::Transient>(), each.transient) << each.error.text;
    EXPECT_EQ(std::move(failure).problem(), *each.problem) << each.error.text;
  }
}

TEST(SftpPackets, RequestsAndTheReadingOfDamagedReplies) {
  // Strings travel as a four-byte big-endian length and then their bytes. The size is given
  // explicitly because the literal holds zero bytes and would otherwise end at the first one: 4 +
  // 1 + 4 + 2 = 11.
  EXPECT_EQ(sftp::rename_request("a", "bc"), std::string("\0\0\0\1a\0\0\0\2bc", 11));

  // A status reply of id 7, code 3, message "no", language "".
  const std::string status =
      sftp::packet(sftp::Type::status, sftp::Body().u32(7).u32(3).text("no").text("").bytes());
  const std::string stream = status + "rest";
  auto frame = sftp::next_frame(stream);
  ASSERT_TRUE(std::holds_alternative<sftp::Frame>(frame));
  // The frame reports how many bytes it took, so a reader can drop exactly those and keep "rest"
  // as the start of the next packet.
  EXPECT_EQ(std::get<sftp::Frame>(frame).used, status.size());
  auto reply = sftp::read_reply(std::get<sftp::Frame>(frame));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->id, 7u);
  EXPECT_EQ(std::get<sftp::Status>(reply->value).message, "no");

  // One byte short is not an error: the reader has to wait for more of the stream.
  EXPECT_TRUE(std::holds_alternative<sftp::NeedMore>(sftp::next_frame(status.substr(0, status.size() - 1))));
  // A length of zero leaves no room even for the type byte, so waiting for more could not mend it.
  EXPECT_TRUE(std::holds_alternative<sftp::Broken>(sftp::next_frame(std::string("\0\0\0\0", 4))));
  // The length itself is judged as soon as its four bytes are there. If this gave NeedMore, a
  // damaged stream would keep the reader collecting up to 4 GiB.
  EXPECT_TRUE(std::holds_alternative<sftp::Broken>(sftp::next_frame("\xff\xff\xff\xff")));

  // A listing that claims more entries than it holds, a handle longer than its packet, an unknown type.
  for (const std::string& damaged :
       {sftp::packet(sftp::Type::name, sftp::Body().u32(1).u32(2).text("a").text("a").u32(0).bytes()),
        sftp::packet(sftp::Type::handle, sftp::Body().u32(1).u32(9).raw("abc").bytes()),
        sftp::packet(static_cast<sftp::Type>(150), sftp::Body().u32(1).bytes())}) {
    // These packets have a correct outer length, so next_frame accepts them and only read_reply
    // can notice the damage. The handle, for example, announces 9 bytes while 3 follow.
    EXPECT_FALSE(sftp::read_reply(std::get<sftp::Frame>(sftp::next_frame(damaged))));
  }
}

// An empty folder asks the server nothing and leaves the base empty. A folder of slashes alone
// asks nothing either, but its base is "/", so "///" and "/" are the same. Other folders are asked
// about with their trailing slash dropped, as "www/" becomes "www", and leave the base empty.
TEST(SftpPackets, TheFolderOfTheSettingsAndWhatIsAsked) {
  struct Case {
    std::string folder;
    std::optional<std::string> asked;
    std::string base;
  };
  for (const Case& each : std::vector<Case>{{"", std::nullopt, ""},
                                            {"/", std::nullopt, "/"},
                                            {"///", std::nullopt, "/"},
                                            {"www/", "www", ""},
                                            {"/var/www", "/var/www", ""}}) {
    const sftp::FolderToCheck check = sftp::folder_to_check(each.folder);
    EXPECT_EQ(check.asked, each.asked) << each.folder;
    EXPECT_EQ(check.base, each.base) << each.folder;
  }
}

// sshd with an Ed25519 host key and a home for the site; the current user signs in with `key`.
class SshdTest : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are built from it during construction. Members are
  // destroyed in reverse order, so the server goes before the folder it runs in.
  quillex::testing::TempDir dir;
  fs::path root = dir / "root";
  fs::path key = dir / "client_ed25519";
  fs::path host_key = dir / "host_ed25519";
  std::optional<Sshd> server;

  // A failed assertion here keeps the test body from running, so the tests can use server->port
  // without checking that the server exists.
  void SetUp() override {
    fs::create_directories(root);
    ASSERT_TRUE(make_ssh_key(key, "ed25519"));
    ASSERT_TRUE(make_ssh_key(host_key, "ed25519"));
    server.emplace(dir.path(), host_key, std::vector<fs::path>{key.string() + ".pub"});
    ASSERT_NE(server->port, 0);
  }

  // Describes a place that opens as it stands, with the key file and the right host fingerprint
  // filled in. Each test then spoils or redirects one part, so a failure can be put down to that
  // part. An empty argument means the root folder, so this helper cannot express a place with an
  // empty folder.
  Place::Server place(std::string folder = "") {
    Place::Server server_place;
    server_place.transfer = SiteTransfer::Sftp;
    server_place.host = "127.0.0.1";
    server_place.port = server->port;
    server_place.user = current_user();
    server_place.authentication = SiteAuthentication::Key;
    server_place.key_file = key.string();
    server_place.host_key = ssh_fingerprint(host_key.string() + ".pub");
    server_place.folder = folder.empty() ? root.string() : std::move(folder);
    return server_place;
  }
};

TEST_F(SshdTest, AnUnknownHostKeyIsAskedAboutAndAChangedOneStops) {
  Place::Server unknown = place();
  unknown.host_key.reset();
  // No credential is needed to meet the question: none is sent.
  unknown.key_file = (dir / "absent").string();
  Opened first = open_link(unknown);
  ASSERT_FALSE(first.link);
  // An unknown key is a failure kind of its own that carries the question, so the caller can ask
  // the user and then open again.
  ASSERT_TRUE(first.link.error().is<Failure::HostKey>());
  const HostKeyQuestion question = std::get<Failure::HostKey>(first.link.error().value).question;
  EXPECT_EQ(question.host, "127.0.0.1");
  EXPECT_EQ(question.port, server->port);
  EXPECT_EQ(question.algorithm, "ssh-ed25519");
  EXPECT_EQ(question.fingerprint, ssh_fingerprint(host_key.string() + ".pub"));
  // "SHA256:" has 7 characters, and 32 hash bytes in base64 without padding take 43.
  EXPECT_EQ(question.fingerprint.size(), 50u);

  Place::Server changed = place();
  // Has the form and length of a real fingerprint, so the opening stops because the keys differ
  // and not because the text cannot be read.
  changed.host_key = "SHA256:" + std::string(43, 'A');
  EXPECT_EQ(problem_of(open_link(changed).link),
            (PublishProblem{PublishProblem::HostKeyChanged{*changed.host_key, question.fingerprint}}));

  // The same server opens once the fingerprint is right, which shows that the two stops above came
  // from the host key alone.
  Opened known = open_link(place());
  ASSERT_TRUE(known.link);
  Link::close(std::move(*known.link));
}

// An RSA host key may sign under the newer rsa-sha2 names, but the question has to name the type
// of the key, which remains ssh-rsa.
TEST_F(SshdTest, AnRsaHostKeyIsNamedSshRsa) {
  const fs::path rsa = dir / "host_rsa";
  ASSERT_TRUE(make_ssh_key(rsa, "rsa"));
  const fs::path other = dir / "other";
  fs::create_directories(other);
  // No client key is authorised here. That is enough, since the question about the host key comes
  // before any sign-in.
  Sshd rsa_server(other, rsa, {});
  Place::Server unknown = place();
  unknown.port = rsa_server.port;
  unknown.host_key.reset();
  Opened opened = open_link(unknown);
  ASSERT_FALSE(opened.link);
  ASSERT_TRUE(opened.link.error().is<Failure::HostKey>());
  EXPECT_EQ(std::get<Failure::HostKey>(opened.link.error().value).question.algorithm, "ssh-rsa");
  EXPECT_EQ(std::get<Failure::HostKey>(opened.link.error().value).question.fingerprint,
            ssh_fingerprint(rsa.string() + ".pub"));
}

// With key authentication the secret is the passphrase of the key file. A locked key with a
// missing, empty or wrong passphrase counts as unreadable, which is a local matter. A key that can
// be read but that the server does not list counts as a refused login.
TEST_F(SshdTest, SignInByEachKindOfKey) {
  const fs::path ecdsa = dir / "client_ecdsa";
  const fs::path rsa = dir / "client_rsa";
  const fs::path locked = dir / "client_locked";
  const fs::path stranger = dir / "client_stranger";
  ASSERT_TRUE(make_ssh_key(ecdsa, "ecdsa"));
  ASSERT_TRUE(make_ssh_key(rsa, "rsa"));
  ASSERT_TRUE(make_ssh_key(locked, "ed25519", "phrase"));
  ASSERT_TRUE(make_ssh_key(stranger, "ed25519"));
  const fs::path other = dir / "keys";
  fs::create_directories(other);
  // Reuses the fixture's host key, so the fingerprint from place() still matches and only the port
  // has to change. The stranger's key is left out of the list on purpose.
  Sshd keys(
      other, host_key,
      {key.string() + ".pub", ecdsa.string() + ".pub", rsa.string() + ".pub", locked.string() + ".pub"});
  ASSERT_NE(keys.port, 0);

  // What each opening gives: the link, or the problem it stops with.
  const std::string opened_well = "open";
  const std::string unreadable = "KeyUnreadable";
  const std::string refused = "LoginRefused";
  struct Case {
    std::optional<fs::path> key_file;
    std::optional<std::string> secret;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ecdsa, std::nullopt, opened_well},       {rsa, std::nullopt, opened_well},
      {locked, "phrase", opened_well},          {locked, "", unreadable},
      {locked, std::nullopt, unreadable},       {locked, "wrong", unreadable},
      {std::nullopt, std::nullopt, unreadable}, {stranger, std::nullopt, refused},
  };
  for (const Case& each : cases) {
    Place::Server signing = place();
    signing.port = keys.port;
    signing.key_file = each.key_file ? std::optional<std::string>(each.key_file->string()) : std::nullopt;
    signing.secret = each.secret;
    Opened opened = open_link(signing);
    std::string got = opened_well;
    if (!opened.link) {
      const PublishProblem problem = Failure(opened.link.error()).problem();
      // Any problem other than the two expected ones is shown as its index in the variant, so a
      // mismatch tells which one came instead.
      got = problem.is<PublishProblem::KeyUnreadable>()  ? unreadable
            : problem.is<PublishProblem::LoginRefused>() ? refused
                                                         : std::to_string(problem.value.index());
    }
    EXPECT_EQ(got, each.expected) << signing.key_file.value_or("no key file") << " "
                                  << each.secret.value_or("-");
    if (opened.link) Link::close(std::move(*opened.link));
  }
  // Having no key file set at all gives the same problem as a file that is missing, and the
  // message has to say so.
  Place::Server without = place();
  without.port = keys.port;
  without.key_file.reset();
  const PublishProblem missing = problem_of(open_link(without).link);
  ASSERT_TRUE(missing.is<PublishProblem::KeyUnreadable>());
  EXPECT_NE(std::get<PublishProblem::KeyUnreadable>(missing.value).message.find("No such file"),
            std::string::npos);
}

TEST_F(SshdTest, TheFolderOfTheSettingsMustBeAFolder) {
  fs::create_directories(root / "site");
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the server is asked about it.
  std::ofstream(root / "www") << "a file";
  // A plain file in the folder's place and a path with nothing there give the same problem. It
  // carries the folder as it was entered, so "absent/" keeps its slash although the slash is
  // dropped when the server is asked.
  for (const std::string& folder : {root.string() + "/www", root.string() + "/absent/"}) {
    EXPECT_EQ(problem_of(open_link(place(folder)).link),
              (PublishProblem{PublishProblem::FolderMissing{folder}}));
  }
  // Doubled slashes at the end do no harm: the upload still lands in site/index.html.
  Opened opened = open_link(place(root.string() + "/site//"));
  ASSERT_TRUE(opened.link);
  ASSERT_TRUE(opened.link->put("index.html", "<p>", *opened.signals, false));
  EXPECT_EQ(read_file(root / "site/index.html"), "<p>");
}

TEST_F(SshdTest, PutReadListRemoveAndRename) {
  Opened opened = open_link(place());
  ASSERT_TRUE(opened.link);
  Link& link = *opened.link;
  const std::string large(65537, 'x');
  // Neither a nor a/b exists yet, so put has to create both levels before it can open the file.
  // They are then remembered in opened.folders, which is checked further down.
  ASSERT_TRUE(link.put("a/b/large.bin", large, *opened.signals, false));
  EXPECT_EQ(opened.signals->bytes.load(), large.size());
  EXPECT_EQ(read_file(root / "a/b/large.bin"), large);
  // Writes go ahead of their answers, more of them than may be under way at once: each lands at its place.
  std::string varied(5 * 1024 * 1024 + 3, '\0');
  // The value rises by one about every 585 bytes, so a misplaced block shows. A block written 32
  // KiB from its place would be off by 32768 * 7 / 4096 = 56, while a file of one repeated letter
  // would look right in any order.
  for (std::size_t at = 0; at < varied.size(); ++at) varied[at] = static_cast<char>(at * 7 / 4096);
  ASSERT_TRUE(link.put("varied.bin", varied, *opened.signals, false));
  // The counter runs on over the whole link and does not start again with each file: 65537 +
  // 5242883 = 5308420.
  EXPECT_EQ(opened.signals->bytes.load(), large.size() + varied.size());
  EXPECT_EQ(read_file(root / "varied.bin"), varied);
  fs::remove(root / "varied.bin");
  EXPECT_TRUE(opened.folders->has("a") && opened.folders->has("a/b"));

  // The replacement goes through the temporary name and one posix-rename over the old file.
  std::ofstream(root / "index.html") << "old";
  ASSERT_TRUE(link.put("index.html", "new", *opened.signals, true));
  EXPECT_EQ(read_file(root / "index.html"), "new");
  EXPECT_FALSE(fs::exists(root / "index.html.quillex-partial"));
  // A second replacement shows that the first left nothing behind that would block it.
  ASSERT_TRUE(link.put("index.html", "newer", *opened.signals, true));
  EXPECT_EQ(read_of(link, "index.html"), "newer");
  // There are no bytes to write, yet the file has to be created.
  ASSERT_TRUE(link.put("empty.txt", "", *opened.signals, false));
  EXPECT_TRUE(fs::exists(root / "empty.txt"));

  auto absent = link.read("absent.json");
  // Two levels are checked: the read itself succeeds, and the optional inside is empty. A file
  // that is not there is thus an answer and not a failure.
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  // A file named like a usual site folder is no folder.
  std::ofstream(root / "www") << "a file";
  fs::create_directories(root / "html");
  fs::create_directories(root / "public_html");
  EXPECT_EQ(link.list().value_or(std::vector<std::string>{"failed"}),
            (std::vector<std::string>{"public_html", "html"}));

  EXPECT_TRUE(link.remove("index.html"));
  // Removing a file that is already gone succeeds, so a removal can be repeated.
  EXPECT_TRUE(link.remove("index.html"));
  EXPECT_FALSE(fs::exists(root / "index.html"));
  // A folder cannot be removed as a file; a refused rename names where the file was to go.
  const PublishProblem folder = Failure(link.remove("html").error()).problem();
  ASSERT_TRUE(folder.is<PublishProblem::Refused>());
  EXPECT_EQ(std::get<PublishProblem::Refused>(folder.value).path, "html");
  // Only the beginning is compared, because the rest of the message is the server's own wording.
  EXPECT_TRUE(std::get<PublishProblem::Refused>(folder.value).message.starts_with("Failure: "));
  Link::close(std::move(link));
}

// The host key and the client key are both accepted, so the opening gets past sign-in and stops
// only at the absent SFTP service. That must not be reported as a refused login.
TEST_F(SshdTest, AServerWithoutSftpIsNotOffered) {
  const fs::path other = dir / "bare";
  fs::create_directories(other);
  Sshd bare(other, host_key, {key.string() + ".pub"}, false);
  Place::Server without = place();
  without.port = bare.port;
  EXPECT_TRUE(problem_of(open_link(without).link).is<PublishProblem::NotOffered>());
}

// asyncssh serving `root` to the user "site" with the password "secret".
class AsyncSsh {
 public:
  std::uint16_t port = 0;

  // Creates the host key, starts the script and waits for the file in which the script reports its
  // port. If the key cannot be made or the file does not appear, port stays 0, and the tests
  // assert on that. The key's name in the folder matters too, because the tests take the
  // fingerprint from asyncssh_host.pub.
  AsyncSsh(const std::filesystem::path& folder, const std::filesystem::path& root, bool posix_rename = true,
           std::optional<std::size_t> write_limit = std::nullopt) {
    const std::filesystem::path key = folder / "asyncssh_host";
    if (!make_ssh_key(key, "ed25519")) return;
    std::vector<std::string> arguments{"/usr/bin/python3",
                                       std::string(QUILLEX_TEST_FIXTURES) + "/sftp_server.py", root.string(),
                                       key.string(), (folder / "asyncssh.port").string()};
    if (!posix_rename) arguments.push_back("--no-posix-rename");
    if (write_limit) {
      arguments.push_back("--refuse-writes-past");
      arguments.push_back(std::to_string(*write_limit));
    }
    peer_.emplace(std::move(arguments));
    if (auto text = wait_for_file(folder / "asyncssh.port"))
      port = static_cast<std::uint16_t>(std::stoi(*text));
  }

 private:
  // Holds the running server for as long as this object lives. It stays empty if the host key
  // could not be made.
  std::optional<Peer> peer_;
};

// Leaves the host key unset, so a caller that wants to get as far as sign-in has to add the
// fingerprint. The folder stays empty as well, which means the folder the session starts in.
Place::Server async_place(std::uint16_t port, std::string secret) {
  Place::Server server;
  server.transfer = SiteTransfer::Sftp;
  server.host = "127.0.0.1";
  server.port = port;
  server.user = "site";
  server.secret = std::move(secret);
  return server;
}

TEST(SftpPassword, SignInAndAReplacementWithoutPosixRename) {
  quillex::testing::TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root);
  AsyncSsh server(dir.path(), root, false);
  ASSERT_NE(server.port, 0);
  Place::Server place = async_place(server.port, "wrong");
  // Without the fingerprint the opening would stop at the host key question and the wrong password
  // would never be tried.
  place.host_key = ssh_fingerprint(dir / "asyncssh_host.pub");
  EXPECT_EQ(problem_of(open_link(place).link), (PublishProblem{PublishProblem::LoginRefused{}}));

  place.secret = "secret";
  Opened opened = open_link(place);
  ASSERT_TRUE(opened.link);
  std::ofstream(root / "index.html") << "old";
  // The plain rename will not go over the old file: the new one passes through the ready name.
  ASSERT_TRUE(opened.link->put("index.html", "new", *opened.signals, true));
  ASSERT_TRUE(opened.link->put("index.html", "newer", *opened.signals, true));
  // Comparing the whole tree also shows that neither the temporary name nor the ready name is left
  // over.
  EXPECT_EQ(tree(root), (std::map<std::string, std::string>{{"index.html", "newer"}}));
  Link::close(std::move(*opened.link));

  // The trial of a server met for the first time asks about its key, then lists the usual folders of the
  // folder the session starts in.
  fs::create_directories(root / "public_html");
  fs::create_directories(root / "www");
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Server;
  settings.server.transfer = SiteTransfer::Sftp;
  settings.server.host = "127.0.0.1";
  settings.server.port = server.port;
  settings.server.user = "site";
  auto observer = std::make_shared<Observer>();
  const fs::path site = dir / "site";
  // The observer does not trust the key at first, so the trial ends with HostKeyRefused. Once
  // trusts is set, the same call goes through.
  auto refused = engine::try_with(site.string(), settings, "secret", observer, 10ms);
  EXPECT_EQ(refused, std::unexpected(PublishProblem{PublishProblem::HostKeyRefused{}}));
  observer->trusts = true;
  auto trial = engine::try_with(site.string(), settings, "secret", observer, 10ms);
  ASSERT_TRUE(trial);
  // www comes first although it was made last, so the order does not follow creation.
  EXPECT_EQ(trial->site_folders, (std::vector<std::string>{"www", "public_html"}));
  // The accepted key is kept with the site under host and port, where a later run finds it.
  EXPECT_EQ(trust::Trusted::read(site).host_key("127.0.0.1", server.port), place.host_key);
}

// A write refused among many sent ahead fails the store and takes back its bytes; every answer still owed
// is read, so the link goes on with the next file.
TEST(SftpPassword, AWriteRefusedAmongThoseSentAhead) {
  quillex::testing::TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root);
  // Writes past 1 MiB are refused, so the 3 MiB file fails part of the way through while the 200
  // KiB one fits.
  AsyncSsh server(dir.path(), root, true, 1024 * 1024);
  ASSERT_NE(server.port, 0);
  Place::Server place = async_place(server.port, "secret");
  place.host_key = ssh_fingerprint(dir / "asyncssh_host.pub");
  Opened opened = open_link(place);
  ASSERT_TRUE(opened.link);
  auto refused = opened.link->put("big.bin", std::string(3 * 1024 * 1024, 'b'), *opened.signals, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::move(refused.error()).problem(),
            (PublishProblem{PublishProblem::Lost{"Failure: file too large"}}));
  // The parts accepted before the refusal had been counted too. They are taken off again, so the
  // progress does not include a file that was not stored.
  EXPECT_EQ(opened.signals->bytes.load(), 0u);
  const std::string fits(200 * 1024, 'f');
  ASSERT_TRUE(opened.link->put("fits.bin", fits, *opened.signals, false));
  EXPECT_EQ(read_file(root / "fits.bin"), fits);
  EXPECT_EQ(read_of(*opened.link, "fits.bin"), fits);
  Link::close(std::move(*opened.link));
}

// Answers every question yes, and counts them.
class HostKeyTrustingObserver : public Observer {
 public:
  // Atomic, so the test can read the count whichever thread the question is asked on.
  std::atomic<int> asked{0};
  bool trust_host_key(const HostKeyQuestion&) override {
    ++asked;
    return true;
  }
};

class SftpPublishTest : public PublishTest {};

// One observer serves the whole test and its count must stay at 1: the first run asks, the second
// finds the stored key, and a changed key ends the run without a question.
TEST_F(SftpPublishTest, TheDemoSiteAsksOnceSendsNothingTheSecondTimeAndStopsOnAnotherKey) {
  const fs::path peer = dir / "sshd";
  const fs::path root = dir / "home";
  fs::create_directories(peer);
  fs::create_directories(root / "www");
  const fs::path key = peer / "client";
  ASSERT_TRUE(make_ssh_key(key, "ed25519"));
  ASSERT_TRUE(make_ssh_key(peer / "host", "ed25519"));
  std::optional<Sshd> server(std::in_place, peer, peer / "host",
                             std::vector<fs::path>{key.string() + ".pub"});
  ASSERT_NE(server->port, 0);

  make_collection(40, 5);
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Server;
  settings.server.transfer = SiteTransfer::Sftp;
  settings.server.host = "127.0.0.1";
  settings.server.port = server->port;
  settings.server.user = current_user();
  settings.server.authentication = SiteAuthentication::Key;
  settings.server.key_file = key.string();
  settings.server.folder = root.string() + "/www";
  // publish_with is not handed these settings, so they have to be saved before it runs. try_with
  // takes them directly.
  ASSERT_TRUE(site::settings::save_site_settings(site.string(), settings));

  auto observer = std::make_shared<HostKeyTrustingObserver>();
  auto first = engine::publish_with(request(), observer, nullptr, 4, 10ms);
  ASSERT_TRUE(first) << first.error().value.index();
  EXPECT_EQ(observer->asked.load(), 1);
  EXPECT_EQ(trust::Trusted::read(site).host_key("127.0.0.1", server->port),
            ssh_fingerprint(peer / "host.pub"));
  const auto published = tree(root / "www");
  auto manifest = site::manifest::Manifest::read(published.at("quillex-site.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(first->sent_files, manifest->files.size());
  // The manifest does not list itself, so the folder holds one file more than it names.
  EXPECT_EQ(published.size(), manifest->files.size() + 1);

  auto again = engine::publish_with(request(), observer, nullptr, 4, 10ms);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sent_files, 0u);
  EXPECT_EQ(observer->asked.load(), 1);
  EXPECT_EQ(tree(root / "www"), published);

  auto there = engine::try_with(site.string(), settings, std::nullopt, observer, 10ms);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->site_generator, manifest->generator);

  // Another machine in the server's place.
  server.reset();
  ASSERT_TRUE(make_ssh_key(peer / "impostor", "ed25519"));
  // The same client key is authorised again, so the host key is the only thing that differs.
  server.emplace(peer, peer / "impostor", std::vector<fs::path>{key.string() + ".pub"});
  settings.server.port = server->port;
  ASSERT_TRUE(site::settings::save_site_settings(site.string(), settings));
  // Trusted keys are kept by host and port, and the new server may have another port. Without this
  // entry its key would count as unknown, the observer would accept it, and the change would go
  // unnoticed.
  ASSERT_TRUE(
      trust::Trusted::set_host_key(site, "127.0.0.1", server->port, ssh_fingerprint(peer / "host.pub")));
  auto changed = engine::publish_with(request(), observer, nullptr, 4, 10ms);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(),
            (PublishProblem{PublishProblem::HostKeyChanged{ssh_fingerprint(peer / "host.pub"),
                                                           ssh_fingerprint(peer / "impostor.pub")}}));
  EXPECT_EQ(observer->asked.load(), 1);
}

}  // namespace
}  // namespace quillex::publish::testing

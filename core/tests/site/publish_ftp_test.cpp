/*
 * Checks publishing over FTP and FTPS from the bottom up. The first tests turn reply codes and
 * error codes into failures and problems, without a network. The next drive single links against a
 * scripted server that records the commands it receives, so a test can compare the exact sequence.
 * Real pyftpdlib and proftpd peers then check certificates, session resumption and whole
 * publications over four links, where the folder served is compared with the manifest written into
 * it. The last tests try a connection without publishing.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <asio/ssl/error.hpp>
#include <atomic>
#include <chrono>
#include <functional>

#include "publish/ftp_link.hpp"
#include "publish/run.hpp"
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
using site::settings::SiteTransfer;

// Describes a place on this machine with the same login each time; tests change single fields of
// the result to reach their edge case.
Place::Server server_at(std::uint16_t port, SiteTransfer transfer = SiteTransfer::Ftp,
                        std::string folder = "") {
  Place::Server server;
  server.host = "127.0.0.1";
  server.user = "site";
  server.secret = "secret";
  server.port = port;
  server.folder = std::move(folder);
  server.transfer = transfer;
  return server;
}

// The script that answers each command beginning with a key of the table by its reply.
ScriptedFtp::Script replies(std::map<std::string, std::string> table) {
  // A key matches the whole line or the line up to a space, so "RNTO index.html" does not catch
  // "RNTO index.html.quillex-ready". The map is walked in sorted order and the first match wins. A
  // command without a match gives nullopt, which leaves the answer to the server's own behaviour.
  return [table = std::move(table)](const std::string& line) -> std::optional<std::string> {
    for (const auto& [start, reply] : table) {
      if (line == start || line.starts_with(start + " ")) return reply;
    }
    return std::nullopt;
  };
}

// Compares a plain prefix, so "RN" finds both RNFR and RNTO.
std::vector<std::string> with_verb(const std::vector<std::string>& commands, std::string_view verb) {
  std::vector<std::string> found;
  for (const std::string& command : commands) {
    if (command.starts_with(verb)) found.push_back(command);
  }
  return found;
}

TEST(FtpFailures, RepliesAndErrorsBecomeTheirProblems) {
  // The reply text repeats the code, as in "421 said" with its line end. The message built from it
  // puts the code in front and drops the line end, which is why the table expects "421 421 said".
  auto reply = [](std::uint32_t code) {
    return ftp::ClientError::unexpected({code, std::to_string(code) + " said\r\n"});
  };
  const std::string said = " said";
  struct Case {
    std::uint32_t code;
    PublishProblem problem;
  };
  for (const Case& row : std::vector<Case>{
           {331, {PublishProblem::LoginRefused{}}},
           {530, {PublishProblem::LoginRefused{}}},
           {452, {PublishProblem::Full{}}},
           {552, {PublishProblem::Full{}}},
           {421, {PublishProblem::Lost{"421 421" + said}}},
           {450, {PublishProblem::Lost{"450 450" + said}}},
           {553, {PublishProblem::Refused{"a.html", "553 553" + said}}},
           {250, {PublishProblem::Refused{"a.html", "250 250" + said}}},
       }) {
    // The path goes in with each code but appears only in the Refused problems. A code such as
    // 250, which normally means success, is Refused too when it arrives as an unexpected reply.
    EXPECT_EQ(ftp::failure(reply(row.code), "a.html").problem(), row.problem) << row.code;
  }
  // Busy and Transient are told apart here, although the table above shows both ending as Lost
  // once they are turned into a problem.
  EXPECT_TRUE(ftp::failure(reply(421), "").is<Failure::Busy>());
  EXPECT_TRUE(ftp::failure(reply(450), "").is<Failure::Transient>());
  EXPECT_EQ(ftp::failure(ftp::ClientError::of(std::make_error_code(std::errc::timed_out)), "").problem(),
            PublishProblem{PublishProblem::TimedOut{}});
  // The greeting of a first connection is tried again; of a later one, the server wants fewer.
  EXPECT_TRUE(ftp::greeting_failure(reply(421), true).is<Failure::Transient>());
  // The same 421 changes its meaning with the flag: true stands for the first connection and gives
  // Transient, false for a later one and gives Busy.
  EXPECT_TRUE(ftp::greeting_failure(reply(421), false).is<Failure::Busy>());
  // A refused rename names the caller's path; other failures pass unchanged.
  EXPECT_EQ(ftp::rename_refused(ftp::failure(reply(553), "x.partial"), "x").problem(),
            (PublishProblem{PublishProblem::RenameRefused{"x", "553 553" + said}}));
  // Only the refusal is rewritten to name x instead of x.partial. A 450 stays Transient, so the
  // chance to try again is not lost.
  EXPECT_TRUE(ftp::rename_refused(ftp::failure(reply(450), "x.partial"), "x").is<Failure::Transient>());
  // An unreadable reply is a lost connection, with invalid UTF-8 replaced in the message.
  EXPECT_EQ(ftp::failure(ftp::ClientError::unexpected({550, "550 \xff\r\n"}), "p").problem(),
            (PublishProblem{PublishProblem::Refused{"p", "550 550 \xEF\xBF\xBD"}}));
}

// Each row lets one stage of the opening fail: greeting, user, password, transfer type or folder.
// The row's kind is the index of the alternative held by the failure, and its problem is compared
// only where one is given.
TEST(FtpOpening, EachRefusalOfTheServerHasItsProblem) {
  struct Case {
    std::map<std::string, std::string> script;
    bool first;
    std::string folder;
    std::size_t kind;  // index of the failure's variant
    std::optional<PublishProblem> problem;
  };
  // These follow the order of the alternatives in the failure's variant and have to change with
  // it.
  constexpr std::size_t transient = 0, busy = 1, final = 2;
  const std::vector<Case> cases = {
      {{{"GREETING", "421 too many"}}, true, "", transient, std::nullopt},
      {{{"GREETING", "421 too many"}}, false, "", busy, std::nullopt},
      {{{"GREETING", "120 soon"}},
       true,
       "",
       final,
       PublishProblem{PublishProblem::Refused{"", "120 120 soon"}}},
      {{{"USER", "530 no"}}, true, "", final, PublishProblem{PublishProblem::LoginRefused{}}},
      {{{"PASS", "530 no"}}, true, "", final, PublishProblem{PublishProblem::LoginRefused{}}},
      {{{"TYPE", "504 no"}}, true, "", final, PublishProblem{PublishProblem::Refused{"", "504 504 no"}}},
      {{{"CWD", "550 none"}}, true, "/www/", final, PublishProblem{PublishProblem::FolderMissing{"/www/"}}},
      {{{"CWD", "450 later"}}, true, "www", transient, std::nullopt},
      {{{"CWD", "421 bye"}}, true, "www", busy, std::nullopt},
  };
  for (const Case& row : cases) {
    ScriptedFtp server(replies(row.script));
    Opened opened = open_link(server_at(server.port(), SiteTransfer::Ftp, row.folder), row.first);
    ASSERT_FALSE(opened.link) << row.script.begin()->second;
    // Reads the index before the error is moved from to get its problem.
    EXPECT_EQ(opened.link.error().value.index(), row.kind) << row.script.begin()->second;
    if (row.problem) {
      EXPECT_EQ(std::move(opened.link.error()).problem(), *row.problem);
    }
  }
}

TEST(FtpOpening, UnreachableBusyAndUnknownHosts) {
  // Binds a listening socket to learn its port and closes it at once, which leaves a port number
  // with nobody listening, so the connection is refused.
  std::uint16_t port = 0;
  ::close(listen_locally(port));
  Opened first = open_link(server_at(port), true);
  ASSERT_FALSE(first.link);
  const PublishProblem problem = std::move(first.link.error()).problem();
  ASSERT_TRUE(problem.is<PublishProblem::Unreachable>());
  EXPECT_EQ(std::get<PublishProblem::Unreachable>(problem.value).host, "127.0.0.1");
  // The same refused connection counts as Busy when the link is not the first, because an earlier
  // link has already shown that the server is there.
  Opened later = open_link(server_at(port), false);
  ASSERT_FALSE(later.link);
  EXPECT_TRUE(later.link.error().is<Failure::Busy>());
  Place::Server nowhere = server_at(21);
  // The .invalid top-level domain is reserved and never resolves, so the lookup fails on any
  // network.
  nowhere.host = "no-such-host.invalid";
  Opened unknown = open_link(nowhere);
  ASSERT_FALSE(unknown.link);
  EXPECT_EQ(std::move(unknown.link.error()).problem(),
            PublishProblem{PublishProblem::HostNotFound{"no-such-host.invalid"}});
}

TEST(FtpOpening, SignInAndTheFolderEntered) {
  struct Case {
    std::string folder;
    std::optional<std::string> entered;
  };
  // Trailing slashes are dropped and a leading one is kept, so "/www/" enters /www while
  // "www/site/" stays relative to the folder after sign-in. Slashes alone shrink to "/", and an
  // empty folder sends no CWD at all.
  for (const Case& row : std::vector<Case>{{"", std::nullopt},
                                           {"/", "CWD /"},
                                           {"///", "CWD /"},
                                           {"/www/", "CWD /www"},
                                           {"www/site/", "CWD www/site"}}) {
    // A new server for each row keeps the recorded commands of one row out of the next.
    ScriptedFtp server;
    Opened opened = open_link(server_at(server.port(), SiteTransfer::Ftp, row.folder));
    ASSERT_TRUE(opened.link) << row.folder;
    const auto cwd = with_verb(server.commands(), "CWD");
    EXPECT_EQ(cwd, row.entered ? std::vector{*row.entered} : std::vector<std::string>()) << row.folder;
  }
  // A server that needs no password is not sent one; a place without a secret sends an empty one.
  ScriptedFtp open_door(replies({{"USER", "230 welcome"}}));
  ASSERT_TRUE(open_link(server_at(open_door.port())).link);
  EXPECT_TRUE(with_verb(open_door.commands(), "PASS").empty());
  ScriptedFtp asking;
  Place::Server no_secret = server_at(asking.port());
  no_secret.secret.reset();
  ASSERT_TRUE(open_link(no_secret).link);
  // The expected text ends in a space: the command goes out with an empty argument rather than
  // being left out.
  EXPECT_EQ(with_verb(asking.commands(), "PASS"), std::vector<std::string>{"PASS "});
  // A name with a line end never reaches the server as a second command.
  ScriptedFtp injected;
  Place::Server sly = server_at(injected.port());
  sly.user = "site\r\nDELE index.html";
  EXPECT_FALSE(open_link(sly).link);
  EXPECT_TRUE(with_verb(injected.commands(), "DELE").empty());
}

TEST(FtpFiles, PutReadListAndRemove) {
  ScriptedFtp server;
  // The listing mixes forms on purpose: "./www/" comes back as www, the blanks around htdocs go,
  // and a bare line feed ends a line as well as a carriage return with one. Neither WWW nor
  // notes.txt is returned.
  server.listing = "./www/\r\npublic_html\r\n  htdocs \r\nWWW\r\nweb\nnotes.txt\r\n";
  Opened opened = open_link(server_at(server.port()));
  ASSERT_TRUE(opened.link);
  Link& link = *opened.link;
  const std::string big(65'537, 'x');
  ASSERT_TRUE(link.put("big.bin", big, *opened.signals, false));
  // Read before the other puts use the same signals, so the counter equals the 65,537 bytes of
  // big.
  EXPECT_EQ(opened.signals->bytes.load(), big.size());
  ASSERT_TRUE(link.put("index.html", "<p>new</p>", *opened.signals, true));
  ASSERT_TRUE(link.put("empty.txt", "", *opened.signals, false));
  EXPECT_EQ(server.files(), (std::map<std::string, std::string>{
                                {"big.bin", big}, {"empty.txt", ""}, {"index.html", "<p>new</p>"}}));
  // Only the put whose last argument is true goes through a temporary name and a rename. The other
  // two store straight under the final name, so just one pair of rename commands appears.
  EXPECT_EQ(with_verb(server.commands(), "RN"),
            (std::vector<std::string>{"RNFR index.html.quillex-partial", "RNTO index.html"}));
  EXPECT_EQ(read_of(link, "index.html"), std::optional<std::string>("<p>new</p>"));
  // A file that is not there reads as an empty optional, which differs from a file that exists
  // with no bytes.
  EXPECT_EQ(read_of(link, "gone.html"), std::optional<std::string>());
  EXPECT_EQ(link.list().value_or(std::vector<std::string>{"failed"}),
            (std::vector<std::string>{"www", "public_html", "htdocs", "web"}));
  EXPECT_TRUE(link.remove("index.html"));
  // Removing a file that is already gone succeeds, so a removal can be repeated without harm.
  EXPECT_TRUE(link.remove("index.html"));
  EXPECT_FALSE(server.files().contains("index.html"));
  // Closing takes the link by move, so the reference must not be used afterwards.
  Link::close(std::move(link));
  EXPECT_EQ(server.commands().back(), "QUIT");
}

TEST(FtpFiles, RefusalsOfTheServer) {
  ScriptedFtp server(replies({{"DELE busy.html", "450 locked"},
                              {"STOR full.bin", "552 quota"},
                              {"NLST", "550 nothing"},
                              {"RNTO index.html", "553 exists"}}));
  Opened opened = open_link(server_at(server.port()));
  ASSERT_TRUE(opened.link);
  Link& link = *opened.link;
  EXPECT_TRUE(link.remove("busy.html").error().is<Failure::Transient>());
  EXPECT_EQ(link.put("full.bin", "x", *opened.signals, false).error().problem(),
            PublishProblem{PublishProblem::Full{}});
  // A 550 to the listing means an empty folder here and not a failure. The fallback value would
  // show up as "failed" if an error came back instead.
  EXPECT_EQ(link.list().value_or(std::vector<std::string>{"failed"}), std::vector<std::string>());
  // The server will not rename over a file: the new one goes through the ready name, and when the last
  // rename is refused too, it stays there.
  server.put_file("index.html", "old");
  auto put = link.put("index.html", "new", *opened.signals, true);
  ASSERT_FALSE(put);
  EXPECT_EQ(std::move(put.error()).problem(),
            (PublishProblem{PublishProblem::RenameRefused{"index.html", "553 553 exists"}}));
  const auto commands = server.commands();
  const std::vector<std::string> after(
      std::find(commands.begin(), commands.end(), "STOR index.html.quillex-partial"), commands.end());
  // The order protects the new bytes: they are complete under the ready name before the old
  // index.html is deleted. DELE on the ready name comes first to clear what an earlier attempt may
  // have left there.
  EXPECT_EQ(after, (std::vector<std::string>{
                       "STOR index.html.quillex-partial", "RNFR index.html.quillex-partial",
                       "RNTO index.html", "DELE index.html.quillex-ready", "RNFR index.html.quillex-partial",
                       "RNTO index.html.quillex-ready", "DELE index.html", "RNFR index.html.quillex-ready",
                       "RNTO index.html"}));
  // The old page was deleted before the last rename was refused, so the ready name now holds the
  // only copy, and a cleanup that removed it would lose the page.
  EXPECT_EQ(server.files(), (std::map<std::string, std::string>{{"index.html.quillex-ready", "new"}}));
}

TEST(FtpFiles, MissingFoldersAreMadeOncePerPublication) {
  // The server refuses a store until its folder was made.
  auto made = std::make_shared<std::atomic<bool>>(false);
  // Refuses "MKD a" as existing but accepts "MKD a/b", so the link has to go on to the inner
  // folder after the outer one is refused. The flag is shared with the test body, which resets it
  // further down.
  ScriptedFtp server([made](const std::string& line) -> std::optional<std::string> {
    if (line == "MKD a/b") made->store(true);
    if (line == "MKD a") return "550 exists";
    if (line.starts_with("STOR a/b/") && !*made) return "553 no folder";
    return std::nullopt;
  });
  Opened opened = open_link(server_at(server.port()));
  ASSERT_TRUE(opened.link);
  ASSERT_TRUE(opened.link->put("a/b/c.html", "c", *opened.signals, false));
  // The store of a/b/c.html is refused, a and a/b are made from the outside in, and the store then
  // succeeds.
  EXPECT_EQ(with_verb(server.commands(), "MKD"), (std::vector<std::string>{"MKD a", "MKD a/b"}));
  // Another link of the same publication trusts the folders recorded, and its refusal is final.
  made->store(false);
  // Sharing the signals and the folder record of the first link is what makes this link part of
  // the same publication.
  auto second = Link::open({server_at(server.port())}, opened.signals, opened.folders, false);
  ASSERT_TRUE(second);
  EXPECT_TRUE(
      second->put("a/b/d.html", "d", *opened.signals, false).error().is_problem<PublishProblem::Refused>());
  // Still the two commands of the first link: a recorded folder is not made again, even though the
  // server now refuses the store.
  EXPECT_EQ(with_verb(server.commands(), "MKD").size(), 2u);
}

// A folder whose making did not get its answer may not exist: it is not recorded, and the failure is the
// exchange's, worth another link, not the refusal of the store that follows.
TEST(FtpFiles, AFolderWhoseMakingWasCutShortIsNotRecorded) {
  ScriptedFtp server([](const std::string& line) -> std::optional<std::string> {
    if (line == "MKD e") return "421 closing";
    if (line.starts_with("STOR e/")) return "553 no folder";
    return std::nullopt;
  });
  Opened opened = open_link(server_at(server.port()));
  ASSERT_TRUE(opened.link);
  auto put = opened.link->put("e/f.html", "f", *opened.signals, false);
  ASSERT_FALSE(put);
  EXPECT_TRUE(put.error().is<Failure::Busy>());
  // Had e been recorded, later stores into it would skip making it and end in a refusal that is
  // final.
  EXPECT_FALSE(opened.folders->has("e"));
}

TEST(FtpFiles, FallsBackToPassiveModeOnceForTheLink) {
  ScriptedFtp server(replies({{"EPSV", "500 unknown"}}));
  Opened opened = open_link(server_at(server.port()));
  ASSERT_TRUE(opened.link);
  ASSERT_TRUE(opened.link->put("a.html", "a", *opened.signals, false));
  ASSERT_TRUE(opened.link->put("b.html", "b", *opened.signals, false));
  // EPSV is tried for the first transfer only. The link remembers the refusal, so two puts give
  // one EPSV and two PASV.
  EXPECT_EQ(with_verb(server.commands(), "EPSV").size(), 1u);
  EXPECT_EQ(with_verb(server.commands(), "PASV").size(), 2u);
  EXPECT_EQ(server.files().size(), 2u);
}

// pyftpdlib over explicit TLS with a self-signed certificate, serving a folder of the test.
class TlsServer {
 public:
  quillex::testing::TempDir dir;
  fs::path root = dir / "root";
  std::uint16_t port = 0;

  // The port stays 0 when the certificate cannot be made or the server does not report its port in
  // time, so tests check for 0 before they connect.
  TlsServer() {
    fs::create_directories(root);
    if (!make_certificate(dir.path())) return;
    peer_.emplace(std::vector<std::string>{
        "/usr/bin/python3", std::string(QUILLEX_TEST_FIXTURES) + "/ftp_server.py", root.string(),
        (dir / "cert.pem").string(), (dir / "key.pem").string(), (dir / "port").string()});
    // The server gets the path of this file as its last argument, and the number read from it is
    // the port to connect to.
    if (auto text = wait_for_file(dir / "port")) port = static_cast<std::uint16_t>(std::stoi(*text));
  }

 private:
  // Declared last so that it is destroyed first: the peer goes before the folder that holds its
  // root, certificate and key is removed.
  std::optional<Peer> peer_;
};

TEST(Ftps, AsksAboutASelfSignedCertificateThenTrustsItsPin) {
  TlsServer server;
  ASSERT_NE(server.port, 0);
  Place::Server place = server_at(server.port, SiteTransfer::Ftps);
  Opened refused = open_link(place);
  ASSERT_FALSE(refused.link);
  ASSERT_TRUE(refused.link.error().is<Failure::Certificate>());
  const CertificateQuestion question = std::get<Failure::Certificate>(refused.link.error().value).question;
  EXPECT_EQ(question.host, "127.0.0.1");
  EXPECT_EQ(question.port, server.port);
  // The names come from the certificate, so they may differ from the host that was connected to,
  // here 127.0.0.1.
  EXPECT_EQ(question.names, std::vector<std::string>{"localhost"});
  EXPECT_EQ(question.fingerprint.size(), 95u);
  EXPECT_EQ(question.reason, CertificateReason::unknown_issuer);

  // Listing the fingerprint from the question is enough for the same certificate to be accepted on
  // the next opening, without another question.
  place.certificates = {question.fingerprint};
  Opened trusted = open_link(place);
  ASSERT_TRUE(trusted.link);
  Link& link = *trusted.link;
  ASSERT_TRUE(link.put("a/b/index.html", "<p>secret</p>", *trusted.signals, true));
  EXPECT_EQ(tree(server.root), (std::map<std::string, std::string>{{"a/b/index.html", "<p>secret</p>"}}));
  EXPECT_EQ(read_of(link, "a/b/index.html"), std::optional<std::string>("<p>secret</p>"));
  EXPECT_EQ(read_of(link, "missing.html"), std::optional<std::string>());
  fs::create_directories(server.root / "public_html");
  // The root also holds folder a, made by the put above, but the list gives back public_html
  // alone, so it does not report whatever folder it finds.
  EXPECT_EQ(link.list().value_or(std::vector<std::string>{"failed"}),
            std::vector<std::string>{"public_html"});
  EXPECT_TRUE(link.remove("a/b/index.html"));
  Link::close(std::move(link));
}

// Every data connection of one link resumes the control connection's TLS session, under either TLS
// version: proftpd turns away any that does not, which would drop the link and open another.
TEST(Ftps, OneLinkCarriesManyTransfersToProftpd) {
  for (const std::string protocols : {"TLSv1.2", "TLSv1.3"}) {
    SCOPED_TRACE(protocols);
    quillex::testing::TempDir dir;
    const fs::path root = dir / "home";
    fs::create_directories(root);
    ASSERT_TRUE(make_certificate(dir.path()));
    ProFtpd server(dir.path(), root, {.protocols = protocols});
    ASSERT_NE(server.port, 0);
    Place::Server place = server_at(server.port, SiteTransfer::Ftps);
    Opened refused = open_link(place);
    ASSERT_FALSE(refused.link);
    ASSERT_TRUE(refused.link.error().is<Failure::Certificate>());
    // The first opening serves just to learn the fingerprint, since the certificate is newly made
    // for each round of the loop.
    place.certificates = {std::get<Failure::Certificate>(refused.link.error().value).question.fingerprint};

    Opened opened = open_link(place);
    ASSERT_TRUE(opened.link);
    Link& link = *opened.link;
    // Three full pieces and five bytes more, so the transfer also covers a short last piece.
    const std::string big(3 * link::piece_size + 5, 'b');
    for (const std::string name : {"a.html", "b/c.html", "d.html"}) {
      ASSERT_TRUE(link.put(name, "<p>" + name + "</p>", *opened.signals, true));
    }
    ASSERT_TRUE(link.put("big.bin", big, *opened.signals, false));
    EXPECT_EQ(read_of(link, "b/c.html"), std::optional<std::string>("<p>b/c.html</p>"));
    EXPECT_EQ(read_of(link, "big.bin"), std::optional<std::string>(big));
    // Puts a.html a second time, so the rename has to replace an existing file; the tree keeps
    // four files, not five.
    ASSERT_TRUE(link.put("a.html", "<p>again</p>", *opened.signals, true));
    EXPECT_EQ(tree(root).size(), 4u);
    Link::close(std::move(link));
    // One sign-in for two openings: the refused one stopped at the certificate, before the login.
    // A second sign-in would mean that the link was dropped and opened again during the transfers.
    EXPECT_EQ(server.sign_ins(), 1u);
    EXPECT_EQ(server.unresumed(), 0u);
  }
}

// Counts the certificate questions it answers yes.
class CertificateTrustingObserver : public Observer {
 public:
  // Atomic because several links of one publication may ask from their own threads.
  std::atomic<int> asked{0};
  bool trust_certificate(const CertificateQuestion&) override {
    ++asked;
    return true;
  }
};

// Publishes the demo site to an FTPS server twice: the certificate is asked about once, the second
// publication sends nothing.
class FtpsPublishTest : public PublishTest {
 protected:
  // The request of a publication of a collection of 40 cards to the FTPS server on `port`, its settings
  // saved.
  PublishRequest ftps_request(std::uint16_t port) {
    make_collection(40, 5);
    // Must follow make_collection, which saves settings for a local folder to the same place;
    // these replace them.
    site::settings::SiteSettings settings = site::settings::default_settings("en");
    settings.server.transfer = SiteTransfer::Ftps;
    settings.server.host = "127.0.0.1";
    settings.server.port = port;
    settings.server.user = "site";
    settings.server.folder = "/";
    // EXPECT_TRUE and not ASSERT_TRUE, because the fatal form needs a function that returns void.
    EXPECT_TRUE(site::settings::save_site_settings(site.string(), settings));
    PublishRequest given = request();
    given.secret = "secret";
    return given;
  }
  // The folder of a proftpd peer serving `root`, both made, with the peer's certificate.
  fs::path proftpd_folder(const fs::path& root) {
    const fs::path peer = dir / "proftpd";
    fs::create_directories(peer);
    fs::create_directories(root);
    EXPECT_TRUE(make_certificate(peer));
    return peer;
  }
  // `sign_ins`, when the server counts them, gives how many control connections signed in so far.
  void publish_twice(std::uint16_t port, const fs::path& root,
                     std::function<std::size_t()> sign_ins = nullptr) {
    ASSERT_NE(port, 0);
    const PublishRequest given = ftps_request(port);

    auto observer = std::make_shared<CertificateTrustingObserver>();
    auto first = engine::publish_with(given, observer, nullptr, 4, 10ms);
    ASSERT_TRUE(first) << first.error().value.index();
    // Four links meet the same certificate, but one answer serves them all.
    EXPECT_EQ(observer->asked.load(), 1);
    const auto published = tree(root);
    ASSERT_TRUE(published.contains("quillex-site.json"));
    auto manifest = site::manifest::Manifest::read(published.at("quillex-site.json"));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(first->sent_files, manifest->files.size());
    // The manifest does not list itself, hence the one file more in the tree.
    EXPECT_EQ(published.size(), manifest->files.size() + 1);
    // Four links send the files and three more sweep the temporary names; none is dropped and opened
    // again.
    const std::size_t first_sign_ins = sign_ins ? sign_ins() : 0;
    if (sign_ins) {
      EXPECT_LE(first_sign_ins, 7u);
    }

    auto again = engine::publish_with(given, observer, nullptr, 4, 10ms);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sent_files, 0u);
    // The same observer is still at one question after the second publication, so the yes given
    // during the first one was remembered.
    EXPECT_EQ(observer->asked.load(), 1);
    EXPECT_EQ(tree(root), published);
    if (sign_ins) {
      // With nothing to send, the second publication needs a single link. The subtraction leaves
      // out the sign-ins of the first one, because the server counts from its start.
      EXPECT_EQ(sign_ins() - first_sign_ins, 1u);
    }
  }
};

TEST_F(FtpsPublishTest, ToPyftpdlib) {
  TlsServer server;
  publish_twice(server.port, server.root);
}

TEST_F(FtpsPublishTest, ToProftpdWhichWantsTheSessionResumed) {
  const fs::path root = dir / "home";
  // proftpd_folder runs while the arguments are evaluated, so the root, the peer's folder and its
  // certificate exist before the server starts.
  ProFtpd server(proftpd_folder(root), root);
  publish_twice(server.port, root, [&server] { return server.sign_ins(); });
  EXPECT_EQ(server.unresumed(), 0u);
}

// A first publication on four links signs in once a link: the sweep of the temporary names that ends it
// takes the main link alone rather than opening others for a few removals.
TEST_F(FtpsPublishTest, TheSweepOpensNoLinkOfItsOwn) {
  const fs::path root = dir / "home";
  ProFtpd server(proftpd_folder(root), root);
  ASSERT_NE(server.port, 0);
  const PublishRequest given = ftps_request(server.port);
  auto published =
      engine::publish_with(given, std::make_shared<CertificateTrustingObserver>(), nullptr, 4, 10ms);
  ASSERT_TRUE(published) << published.error().value.index();
  // More files than links, so there is work for all four and the limit on sign-ins below is put to
  // the test.
  EXPECT_GT(published->sent_files, 4u);
  EXPECT_LE(server.sign_ins(), 4u);
  for (const std::string name : {"index.html", "quillex-site.js", "quillex-site.json"}) {
    EXPECT_TRUE(fs::exists(root / name)) << name;
    // Looks for the temporary name beside each final one; a leftover means that the file was
    // neither renamed nor swept.
    EXPECT_FALSE(fs::exists(root / link::beside(name, link::partial_suffix))) << name;
  }
}

// A control connection cut short, by its end without TLS's closing alert or by a reset, is a dropped link:
// the job goes on over a new link and the publication ends whole in one run.
TEST_F(FtpsPublishTest, ACutControlConnectionIsTakenUpOnANewLink) {
  const fs::path root = dir / "home";
  ProFtpd server(proftpd_folder(root), root);
  ASSERT_NE(server.port, 0);
  // Stands between the publication and proftpd: the settings name the relay's port, so the
  // connections can be cut on the way without the server's doing.
  CuttingRelay relay(server.port, 4 * 1024);
  const PublishRequest given = ftps_request(relay.port());
  auto published =
      engine::publish_with(given, std::make_shared<CertificateTrustingObserver>(), nullptr, 4, 10ms);
  ASSERT_TRUE(published) << published.error().value.index();
  // Shows that cuts did take place; without this the test would also pass over a relay that cut
  // nothing.
  EXPECT_GE(relay.cuts(), 2u);
  const auto sent = tree(root);
  ASSERT_TRUE(sent.contains("quillex-site.json"));
  auto manifest = site::manifest::Manifest::read(sent.at("quillex-site.json"));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(sent.size(), manifest->files.size() + 1);
  for (const auto& [path, bytes] : sent) EXPECT_FALSE(path.ends_with(link::partial_suffix)) << path;
}

// A TLS refusal stays one: it ends the publication rather than opening link after link.
TEST(FtpFailures, OnlyAStreamCutShortOfTlsIsADroppedConnection) {
  // asio reports stream_truncated when the peer ends the connection without TLS's closing alert.
  // It has a category apart from OpenSSL's own errors, so it can be told from a real refusal.
  EXPECT_TRUE(
      ftp::failure(ftp::ClientError::of(asio::ssl::error::stream_truncated), "").is<Failure::Transient>());
  EXPECT_TRUE(ftp::failure(ftp::ClientError::of(std::make_error_code(std::errc::connection_reset)), "")
                  .is<Failure::Transient>());
  // Builds an error in OpenSSL's category from a handshake alert, which stands for a TLS refusal;
  // it must become the Tls problem and not Transient.
  const std::error_code refused(SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE, asio::error::get_ssl_category());
  EXPECT_TRUE(ftp::failure(ftp::ClientError::of(refused), "").is_problem<PublishProblem::Tls>());
}

// The secret is no part of the settings, so the tests below hand it to the trial as a separate
// argument.
site::settings::SiteSettings server_settings(std::uint16_t port, std::string folder) {
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Server;
  settings.server.transfer = SiteTransfer::Ftp;
  settings.server.host = "127.0.0.1";
  settings.server.port = port;
  settings.server.user = "site";
  settings.server.folder = std::move(folder);
  return settings;
}

TEST(ConnectionTrial, TellsTheSiteThereAndTheUsualFolders) {
  quillex::testing::TempDir dir;
  ScriptedFtp server;
  server.listing = "public_html\r\nwww\r\nmail\r\n";
  // Only the two fields that the trial reports are filled in, and the manifest lists no files.
  site::manifest::Manifest there;
  there.generator = "Quillex 5.1";
  there.written_at = "2026-04-01T08:00:00.000Z";
  server.put_file("quillex-site.json", there.bytes());
  // Neither a list nor a good address is needed to try the connection; a folder of blanks lists.
  site::settings::SiteSettings settings = server_settings(server.port(), "  ");
  settings.everything = false;
  settings.address = "nowhere";
  auto trial = engine::try_with(dir.path().string(), settings, "secret", std::make_shared<Observer>(), 10ms);
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->site_generator, std::optional<std::string>("Quillex 5.1"));
  EXPECT_EQ(trial->site_written_at, std::optional<std::string>("2026-04-01T08:00:00.000Z"));
  // The result does not follow the order of the listing, which has public_html first, and mail is
  // left out because it is not among the usual folders.
  EXPECT_EQ(trial->site_folders, (std::vector<std::string>{"www", "public_html"}));
  // A trial reads and lists but stores nothing on the server.
  EXPECT_TRUE(with_verb(server.commands(), "STOR").empty());

  // A manifest of a newer format is no site, and a folder named in the settings is not listed.
  server.put_file("quillex-site.json", R"({"format":2})");
  auto newer = engine::try_with(dir.path().string(), server_settings(server.port(), "/"), "secret",
                                std::make_shared<Observer>(), 10ms);
  ASSERT_TRUE(newer);
  // The unreadable format does not make the trial fail; it reports no generator. The server's
  // listing still names folders, so the empty list below comes from the folder "/" in the
  // settings.
  EXPECT_EQ(newer->site_generator, std::nullopt);
  EXPECT_TRUE(newer->site_folders.empty());
}

TEST(ConnectionTrial, IncompleteSettingsConnectToNothing) {
  quillex::testing::TempDir dir;
  ScriptedFtp server;
  site::settings::SiteSettings settings = server_settings(server.port(), "");
  // A user of blanks counts as missing, just as an empty one would.
  settings.server.user = " ";
  auto trial = engine::try_with(dir.path().string(), settings, "secret", std::make_shared<Observer>(), 10ms);
  ASSERT_FALSE(trial);
  EXPECT_EQ(trial.error(),
            (PublishProblem{PublishProblem::Settings{{site::settings::SiteSettingsProblem::NoUser}}}));
  // The settings are checked before connecting, so the server, although it is listening, has
  // received no command.
  EXPECT_TRUE(server.commands().empty());
}

}  // namespace
}  // namespace quillex::publish::testing

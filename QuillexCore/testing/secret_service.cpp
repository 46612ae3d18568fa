/*
 * Runs a private session bus and GNOME Keyring as child processes and questions them over D-Bus
 * directly. The constructor prepares a folder, starts the bus, points DBUS_SESSION_BUS_ADDRESS at
 * it, then starts the keyring and waits until its default collection can be found; the first step
 * that fails leaves its reason in `failure_`. The address read from the bus daemon is the shared
 * state: the later children get it in their environment, and each query opens a connection of its
 * own to it. Results of D-Bus calls are owned by `Variant`, and strings taken from them with "&"
 * last only as long as that owner.
 */
#include "QuillexCore/testing/secret_service.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

extern char** environ;

namespace quillex::core_services::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The well-known name that `call` addresses unless it is told otherwise.
constexpr const char* secrets_name = "org.freedesktop.secrets";
constexpr const char* secrets_path = "/org/freedesktop/secrets";
// Unlocks the keyring at its start, in `lock(false)` and in `answer_prompt`, so all three must use
// the same text. `answer_prompt` puts it unquoted on a shell command line: keep it free of spaces
// and of characters the shell treats specially.
constexpr const char* keyring_password = "quillex-test-keyring";

// unique_ptr does not run its deleter on null, so neither deleter here has to check for it.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Opens a new connection instead of GLib's shared one for the session bus, so it depends on the
// given address and not on the environment. Null when the bus can't be reached.
std::unique_ptr<GDBusConnection, Unref> connect(const std::string& address) {
  // An address alone gives a plain peer connection. The second flag makes GDBus say Hello to the
  // bus, without which the daemon would not route calls.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* error = nullptr;
  GDBusConnection* bus =
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return std::unique_ptr<GDBusConnection, Unref>(bus);
}

// One call to the keyring; none on any failure.
Variant call(GDBusConnection* bus, const char* path, const char* interface, const char* method,
             GVariant* arguments, const char* reply, const char* destination = secrets_name) {
  GError* error = nullptr;
  // The call takes over `arguments` when they are floating, as g_variant_new returns them, so
  // callers don't free them. An answer of another type than `reply` counts as an error. The limit
  // of 2 seconds is what brings a call to a frozen keyring back, with null.
  GVariant* answer =
      g_dbus_connection_call_sync(bus, destination, path, interface, method, arguments, G_VARIANT_TYPE(reply),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 2'000, nullptr, &error);
  if (error) g_error_free(error);
  return Variant(answer);
}

// The added entries come first, and an inherited one is dropped when an added one sets the same
// variable, so that no name appears twice.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
  std::vector<std::string> out(added);
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // The name keeps its "=", so that only whole names match: "DISPLAY=:0" gives "DISPLAY=", which
    // an added "DISPLAY=:99" replaces, while an added "HOME=/x" leaves "HOMEPAGE=y" alone.
    const auto name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : added) replaced = replaced || mine.starts_with(name);
    if (!replaced) out.emplace_back(text);
  }
  return out;
}

// Starts `arguments` with stdin and stdout on the given descriptors (-1: /dev/null) and stderr in `log`.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int in,
            int out, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The callers' pipes are close-on-exec, but a descriptor made by dup2 is not: the child keeps
  // just its standard stream and no stray end of the pipe.
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Without a descriptor, stdout goes to the log like stderr. Both open it for appending, so
  // neither overwrites what the other wrote.
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // These arrays borrow the characters of the two vectors of strings, which outlive the spawn
  // call. Both must end with a null pointer.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns an error number rather than setting -1, so the failure is turned into the
  // -1 that `first_line` and `stop` understand.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The first line a child writes on the pipe, within 10 seconds; empty when none came.
std::string first_line(pid_t child, int pipe) {
  // Takes over the read end of the pipe and closes it on each way out. The caller must have closed
  // its own write end first, or the exit of the child would not end the read.
  std::string line;
  pollfd wait{pipe, POLLIN, 0};
  // A line may come in pieces, so reading goes on until a newline is there. The 10 seconds start
  // anew with each wait.
  while (child > 0 && line.find('\n') == std::string::npos && ::poll(&wait, 1, 10'000) > 0) {
    char bytes[256];
    const ssize_t got = ::read(pipe, bytes, sizeof bytes);
    if (got <= 0) break;
    line.append(bytes, static_cast<std::size_t>(got));
  }
  ::close(pipe);
  // Text without a newline is an unfinished line from a child that ended or stalled, and is not
  // given out as an address or display number.
  if (line.find('\n') == std::string::npos) return {};
  return line.substr(0, line.find('\n'));
}

// Runs a command line of the shell to its end; true when it ended with 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Ends a child and reaps it. SIGCONT goes first because a child stopped by `freeze` would not act
// on SIGTERM. It then has 200 waits of 10 ms, about 2 seconds, before SIGKILL.
void stop(pid_t pid) {
  // kill takes 0 and -1 as whole groups of processes, so a child that never started must not get
  // that far.
  if (pid <= 0) return;
  ::kill(pid, SIGCONT);
  ::kill(pid, SIGTERM);
  for (int waited = 0; waited < 200; ++waited) {
    // Also collects the exit status, so no zombie stays behind.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

SecretServicePeer::SecretServicePeer(bool with_keyring) {
  static std::atomic<int> made = 0;
  // The process id keeps parallel test processes apart, the counter several peers within one
  // process.
  folder_ = fs::temp_directory_path() /
            ("quillex-keyring-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  // A process that had the same id earlier may have left its folder behind.
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "home");
  fs::create_directories(folder_ / "run");
  // This folder holds the bus socket and is the keyring's XDG_RUNTIME_DIR, which has to belong to
  // its user alone.
  fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  if (!start_bus()) return;
  // Copied before setenv, which may invalidate the pointer getenv gave.
  if (const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_address_ = was;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  // `start_keyring` records its own failures, so this message is just for a keyring that started
  // but did not become usable.
  if (with_keyring && start_keyring() && !wait_for_default_keyring())
    failure_ = "the keyring did not offer its default collection in time";
}

// The children that use the bus are stopped before the bus itself, and the folder goes last, since
// their logs, the socket and the keyring's files are in it.
SecretServicePeer::~SecretServicePeer() {
  stop(prompter_);
  stop(x_server_);
  stop(keyring_);
  stop(bus_);
  if (previous_address_)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_->c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

bool SecretServicePeer::start_bus() {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the daemon reads it. With "unix:dir=" the daemon picks the socket's name itself, which is why
  // its address has to be read back.
  std::ofstream(folder_ / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << (folder_ / "run").string()
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  int printed[2];
  if (::pipe2(printed, O_CLOEXEC) != 0) {
    failure_ = "no pipe for the bus address";
    return false;
  }
  bus_ = spawn(
      {"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + (folder_ / "bus.conf").string()},
      environment_with({}), -1, printed[1], folder_ / "bus.log");
  ::close(printed[1]);
  // The write end was closed just above, so a daemon that exits early ends this read at once
  // instead of after the timeout.
  address_ = first_line(bus_, printed[0]);
  if (address_.empty()) {
    failure_ = "the session bus did not start";
    return false;
  }
  return true;
}

bool SecretServicePeer::start_prompter() {
  // The X server is started once and kept for later calls; a filled `display_` says that it runs.
  if (display_.empty()) {
    int printed[2];
    if (::pipe2(printed, O_CLOEXEC) != 0) return false;
    // Xvfb takes a free display and writes its number.
    x_server_ = spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                      environment_with({}), -1, printed[1], folder_ / "x.log");
    ::close(printed[1]);
    const std::string number = first_line(x_server_, printed[0]);
    if (number.empty()) {
      failure_ = "Xvfb did not start";
      return false;
    }
    // Xvfb prints the bare number: "99" becomes the display ":99".
    display_ = ":" + number;
  }
  // The prompter leaves the bus by itself once it has been idle for a while: one is started for each use.
  stop(prompter_);
  prompter_ = spawn({"/usr/libexec/gcr-prompter"},
                    environment_with({"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + address_,
                                      "HOME=" + (folder_ / "home").string(), "NO_AT_BRIDGE=1"}),
                    -1, -1, folder_ / "prompter.log");
  const auto bus = connect(address_);
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Without a connection or a prompter process the loop is skipped and the failure below is
  // reported.
  while (bus && prompter_ > 0 && std::chrono::steady_clock::now() < until) {
    // The question goes to the bus daemon itself, not the keyring. The prompter is ready once its
    // name has an owner; a running process alone would not show that.
    const Variant owned =
        call(bus.get(), "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
             g_variant_new("(s)", "org.gnome.keyring.SystemPrompter"), "(b)", "org.freedesktop.DBus");
    // Stays FALSE when the call failed, which counts as not there yet.
    gboolean has = FALSE;
    if (owned) g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
    std::this_thread::sleep_for(20ms);
  }
  failure_ = "the keyring's prompter did not come on the bus";
  return false;
}

bool SecretServicePeer::answer_prompt() const {
  if (display_.empty()) return false;
  // `timeout` bounds each xdotool command, whose --sync would otherwise wait without end for a
  // window that does not come.
  const std::string xdotool = "DISPLAY=" + display_ + " timeout 10 xdotool ";
  // The prompt's window once it is shown; then the password typed into it and Return, as a person would.
  const std::string found = (folder_ / "prompt").string();
  // `run` gives back just the exit status, so the window's number comes through a file.
  if (!run(xdotool + "search --sync --onlyvisible --name 'Unlock' > " + found)) return false;
  std::string window;
  // Takes the first number if several windows match.
  std::ifstream(found) >> window;
  return !window.empty() && run(xdotool + "windowfocus --sync " + window) &&
         run(xdotool + "type --window " + window + " " + keyring_password) &&
         run(xdotool + "key --window " + window + " Return");
}

// Hands the password over on the daemon's stdin. True means that the process was spawned and the
// password written; whether the keyring answers is for `wait_for_default_keyring` to find out.
bool SecretServicePeer::start_keyring() {
  int password[2];
  if (::pipe2(password, O_CLOEXEC) != 0) {
    failure_ = "no pipe for the keyring's password";
    return false;
  }
  const std::string home = (folder_ / "home").string();
  // HOME and the XDG folders all lie in the peer's folder, so the keyrings of the person running
  // the test are neither read nor changed.
  keyring_ =
      spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
            environment_with(
                {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
                 "XDG_RUNTIME_DIR=" + (folder_ / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_}),
            password[0], -1, folder_ / "keyring.log");
  ::close(password[0]);
  // Written without a newline, which would become part of the password; closing the pipe marks its
  // end.
  const std::string_view secret = keyring_password;
  const bool written =
      ::write(password[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  ::close(password[1]);
  if (keyring_ <= 0 || !written) {
    failure_ = "gnome-keyring-daemon did not start";
    return false;
  }
  return true;
}

// Asks every 20 ms for up to 10 seconds, since the daemon takes its bus name and creates the
// collection some time after it was spawned.
bool SecretServicePeer::wait_for_default_keyring() const {
  const auto bus = connect(address_);
  if (!bus) return false;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    const Variant alias = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "ReadAlias",
                               g_variant_new("(s)", "default"), "(o)");
    const gchar* path = nullptr;
    if (alias) g_variant_get(alias.get(), "(&o)", &path);
    // The Secret Service answers "/" when no collection has the alias.
    if (path && std::string_view(path) != "/") return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Gives the items of unlocked collections only: while the default collection is locked, its items
// come in the second list, which is not read. Any failure before the items gives an empty result.
std::vector<SecretServicePeer::Item> SecretServicePeer::items(const std::string& service,
                                                              const std::string& account) const {
  std::vector<Item> out;
  const auto bus = connect(address_);
  if (!bus) return out;
  // The service ties a session to the connection that opened it, so `bus` has to stay open until
  // the last GetSecret. A "plain" session hands secrets over unencrypted.
  const Variant session = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "OpenSession",
                               g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  if (!session) return out;
  const gchar* session_path = nullptr;
  GVariant* output = nullptr;
  // "v" gives a new reference, to be released here; "&o" points into `session`.
  g_variant_get(session.get(), "(v&o)", &output, &session_path);
  g_variant_unref(output);
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
  g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
  // g_variant_new consumes the builder, so it needs no clearing.
  const Variant found = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "SearchItems",
                             g_variant_new("(a{ss})", &attributes), "(aoao)");
  if (!found) return out;
  GVariantIter* unlocked = nullptr;
  GVariantIter* locked = nullptr;
  g_variant_get(found.get(), "(aoao)", &unlocked, &locked);
  const gchar* path = nullptr;
  while (g_variant_iter_next(unlocked, "&o", &path)) {
    Item item;
    // An item whose label or secret can't be read is still listed, with that text empty, so the
    // count stays right.
    if (const Variant label = call(bus.get(), path, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"), "(v)")) {
      GVariant* text = nullptr;
      g_variant_get(label.get(), "(v)", &text);
      item.label = g_variant_get_string(text, nullptr);
      g_variant_unref(text);
    }
    if (const Variant secret = call(bus.get(), path, "org.freedesktop.Secret.Item", "GetSecret",
                                    g_variant_new("(o)", session_path), "((oayays))")) {
      // The answer wraps one structure: session path, parameters, value and content type. The
      // value is therefore child 2 of child 0.
      const Variant whole(g_variant_get_child_value(secret.get(), 0));
      const Variant value(g_variant_get_child_value(whole.get(), 2));
      gsize length = 0;
      const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value.get(), &length, 1));
      // Assigned with its length, so a secret may contain zero bytes. The array pointer is null
      // for an empty value.
      item.secret.assign(bytes ? bytes : "", length);
    }
    out.push_back(std::move(item));
  }
  g_variant_iter_free(unlocked);
  g_variant_iter_free(locked);
  return out;
}

bool SecretServicePeer::lock(bool locked) const {
  const auto bus = connect(address_);
  if (!bus) return false;
  const Variant alias = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "ReadAlias",
                             g_variant_new("(s)", "default"), "(o)");
  if (!alias) return false;
  const gchar* collection = nullptr;
  g_variant_get(alias.get(), "(&o)", &collection);
  // Unlocking passes the password straight to GNOME Keyring's internal interface, since the
  // standard Unlock would ask for it with a prompt.
  if (!locked) {
    const Variant session = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "OpenSession",
                                 g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    if (!session) return false;
    const Variant session_path(g_variant_get_child_value(session.get(), 1));
    const auto bytes = [](std::string_view text) {
      return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
    };
    // The same four parts as in GetSecret's answer. "@" takes over the arrays as they are, so
    // nothing has to be released here.
    GVariant* password = g_variant_new("(o@ay@ays)", g_variant_get_string(session_path.get(), nullptr),
                                       bytes(""), bytes(keyring_password), "text/plain");
    return call(bus.get(), secrets_path, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection, password),
                "()") != nullptr;
  }
  const gchar* objects[] = {collection};
  const Variant done = call(bus.get(), secrets_path, "org.freedesktop.Secret.Service", "Lock",
                            g_variant_new("(@ao)", g_variant_new_objv(objects, 1)), "(aoo)");
  if (!done) return false;
  const Variant locked_objects(g_variant_get_child_value(done.get(), 0));
  // Lock returns the objects it locked at once, and a prompt for the rest. One object was asked
  // for, so a count of 1 means done and 0 that it was not locked.
  return g_variant_n_children(locked_objects.get()) == 1;
}

// SIGSTOP leaves the process and its bus connection in place, so the name still has an owner and
// calls are delivered, but run into their timeout. The destructor copes with a peer left frozen.
void SecretServicePeer::freeze(bool frozen) const {
  if (keyring_ > 0) ::kill(keyring_, frozen ? SIGSTOP : SIGCONT);
}

}  // namespace quillex::core_services::testing

// The secret store over the Secret Service. Each operation takes the session bus and opens a service proxy of
// its own, and lets both go at its end: no state outlives a call, and a bus that went away is not held. A
// watchdog cancels whatever the operation still waits for once `wait_limit` has passed. Only `unlock` asks
// the keyring to unlock: its prompt holds the caller until someone answers it, and on a session with nobody
// to answer until its own watchdog; elsewhere a locked item is no answer, said as locked.

#include "QuillexCore/platform/keychain.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillex::core_services {
namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

// Cancels `cancellable` when the operation has not ended within the limit.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    watchdog_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!ended_cv_.wait_for(lock, limit, [this] { return ended_; }))
        g_cancellable_cancel(cancellable_.get());
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_all();
    watchdog_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }

 private:
  Owned<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread watchdog_;
};

// The session bus's Secret Service, with a session for passing secrets; nothing when it cannot be reached.
struct Service {
  Owned<GDBusConnection> bus;
  Owned<SecretService> service;
};

Service open_service(GCancellable* cancellable) {
  GError* failure = nullptr;
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &failure));
  OwnedError error(failure);
  if (!bus) return {};
  // The bus going away must never end the application.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  if (g_dbus_connection_is_closed(bus.get())) return {};
  Owned<SecretService> service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                        SECRET_SERVICE_OPEN_SESSION, cancellable, &failure));
  error.reset(failure);
  if (!service) return {};
  return {std::move(bus), std::move(service)};
}

// The attributes that find an item: its service and account.
class Query {
 public:
  Query(const std::string& service, const std::string& account)
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Query() { g_hash_table_unref(table_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  GHashTable* table() const { return table_; }

 private:
  GHashTable* table_;
};

// The items of the query, locked or not, with the secrets of the unlocked ones when `with_secrets`.
std::vector<Owned<SecretItem>> find_items(SecretService* service, const Query& query, bool with_secrets,
                                          GCancellable* cancellable, bool& failed) {
  const auto flags =
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (with_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  GError* failure = nullptr;
  GList* found = secret_service_search_sync(service, nullptr, query.table(), flags, cancellable, &failure);
  failed = failure != nullptr;
  OwnedError error(failure);
  std::vector<Owned<SecretItem>> items;
  for (GList* item = found; item; item = item->next) items.emplace_back(static_cast<SecretItem*>(item->data));
  g_list_free(found);
  return items;
}

// The collection a new item goes to: null when there is none yet, none when the keyring did not answer.
std::optional<Owned<SecretCollection>> default_collection(SecretService* service, GCancellable* cancellable) {
  GError* failure = nullptr;
  Owned<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &failure));
  const OwnedError error(failure);
  if (error) return std::nullopt;
  return collection;
}

// One operation on the items of a service and account, within the wait limit: the service reached and the
// items found, with their secrets when `with_secrets`.
class Lookup {
 public:
  Lookup(const std::string& service_name, const std::string& account, bool with_secrets)
      : deadline_(Keychain::wait_limit),
        opened_(open_service(deadline_.cancellable())),
        query_(service_name, account) {
    if (!opened_.service) return;
    bool failed = false;
    items_ = find_items(opened_.service.get(), query_, with_secrets, deadline_.cancellable(), failed);
    searched_ = !failed;
    for (const Owned<SecretItem>& item : items_) locked_ = locked_ || secret_item_get_locked(item.get());
  }

  // Whether the service answered the search; `items` is empty otherwise.
  bool searched() const { return searched_; }
  // Whether some item found is locked: its text is out of reach without a prompt.
  bool locked() const { return locked_; }
  SecretService* service() const { return opened_.service.get(); }
  const Query& query() const { return query_; }
  const std::vector<Owned<SecretItem>>& items() const { return items_; }
  GCancellable* cancellable() const { return deadline_.cancellable(); }

 private:
  Deadline deadline_;
  Service opened_;
  Query query_;
  std::vector<Owned<SecretItem>> items_;
  bool searched_ = false;
  bool locked_ = false;
};

}  // namespace

std::expected<void, Keychain::NoAnswer> Keychain::store(const std::string& text,
                                                        const std::string& service_name,
                                                        const std::string& account,
                                                        const std::string& label) {
  const Lookup lookup(service_name, account, false);
  if (!lookup.searched()) return std::unexpected(NoAnswer{});
  if (lookup.locked()) return std::unexpected(NoAnswer{.locked = true});
  if (lookup.items().empty()) {
    const auto collection = default_collection(lookup.service(), lookup.cancellable());
    if (!collection) return std::unexpected(NoAnswer{});
    if (*collection && secret_collection_get_locked(collection->get()))
      return std::unexpected(NoAnswer{.locked = true});
  }
  SecretValue* value = secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
  bool saved = true;
  GError* failure = nullptr;
  if (lookup.items().empty()) {
    saved = secret_service_store_sync(lookup.service(), nullptr, lookup.query().table(), nullptr,
                                      label.c_str(), value, lookup.cancellable(), &failure);
  } else {
    for (const Owned<SecretItem>& item : lookup.items())
      saved = saved && secret_item_set_secret_sync(item.get(), value, lookup.cancellable(), &failure);
  }
  OwnedError error(failure);
  secret_value_unref(value);
  if (!saved) return std::unexpected(NoAnswer{});
  return {};
}

bool Keychain::save(const std::string& text, const std::string& service_name, const std::string& account,
                    const std::string& label) {
  return store(text, service_name, account, label).has_value();
}

std::expected<std::optional<std::string>, Keychain::NoAnswer> Keychain::look_up(
    const std::string& service_name, const std::string& account) {
  const Lookup lookup(service_name, account, true);
  if (!lookup.searched()) return std::unexpected(NoAnswer{});
  if (lookup.locked()) return std::unexpected(NoAnswer{.locked = true});
  if (lookup.items().empty()) return std::nullopt;
  SecretValue* value = secret_item_get_secret(lookup.items().front().get());
  if (!value) return std::unexpected(NoAnswer{});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> text;
  if (length == 0 || g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
    text.emplace(bytes, length);
  secret_value_unref(value);
  return text;
}

std::optional<std::string> Keychain::read(const std::string& service_name, const std::string& account) {
  return look_up(service_name, account).value_or(std::nullopt);
}

bool Keychain::unlock(const std::string& service_name, const std::string& account) {
  const Lookup lookup(service_name, account, false);
  if (!lookup.searched()) return false;
  std::vector<gpointer> locked;
  for (const Owned<SecretItem>& item : lookup.items())
    if (secret_item_get_locked(item.get())) locked.push_back(item.get());
  std::optional<Owned<SecretCollection>> collection;
  if (lookup.items().empty()) {
    collection = default_collection(lookup.service(), lookup.cancellable());
    if (!collection) return false;
    if (*collection && secret_collection_get_locked(collection->get())) locked.push_back(collection->get());
  }
  if (locked.empty()) return true;
  // The prompt waits for a person, longer than any other call.
  const Deadline prompt(unlock_limit);
  GList* asked = nullptr;
  for (gpointer object : locked) asked = g_list_append(asked, object);
  GList* unlocked = nullptr;
  GError* failure = nullptr;
  const gint count =
      secret_service_unlock_sync(lookup.service(), asked, prompt.cancellable(), &unlocked, &failure);
  const OwnedError error(failure);
  g_list_free(asked);
  g_list_free_full(unlocked, g_object_unref);
  return !error && count == static_cast<gint>(locked.size());
}

bool Keychain::remove(const std::string& service_name, const std::string& account) {
  const Lookup lookup(service_name, account, false);
  if (!lookup.searched() || lookup.locked()) return false;
  // Deleted one by one: clearing by attributes passes over locked items and still reports success.
  bool deleted = true;
  GError* failure = nullptr;
  for (const Owned<SecretItem>& item : lookup.items())
    deleted = deleted && secret_item_delete_sync(item.get(), lookup.cancellable(), &failure);
  const OwnedError error(failure);
  return deleted;
}

}  // namespace quillex::core_services

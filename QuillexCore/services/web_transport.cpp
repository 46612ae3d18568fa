#include "QuillexCore/services/web_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillex::core_services {

namespace {

using boundary::WebHeader;
using boundary::WebResponse;
using boundary::WebUnreachable;

void initialise_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// What the handle received: the headers of the last answer (a redirect's are dropped) and the body.
struct Received {
  std::vector<WebHeader> headers;
  std::string body;
  // Every head line of every answer so far, trailers included.
  std::size_t head_bytes = 0;
  bool too_large = false;
  // The bound of an answer that is no image, and of the last answer, by its type.
  std::size_t page_bound = CurlWebTransport::kLargestAnswer;
  std::size_t largest = CurlWebTransport::kLargestAnswer;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::size_t length = size * count;
  if (received->body.size() + length > received->largest) {
    received->too_large = true;
    return 0;
  }
  received->body.append(data, length);
  return length;
}

std::size_t take_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::size_t length = size * count;
  received->head_bytes += length;
  if (received->head_bytes > CurlWebTransport::kLargestHeads) {
    received->too_large = true;
    return 0;
  }
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    received->headers.clear();
    received->largest = received->page_bound;
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (same_name(line.substr(0, colon), "Content-Type") && value.size() >= 6 &&
      same_name(value.substr(0, 6), "image/"))
    received->largest = CurlWebTransport::kLargestImage;
  received->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return length;
}

// Whether libcurl reads the address's host as this computer's own: the loopback addresses and "localhost",
// which libcurl resolves itself, never through the network's names.
bool to_this_computer(const std::string& address) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  const std::string found(host);
  curl_free(host);
  return found == "127.0.0.1" || found == "[::1]" || same_name(found, "localhost");
}

// The methods whose requests have content by their meaning, so that an empty one is announced as such.
bool carries_content(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

// The headers to send, each name once: at its first place, with its last value. Empty ones switch off
// what libcurl would add by itself.
curl_slist* header_list(const std::vector<WebHeader>& given) {
  std::vector<WebHeader> headers;
  for (const WebHeader& header : given) {
    const auto same = std::find_if(headers.begin(), headers.end(), [&](const WebHeader& other) {
      return same_name(other.name, header.name);
    });
    if (same == headers.end()) {
      headers.push_back(header);
    } else {
      same->value = header.value;
    }
  }
  curl_slist* list = nullptr;
  for (const WebHeader& header : headers) {
    list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
  }
  for (const char* unwanted : {"Accept", "Expect", "Content-Type"}) {
    const bool given_by_caller = std::any_of(headers.begin(), headers.end(), [&](const WebHeader& header) {
      return same_name(header.name, unwanted);
    });
    if (!given_by_caller) list = curl_slist_append(list, (std::string(unwanted) + ":").c_str());
  }
  return list;
}

}  // namespace

// The connections and TLS sessions the handles of one transport share, each kind under its own lock.
struct CurlWebTransport::Shared {
  Shared() : share(curl_share_init()) {
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~Shared() {
    if (share) curl_share_cleanup(share);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->mutexes[index(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->mutexes[index(data)].unlock();
  }
  static std::size_t index(curl_lock_data data) {
    return static_cast<std::size_t>(data) < kKinds ? static_cast<std::size_t>(data) : 0;
  }

  static constexpr std::size_t kKinds = CURL_LOCK_DATA_LAST;
  CURLSH* share;
  std::mutex mutexes[kKinds];
};

CurlWebTransport::CurlWebTransport(std::size_t largest_page) : largest_page_(largest_page) {}

std::unique_ptr<CurlWebTransport> CurlWebTransport::reading_public_pages(std::size_t largest_page) {
  auto transport = std::make_unique<CurlWebTransport>(largest_page);
  transport->plain_http_ = true;
  return transport;
}

std::unique_ptr<CurlWebTransport> CurlWebTransport::with_local_http(std::size_t largest_page) {
  auto transport = std::make_unique<CurlWebTransport>(largest_page);
  transport->local_http_ = true;
  return transport;
}

void CurlWebTransport::configure(CURL*) {}

void AuthorityTransport::configure(CURL* handle) {
  curl_blob blob{authority_.data(), authority_.size(), CURL_BLOB_COPY};
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

std::expected<WebResponse, WebUnreachable> CurlWebTransport::send(const boundary::WebRequest& request) {
  const bool plain =
      request.url.starts_with("http://") && (plain_http_ || (local_http_ && to_this_computer(request.url)));
  if (!request.url.starts_with("https://") && !plain) {
    return std::unexpected(WebUnreachable{"not an address of HTTPS: " + request.url});
  }
  initialise_once();
  std::call_once(shared_once_, [this] { shared_ = std::make_shared<Shared>(); });
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return std::unexpected(WebUnreachable{"no transfer could be made"});
  CURL* curl = handle.get();
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list(request.headers),
                                                                            &curl_slist_free_all);
  Received received;
  received.page_bound = received.largest = largest_page_;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain_http_ || plain ? "http,https" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, plain_http_ ? "http,https" : "https");
  // Plain HTTP to this computer never goes through a proxy, which would carry it off the computer.
  if (plain && !plain_http_) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout_seconds));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kLargestImage));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &take_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &take_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  if (shared_->share) curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
  if (request.method != "GET") {
    if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // A body goes the way a POST's does, under the request's own method, with its length even when it is
    // empty: a server reads a request to a method that carries content and announces no length until the
    // connection closes.
    if (!request.body.empty() || carries_content(request.method)) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
  }
  configure(curl);
  const CURLcode code = curl_easy_perform(curl);
  if (received.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(WebUnreachable{kTooLarge});
  if (code != CURLE_OK) {
    return std::unexpected(WebUnreachable{error[0] != '\0' ? std::string(error) : curl_easy_strerror(code)});
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return WebResponse{static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L)), std::move(received.headers),
                     std::move(received.body)};
}

}  // namespace quillex::core_services

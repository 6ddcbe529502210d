/*
 * Checks URLs with libcurl's own parser and runs blocking HTTPS GETs that hand the body to the
 * caller's sink as it arrives. A transfer gets its own handle, and libcurl calls back into
 * on_write, which refuses an answer outside 2xx before the sink sees a byte. Such a refusal, like
 * an error from the sink, travels back in the Transfer's error text, which get prefers to
 * libcurl's own. The one-time global initialisation is the only state kept between calls.
 */
#include "framework/plugins/updater_http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace framework::updater {
namespace {

// The function-local static runs the global initialisation once, even when several threads arrive
// together.
void ensure_curl() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Schemes libcurl cannot speak still parse here, so check_https_url can refuse them with its own
// message.
common::Result<std::unique_ptr<CURLU, UrlDeleter>, std::string> parsed(std::string_view url) {
  ensure_curl();
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return common::err(std::string("out of memory"));
  // The scheme must be given; braces of placeholders are left as they are.
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return common::err(std::string(curl_url_strerror(rc)));
  return u;
}

struct Transfer {
  CURL* curl = nullptr;
  const http::Sink* sink = nullptr;
  std::string error;  // set when the answer or the sink stopped the transfer
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    t->error = fmt::format("the server answered with status {}", status);
    // Returning fewer bytes than were offered makes libcurl abort the transfer.
    return 0;
  }
  // The length stays negative when the server announces none, and the sink then gets no value
  // instead of a huge unsigned one.
  curl_off_t length = -1;
  curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<uint64_t> announced;
  if (length >= 0) announced = static_cast<uint64_t>(length);
  auto taken = (*t->sink)(std::span<const char>(data, size * count), announced);
  if (!taken) {
    t->error = std::move(taken).error();
    return 0;
  }
  return size * count;
}

}  // namespace

common::Status<std::string> parse_url(std::string_view url) {
  TRY(parsed(url));
  return common::Unit{};
}

common::Status<std::string> check_https_url(std::string_view url) {
  const auto u = TRY(parsed(url));
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return common::err(std::string("no scheme"));
  // The comparison comes before the free because the view points into libcurl's string.
  bool https = std::string_view(scheme) == "https";
  curl_free(scheme);
  if (!https) return common::err(std::string("the URL must use https"));
  return common::Unit{};
}

namespace http {

common::Status<std::string> get(const Request& request, const Sink& sink) {
  ensure_curl();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return common::err(std::string("cannot start an HTTP transfer"));
  CURL* c = curl.get();
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // On failure the old list is untouched and still owned here. On success the result is the head
    // of the same list, so ownership is released before the reset, which would otherwise free the
    // list it is about to hold.
    curl_slist* next = curl_slist_append(headers.get(), fmt::format("{}: {}", name, value).c_str());
    if (!next) return common::err(std::string("out of memory"));
    (void)headers.release();
    headers.reset(next);
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t{c, &sink, {}};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_s);
  // There is no limit on total time: a slow download may run for hours as long as it does not
  // stall.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stall_timeout_s);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a threaded program.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  CURLcode rc = curl_easy_perform(c);
  // After a refusal in on_write, rc holds only a general write error, so the specific text goes
  // first.
  if (!t.error.empty()) return common::err(std::move(t.error));
  if (rc != CURLE_OK) return common::err(std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An answer without a body never reaches on_write, so an empty 404 is caught only here.
  if (status < 200 || status > 299) return common::err(fmt::format("the server answered with status {}", status));
  return common::Unit{};
}

}  // namespace http
}  // namespace framework::updater

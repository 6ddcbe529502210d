/*
 * Posts a JSON request over https and returns the body of a 2xx answer, or one line of text saying
 * what went wrong. post_stage_request sets up a curl handle, lets append_body collect the answer
 * in a Body while the transfer runs, and then converts it with decode_body. Failures are sorted by
 * stage: set-up, oversized answer, transport, and finally an HTTP status outside 2xx, where the
 * server's own message is preferred to the bare status.
 */
#include "modules/bug_report/stage_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include <fmt/format.h>

#include "common/sys_error.h"
#include "common/utf8.h"
#include "modules/bug_report/stage_response.h"

namespace bug_report {
namespace {

// Returns null for a code without an entry; status_text supplies the replacement text.
const char* reason_phrase(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// libcurl is set up on first use: it loads with the first call.
CURLcode curl_init() {
  // A function-local static is initialised once even when several threads arrive together. The
  // result is kept, so a failed set-up is reported again by each later request and not retried.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

// The service's answers are small; a larger one is cut off as it arrives.
constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// Filled by append_body during the transfer. The flag tells the caller that the transfer was ended
// on purpose, which curl's own error code would not show.
struct Body {
  std::string bytes;
  bool too_large = false;
};

// curl may call this many times for one answer. Returning any number other than the one offered
// makes curl abort with a write error.
size_t append_body(char* data, size_t size, size_t count, void* out) {
  auto* answer = static_cast<Body*>(out);
  // Checked before appending, so the buffer never grows past the limit: exactly 1048576 bytes are
  // accepted, one more is refused.
  if (answer->bytes.size() + size * count > kMaxAnswerBytes) {
    answer->too_large = true;
    return 0;  // ends the transfer
  }
  answer->bytes.append(data, size * count);
  return size * count;
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so a char that may be signed
  // goes through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The body as UTF-8: Latin-1 when the answer declares it, else UTF-8 with
// U+FFFD for invalid bytes.
std::string decode_body(const std::string& bytes, const char* content_type) {
  // Lower-casing first makes the charset comparison below independent of case. A missing header
  // counts as an empty type and leads to UTF-8.
  const std::string type = content_type ? lower(content_type) : "";
  const size_t at = type.find("charset=");
  std::string charset = at == std::string::npos ? "" : type.substr(at + 8);
  // Cuts off following parameters: "latin1; x=y" becomes "latin1". Without a separator,
  // find_first_of returns npos and the whole value stays.
  charset = charset.substr(0, charset.find_first_of("; "));
  // For "latin1" in quotes the closing quote is at index 7, so 6 characters are taken from index
  // 1. If the closing quote is missing, the rest of the value is used.
  if (!charset.empty() && charset.front() == '"') charset = charset.substr(1, charset.find('"', 1) - 1);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "l1") {
    std::string out;
    for (unsigned char c : bytes) {
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        // Latin-1 values equal their code points, so two UTF-8 bytes suffice: 0xE9 becomes 0xC3
        // (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  return common::decode_utf8_lossy(bytes);
}

// Together with ListDeleter this lets unique_ptr release the curl objects on every early return.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Gives "404 Not Found", or "499 <unknown status code>" for a code that is not in the table.
std::string status_text(long code) {
  const char* reason = reason_phrase(code);
  return fmt::format("{} {}", code, reason ? reason : "<unknown status code>");
}

common::Result<std::string, std::string> post_stage_request(const std::string& endpoint,
                                                            const nlohmann::ordered_json& request,
                                                            const ClientOptions& options) {
  if (const CURLcode init = curl_init(); init != CURLE_OK)
    return common::err(fmt::format("http client: {}", curl_easy_strerror(init)));
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return common::err(std::string("http client: cannot create a transfer handle"));
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers) return common::err(std::string("http client: out of memory"));

  // With the default error handler dump throws on invalid UTF-8; replace writes U+FFFD instead.
  // curl does not copy POSTFIELDS, so this string must stay alive and unchanged until the transfer
  // is over.
  const std::string body = request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  Body answer;
  char detail[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  const std::string ca = options.ca_file ? options.ca_file->string() : "";
  // https only, with certificate and host checks (curl's defaults, spelt
  // out), also for every redirect.
  const CURLcode set = [&] {
    CURLcode r = CURLE_OK;
    // Keeps the first failure and skips the options after it, so one check at the end covers them
    // all. curl_easy_setopt is variadic and converts nothing, which is why numbers are passed as
    // long or curl_off_t.
    auto opt = [&](CURLoption o, auto v) {
      if (r == CURLE_OK) r = curl_easy_setopt(c, o, v);
    };
    opt(CURLOPT_URL, endpoint.c_str());
    opt(CURLOPT_PROTOCOLS_STR, "https");
    opt(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    opt(CURLOPT_FOLLOWLOCATION, 1L);
    opt(CURLOPT_MAXREDIRS, 10L);
    opt(CURLOPT_SSL_VERIFYPEER, 1L);
    opt(CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.ca_file) {
      opt(CURLOPT_CAINFO, ca.c_str());
      // Clearing the directory drops any default set when curl was built, leaving the given file
      // as the source of CA certificates.
      opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // Keeps curl from using signals for timeouts, which would affect the whole multi-threaded
    // process.
    opt(CURLOPT_NOSIGNAL, 1L);
    // The limit covers the entire transfer, including connecting and redirects; curl takes 0 as no
    // limit.
    opt(CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(options.timeout).count()));
    opt(CURLOPT_USERAGENT, options.user_agent.c_str());
    opt(CURLOPT_HTTPHEADER, headers.get());
    opt(CURLOPT_POSTFIELDS, body.data());
    // An explicit size keeps curl from measuring the body with strlen.
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    opt(CURLOPT_WRITEFUNCTION, append_body);
    opt(CURLOPT_WRITEDATA, &answer);
    opt(CURLOPT_ERRORBUFFER, detail);
    return r;
  }();
  if (set != CURLE_OK) return common::err(fmt::format("http client: {}", curl_easy_strerror(set)));

  const CURLcode done = curl_easy_perform(c);
  // Tested before the curl code, because cutting off the answer also makes the transfer fail and
  // would otherwise be reported as a network error.
  if (answer.too_large) return common::err(std::string("the server's answer is larger than 1 MiB"));
  if (done != CURLE_OK) {
    // The text grows from general to specific: curl's description of the code, then the detail
    // buffer if curl filled it, then the system error if one was recorded.
    std::string text = fmt::format("network: {}", curl_easy_strerror(done));
    if (detail[0] != '\0') text += fmt::format(" → {}", detail);
    long os_error = 0;
    if (curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error != 0) {
      text += " → " + common::os_error_text(static_cast<int>(os_error));
    }
    return common::err(std::move(text));
  }

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Stays null when the answer has no such header. The string belongs to the curl handle, so it is
  // used while the handle is alive and never freed here.
  const char* content_type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type);
  std::string text = decode_body(answer.bytes, content_type);
  if (status >= 200 && status <= 299) return text;

  // An error answer may not be in the expected form, for instance a proxy's HTML page. Hence the
  // steps: the message alone, then the error with the status, then the status by itself, as in
  // "Server returned HTTP 502 Bad Gateway".
  auto response = read_stage_response(text);
  if (response && response->message) return common::err(*response->message);
  if (response && response->error) {
    return common::err(fmt::format("Server: {} ({})", *response->error, status_text(status)));
  }
  return common::err(fmt::format("Server returned HTTP {}", status_text(status)));
}

}  // namespace bug_report

// Submission of a report against a local HTTPS server that the test starts
// with a certificate it makes (the only CA the client trusts): the signed
// request, the payload cap, the service's answers and the review-URL checks.
// A fake opener records what would open in the browser.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "modules/bug_report/canonical.h"
#include "modules/bug_report/submit.h"
#include "support/https_server.h"
#include "support/stage_server.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using std::string;

// Sixty-four hex digits that stand for the bytes 0 to 31 in order. hmac_hex() rebuilds the same
// bytes in a loop instead of decoding this text, so the two must change together.
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Computes the expected signature with OpenSSL directly, so the client's HMAC-SHA256 is compared
// with a separate calculation. Each of the 32 bytes becomes two lower-case digits with a leading
// zero (byte 10 gives "0a"), which makes 64 characters.
string hmac_hex(const string& message) {
  unsigned char key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i);
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key, 32, reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len);
  string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", mac[i]);
  return hex;
}

// Takes ordered_json because it keeps keys in the order they were parsed. A plain json value would
// sort them, and the key-order checks would then say nothing about the text that was sent.
std::vector<string> keys_of(const ordered_json& o) {
  std::vector<string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// These values reappear letter for letter in the canonical text of
// SignedRequestCarriesTheChosenSections, so a change here needs the same change there. The 4
// passed to summarize_prefs comes out as stashItemCount.
bug_report::CollectedContext sample_context() {
  bug_report::CollectedContext c;
  c.mandatory = {"0.3.1", "linux", "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)"};
  c.system_info = {"x86_64", 16384, 2, "en-US"};
  c.prefs = bug_report::summarize_prefs(preferences::Preferences::defaults(), 4);
  c.logs = "[2025-03-01][08:00:01][stash][INFO] added [redacted: USER_PATH_LINUX]\n";
  return c;
}

// Fixture for the submission tests. A test sets the server's answer, may adjust context_ or
// opener_error_, then calls submit() and looks at the result, at the requests the server recorded,
// and at what the two fake ports noted in collected_ and opened_.
class Submission : public test_support::StageServerSuite {
 protected:
  // The key is written with a newline after it, and submissions still succeed, so a line end is
  // accepted in the key file. Extra digits are not, as a later test shows.
  void SetUp() override {
    StageServerSuite::SetUp();
    key_file_ = dir() / "config" / "bug-report.key";
    write_file(key_file_, string(kKeyHex) + "\n");
    context_ = sample_context();
  }

  // Built anew on each call, so a test can change its own copy, such as base_url or ca_file,
  // without affecting others. The version given here is the one expected in the User-Agent header.
  bug_report::SubmissionConfig config() {
    return {server().base_url(), key_file_, server().ca_file(), "app.pebblecove.app", "0.3.1"};
  }

  // The two calls that submit_report makes out of its own code: one collects the context, the
  // other opens the review URL. Both lambdas hold this fixture's pointer. The first returns a copy
  // of context_ as it stands at that moment, so edits made before submit() take effect.
  bug_report::SubmitPorts ports() {
    return {[this] {
              ++collected_;
              return context_;
            },
            [this](const string& url) -> common::Status<string> {
              // Recorded before the error is considered, so an opener that fails still leaves its
              // URL in opened_. OpenerFailureIsTheAnswer counts on finding one entry.
              opened_.push_back(url);
              if (!opener_error_.empty()) return common::err(opener_error_);
              return common::Unit{};
            }};
  }

  // The three flags are system info, preferences and logs, in that order; by default all are
  // ticked.
  common::Result<bug_report::SubmitResult, string> submit(bug_report::SubmitArgs args = {true, true, true}) {
    return bug_report::submit_report(config(), args, ports());
  }
  common::Result<bug_report::SubmitResult, string> submit_with(const bug_report::SubmissionConfig& c) {
    return bug_report::submit_report(c, {true, true, true}, ports());
  }

  // Sets an answer that holds for later requests too: one call serves the four submissions of
  // UntickedSectionsAndAnEmptyTailAreLeftOut. It carries no expiresAt.
  void answer_ok(const string& url) { server().answer(200, json{{"ok", true}, {"url", url}}.dump()); }

  fs::path key_file_;
  bug_report::CollectedContext context_;
  std::vector<string> opened_;
  // Empty means the opener succeeds; any other text is returned as its error.
  string opener_error_;
  // Number of times the context was asked for. Zero shows that a submission was refused before
  // anything was gathered from the user.
  int collected_ = 0;
};

TEST_F(Submission, SignedRequestCarriesTheChosenSections) {
  server().answer(200, R"({"ok":true,"url":"https://app.pebblecove.app/review/abc","expiresAt":"2025-03-01T09:00:00Z"})");
  // Lower end of the interval in which the request's timestamp must fall; it has to be read before
  // submit().
  const auto before = std::chrono::system_clock::now();
  auto done = submit();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(done->url, "https://app.pebblecove.app/review/abc");
  EXPECT_EQ(done->expires_at, "2025-03-01T09:00:00Z");
  EXPECT_EQ(bug_report::to_json(*done).dump(),
            R"({"url":"https://app.pebblecove.app/review/abc","expiresAt":"2025-03-01T09:00:00Z"})");
  EXPECT_EQ(opened_, std::vector<string>{"https://app.pebblecove.app/review/abc"});

  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 1u);
  const json& r = requests[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["path"], "/api/app/bug-stage");
  EXPECT_EQ(r["headers"]["user-agent"], "PebbleCove/0.3.1 (bug-report)");
  EXPECT_EQ(r["headers"]["content-type"], "application/json");

  const string text = r["body"];
  const ordered_json body = ordered_json::parse(text);
  // Parsing and dumping again gives identical text only if the body had no spaces between tokens.
  // Key order survives the round trip because the type is ordered_json.
  EXPECT_EQ(body.dump(), text) << "compact, in its own key order";
  EXPECT_EQ(keys_of(body), (std::vector<string>{"timestamp", "nonce", "hmac", "payload"}));
  EXPECT_EQ(keys_of(body["payload"]),
            (std::vector<string>{"appVersion", "osPlatform", "osVersion", "systemInfo", "prefs", "logs"}));
  EXPECT_EQ(keys_of(body["payload"]["systemInfo"]), (std::vector<string>{"cpuArch", "ramMb", "screenCount", "locale"}));
  EXPECT_EQ(body["payload"]["logs"], context_.logs);

  const uint64_t ts = body["timestamp"];
  // Cuts a time down to whole milliseconds since the epoch. A submission made in the same
  // millisecond as `before` therefore still passes: 1000.7 ms becomes 1000, and a stamp of 1000 is
  // not below it.
  const auto ms = [](auto t) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
  };
  EXPECT_GE(ts, ms(before));
  EXPECT_LE(ts, ms(std::chrono::system_clock::now()));
  const string nonce = body["nonce"];
  // regex_match must cover the whole string, so this fixes the length at 32 as well as the
  // URL-safe alphabet.
  EXPECT_TRUE(std::regex_match(nonce, std::regex("[A-Za-z0-9_-]{32}"))) << nonce;

  // The signature, checked with the test's own key over the canonical text
  // written out by hand.
  const string canonical =
      R"({"appVersion":"0.3.1","logs":"[2025-03-01][08:00:01][stash][INFO] added [redacted: USER_PATH_LINUX]\n",)"
      R"j("osPlatform":"linux","osVersion":"Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)",)j"
      R"("prefs":{"hideBehavior":"autoHide","reducedMotion":false,"stashItemCount":4,"stashSlotLimit":20,)"
      R"("stashTtlHours":24,"theme":"system"},)"
      R"("systemInfo":{"cpuArch":"x86_64","locale":"en-US","ramMb":16384,"screenCount":2}})";
  // The canonical form sorts keys at each level, while the body keeps its own order: logs comes
  // last in the payload sent but second here. A verifier must rebuild this sorted text before it
  // checks the signature. The j in some raw strings is a delimiter, needed where the text itself
  // contains a closing parenthesis followed by a quote.
  EXPECT_EQ(bug_report::stable_stringify_value(body["payload"]), canonical);
  // The signed message is the timestamp, the nonce and the canonical payload joined by dots.
  // Changing any of the three after signing changes the expected digest.
  EXPECT_EQ(body["hmac"], hmac_hex(fmt::format("{}.{}.{}", ts, nonce, canonical)));
  EXPECT_EQ(text.find(kKeyHex), string::npos) << "the key itself is never sent";
}

TEST_F(Submission, UntickedSectionsAndAnEmptyTailAreLeftOut) {
  answer_ok("https://app.pebblecove.app/r");
  // With no log text, a ticked logs box must add no key at all, rather than an empty string. The
  // second and third rows tick logs and expect none.
  context_.logs.clear();
  struct Case {
    bug_report::SubmitArgs args;
    std::vector<string> keys;
  } cases[] = {
      {{false, false, false}, {"appVersion", "osPlatform", "osVersion"}},
      {{false, false, true}, {"appVersion", "osPlatform", "osVersion"}},
      {{false, true, true}, {"appVersion", "osPlatform", "osVersion", "prefs"}},
      {{true, false, false}, {"appVersion", "osPlatform", "osVersion", "systemInfo"}},
  };
  // Requests pile up on the server over the rows, so back() is the one just sent, and all four are
  // still there for the checks after the loop.
  for (const auto& c : cases) {
    ASSERT_TRUE(submit(c.args).ok());
    const auto body = ordered_json::parse(server().requests().back()["body"].get<string>());
    EXPECT_EQ(keys_of(body["payload"]), c.keys);
  }
  // Every submission is signed afresh.
  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 4u);
  // The first two rows produce the same payload, the mandatory fields alone. A difference between
  // these two requests therefore comes from the signing and not from the content.
  const auto a = json::parse(requests[0]["body"].get<string>());
  const auto b = json::parse(requests[1]["body"].get<string>());
  EXPECT_NE(a["nonce"], b["nonce"]);
  EXPECT_NE(a["hmac"], b["hmac"]);
}

TEST_F(Submission, PayloadCapIsExactlyMaxBytes) {
  answer_ok("https://app.pebblecove.app/r");
  context_.logs = "x";
  // Size of the payload with a single log character. An x needs no JSON escaping, so each further
  // one adds exactly one byte.
  const size_t base = bug_report::app_bug_context(context_, {true, true, true}).dump().size();
  // The measured size already counts one x, hence the + 1. If base were 400, this would make 65137
  // characters: 399 bytes of everything else plus 65137 gives 65536.
  context_.logs = string(bug_report::kMaxPayloadBytes - base + 1, 'x');
  // Confirms the arithmetic and also pins the constant to 65536. What is measured is the payload
  // alone, without the timestamp, nonce and signature around it.
  ASSERT_EQ(bug_report::app_bug_context(context_, {true, true, true}).dump().size(), 65536u);
  ASSERT_TRUE(submit().ok());
  EXPECT_EQ(server().requests().size(), 1u);

  // One byte over: 65537 is refused where 65536 was accepted, so the cap is inclusive.
  context_.logs.push_back('x');
  auto refused = submit();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "payload too large (65537 bytes; cap is 65536). Untick the optional sections (Logs / Preferences) and "
            "try again.");
  EXPECT_EQ(server().requests().size(), 1u) << "no request for a payload over the cap";
}

// Each row is one answer and what the user gets from it. For a failure, a message field wins over
// an error field, and a null one counts as absent. With neither, an error status gives its status
// line and a 200 gives "Unknown server error". An error status whose body cannot be read also
// falls back to the status line.
TEST_F(Submission, AnswersOfTheService) {
  struct Case {
    int status;
    string body;
    string result;  // the url answered, or the error text
    // Also the expected success: a submission succeeds in exactly the rows where the browser
    // opens.
    bool opened;
    // Only the rows that answer with something other than JSON by name set this. The "staged!" row
    // shows that a text/plain body still goes to the JSON reader.
    string content_type = "application/json";
  } cases[] = {
      {502, "<html><body>Bad gateway</body></html>", "Server returned HTTP 502 Bad Gateway", false, "text/html"},
      {500, R"({"ok":false,"error":"database unavailable"})",
       "Server: database unavailable (500 Internal Server Error)", false},
      {413, R"({"ok":false,"message":"That report is too large to stage.","error":"too_large"})",
       "That report is too large to stage.", false},
      {404, R"({"ok":false})", "Server returned HTTP 404 Not Found", false},
      {599, "", "Server returned HTTP 599 <unknown status code>", false},
      {200, "staged!",
       "server response not JSON: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
       "last read: 's'",
       false, "text/plain"},
      // nested past the reader's bound: refused as it is read
      {200, string(100'000, '[') + string(100'000, ']'),
       "server response not JSON: arrays and objects are nested deeper than 256 levels", false},
      {200, R"({"ok":true,"url":"https://app.pebblecove.app/r","x":)" + string(100'000, '['),
       "server response not JSON: arrays and objects are nested deeper than 256 levels", false},
      {500, string(100'000, '[') + string(100'000, ']'), "Server returned HTTP 500 Internal Server Error", false},
      {200, R"({"ok":true,"ok":true,"url":"https://app.pebblecove.app/r"})",
       "server response not JSON: duplicate field `ok`", false},
      {200, R"({"url":"https://app.pebblecove.app/r"})", "server response not JSON: missing field `ok`", false},
      {200, R"({"ok":"yes"})", "server response not JSON: invalid type: string \"yes\", expected a boolean", false},
      {200, R"({"ok":false,"message":"Rate limited","error":"rate"})", "Rate limited", false},
      {200, R"({"ok":false,"error":"rate","message":null})", "rate", false},
      {200, R"({"ok":false})", "Unknown server error", false},
      {200, R"({"ok":true})", "Server response missing url", false},
      {200, R"({"ok":true,"url":null,"extra":[1,2]})", "Server response missing url", false},
      {200, R"({"ok":true,"url":"/review/abc"})", "server URL parse: relative URL without a base", false},
      {200, R"({"ok":true,"url":"https://app.pebblecove.app:99999/r"})", "server URL parse: invalid port number",
       false},
      {200, R"({"ok":true,"url":"https://app.pebblecove.app\\@evil.example/r"})",
       "server URL parse: invalid character", false},
      // trusted hosts, compared in lower case
      {200, R"({"ok":true,"url":"https://app.pebblecove.app/review/1"})", "https://app.pebblecove.app/review/1", true},
      {200, R"({"ok":true,"url":"https://APP.PebbleCove.App/review/2"})", "https://APP.PebbleCove.App/review/2", true},
      {200, R"({"ok":true,"url":"https://app.pebblecove.localhost/review/3"})",
       "https://app.pebblecove.localhost/review/3", true},
      {200, R"({"ok":true,"url":"https://evil.example/review/4"})",
       "Server returned a URL on an untrusted host (evil.example); aborting.", false},
      {200, R"({"ok":true,"url":"https://app.pebblecove.app.evil.example/"})",
       "Server returned a URL on an untrusted host (app.pebblecove.app.evil.example); aborting.", false},
      {200, R"({"ok":true,"url":"https://app.pebblecove.app@evil.example/"})",
       "Server returned a URL on an untrusted host (evil.example); aborting.", false},
      {200, R"({"ok":true,"url":"mailto:support@app.pebblecove.app"})",
       "Server returned a URL on an untrusted host (); aborting.", false},
      // after the host, the scheme: https, or http on the local hosts only
      {200, R"({"ok":true,"url":"file://localhost/etc/passwd"})",
       "Server returned a URL with the scheme file; aborting.", false},
      {200, R"j({"ok":true,"url":"javascript://localhost/%0aalert(1)"})j",
       "Server returned a URL with the scheme javascript; aborting.", false},
      {200, R"({"ok":true,"url":"http://localhost:5173/review/5"})", "http://localhost:5173/review/5", true},
      {200, R"({"ok":true,"url":"http://127.0.0.1:8080/review/6"})", "http://127.0.0.1:8080/review/6", true},
      {200, R"({"ok":true,"url":"http://app.pebblecove.app/review/7"})",
       "Server returned a URL with the scheme http; aborting.", false},
  };
  for (const auto& c : cases) {
    // The fixture lives through the whole table, so the records are cleared for each row to keep
    // the counts below per row.
    opened_.clear();
    server().forget_requests();
    server().answer(c.status, c.body, {{"Content-Type", c.content_type}});
    auto done = submit();
    // On success the URL comes back as the server spelled it: the row with APP.PebbleCove.App
    // matches a trusted host in lower case but keeps its capitals here.
    const string got = done.ok() ? done->url : done.error();
    // The text is cut to 80 characters because some bodies hold 200,000 brackets, which would
    // swamp a failure report.
    EXPECT_EQ(got, c.result) << c.body.substr(0, 80);
    EXPECT_EQ(done.ok(), c.opened) << c.body.substr(0, 80);
    if (done.ok()) {
      // No row sends expiresAt, so a missing field must read as an empty string.
      EXPECT_EQ(done->expires_at, "") << c.body.substr(0, 80);
    }
    EXPECT_EQ(opened_.size(), c.opened ? 1u : 0u) << c.body.substr(0, 80);
    // Exactly one request even for the 5xx rows: a failed submission is not retried.
    EXPECT_EQ(server().requests().size(), 1u) << c.body.substr(0, 80);
  }
}

// An answer far past 1 MiB is cut off as it arrives: the transfer stops,
// and the memory it took stays near the bound.
TEST_F(Submission, AnAnswerPastOneMebibyteIsRefusedAsItArrives) {
  // Peak resident memory of this process, which Linux reports in KiB. It is a high-water mark that
  // never falls, so a difference shows only growth past the earlier peak, and the first reading
  // must come before submit().
  auto peak_kib = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  };
  // An error status has its body read too, for its message, so the bound has to hold for both.
  for (int status : {200, 500}) {
    server().forget_requests();
    // 1 GiB, 1024 times the bound. The 64 MiB allowed below leaves room for ordinary allocations
    // but not for holding such a body.
    server().answer_filled(status, uint64_t{1} << 30);
    const long before = peak_kib();
    auto done = submit();
    ASSERT_FALSE(done.ok()) << status;
    EXPECT_EQ(done.error(), "the server's answer is larger than 1 MiB") << status;
    EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB of peak memory more, for status " << status;
    EXPECT_TRUE(opened_.empty());
  }
  // Just within the bound is read as an answer.
  server().answer_filled(200, 1024 * 1024);
  auto within = submit();
  ASSERT_FALSE(within.ok());
  EXPECT_TRUE(within.error().starts_with("server response not JSON: ")) << within.error();
}

// The server has accepted the report by this point, yet the submission still fails, with the
// opener's own text and no prefix.
TEST_F(Submission, OpenerFailureIsTheAnswer) {
  answer_ok("https://app.pebblecove.app/review/8");
  opener_error_ = "No application is registered as handling this file";
  auto done = submit();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "No application is registered as handling this file");
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(Submission, NothingIsCollectedOrSentWithoutAKeyOrOverPlainHttp) {
  answer_ok("https://app.pebblecove.app/r");
  auto c = config();
  const string path = (dir() / "config" / "bug-report.key").string();
  // The bad keys fail in different ways: 3 digits, 64 characters with two that are not
  // hexadecimal, and 66 digits. The last two rows have a valid key, so only the endpoint can be
  // refused. Plain http is refused here even for localhost, although a review URL on localhost may
  // use it.
  struct Case {
    string key_text;  // empty: no key file
    string base_url;
    string error;
  } cases[] = {
      {"", c.base_url, "signing key: cannot read " + path + ": No such file or directory (os error 2)"},
      {"abc", c.base_url, "signing key: " + path + " must hold 64 hexadecimal digits"},
      {string(kKeyHex).substr(0, 62) + "zz", c.base_url, "signing key: " + path + " must hold 64 hexadecimal digits"},
      {string(kKeyHex) + "00", c.base_url, "signing key: " + path + " must hold 64 hexadecimal digits"},
      {kKeyHex, "http://localhost:" + std::to_string(server().port()),
       "endpoint: http://localhost:" + std::to_string(server().port()) + "/api/app/bug-stage is not https"},
      {kKeyHex, "ftp://localhost", "endpoint: ftp://localhost/api/app/bug-stage is not https"},
  };
  for (const auto& k : cases) {
    std::error_code ec;
    fs::remove(key_file_, ec);
    if (!k.key_text.empty()) write_file(key_file_, k.key_text);
    c.base_url = k.base_url;
    auto done = submit_with(c);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), k.error);
    // The 66-digit row contains the whole key, so a message that quoted the file's content would
    // fail here.
    EXPECT_EQ(done.error().find(kKeyHex), string::npos);
  }
  // These are checked once, after the loop, and nothing resets them in between, so they cover all
  // the rows together.
  EXPECT_EQ(collected_, 0);
  EXPECT_TRUE(server().requests().empty());
  EXPECT_TRUE(opened_.empty());

  // A folder in place of the file is a read failure too.
  fs::remove(key_file_);
  fs::create_directories(key_file_);
  auto folder = submit();
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "signing key: cannot read " + path + ": Is a directory (os error 21)");
}

TEST_F(Submission, TransportFailuresAreNetworkErrors) {
  // A certificate the client was not told to trust.
  auto untrusted = config();
  // Without this the client knows the test's own CA; with it gone, the server's certificate has no
  // trusted issuer.
  untrusted.ca_file.reset();
  auto tls = submit_with(untrusted);
  ASSERT_FALSE(tls.ok());
  // Only the beginning is compared; the detail after the arrow is left open.
  EXPECT_TRUE(tls.error().starts_with("network: SSL peer certificate or SSH remote key was not OK → ")) << tls.error();

  // Nothing listening.
  auto refused_config = config();
  refused_config.base_url = test_support::closed_origin();
  auto refused = submit_with(refused_config);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("network: Couldn't connect to server → ")) << refused.error();
  EXPECT_NE(refused.error().find("Connection refused"), string::npos) << refused.error();

  // A redirect to plain http is not followed.
  server().answer(307, "", {{"Location", "http://127.0.0.1:" + std::to_string(server().port()) + "/plain"}});
  auto redirected = submit();
  ASSERT_FALSE(redirected.ok());
  EXPECT_TRUE(redirected.error().starts_with("network: ")) << redirected.error();
  // The one request is the original POST. A 307 keeps the method and body, so following it would
  // have sent the signed report again in clear text.
  EXPECT_EQ(server().requests().size(), 1u);
  EXPECT_TRUE(opened_.empty());
}

// An object is read by field name and ignores unknown fields; an array is read by position and
// must have exactly three elements. Only real booleans count, so the integer 1 is refused. For an
// empty object the error names the first field.
TEST(SubmitArgs, ReadLikeTheDispatcherExpects) {
  struct Case {
    json value;
    string result;  // "sys,prefs,logs" as 0/1, or the error
  } cases[] = {
      {{{"includeSystemInfo", true}, {"includePrefs", false}, {"includeLogs", true}}, "101"},
      {{{"includeSystemInfo", false}, {"includePrefs", true}, {"includeLogs", false}, {"other", "x"}}, "010"},
      {{{"includeSystemInfo", true}, {"includeLogs", true}}, "missing field `includePrefs`"},
      {json::object(), "missing field `includeSystemInfo`"},
      {{{"includeSystemInfo", true}, {"includePrefs", true}, {"includeLogs", "yes"}},
       "invalid type: string \"yes\", expected a boolean"},
      {{{"includeSystemInfo", 1}, {"includePrefs", true}, {"includeLogs", true}},
       "invalid type: integer `1`, expected a boolean"},
      {json::array({true, true, false}), "110"},
      {json::array({true, false}), "invalid length 2, expected struct SubmitArgs with 3 elements"},
      {json::array({true, false, true, true}), "invalid length 4, expected struct SubmitArgs with 3 elements"},
      {json::array({true, nullptr, true}), "invalid type: null, expected a boolean"},
      {"all", "invalid type: string \"all\", expected struct SubmitArgs"},
      {nullptr, "invalid type: null, expected struct SubmitArgs"},
  };
  for (const auto& c : cases) {
    auto a = bug_report::read_submit_args(c.value);
    // The d format prints a bool as 0 or 1, so true, false, true becomes "101".
    const string got = a.ok() ? fmt::format("{:d}{:d}{:d}", a->include_system_info, a->include_prefs, a->include_logs)
                              : a.error();
    EXPECT_EQ(got, c.result) << c.value.dump();
  }
}

// The development form swaps the final .app for .localhost, and the two local names follow it.
// These are exact host names, which is why a longer host that merely begins with
// app.pebblecove.app is refused in AnswersOfTheService.
TEST(TrustedHosts, WebAppHostAndItsDevelopmentForm) {
  EXPECT_EQ(bug_report::trusted_hosts("app.pebblecove.app"),
            (std::vector<string>{"app.pebblecove.app", "app.pebblecove.localhost", "localhost", "127.0.0.1"}));
  // Trailing slashes on the base are dropped, however many, so the path starts with a single one.
  EXPECT_EQ(bug_report::staging_endpoint_url("https://app.pebblecove.app///"),
            "https://app.pebblecove.app/api/app/bug-stage");
}

}  // namespace

// Redaction of log text: real-looking log lines in, the text with its
// markers out; private addresses, short tokens and one-label domains stay.

#include <gtest/gtest.h>

#include <string>

#include "modules/bug_report/redact.h"

namespace {

using bug_report::redact;

struct Case {
  std::string in;
  std::string out;
};

const std::string kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkphbmUifQ."
    "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
const std::string k36 = "0123456789abcdefghijABCDEFGHIJ012345";  // 36 token characters

TEST(Redact, RealLogLinesBecomeMarkers) {
  const Case cases[] = {
      {"", ""},
      {"[2025-03-01][08:15:42][sync][INFO] sync: nothing to do", "[2025-03-01][08:15:42][sync][INFO] sync: nothing to do"},
      // cloud access key ids: exactly 20 characters within word boundaries
      {"s3: upload with key AKIAIOSFODNN7EXAMPLE failed", "s3: upload with key [redacted: AWS_ACCESS_KEY] failed"},
      {"key=AKIAIOSFODNN7EXAMPL.", "key=AKIAIOSFODNN7EXAMPL."},
      {"key AKIAIOSFODNN7EXAMPLEX", "key AKIAIOSFODNN7EXAMPLEX"},
      // source-hosting tokens: five prefixes, 36 or more characters
      {"git: token ghp_" + k36 + " rejected", "git: token [redacted: GITHUB_TOKEN] rejected"},
      {"oauth gho_" + k36 + "XYZ", "oauth [redacted: GITHUB_TOKEN]"},
      {"ghu_" + k36 + ",ghs_" + k36, "[redacted: GITHUB_TOKEN],[redacted: GITHUB_TOKEN]"},
      {"refresh=ghr_" + k36, "refresh=[redacted: GITHUB_TOKEN]"},
      {"short ghp_" + k36.substr(1) + " kept", "short ghp_" + k36.substr(1) + " kept"},
      {"ghx_" + k36, "ghx_" + k36},
      // a bearer header carrying a JWT is one bearer marker
      {"http: Authorization: Bearer " + kJwt, "http: Authorization: [redacted: BEARER_TOKEN]"},
      {"bearer\v\tabcdefghijklmnopqrst done", "[redacted: BEARER_TOKEN] done"},
      {"Bearer abcdefghijklmnopqrs", "Bearer abcdefghijklmnopqrs"},
      // a bare JWT
      {"auth: cached id_token=" + kJwt + " for 3600s", "auth: cached id_token=[redacted: JWT] for 3600s"},
      // e-mail addresses; a one-label domain stays
      {"sync failed for jane.doe+work@mail.example.co.uk: timeout", "sync failed for [redacted: EMAIL]: timeout"},
      {"mail <ops@example.org>, cc x_y%z@sub-domain.example", "mail <[redacted: EMAIL]>, cc [redacted: EMAIL]"},
      {"cron: mail to root@localhost", "cron: mail to root@localhost"},
      // home folders of the three systems; a path stops at white space or quotes
      {"open \"C:\\Users\\jane\\AppData\\Local\\Temp\\a b.txt\" failed",
       "open \"[redacted: USER_PATH_WIN] b.txt\" failed"},
      {"log at /Users/jane/Library/Logs/file.log rotated", "log at [redacted: USER_PATH_MAC] rotated"},
      {"stash: added /home/user/My Files/a.txt", "stash: added [redacted: USER_PATH_LINUX] Files/a.txt"},
      {"copy '/home/ana/Документы/файл.txt' done", "copy '[redacted: USER_PATH_LINUX]' done"},
      {"/Users/ is empty, /home/ too", "/Users/ is empty, /home/ too"},
      {"staging root /tmp/pebblecove kept", "staging root /tmp/pebblecove kept"},
      // a line that already holds a marker: counted again, never nested
      {"earlier [redacted: EMAIL] and now bob@example.com", "earlier [redacted: EMAIL] and now [redacted: EMAIL]"},
      // bytes that are not UTF-8 do not stop the rules
      {"\xff\xfe AKIAIOSFODNN7EXAMPLE \xc3", "\xff\xfe [redacted: AWS_ACCESS_KEY] \xc3"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

TEST(Redact, OnlyPublicAddressesAreReplaced) {
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"},
      {"192.168.0.10", "192.168.0.10"},
      {"169.254.1.1", "169.254.1.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"172.16.0.1", "172.16.0.1"},
      {"172.31.255.255", "172.31.255.255"},
      {"172.016.0.1", "172.016.0.1"},  // 016 reads as 16
      {"8.8.8.8", "[redacted: IPV4_PUBLIC]"},
      {"100.64.0.1", "[redacted: IPV4_PUBLIC]"},
      {"172.15.0.1", "[redacted: IPV4_PUBLIC]"},
      {"172.32.0.1", "[redacted: IPV4_PUBLIC]"},
      {"0.0.0.1", "[redacted: IPV4_PUBLIC]"},
      {"192.169.1.1", "[redacted: IPV4_PUBLIC]"},
      {"010.0.0.1", "[redacted: IPV4_PUBLIC]"},  // does not begin with "10."
      {"172.300.0.1", "[redacted: IPV4_PUBLIC]"},
      {"1.2.3.4.5", "[redacted: IPV4_PUBLIC].5"},
      {"updater: version 1.10.0.2 found", "updater: version [redacted: IPV4_PUBLIC] found"},
      {"net: connect 93.184.216.34:443 from 192.168.1.20", "net: connect [redacted: IPV4_PUBLIC]:443 from 192.168.1.20"},
      {"v1.2.3.4", "v1.2.3.4"},  // no word boundary before the 1
  };
  for (const auto& c : cases) EXPECT_EQ(redact(c.in), c.out) << c.in;
}

TEST(Redact, MarkersAreCountedWithoutOverlap) {
  const std::string tail =
      "old report: [redacted: EMAIL]\n"
      "login ok for ann@example.com from 203.0.113.9\n";
  const std::string out = redact(tail);
  EXPECT_EQ(out, "old report: [redacted: EMAIL]\nlogin ok for [redacted: EMAIL] from [redacted: IPV4_PUBLIC]\n");
  EXPECT_EQ(bug_report::count_markers(out), 3u);
  EXPECT_EQ(bug_report::count_markers(""), 0u);
  EXPECT_EQ(bug_report::count_markers("[redacted: [redacted: "), 2u);
  EXPECT_EQ(bug_report::count_markers("[redacted:X"), 0u);
}

}  // namespace

// check_for_update and install_pending_update against a local HTTPS server
// with its own certificate, and packages signed with a key made here.

#include "commands/updates.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/file.h"
#include "state/app_state.h"
#include "support/https_server.h"
#include "support/temp_home.h"
#include "support/update_fixtures.h"

namespace fs = std::filesystem;
namespace up = framework::updater;
using nlohmann::ordered_json;
using test_support::Route;
using test_support::SigningKey;

namespace {

// Exercises the update check and the install end to end, over HTTPS, on a package folder in a
// temporary home. The usual path is publish, which serves an archive and returns its bytes, then
// signing those bytes, then offer, which serves a manifest with that signature. A check reads the
// manifest and puts a newer version in the pending slot, or empties the slot if there is none. The
// install takes the update out of the slot, so a further install needs a new check. Progress and
// restart requests go to recording callbacks.
constexpr const char* kNoUpdate = R"({"available":false,"version":null,"date":null,"notes":null})";

// Every file, folder and link below `root`, with file contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as a folder and its target lost.
    if (e.is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel] = "folder";
    } else {
      // A file that cannot be read is recorded with empty contents.
      out[rel] = common::read_file(e.path()).value_or({});
    }
  }
  return out;
}

class Updates : public test_support::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    server_ = std::make_unique<test_support::HttpsServer>(dir() / "server");
    // A fatal failure here ends the set-up, and the test body is then skipped.
    ASSERT_TRUE(server_->running()) << "the local HTTPS server did not start";
    // Resolves links in the temporary path, so paths built from apps_ can be compared with
    // resolved ones.
    apps_ = fs::canonical(dir()) / "apps";
    folder_ = test_support::installed_package(apps_ / "pebblecove");
    state_ = state::AppState::load(dir() / "data");
    // The updater is given this test's public key and the server's certificate file, so packages
    // signed with key_ and connections to server_ are accepted.
    service_.updater.settings.pubkey = key_.public_key_base64();
    service_.updater.ca_file = server_->ca_file();
    service_.updater.executable = folder_ / "bin" / "pebblecove";
    // The version that offers are measured against: 0.4.0 is newer, 0.2.9 older.
    service_.updater.current_version = "0.3.1";
    service_.primary_origin = server_->origin();
    // Nothing answers at the fallback, so a test sees the primary's result unless it sets the
    // fallback itself.
    service_.fallback_origin = test_support::closed_origin();
  }

  // The channel and the build's architecture are part of the path, so a manifest served for one
  // channel is not found on another.
  static std::string manifest_path(const std::string& channel = "stable") {
    return "/api/updates/" + channel + "/linux/" + std::string(up::build_arch()) + "/latest.json";
  }

  // The manifest offering `version`; unset fields are left out.
  void offer(const std::string& version, const std::string& signature = "c2ln",
             std::optional<std::string> pub_date = "2025-03-04T09:05:00Z",
             std::optional<std::string> notes = "Faster drops", const std::string& channel = "stable") {
    // The default signature is enough for a check, which offers the update without verifying it; a
    // test that installs passes a real one.
    ordered_json m{{"version", version}, {"url", server_->origin() + "/pebblecove.tar.gz"}, {"signature", signature}};
    if (pub_date) m["pub_date"] = *pub_date;
    if (notes) m["notes"] = *notes;
    // Serving the same path again replaces the earlier manifest, which lets a test change the
    // offer between two checks.
    server_->serve(manifest_path(channel), Route::text(m.dump()));
  }

  // A package for `version` (with incompressible filler, so it arrives in
  // many chunks), served at /pebblecove.tar.gz as `mode`.
  std::string publish(const std::string& version, const std::string& mode = "normal") {
    auto entries = test_support::package_entries("pebblecove-" + version, version, "#!/bin/sh\necho new\n", "linux",
                                                 std::string(up::build_arch()));
    // 256 KiB of pseudo-random bytes barely shrink under gzip, so the archive stays large. The
    // fixed seed gives the same filler in each run.
    std::string filler(256 * 1024, '\0');
    std::mt19937 rng(7);
    for (char& c : filler) c = static_cast<char>(rng());
    entries.push_back(test_support::TarEntry::file("pebblecove-" + version + "/share/filler", filler));
    std::string bytes = test_support::tar_gz(entries);
    write_file(dir() / "server" / "pebblecove.tar.gz", bytes);
    Route r;
    r.file = dir() / "server" / "pebblecove.tar.gz";
    // The mode changes how the archive is delivered, not what it holds. The bytes returned below
    // are the whole archive even for "truncate", so a signature made from them fits the undamaged
    // package.
    r.mode = mode;
    server_->serve("/pebblecove.tar.gz", r);
    return bytes;
  }

  // Null when the slot is empty.
  std::shared_ptr<up::Update> pending() const { return state_->pending_update->load(); }

  std::string check_text() {
    auto r = commands::check_for_update(*state_, service_);
    return r.ok() ? r->dump() : "error: " + r.error();
  }

  // What one install call answered, with the arguments of its callbacks in the order they came.
  struct Installed {
    common::Status<std::string> result;
    std::vector<ordered_json> progress;
    std::vector<framework::process::Relaunch> restarts;
  };
  Installed install() {
    std::vector<ordered_json> progress;
    std::vector<framework::process::Relaunch> restarts;
    // The callbacks record and do nothing else: a restart request is stored, and the test process
    // keeps running. The event name is checked here, for all installs.
    auto r = commands::install_pending_update(
        *state_,
        [&](const char* event, const ordered_json& payload) {
          EXPECT_STREQ(event, "update-download-progress");
          progress.push_back(payload);
        },
        [&](framework::process::Relaunch relaunch) { restarts.push_back(std::move(relaunch)); });
    return {std::move(r), std::move(progress), std::move(restarts)};
  }

  void set_channel(preferences::UpdateChannel channel) {
    // The snapshot is shared and read-only, so a copy is changed and put in its place as a whole.
    auto p = *state_->prefs->snapshot();
    p.updates.channel = channel;
    state_->prefs->replace(std::make_shared<const preferences::Preferences>(p));
  }

  SigningKey key_ = SigningKey::generate();
  std::unique_ptr<test_support::HttpsServer> server_;
  fs::path apps_, folder_;
  std::shared_ptr<state::AppState> state_;
  commands::UpdateService service_;
};

TEST_F(Updates, NewerVersionIsOfferedWithItsDateAndKept) {
  // The answer's date keeps the manifest's offset instead of converting to UTC: 11:05 at +02:00
  // stays 11:05. The hour loses its leading zero, and the fraction has no trailing zeros but at
  // least one digit, so .250 becomes .25 and a whole second .0. An absent date or note is answered
  // as null.
  struct Case {
    std::optional<std::string> pub_date, notes;
    const char* answer;
  } cases[] = {
      {"2025-03-04T09:05:00Z", "Faster drops",
       R"({"available":true,"version":"0.4.0","date":"2025-03-04 9:05:00.0 +00:00:00","notes":"Faster drops"})"},
      {"2025-03-04T09:05:00.250Z", std::nullopt,
       R"({"available":true,"version":"0.4.0","date":"2025-03-04 9:05:00.25 +00:00:00","notes":null})"},
      {"2025-03-04T11:05:00+02:00", "n",
       R"({"available":true,"version":"0.4.0","date":"2025-03-04 11:05:00.0 +02:00:00","notes":"n"})"},
      {std::nullopt, "n", R"({"available":true,"version":"0.4.0","date":null,"notes":"n"})"},
  };
  for (const auto& c : cases) {
    offer("0.4.0", "c2ln", c.pub_date, c.notes);
    EXPECT_EQ(check_text(), c.answer);
    ASSERT_TRUE(pending());
    EXPECT_EQ(pending()->version, "0.4.0");
    EXPECT_EQ(pending()->url, server_->origin() + "/pebblecove.tar.gz");
  }
}

TEST_F(Updates, NothingNewerEmptiesThePendingSlot) {
  // An equal version, an older one, and a pre-release, which ranks below its release: 0.3.1-beta.1
  // comes before 0.3.1.
  for (const char* version : {"0.3.1", "0.2.9", "0.3.1-beta.1"}) {
    // Fills the slot again in each round, so that finding it empty afterwards is the work of the
    // second check.
    offer("0.4.0");
    ASSERT_NE(check_text().find(R"("available":true)"), std::string::npos);
    ASSERT_TRUE(pending());
    offer(version);
    EXPECT_EQ(check_text(), kNoUpdate) << version;
    EXPECT_FALSE(pending()) << version;
  }
}

TEST_F(Updates, FailedChecksLeaveThePendingSlotAsItWas) {
  std::string closed = test_support::closed_origin();
  // Each arrange spoils one thing after a good check. The detail is looked for anywhere in the
  // answer, the prefix at its start.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* answer_prefix;
    const char* detail;
  } cases[] = {
      {"unreadable version", [&] { offer("zero.four"); }, "error: updater check: ", "invalid version `zero.four`"},
      {"not JSON", [&] { server_->serve(manifest_path(), Route::text("<html>")); }, "error: updater check: ",
       "invalid update manifest: not JSON"},
      {"nested 100,000 deep",
       [&] { server_->serve(manifest_path(), Route::text(std::string(100'000, '[') + std::string(100'000, ']'))); },
       "error: updater check: ", "invalid update manifest: arrays and objects are nested deeper than 256 levels"},
      {"package URL over http",
       [&] {
         server_->serve(manifest_path(),
                        Route::text(R"({"version":"0.5.0","url":"http://127.0.0.1/p.tar.gz","signature":"c2ln"})"));
       },
       "error: updater check: ", "package URL: the URL must use https"},
      {"both origins down", [&] { service_.primary_origin = closed; }, "error: updater check: ",
       "Couldn't connect to server; "},
      {"redirect to http",
       [&] {
         // The manifest request is sent on from https to plain http, which the transfer must
         // refuse to follow.
         Route r;
         r.status = 302;
         r.mode = "redirect";
         r.location = "http://127.0.0.1:9/latest.json";
         server_->serve(manifest_path(), r);
       },
       "error: updater check: ", "Protocol \"http\" not supported"},
      {"http origin", [&] { service_.primary_origin = "http://127.0.0.1:9"; },
       "error: updater builder endpoints: The configured updater endpoint must use a secure protocol like `https`.",
       ""},
      {"unreadable public key", [&] { service_.updater.settings.pubkey = "bm90IGEga2V5"; },
       "error: updater build: the configured public key: invalid minisign public key", ""},
      {"no such origin", [&] { service_.primary_origin = "not a url"; }, "error: invalid updater endpoint: ", ""},
      {"no such fallback", [&] { service_.fallback_origin = "https://["; },
       "error: invalid updater fallback endpoint: ", ""},
  };
  for (const auto& c : cases) {
    // Undoes what the previous case changed; without this, the good check that fills the slot
    // would fail.
    service_.primary_origin = server_->origin();
    // The fallback is closed in these cases, so a primary that fails has no stand-by. When both
    // are down the answer joins the two errors with "; ".
    service_.fallback_origin = closed;
    service_.updater.settings.pubkey = key_.public_key_base64();
    offer("0.4.0");
    ASSERT_NE(check_text().find(R"("available":true)"), std::string::npos) << c.what;
    auto kept = pending();
    c.arrange();
    std::string answer = check_text();
    // rfind from position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(answer.rfind(c.answer_prefix, 0), 0u) << c.what << ": " << answer;
    EXPECT_NE(answer.find(c.detail), std::string::npos) << c.what << ": " << answer;
    // Compares pointers: the slot must hold the very same update, not an equal one fetched again.
    EXPECT_EQ(pending(), kept) << c.what;
  }
}

TEST_F(Updates, FallbackAnswersWhenThePrimaryIsDown) {
  service_.primary_origin = test_support::closed_origin();
  service_.fallback_origin = server_->origin();
  offer("0.4.0");
  EXPECT_NE(check_text().find(R"("version":"0.4.0")"), std::string::npos);
}

TEST_F(Updates, ChannelChoosesThePathAndTheHeader) {
  offer("0.4.0");
  // Both manifests are served at once, so the version answered tells which path was asked.
  offer("0.5.0-beta.1", "c2ln", std::nullopt, std::nullopt, "beta");
  EXPECT_NE(check_text().find(R"("version":"0.4.0")"), std::string::npos);
  // The next check must pick up the changed preference without a new state or service.
  set_channel(preferences::UpdateChannel::Beta);
  EXPECT_NE(check_text().find(R"("version":"0.5.0-beta.1")"), std::string::npos);
  EXPECT_EQ(pending()->version, "0.5.0-beta.1");
  auto seen = server_->requests();
  // One request for each check: while the primary answers, the fallback is not asked.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, manifest_path("stable"));
  EXPECT_EQ(seen[0].headers["X-PebbleCove-Channel"], "stable");
  EXPECT_EQ(seen[1].path, manifest_path("beta"));
  EXPECT_EQ(seen[1].headers["X-PebbleCove-Channel"], "beta");
  // Nothing newer on the new channel empties the slot.
  offer("0.3.1", "c2ln", std::nullopt, std::nullopt, "beta");
  EXPECT_EQ(check_text(), kNoUpdate);
  EXPECT_FALSE(pending());
}

TEST_F(Updates, InstallNeedsAPendingUpdate) {
  auto before = install();
  ASSERT_FALSE(before.result.ok());
  EXPECT_EQ(before.result.error(), "no pending update; call check_for_update first");
  // Besides a slot that was not filled yet, a check that found nothing newer also leaves no update
  // to install.
  offer("0.3.1");
  EXPECT_EQ(check_text(), kNoUpdate);
  auto after_nothing = install();
  ASSERT_FALSE(after_nothing.result.ok());
  EXPECT_EQ(after_nothing.result.error(), commands::kNoPendingUpdate);
}

TEST_F(Updates, FailedInstallsLeaveTheInstalledCopyAlone) {
  SigningKey other = SigningKey::generate();
  fs::create_directories(dir() / "build");
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // answers the manifest's signature
    const char* error;
    // Whether the install gets as far as asking for the package. A signature by another key, a
    // build tree and a system copy are refused before the download; the other cases show up in the
    // downloaded data.
    bool downloads;
  } cases[] = {
      {"signature of other bytes", [&] { publish("0.4.0"); return key_.sign_base64("other bytes"); },
       "install: the signature does not match the downloaded package", true},
      {"another key", [&] { return other.sign_base64(publish("0.4.0")); },
       "install: the signature was made with another key", false},
      {"truncated download", [&] { return key_.sign_base64(publish("0.4.0", "truncate")); }, "install: ", true},
      {"package of another version", [&] { return key_.sign_base64(publish("0.5.0")); },
       "install: the package is 0.5.0 for linux/", true},
      {"a build tree",
       [&] {
         service_.updater.executable = dir() / "build" / "pebblecove";
         return key_.sign_base64(publish("0.4.0"));
       },
       "install: this copy is not an installed package", false},
      {"a system copy",
       [&] {
         service_.updater.executable = "/usr/bin/pebblecove";
         return key_.sign_base64(publish("0.4.0"));
       },
       "install: installed by the system's package manager; update PebbleCove there", false},
  };
  auto installed = snapshot(folder_);
  for (const auto& c : cases) {
    // The last two cases point the updater at another executable, so it is set back before arrange
    // runs.
    service_.updater.executable = folder_ / "bin" / "pebblecove";
    // Must come before the offer, since the manifest carries the signature arrange returns.
    std::string signature = c.arrange();
    offer("0.4.0", signature);
    ASSERT_NE(check_text().find(R"("available":true)"), std::string::npos) << c.what;
    // Counted after the check, so its manifest request is not taken for a download.
    size_t requests_before = server_->requests().size();
    auto r = install();
    ASSERT_FALSE(r.result.ok()) << c.what;
    EXPECT_EQ(r.result.error().rfind(c.error, 0), 0u) << c.what << ": " << r.result.error();
    EXPECT_EQ(snapshot(folder_), installed) << c.what << ": the installed folder is unchanged";
    // The folder beside the installed copy is listed too, since a snapshot of folder_ would not
    // show files left there.
    EXPECT_EQ(entries(apps_), std::vector<std::string>{"pebblecove"}) << c.what << ": no temporary file left";
    // A failed install uses up the pending update as well.
    EXPECT_FALSE(pending()) << c.what;
    EXPECT_TRUE(r.restarts.empty()) << c.what;
    EXPECT_EQ(server_->requests().size() > requests_before, c.downloads) << c.what;
    auto again = install();
    EXPECT_EQ(again.result.error(), commands::kNoPendingUpdate) << c.what << ": a new check is needed";
  }
}

TEST_F(Updates, ProgressCountsChunksWithOrWithoutAnAnnouncedLength) {
  // The second round is offered 0.4.0 although the first has installed it, because the service's
  // current version is still set to 0.3.1.
  for (const char* mode : {"no-length", "normal"}) {
    std::string bytes = publish("0.4.0", mode);
    offer("0.4.0", key_.sign_base64(bytes));
    ASSERT_NE(check_text().find(R"("available":true)"), std::string::npos);
    auto r = install();
    ASSERT_TRUE(r.result.ok()) << mode << ": " << r.result.error();
    ASSERT_GT(r.progress.size(), 2u) << mode;
    uint64_t last = 0;
    for (const auto& p : r.progress) {
      // "downloaded" has to be the first key of the payload.
      ASSERT_EQ(p.begin().key(), "downloaded");
      // Without an announced length the total is sent as 0, not left out.
      EXPECT_EQ(p["total"].get<uint64_t>(), std::string(mode) == "normal" ? bytes.size() : 0u) << mode;
      // Strictly growing: a repeated count or an event for no new bytes would fail.
      EXPECT_GT(p["downloaded"].get<uint64_t>(), last) << mode;
      last = p["downloaded"].get<uint64_t>();
    }
    // The last event accounts for the whole archive.
    EXPECT_EQ(last, bytes.size()) << mode;
  }
}

TEST_F(Updates, GoodPackageIsSwappedInAndTheRestartAsked) {
  std::string bytes = publish("0.4.0");
  offer("0.4.0", key_.sign_base64(bytes));
  ASSERT_NE(check_text().find(R"("available":true)"), std::string::npos);
  auto r = install();
  ASSERT_TRUE(r.result.ok()) << r.result.error();
  EXPECT_FALSE(pending());
  EXPECT_EQ(entries(apps_), std::vector<std::string>{"pebblecove"}) << "the old copy and the download are gone";
  EXPECT_EQ(read_file(folder_ / "bin" / "pebblecove"), "#!/bin/sh\necho new\n");
  EXPECT_NE(read_file(folder_ / "package.json").find(R"("version":"0.4.0")"), std::string::npos);
  ASSERT_EQ(r.restarts.size(), 1u);
  EXPECT_EQ(r.restarts[0].executable, folder_ / "bin" / "pebblecove");
  // The new copy is to be started with the arguments of the running process.
  EXPECT_EQ(r.restarts[0].args, framework::process::own_arguments());
  // The download carried the check's channel header.
  auto seen = server_->requests();
  ASSERT_EQ(seen.back().path, "/pebblecove.tar.gz");
  EXPECT_EQ(seen.back().headers["X-PebbleCove-Channel"], "stable");
}

}  // namespace

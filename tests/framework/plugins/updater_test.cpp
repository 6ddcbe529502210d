// The updater plug-in's pieces that need no server: publication dates,
// version precedence, minisign signatures and package folders.

#include "framework/plugins/updater.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/file.h"
#include "support/https_server.h"
#include "support/temp_tree.h"
#include "support/update_fixtures.h"

namespace up = framework::updater;
namespace ms = framework::updater::minisign;
namespace fs = std::filesystem;
using test_support::SigningKey;
using test_support::TarEntry;

namespace {

// The span points into the caller's characters without copying them, so the text must outlive it.
std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The whole text goes in as one update; the 64-byte digest is what a prehashed signature covers.
std::array<uint8_t, 64> blake2b(std::string_view s) {
  ms::Hasher h;
  h.update(as_bytes(s));
  return h.finish();
}

// Parsing and formatting are checked as a pair, so a time stays in the offset it was given: 11:05
// at +02:00 is not turned into 09:05 UTC. The hour loses its leading zero, and the fraction loses
// trailing zeros but keeps at least one digit: 09:05:00.120Z becomes 9:05:00.12 +00:00:00.
// Fractions are kept to nine digits, lower-case t and z are accepted, and -00:00 is written as
// +00:00:00.
TEST(UpdaterDates, TextFormKeepsTheServicesOffset) {
  struct Case {
    const char* rfc3339;
    // Refused are days, months and hours that do not exist, a missing offset or seconds, a point
    // without digits, a one-digit offset hour and trailing text.
    const char* text;  // nullptr: refused
  } cases[] = {
      {"2025-03-04T09:05:00Z", "2025-03-04 9:05:00.0 +00:00:00"},
      {"2025-03-04T09:05:00.120Z", "2025-03-04 9:05:00.12 +00:00:00"},
      {"2025-03-04T11:05:00+02:00", "2025-03-04 11:05:00.0 +02:00:00"},
      {"2025-03-04t23:59:59.000000001-05:30", "2025-03-04 23:59:59.000000001 -05:30:00"},
      {"2025-03-04T00:00:00.1234567891z", "2025-03-04 0:00:00.123456789 +00:00:00"},
      {"2024-02-29T12:00:00Z", "2024-02-29 12:00:00.0 +00:00:00"},
      {"0001-01-01T00:00:00-00:00", "0001-01-01 0:00:00.0 +00:00:00"},
      {"2025-02-29T12:00:00Z", nullptr},
      {"2025-13-01T00:00:00Z", nullptr},
      {"2025-03-04T24:00:00Z", nullptr},
      {"2025-03-04T09:05:00", nullptr},
      {"2025-03-04T09:05Z", nullptr},
      {"2025-03-04T09:05:00.Z", nullptr},
      {"2025-03-04T09:05:00+2:00", nullptr},
      {"2025-03-04T09:05:00Z ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto t = up::parse_rfc3339(c.rfc3339);
    if (!c.text) {
      EXPECT_FALSE(t.ok()) << c.rfc3339;
      continue;
    }
    ASSERT_TRUE(t.ok()) << c.rfc3339 << ": " << t.error();
    EXPECT_EQ(up::date_text(*t), c.text) << c.rfc3339;
  }
}

TEST(UpdaterVersions, PrecedenceDecidesWhatIsNewer) {
  struct Case {
    const char *a, *b;
    // Numeric parts compare as numbers, so 0.10.0 is above 0.9.9 and beta.10 above beta.9. A
    // pre-release comes before its release, a shorter one before the same one with more parts, and
    // a number before a word. Build metadata after the plus sign does not count, so 1.0.0+build.7
    // equals 1.0.0.
    int order;  // sign of a <=> b
  } cases[] = {
      {"0.4.0", "0.3.1", 1},          {"0.3.1", "0.3.1", 0},          {"0.3.0", "0.3.1", -1},
      {"0.10.0", "0.9.9", 1},         {"1.0.0-beta.1", "1.0.0", -1},  {"1.0.0-beta.2", "1.0.0-beta.1", 1},
      {"1.0.0-beta.10", "1.0.0-beta.9", 1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},   {"1.0.0-1", "1.0.0-alpha", -1},
      {"1.0.0+build.7", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    auto a = framework::SemVer::parse(c.a), b = framework::SemVer::parse(c.b);
    ASSERT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    auto o = framework::precedence(*a, *b);
    // The ordering is folded to -1, 0 or 1 so that it can be compared with the table's int.
    EXPECT_EQ(o < 0 ? -1 : o > 0 ? 1 : 0, c.order) << c.a << " vs " << c.b;
  }
}

class MinisignTool : public test_support::TempTree {};

// Needs the minisign program, because the point is to read files made by the tool itself and not
// by the fixtures.
TEST_F(MinisignTool, OurReaderAcceptsWhatTheToolSigns) {
  fs::path pub = dir() / "tool.pub", sec = dir() / "tool.key", file = dir() / "update.tar.gz";
  write_file(file, std::string(100000, 'p') + "package");
  // -W creates the secret key without a password, so neither this step nor the signing below stops
  // to ask for one.
  ASSERT_EQ(test_support::run_program({"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()}), 0);
  // Both passes sign the same file with the same key pair; the second overwrites the first's
  // .minisig before it is read.
  for (bool legacy : {false, true}) {
    std::vector<std::string> sign = {"minisign", "-S", "-s", sec.string(), "-m", file.string(), "-t", "release 0.4.0"};
    if (legacy) sign.push_back("-l");
    ASSERT_EQ(test_support::run_program(sign), 0);
    // The decoders expect the whole key or signature file wrapped in one more layer of base64, so
    // the tool's files are encoded first.
    auto key = ms::decode_public_key(common::base64_encode(read_file(pub)));
    ASSERT_TRUE(key.ok()) << key.error();
    auto sig = ms::decode_signature(common::base64_encode(read_file(fs::path(file.string() + ".minisig"))));
    ASSERT_TRUE(sig.ok()) << sig.error();
    EXPECT_EQ(sig->prehashed, !legacy);
    EXPECT_EQ(sig->trusted_comment, "release 0.4.0");
    std::string data = read_file(file);
    // verify_file does no hashing of its own. The caller passes the digest for a prehashed
    // signature and the file's bytes for a legacy one, so the choice depends on the decoded
    // signature.
    auto message = [&](const std::string& d) {
      if (!sig->prehashed) return std::vector<uint8_t>(d.begin(), d.end());
      auto h = blake2b(d);
      return std::vector<uint8_t>(h.begin(), h.end());
    };
    auto good = ms::verify_file(*sig, *key, message(data));
    EXPECT_TRUE(good.ok()) << (legacy ? "legacy: " : "prehashed: ") << good.error();
    EXPECT_FALSE(ms::verify_file(*sig, *key, message(data + "x")).ok()) << "a changed file";
    // The id in the tool's comment line is the one we show; the tool drops
    // leading zeros.
    std::string id = ms::key_id_text(key->id);
    // An id of 00AB… becomes AB…. If all 16 digits were zero, find_first_not_of would return npos,
    // and the size() - 1 limit keeps one digit instead of erasing everything.
    id.erase(0, std::min(id.find_first_not_of('0'), id.size() - 1));
    EXPECT_NE(read_file(pub).find("public key " + id + "\n"), std::string::npos);
  }
}

TEST(Minisign, EveryPartOfTheSignatureIsChecked) {
  SigningKey key = SigningKey::generate();
  SigningKey other = SigningKey::generate();
  SigningKey impostor = SigningKey::generate();
  // With a matching id this key gets past the id comparison, so only the signatures themselves can
  // expose it.
  impostor.id = key.id;  // claims our key id
  const std::string data = "the package bytes";
  auto trusted = ms::decode_public_key(key.public_key_base64());
  ASSERT_TRUE(trusted.ok()) << trusted.error();

  auto tamper_comment = [&] {
    auto file = *common::base64_decode(key.sign_base64(data));
    file.replace(file.find("trusted comment: ") + 17, 9, "timestamp");  // same text: still good
    auto pos = file.find("file:update");
    // The replacement has the same length and differs only in case, so the file still decodes and
    // the refusal has to come from verification.
    file.replace(pos, 4, "FILE");
    return common::base64_encode(file);
  };
  // The expected errors also fix the order of the checks: key id first, then the signature over
  // the trusted comment, then the one over the package. The impostor fails both signatures and is
  // reported for the comment; a signature for other bytes has a valid comment and gets as far as
  // the package.
  struct Case {
    const char* what;
    std::string signature;
    std::string signed_data;
    const char* error;  // nullptr: verifies
  } cases[] = {
      {"prehashed", key.sign_base64(data), data, nullptr},
      {"legacy", key.sign_base64(data, false), data, nullptr},
      {"another key", other.sign_base64(data), data, "the signature was made with another key"},
      {"our id, another key", impostor.sign_base64(data), data, "the trusted comment's signature does not verify"},
      {"changed trusted comment", tamper_comment(), data, "the trusted comment's signature does not verify"},
      {"another file", key.sign_base64("other bytes"), data, "the signature does not match the downloaded package"},
      {"legacy, another file", key.sign_base64("other bytes", false), data,
       "the signature does not match the downloaded package"},
  };
  for (const auto& c : cases) {
    auto sig = ms::decode_signature(c.signature);
    ASSERT_TRUE(sig.ok()) << c.what << ": " << sig.error();
    std::vector<uint8_t> message;
    // Signatures made with `false` as the second argument are legacy and cover the bytes
    // themselves.
    if (sig->prehashed) {
      auto h = blake2b(c.signed_data);
      message.assign(h.begin(), h.end());
    } else {
      message.assign(c.signed_data.begin(), c.signed_data.end());
    }
    auto verified = ms::verify_file(*sig, *trusted, message);
    if (!c.error) {
      EXPECT_TRUE(verified.ok()) << c.what << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified.ok()) << c.what;
      // Only a fragment has to match, so the message may say more around it.
      EXPECT_NE(verified.error().find(c.error), std::string::npos) << c.what << ": " << verified.error();
    }
  }

  // Unreadable keys and signatures.
  std::string key_line = key.public_key_file().substr(key.public_key_file().find('\n') + 1);
  // The last character is the line's newline, which is not part of the base64.
  auto wrong_mark = *common::base64_decode(key_line.substr(0, key_line.size() - 1));
  // Changes the second letter of the two-letter algorithm mark that starts a minisign key. The
  // rest stays valid, so the mark is the only reason to refuse it.
  wrong_mark[1] = 'D';
  std::string wrong_key = "untrusted comment: k\n" + common::base64_encode(wrong_mark) + "\n";
  for (const std::string& bad :
       {std::string("not base64!"), common::base64_encode("just one line\n"), common::base64_encode(wrong_key)}) {
    EXPECT_FALSE(ms::decode_public_key(bad).ok()) << bad;
  }
  std::string sig_file = *common::base64_decode(key.sign_base64(data));
  // The search starts one before the final newline and so finds the one that ends the third line.
  // With "a\nb\nc\nd\n" it starts at 6, finds 5 and leaves "a\nb\nc": the last line, which holds
  // the global signature, is gone.
  std::string without_global = sig_file.substr(0, sig_file.rfind('\n', sig_file.size() - 2));
  // The last entry has all four lines, but each AAAA decodes to only three bytes, too short for a
  // signature.
  for (const std::string& bad : {std::string("%%%"), common::base64_encode(without_global),
                                 common::base64_encode("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")}) {
    EXPECT_FALSE(ms::decode_signature(bad).ok()) << bad;
  }
}

// An installed package folder "apps/pebblecove" in a temporary tree.
class UpdatePackage : public test_support::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    // Links in the temporary path are resolved up front, so that these paths compare equal to the
    // ones locate returns.
    apps_ = fs::canonical(dir()) / "apps";
    folder_ = test_support::installed_package(apps_ / "pebblecove");
  }

  up::package::Location location() const { return {folder_, apps_}; }
  // What the feed promised. An archive must match all three values, so the architecture comes from
  // the running build to keep the test independent of the machine.
  up::package::Info offered() const { return {"0.4.0", "linux", std::string(up::build_arch())}; }

  // The archive in a file, as a download leaves it.
  common::Fd archive_fd(const std::string& bytes) {
    fs::path p = dir() / "download.tar.gz";
    write_file(p, bytes);
    common::Fd fd = common::open_file(p, O_RDONLY).value_or(common::Fd());
    // The open descriptor keeps the data readable after the name is gone, so the archive needs no
    // clean-up and unpack can work only through the descriptor.
    unlink(p.c_str());
    return fd;
  }

  fs::path apps_, folder_;
};

TEST_F(UpdatePackage, OnlyAnInstalledPackageTheUserCanReplaceIsUpdated) {
  fs::create_directories(dir() / "build");
  write_file(dir() / "build" / "pebblecove", "x");
  fs::create_directories(dir() / "loose" / "bin");
  write_file(dir() / "loose" / "bin" / "pebblecove", "x");
  // The loose folder has the right bin/pebblecove layout, and that alone does not make it a
  // package. A path of "/" has no parent folders to climb and must still give an ordinary error.
  // The bin/../bin spelling must lead to the same folder as the direct one.
  struct Case {
    fs::path exe;
    std::string_view error;  // empty: found
  } cases[] = {
      {"/usr/bin/pebblecove", up::package::kSystemPackage},
      {"/usr/lib/pebblecove/bin/pebblecove", up::package::kSystemPackage},
      {dir() / "build" / "pebblecove", up::package::kNotAPackage},
      {dir() / "loose" / "bin" / "pebblecove", up::package::kNotAPackage},
      {"/", up::package::kNotAPackage},
      {folder_ / "bin" / "pebblecove", ""},
      {folder_ / "bin" / ".." / "bin" / "pebblecove", ""},
  };
  for (const auto& c : cases) {
    auto found = up::package::locate(c.exe);
    if (c.error.empty()) {
      ASSERT_TRUE(found.ok()) << c.exe << ": " << found.error();
      EXPECT_EQ(found->folder, folder_);
      EXPECT_EQ(found->parent, apps_);
    } else {
      ASSERT_FALSE(found.ok()) << c.exe;
      EXPECT_EQ(found.error(), c.error) << c.exe;
    }
  }
}

TEST_F(UpdatePackage, HostileOrWrongPackagesLeaveNothingBehind) {
  const std::string arch(up::build_arch());
  // Starts from a package that matches offered(), so each case built on it has one thing wrong and
  // the error can be tied to that.
  auto good = [&](std::vector<TarEntry> extra = {}) {
    auto e = test_support::package_entries("pebblecove-0.4.0", "0.4.0", "#!/bin/sh\n", "linux", arch);
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  };
  auto without = [&](const std::string& name) {
    auto e = good();
    std::erase_if(e, [&](const TarEntry& t) { return t.name == name; });
    return e;
  };
  // Each `error` is a fragment; those ending in a slash stop before the architecture, which
  // depends on the build. The climbing link sits in bin, so ../../.. leads first to the package
  // folder, then to the folder holding it, then one above that, which is outside.
  struct Case {
    const char* what;
    std::string archive;
    const char* error;
  } cases[] = {
      {"absolute name", test_support::tar_gz(good({TarEntry::file("/tmp/evil", "x")})), "leaves the package folder"},
      {"climbing name", test_support::tar_gz(good({TarEntry::file("pebblecove-0.4.0/../../evil", "x")})),
       "leaves the package folder"},
      {"link to an absolute path",
       test_support::tar_gz(good({TarEntry::link("pebblecove-0.4.0/etc", "/etc")})), "points outside"},
      {"link that climbs out",
       test_support::tar_gz(good({TarEntry::link("pebblecove-0.4.0/bin/up", "../../..")})), "points outside"},
      {"hard link", test_support::tar_gz(good({TarEntry::hard_link("pebblecove-0.4.0/h", "/etc/passwd")})),
       "hard link"},
      {"fifo", test_support::tar_gz(good({TarEntry::fifo("pebblecove-0.4.0/pipe")})), "not a file, folder or link"},
      {"two folders", test_support::tar_gz(good({TarEntry::file("other/x", "x")})), "more than one folder"},
      {"a file, not a folder", test_support::tar_gz({TarEntry::file("pebblecove", "x")}), "not one folder"},
      {"another version",
       test_support::tar_gz(test_support::package_entries("p", "0.5.0", "#!/bin/sh\n", "linux", arch)),
       "the package is 0.5.0 for linux/" },
      {"another target",
       test_support::tar_gz(test_support::package_entries("p", "0.4.0", "#!/bin/sh\n", "darwin", arch)), "for darwin/"},
      {"another arch",
       test_support::tar_gz(test_support::package_entries("p", "0.4.0", "#!/bin/sh\n", "linux", "m68k")),
       "for linux/m68k"},
      {"no package.json", test_support::tar_gz(without("pebblecove-0.4.0/package.json")), "package.json"},
      {"no program", test_support::tar_gz(without("pebblecove-0.4.0/bin/pebblecove")), "no program at bin/pebblecove"},
      {"not an archive", std::string(4096, 'z'), "invalid update package"},
      {"empty archive", test_support::tar_gz({}), "invalid update package"},
  };
  for (const auto& c : cases) {
    common::Fd fd = archive_fd(c.archive);
    ASSERT_TRUE(fd.valid());
    auto unpacked = up::package::unpack(fd.get(), location(), offered());
    ASSERT_FALSE(unpacked.ok()) << c.what;
    EXPECT_NE(unpacked.error().find(c.error), std::string::npos) << c.what << ": " << unpacked.error();
    // Checked after each case: a refused archive must also remove whatever it had already unpacked
    // beside the installed folder.
    EXPECT_EQ(entries(apps_), std::vector<std::string>{"pebblecove"}) << c.what << ": nothing left beside it";
    EXPECT_FALSE(fs::exists("/tmp/evil")) << c.what;
    // The installed program must be untouched, so a refused update leaves the old version in use.
    EXPECT_EQ(read_file(folder_ / "bin" / "pebblecove"), "#!/bin/sh\necho old\n") << c.what;
  }
}

TEST_F(UpdatePackage, DescriptionNestedPastTheBoundIsRefused) {
  // The outer object is a level too, so 257 arrays make 258 levels, just past the limit. The
  // second depth checks that the reader stops at its bound and does not recurse all the way down.
  for (size_t depth : {257, 30'000}) {
    write_file(folder_ / "package.json", R"({"version":"0.3.1","target":"linux","arch":"x86_64","x":)" +
                                             std::string(depth, '[') + std::string(depth, ']') + "}");
    auto info = up::package::read_info(folder_ / "package.json");
    ASSERT_FALSE(info.ok()) << depth;
    EXPECT_EQ(info.error(), "invalid package.json: arrays and objects are nested deeper than 256 levels") << depth;
  }
}

TEST_F(UpdatePackage, SwapPutsTheNewFolderInPlaceAndDeletesTheOld) {
  auto e = test_support::package_entries("pebblecove-0.4.0", "0.4.0", "#!/bin/sh\necho new\n", "linux",
                                         std::string(up::build_arch()));
  e.push_back(TarEntry::folder("pebblecove-0.4.0/lib/"));
  // Mode 04755 is set-user-id plus rwxr-xr-x: unpacking must drop the first part and keep the
  // execute bits, as checked below.
  e.push_back(TarEntry::file("pebblecove-0.4.0/lib/libx.so.1", "lib", 04755));
  // A relative link that stays inside the package is allowed, in contrast to the two refused links
  // above.
  e.push_back(TarEntry::link("pebblecove-0.4.0/lib/libx.so", "libx.so.1"));
  common::Fd fd = archive_fd(test_support::tar_gz(e));
  auto unpacked = up::package::unpack(fd.get(), location(), offered());
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  // unpack only prepares the new folder beside the old one; the installed package changes here.
  ASSERT_TRUE(up::package::swap_in(*unpacked, location()).ok());
  EXPECT_EQ(entries(apps_), std::vector<std::string>{"pebblecove"});
  EXPECT_EQ(read_file(folder_ / "bin" / "pebblecove"), "#!/bin/sh\necho new\n");
  // Reading the link shows that it was kept as a link and not replaced by a copy of its target.
  EXPECT_EQ(fs::read_symlink(folder_ / "lib" / "libx.so"), "libx.so.1");
  auto mode = fs::status(folder_ / "lib" / "libx.so.1").permissions();
  EXPECT_EQ(mode & fs::perms::set_uid, fs::perms::none) << "no set-id bits from a package";
  EXPECT_EQ(mode & fs::perms::owner_exec, fs::perms::owner_exec);
  auto info = up::package::read_info(folder_ / "package.json");
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->version, "0.4.0");
}

}  // namespace

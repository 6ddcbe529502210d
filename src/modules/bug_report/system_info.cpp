/*
 * Gathers the machine facts of a bug report from the environment, the kernel and the os-release
 * files. The readers do not fail: what cannot be read becomes a fallback such as "C", 0 or
 * "unknown". Text is made or checked to be valid UTF-8 before first_chars shortens it, because
 * that function counts characters by their lead bytes.
 */
#include "modules/bug_report/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>

#include "common/file.h"
#include "common/utf8.h"

namespace bug_report {
namespace {

// A carriage return is dropped at the end only, which lets files with CRLF line ends be read.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// An os-release value: double quotes (with \" \\ \$ \` escapes), single
// quotes, or bare text.
std::string unquote(std::string_view v) {
  v = trim(v);
  std::string out;
  // The open quote character, or 0 outside quotes. Quotes may open and close in mid-value as in a
  // shell: a"b c"d gives ab cd.
  char quote = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (c == '\\' && quote != '\'' && i + 1 < v.size()) {
      // The next character is taken literally and skipped by the loop, so an escaped quote does
      // not close the text. Within single quotes, or as the last character, a backslash stands for
      // itself.
      out.push_back(v[++i]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Chosen when the program is compiled: a 32-bit build on a 64-bit machine names the 32-bit
// architecture.
std::string_view cpu_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

std::string first_chars(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t n = 0; at < text.size() && n < count; ++n) {
    // One step passes a lead byte and then its continuation bytes (10xxxxxx), so no character is
    // split: "é1" with a count of 1 ends after two bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

std::string read_locale() {
  std::string value = "C";
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
    const char* v = std::getenv(name);
    if (v && common::is_valid_utf8(v)) {
      value = v;
      break;
    }
  }
  // "de_DE.UTF-8" becomes "de_DE" here and "de-DE" below; without a dot the whole value stays.
  value = value.substr(0, value.find('.'));
  for (char& c : value) {
    if (c == '_') c = '-';
  }
  return first_chars(value, 16);
}

uint64_t read_ram_mb() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes. The product is made in 128 bits so that it cannot
  // overflow: 4194304 units of 4096 bytes give 16384 MiB.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(info.totalram) * info.mem_unit;
  return static_cast<uint64_t>(bytes / (1024 * 1024));
}

std::string pretty_name(std::string_view os_release) {
  std::string found;
  size_t from = 0;
  while (from < os_release.size()) {
    size_t end = os_release.find('\n', from);
    // The last line may lack its newline; it then ends with the text, and the next start lies past
    // the end, which stops the loop.
    if (end == std::string_view::npos) end = os_release.size();
    std::string_view line = trim(os_release.substr(from, end - from));
    from = end + 1;
    constexpr std::string_view kKey = "PRETTY_NAME=";
    // The search goes on after a match, so the last assignment wins, even an empty one.
    if (line.substr(0, kKey.size()) == kKey) found = unquote(line.substr(kKey.size()));
  }
  return common::decode_utf8_lossy(found);
}

std::string os_version_text(std::string_view os, std::string_view kernel) {
  std::string text;
  if (!os.empty() && !kernel.empty()) {
    text = std::string(os) + " (kernel " + std::string(kernel) + ")";
  } else {
    text = os.empty() ? std::string(kernel) : std::string(os);
  }
  // The cut applies to the joined text, so a very long system name can push out the kernel part.
  text = first_chars(text, 128);
  return text.empty() ? "unknown" : text;
}

std::string read_os_version() {
  // An os-release file that cannot be read sets nothing.
  std::string os = pretty_name(common::read_file("/etc/os-release").value_or(""));
  // The second file is tried when the first is unreadable and also when it gives no name.
  if (os.empty()) os = pretty_name(common::read_file("/usr/lib/os-release").value_or(""));
  std::string kernel;
  struct utsname names {};
  if (uname(&names) == 0) kernel = common::decode_utf8_lossy(names.release);
  return os_version_text(os, kernel);
}

}  // namespace bug_report

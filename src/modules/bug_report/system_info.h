#pragma once
// What a bug report says about the machine: locale, memory, operating
// system and processor architecture.

#include <cstdint>
#include <string>
#include <string_view>

namespace bug_report {

// The processor architecture the program was built for ("x86_64", "aarch64").
std::string_view cpu_arch();

// LANG, else LC_ALL, else LC_MESSAGES (a variable that is set wins even when
// empty; one that is not valid UTF-8 counts as unset), else "C"; the part
// before the first ".", with "_" as "-", at most 16 characters: "en-US".
std::string read_locale();

// Total physical memory in MiB, rounded down; 0 when it cannot be read.
uint64_t read_ram_mb();

// The distribution's PRETTY_NAME and the kernel release:
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)".
std::string read_os_version();

// "{os} (kernel {kernel})", or whichever is not empty; at most 128
// characters; "unknown" when both are empty.
std::string os_version_text(std::string_view os, std::string_view kernel);

// PRETTY_NAME of an os-release file (shell-style quoting undone), as UTF-8;
// empty when the file does not set it.
std::string pretty_name(std::string_view os_release);

// The first `count` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view text, size_t count);

}  // namespace bug_report

# Writes OUTPUT, a C++ source that holds each of FILES (a "|"-separated list of
# "symbol=path" pairs) as a byte array `const std::span<const unsigned char>
# NAMESPACE::symbol`. Run with cmake -P.
set(out "// Generated from the icons/ folder; do not edit.\n#include <cstddef>\n#include <span>\n\nnamespace ${NAMESPACE} {\n")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(pair ${FILES})
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 symbol)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  string(APPEND out "\nnamespace {\nconst unsigned char ${symbol}_bytes[] = {\n  ${bytes}\n};\n}  // namespace\n")
  string(APPEND out "extern const std::span<const unsigned char> ${symbol}(${symbol}_bytes, sizeof ${symbol}_bytes);\n")
endforeach()
string(APPEND out "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

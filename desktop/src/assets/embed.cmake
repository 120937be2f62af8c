# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<function> -P embed.cmake
# Writes a source that returns the bytes of INPUT from kelozarne::assets::NAME().
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes keep the generated file readable in a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include \"assets/assets.hpp\"

namespace kelozarne::assets {
namespace {
constexpr unsigned char data[] = {
${bytes}
};
}  // namespace
std::span<const std::byte> ${NAME}() {
  return std::as_bytes(std::span(data));
}
}  // namespace kelozarne::assets
")

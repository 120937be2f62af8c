# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed.cmake
# Writes a source whose kelozarne::tray::icon_png() returns the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}; do not edit.
#include \"tray/icon_png.hpp\"

namespace kelozarne::tray {
namespace {
constexpr unsigned char data[] = {
${bytes}
};
}  // namespace
std::span<const std::byte> icon_png() {
  return std::as_bytes(std::span(data));
}
}  // namespace kelozarne::tray
")

# Every third-party library the modules use, found once; modules link the targets they need, privately.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(date CONFIG REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr)
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver x11)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Standalone Asio is header-only and ships no CMake package.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zarne_asio INTERFACE)
target_include_directories(zarne_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(zarne_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # This Asio looks for coroutines in clang only under <experimental/coroutine>; clang 19 has the standard ones.
  target_compile_definitions(zarne_asio INTERFACE ASIO_HAS_CO_AWAIT=1)
endif()
target_link_libraries(zarne_asio INTERFACE Threads::Threads)
add_library(zarne::asio ALIAS zarne_asio)

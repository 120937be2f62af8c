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
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# Tests only: input made through the XTest extension.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Each shared library costs the program's start its mappings and relocations before main, which shows on
# the way to the first frame. The small ones of text input, idle time and screen capture are linked in
# from their archives where the system has them (Debian's are position-independent).
function(zarne_link_archives target)
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  set(linked)
  foreach(library IN LISTS libraries)
    get_filename_component(name "${library}" NAME_WE)
    string(REGEX REPLACE "\\.so$" ".a" archive "${library}")
    if(name IN_LIST ARGN AND EXISTS "${archive}")
      list(APPEND linked "${archive}")
      # The screen saver extension's archive calls into the X extension library.
      if(name STREQUAL "libXss")
        get_filename_component(dir "${archive}" DIRECTORY)
        if(EXISTS "${dir}/libXext.a")
          list(APPEND linked "${dir}/libXext.a")
        else()
          list(APPEND linked Xext)
        endif()
      endif()
    else()
      list(APPEND linked "${library}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${linked}")
endfunction()
zarne_link_archives(PkgConfig::UTF8PROC libutf8proc)
zarne_link_archives(PkgConfig::UUID libuuid)
zarne_link_archives(PkgConfig::LIBJPEG libjpeg)
zarne_link_archives(PkgConfig::XSS libXss)
zarne_link_archives(PkgConfig::XCB libxcb-randr)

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

# stb_image (the desktop portal's pictures and the tray icon): Debian's libstb already holds the implementation, so only
# the header is found here, and its archive is linked in (see zarne_link_archives).
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(STB_ARCHIVE NAMES libstb.a stb REQUIRED)
add_library(zarne_stb INTERFACE)
target_include_directories(zarne_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
target_link_libraries(zarne_stb INTERFACE ${STB_ARCHIVE})
add_library(zarne::stb ALIAS zarne_stb)

# Wayland sessions: the client library, GDBus for the desktop portal and GNOME's idle monitor, and the
# protocol code wayland-scanner makes from the protocols' XML at build time.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_package(PlasmaWaylandProtocols CONFIG REQUIRED)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(zarne_wayland_dir ${CMAKE_BINARY_DIR}/wayland-protocols)
set(zarne_wayland_sources)
# ext-idle-notify comes from the tree: its version 2 (the notification that ignores idle inhibitors) is
# newer than the system's wayland-protocols. xdg-shell and idle-inhibit serve a test window only.
set(zarne_idle_notify_xml "${PROJECT_SOURCE_DIR}/desktop/src/idle/protocols/ext-idle-notify-v1.xml")
foreach(protocol
    "${zarne_idle_notify_xml}"
    "${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml"
    "${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml"
    "${WAYLAND_PROTOCOLS_DIR}/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml"
    "${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml")
  get_filename_component(name ${protocol} NAME_WE)
  add_custom_command(
    OUTPUT ${zarne_wayland_dir}/${name}-client.h ${zarne_wayland_dir}/${name}.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zarne_wayland_dir}
    COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${zarne_wayland_dir}/${name}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${zarne_wayland_dir}/${name}.c
    DEPENDS ${protocol}
    VERBATIM)
  list(APPEND zarne_wayland_sources ${zarne_wayland_dir}/${name}-client.h ${zarne_wayland_dir}/${name}.c)
endforeach()
add_library(zarne_wayland_protocols STATIC ${zarne_wayland_sources})
target_include_directories(zarne_wayland_protocols SYSTEM PUBLIC ${zarne_wayland_dir})
target_link_libraries(zarne_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
add_library(zarne::wayland_protocols ALIAS zarne_wayland_protocols)

# The compositor side of ext-idle-notify, for a test double: the header alone, since the interfaces'
# tables are the same code zarne::wayland_protocols holds.
pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
add_custom_command(
  OUTPUT ${zarne_wayland_dir}/server/ext-idle-notify-v1-server.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zarne_wayland_dir}/server
  COMMAND ${WAYLAND_SCANNER} server-header ${zarne_idle_notify_xml} ${zarne_wayland_dir}/server/ext-idle-notify-v1-server.h
  DEPENDS ${zarne_idle_notify_xml}
  VERBATIM)
add_custom_target(zarne_wayland_server_headers DEPENDS ${zarne_wayland_dir}/server/ext-idle-notify-v1-server.h)
add_library(zarne_wayland_server_protocols INTERFACE)
add_dependencies(zarne_wayland_server_protocols zarne_wayland_server_headers)
target_include_directories(zarne_wayland_server_protocols SYSTEM INTERFACE ${zarne_wayland_dir}/server)
target_link_libraries(zarne_wayland_server_protocols INTERFACE zarne::wayland_protocols PkgConfig::WAYLAND_SERVER)
add_library(zarne::wayland_server_protocols ALIAS zarne_wayland_server_protocols)

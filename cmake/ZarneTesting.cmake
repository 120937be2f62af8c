include(GoogleTest)

# zarne_add_test(<target> SOURCES ... LIBS ... [NEEDS display|secrets|wayland ...] [LABELS ...])
#
# One GoogleTest executable per module. NEEDS wraps every run of the executable (discovery included)
# in the harness that provides the facility: "display" a private Xvfb server, "secrets" a private
# D-Bus session with an unlocked gnome-keyring, "wayland" a private headless sway session with the
# desktop portal. Each NEEDS word also becomes a CTest label.
function(zarne_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;NEEDS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${ARG_LABELS} ${ARG_NEEDS})
  if(ARG_NEEDS)
    list(JOIN ARG_NEEDS "," needs)
    # gtest_discover_tests runs the emulator both to list the tests and to run each one.
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/testing/harness;--needs=${needs};--")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # Labels are set from a script of our own that CTest reads after the discovered tests: the discovery
  # flattens its PROPERTIES into one list, which would keep only the first of several labels.
  if(labels)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${script}" "if(${target}_TESTS)\n"
                           "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS [==[${labels}]==])\n"
                           "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -DAPP_ID=<id> -P install_check.cmake
#
# Installs the build into PREFIX and checks what launchers and taskbars find there: the program, a
# desktop entry named after the application id with the application's name, program, icon and window
# class, and the tray icon in the icon theme.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(path bin/kelozarne share/applications/${APP_ID}.desktop share/icons/hicolor/48x48/apps/${APP_ID}.png
             share/icons/hicolor/scalable/apps/kelozarne-tray-symbolic.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/${APP_ID}.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=KeloZarne" "Exec=kelozarne" "Icon=${APP_ID}"
             "StartupWMClass=${APP_ID}")
  list(FIND entry "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks \"${line}\":\n${entry}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")

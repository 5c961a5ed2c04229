# Installs the build into a fresh prefix and checks that a Linux desktop finds
# the programs, the desktop entry and the icon there.
# -DBUILD_DIR=... -DPREFIX=... [-DVALIDATOR=desktop-file-validate]
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(program tavrin-edit tavrin-show)
  if(NOT EXISTS ${PREFIX}/bin/${program} OR IS_DIRECTORY ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} is not installed")
  endif()
endforeach()

set(entry ${PREFIX}/share/applications/tavrin-edit.desktop)
set(icon ${PREFIX}/share/icons/hicolor/32x32/apps/tavrin-edit.png)
foreach(path ${entry} ${icon})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()

# The entry starts the installed program with the file it is given and
# names the installed icon.
file(STRINGS ${entry} lines)
foreach(expected "Type=Application" "Name=Tavrin Edit" "Exec=tavrin-edit %f" "Icon=tavrin-edit")
  list(FIND lines "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line '${expected}'")
  endif()
endforeach()
file(READ ${entry} text)
if(NOT text MATCHES "\nCategories=AudioVideo;")
  message(FATAL_ERROR "the desktop entry lacks its category")
endif()

if(VALIDATOR)
  execute_process(COMMAND ${VALIDATOR} ${entry} RESULT_VARIABLE valid OUTPUT_VARIABLE said
                  ERROR_VARIABLE said)
  if(NOT valid EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${said}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed layout checked")
